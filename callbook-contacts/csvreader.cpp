// csvreader.cpp: RFC 4180 rows from a byte stream, a byte at a time, and the header's column
// names to contacts. The parser is lenient where files of real programs are: a double quote
// inside an unquoted field, or text right after a closing quote, is kept as text.
#include "callbook-contacts/csvreader.h"

#include <algorithm>

#include "host/text.h"

namespace callbookcontacts {
namespace {

// ---- Rows -------------------------------------------------------------------------------

// Counts the candidates for the delimiter outside quotes; true once the header line is whole.
bool scanHeader(HeaderScan& scan, std::string_view bytes) {
    // The scan resumes at scan.scanned, so when the header arrives in pieces each byte is counted
    // once. It stops on the line end without stepping past it. A doubled quote flips quoted twice
    // and leaves it as it was, so delimiters and line ends inside a quoted name do not count.
    for (; scan.scanned < bytes.size(); ++scan.scanned) {
        char c = bytes[scan.scanned];
        if (c == '"') scan.quoted = !scan.quoted;
        if (scan.quoted) continue;
        if (c == '\r' || c == '\n') return true;
        scan.commas += c == ',';
        scan.semicolons += c == ';';
        scan.tabs += c == '\t';
    }
    return false;
}

// The comma, unless the header line holds more semicolons or tabs.
char chosenDelimiter(const HeaderScan& scan) {
    // A tie with commas stays with the comma, and a tie between semicolons and tabs that both
    // outnumber the commas goes to the semicolon. With 1 comma, 3 semicolons and 3 tabs the answer
    // is the semicolon.
    if (scan.semicolons > scan.commas && scan.semicolons >= scan.tabs) return ';';
    if (scan.tabs > scan.commas && scan.tabs > scan.semicolons) return '\t';
    return ',';
}

// Appends to the last field, so fields must hold at least one string; startRow sees to that. Once
// a limit is passed the byte is dropped but step goes on following the quotes, so the end of an
// oversized row is still found and the next row is read normally.
void addByte(CsvParser& p, char c) {
    if (p.tooManyFields) return;
    // rowBytes counts the kept text of the whole row, without delimiters or enclosing quotes. A
    // row of exactly largestContact bytes passes; the next byte sets tooLong, which stays set
    // until startRow.
    if (p.rowBytes >= largestContact) {
        p.tooLong = true;
        return;
    }
    ++p.rowBytes;
    p.fields.back() += c;
}

void endField(CsvParser& p) {
    p.state = CsvState::fieldStart;
    p.fieldQuoted = false;
    if (p.tooManyFields) return;
    // The limit is tested before a field is added: the 4096th delimiter finds 4096 fields and sets
    // tooManyFields instead of opening another. From then on addByte keeps nothing more of the
    // row.
    if (p.fields.size() >= mostColumns) p.tooManyFields = true;
    else p.fields.emplace_back();
}

// Leaves the parser with one empty field, which addByte and endField rely on. The line count,
// afterCarriageReturn and the delimiter belong to the stream and are not reset here.
void startRow(CsvParser& p) {
    p.fields.assign(1, std::string());
    p.fieldQuoted = false;
    p.rowQuoted = false;
    p.rowBytes = 0;
    p.tooLong = false;
    p.tooManyFields = false;
    p.state = CsvState::fieldStart;
    // step has already counted the line end that closed the previous row, so p.line is the line on
    // which the new row begins.
    p.rowLine = p.line;
}

void endRow(CsvParser& p, std::vector<CsvRow>& out) {
    // An empty line gives no row, but a line holding only "" does, because fieldQuoted is set. A
    // row whose text was dropped for length is never taken for blank.
    bool blank = p.fields.size() == 1 && p.fields[0].empty() && !p.fieldQuoted && !p.tooLong;
    if (!blank) {
        // The fields are moved out, so p.fields must not be used again until startRow below has
        // filled it anew.
        CsvRow row{std::move(p.fields), p.rowLine, p.rowQuoted, std::nullopt};
        if (p.tooLong)
            row.fault = ReadProblem{p.rowLine, "the row holds more than " +
                                                   std::to_string(largestContact) + " bytes"};
        else if (p.tooManyFields)
            row.fault = ReadProblem{p.rowLine, "the row has more than " +
                                                   std::to_string(mostColumns) + " fields"};
        out.push_back(std::move(row));
    }
    startRow(p);
}

// Takes one byte through the quoting states. All that it needs to remember is in the parser, so a
// piece may end anywhere, even between CR and LF or between two quotes.
void step(CsvParser& p, char c, std::vector<CsvRow>& out) {
    bool cr = c == '\r';
    bool lf = c == '\n';
    // The CR has already ended the row or counted the line, so its LF must do neither again, or
    // each CR LF would count as two lines. Inside quotes the LF is still part of the value and is
    // kept.
    if (lf && p.afterCarriageReturn) {  // the rest of a CR LF, already counted
        p.afterCarriageReturn = false;
        if (p.state == CsvState::quoted) addByte(p, c);
        return;
    }
    p.afterCarriageReturn = cr;
    // Line ends inside quotes count too, so rowLine and quoteLine match the lines a text editor
    // shows.
    if (cr || lf) ++p.line;
    switch (p.state) {
        case CsvState::fieldStart:
            if (c == '"') {
                p.state = CsvState::quoted;
                p.fieldQuoted = true;
                p.rowQuoted = true;
                // Remembered for finishCsvRows, which names this line if the text ends before the
                // quote is closed.
                p.quoteLine = p.line;
            } else if (c == p.delimiter) {
                endField(p);
            } else if (cr || lf) {
                endRow(p, out);
            } else {
                p.state = CsvState::unquoted;
                addByte(p, c);
            }
            break;
        case CsvState::unquoted:
            // A double quote gets no case of its own here, so Jo"hn keeps its quote as text.
            if (c == p.delimiter) endField(p);
            else if (cr || lf) endRow(p, out);
            else addByte(p, c);
            break;
        case CsvState::quoted:
            // Whether this quote closes the field or is the first of a doubled pair shows only at
            // the next byte, which may come in a later piece.
            if (c == '"') p.state = CsvState::quoteInQuoted;
            else addByte(p, c);
            break;
        case CsvState::quoteInQuoted:
            if (c == '"') {
                addByte(p, c);
                p.state = CsvState::quoted;
            } else if (c == p.delimiter) {
                endField(p);
            } else if (cr || lf) {
                endRow(p, out);
            } else {
                // Text after a closing quote joins the field, and the rest is read as unquoted:
                // "Kim"son becomes Kimson. A delimiter after that ends the field as usual.
                addByte(p, c);
                p.state = CsvState::unquoted;
            }
            break;
    }
}

void run(CsvParser& p, std::string_view bytes, std::vector<CsvRow>& out) {
    // Holds only for a parser that has read nothing yet; after that endRow leaves a started row
    // behind.
    if (p.fields.empty()) startRow(p);
    for (char c : bytes) step(p, c, out);
}

// ---- Columns ----------------------------------------------------------------------------

struct ColumnName {
    // roleOf compares these byte for byte with the result of normalName, so an entry with a
    // capital or a double blank would never match.
    std::string_view name;  // lower case, single blanks
    ColumnRole role;
};

// These names must match whole and are tried before the number words. "phone number" has to stand
// here: by its words alone it would be an ordinary telephone column and lose its pairing with
// "area code".
constexpr ColumnName columnNames[] = {
    {"last name", ColumnRole::lastName},
    {"lastname", ColumnRole::lastName},
    {"family name", ColumnRole::lastName},
    {"surname", ColumnRole::lastName},
    {"last", ColumnRole::lastName},
    {"first name", ColumnRole::firstName},
    {"firstname", ColumnRole::firstName},
    {"given name", ColumnRole::firstName},
    {"forename", ColumnRole::firstName},
    {"first", ColumnRole::firstName},
    {"name", ColumnRole::fullName},
    {"full name", ColumnRole::fullName},
    {"display name", ColumnRole::fullName},
    {"contact name", ColumnRole::fullName},
    {"company", ColumnRole::organization},
    {"company name", ColumnRole::organization},
    {"organization", ColumnRole::organization},
    {"organisation", ColumnRole::organization},
    {"organization name", ColumnRole::organization},
    {"organization 1 - name", ColumnRole::organization},
    // The name columns of German, French and Spanish exports.
    {"nachname", ColumnRole::lastName},
    {"familienname", ColumnRole::lastName},
    {"vorname", ColumnRole::firstName},
    {"nom", ColumnRole::lastName},
    {"nom de famille", ColumnRole::lastName},
    {"pr\xC3\xA9nom", ColumnRole::firstName},
    {"apellido", ColumnRole::lastName},
    {"apellidos", ColumnRole::lastName},
    {"nombre", ColumnRole::firstName},
    {"area code", ColumnRole::areaCode},
    {"phone number", ColumnRole::phoneNumber},
};

// A header name in lower case with its blanks trimmed and runs of them made one.
std::string normalName(std::string_view name) {
    // Only A to Z are lowered; the bytes of other UTF-8 letters pass unchanged. A tab counts as a
    // blank, so "  first \t NAME " becomes "first name".
    std::string normal;
    for (char c : host::trimmed(name)) {
        if (c == ' ' || c == '\t') {
            if (!normal.empty() && normal.back() == ' ') continue;
            c = ' ';
        }
        normal += c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    return normal;
}

// Words of the headers of number columns, lower case (UTF-8 letters as they are). A header
// word is one of them, or ends with one of five bytes or more ("Mobiltelefon", "Cellphone"),
// or is one with "s" or "nummer" or "number" after it ("Telefonnummer"); "Hotel" and
// "Phonetic" are not.
struct NumberWord {
    // The length that isNumberWord tests is in bytes, so an accented letter counts as two.
    std::string_view word;
    ColumnRole role;
};

// An entry of five bytes or more also matches as the ending of a longer word, so a new one should
// be checked against ordinary words that end the same way.
constexpr NumberWord numberWords[] = {
    // English
    {"phone", ColumnRole::telephone}, {"tel", ColumnRole::telephone}, {"mobile", ColumnRole::telephone},
    {"cell", ColumnRole::telephone}, {"cellular", ColumnRole::telephone}, {"callback", ColumnRole::telephone},
    {"isdn", ColumnRole::telephone}, {"telex", ColumnRole::telephone}, {"fax", ColumnRole::fax},
    {"pager", ColumnRole::pager},
    // German
    {"telefon", ColumnRole::telephone}, {"handy", ColumnRole::telephone}, {"mobil", ColumnRole::telephone},
    {"telefax", ColumnRole::fax}, {"funkruf", ColumnRole::pager},
    // French
    {"t\xC3\xA9l\xC3\xA9phone", ColumnRole::telephone}, {"t\xC3\xA9l", ColumnRole::telephone},
    {"portable", ColumnRole::telephone}, {"t\xC3\xA9l\xC3\xA9" "copie", ColumnRole::fax},
    {"radiomessagerie", ColumnRole::pager},
    // Spanish
    {"tel\xC3\xA9\x66ono", ColumnRole::telephone}, {"m\xC3\xB3vil", ColumnRole::telephone},
    {"celular", ColumnRole::telephone}, {"buscapersonas", ColumnRole::pager},
    {"localizador", ColumnRole::pager},
};

// Words that make a column describe numbers rather than hold them: Google's "Phone 1 - Type".
constexpr std::string_view labelWords[] = {"type", "label", "typ", "tipo", "etikett", "etiqueta", "libell\xC3\xA9"};

// Splits at everything but a to z and bytes from 0x80 up, so the name must already be in lower
// case. "phone 12 - value" gives "phone" and "value", and an accented word stays whole. The words
// are views into name and are valid only as long as its text is.
std::vector<std::string_view> wordsOf(std::string_view name) {
    std::vector<std::string_view> words;
    std::size_t start = 0;
    // The loop runs one step past the last byte so that a word ending the name is added too.
    for (std::size_t i = 0; i <= name.size(); ++i) {
        bool letter = i < name.size() && (static_cast<unsigned char>(name[i]) >= 0x80 ||
                                          (name[i] >= 'a' && name[i] <= 'z'));
        if (letter) continue;
        if (i > start) words.push_back(name.substr(start, i - start));
        start = i + 1;
    }
    return words;
}

bool isNumberWord(std::string_view word, std::string_view known) {
    if (word == known) return true;
    // The five-byte minimum keeps "hotel" from matching "tel", while "cellphone" matches "phone".
    if (known.size() >= 5 && word.ends_with(known)) return true;
    // "phonetic" begins with "phone", but its rest "tic" is none of the endings below, so it is no
    // number word.
    if (!word.starts_with(known)) return false;
    std::string_view rest = word.substr(known.size());
    return rest == "s" || rest == "nummer" || rest == "number" || rest == "nr";
}

// A fax or pager word wins over a telephone word: a "Business Fax Phone" holds faxes.
ColumnRole numberRoleOf(std::string_view name) {
    ColumnRole role = ColumnRole::other;
    // A label word ends the search with other even when a number word came before it: "phone 1 -
    // type" is other, "phone 1 - value" is telephone.
    for (std::string_view word : wordsOf(name)) {
        for (std::string_view label : labelWords)
            if (word == label) return ColumnRole::other;
        for (const NumberWord& known : numberWords) {
            bool found = isNumberWord(word, known.word);
            // A telephone word sets the role only while no fax or pager word has been found; a fax
            // or pager word replaces whatever is there. The order of the words in the header
            // therefore does not matter between a telephone and a fax.
            if (found && (role == ColumnRole::other || role == ColumnRole::telephone || known.role != ColumnRole::telephone))
                role = known.role;
        }
    }
    return role;
}

// name has to outlive the call to numberRoleOf, whose words are views into it.
ColumnRole roleOf(std::string_view header) {
    std::string name = normalName(header);
    for (const ColumnName& known : columnNames)
        if (known.name == name) return known.role;
    return numberRoleOf(name);
}

// ---- Rows to contacts -------------------------------------------------------------------

// Google puts several numbers of one kind into one field, with " ::: " between them.
void addTelephones(std::vector<Telephone>& telephones, std::string_view field, TelephoneKind kind) {
    // The separator is sought without its blanks, which trimming removes from each part. "555-0147
    // ::: 555-0150" gives two numbers, and an empty cell or an empty part gives none.
    constexpr std::string_view separator = ":::";
    for (;;) {
        std::size_t at = field.find(separator);
        std::string_view one = host::trimmed(field.substr(0, at));
        if (!one.empty()) telephones.push_back({std::string(one), std::nullopt, kind});
        if (at == std::string_view::npos) return;
        field.remove_prefix(at + separator.size());
    }
}

// A row may be shorter than the header; its missing cells read as empty. The formula guard comes
// off here, before a cell is split into several numbers.
std::string fieldOf(const CsvRow& row, std::size_t column) {
    return column < row.fields.size() ? withoutFormulaGuard(row.fields[column]) : std::string();
}

// The first column of a role, or none.
std::optional<std::size_t> firstColumn(const std::vector<ColumnRole>& roles, ColumnRole role) {
    auto found = std::find(roles.begin(), roles.end(), role);
    if (found == roles.end()) return std::nullopt;
    return static_cast<std::size_t>(found - roles.begin());
}

// Only the first column of the role is looked at: if its cell is empty, a second column of the
// same role is not tried.
std::string firstOf(const CsvRow& row, const std::vector<ColumnRole>& roles, ColumnRole role) {
    std::optional<std::size_t> column = firstColumn(roles, role);
    return column ? fieldOf(row, *column) : std::string();
}

// A row of blanks only, as spreadsheets leave them; a row of quoted empty fields is meant.
bool isEmptyRow(const CsvRow& row) {
    // endRow has already dropped empty lines; this drops rows such as ",,," or cells of blanks.
    // One quoted field anywhere in the row is enough to keep it.
    return !row.quoted && std::all_of(row.fields.begin(), row.fields.end(),
                       [](const std::string& f) { return host::trimmed(f).empty(); });
}

ImportedContact contactOf(const CsvRow& row, const std::vector<ColumnRole>& roles) {
    ImportedContact contact;
    contact.line = row.line;
    contact.lastName = firstOf(row, roles, ColumnRole::lastName);
    contact.firstName = firstOf(row, roles, ColumnRole::firstName);
    // The whole name and then the organization stand in only when both name parts are empty.
    // Either goes into lastName undivided, so "Acme Hardware" is a last name with no first name.
    if (contact.lastName.empty() && contact.firstName.empty()) {
        contact.lastName = firstOf(row, roles, ColumnRole::fullName);
        if (contact.lastName.empty()) contact.lastName = firstOf(row, roles, ColumnRole::organization);
    }
    std::optional<std::size_t> areaColumn = firstColumn(roles, ColumnRole::areaCode);
    // Walking the roles rather than the cells gives the numbers in column order and leaves out
    // cells beyond the header's last column.
    for (std::size_t column = 0; column < roles.size(); ++column) {
        // With an area code column the number is added even when both cells are empty, and it is
        // not split at ":::", so an exported record comes back field for field.
        if (roles[column] == ColumnRole::phoneNumber && areaColumn)
            contact.telephones.push_back({fieldOf(row, column), fieldOf(row, *areaColumn)});
        else if (roles[column] == ColumnRole::telephone || roles[column] == ColumnRole::phoneNumber)
            addTelephones(contact.telephones, fieldOf(row, column), TelephoneKind::voice);
        else if (roles[column] == ColumnRole::fax || roles[column] == ColumnRole::pager)
            addTelephones(contact.telephones, fieldOf(row, column),
                          roles[column] == ColumnRole::fax ? TelephoneKind::fax : TelephoneKind::pager);
    }
    return contact;
}

// One known column of any role is enough for the header to be used, even if it holds no numbers.
bool namesAnything(const std::vector<ColumnRole>& roles) {
    return std::any_of(roles.begin(), roles.end(), [](ColumnRole r) { return r != ColumnRole::other; });
}

std::string listOfColumns(const std::vector<std::string>& header) {
    // At most six names of at most 40 bytes each, so that a header of thousands of columns still
    // gives a short message.
    constexpr std::size_t shown = 6;
    std::string list;
    for (std::size_t i = 0; i < header.size() && i < shown; ++i) {
        if (i > 0) list += ", ";
        list += "\"" + host::visibleText(header[i].substr(0, 40)) + "\"";
    }
    if (header.size() > shown) list += ", ...";
    return list;
}

const std::string nothingAdded = "; nothing of this file is added";

// Runs once, for the first row the parser gives. If refused is set here, takeRows passes over
// every later row, so a file with an unusable header gives one problem and no contacts.
void takeHeader(CsvReader& r, CsvRow& row, std::vector<ReadItem>& out) {
    r.haveHeader = true;
    if (row.fault) {
        r.refused = true;
        out.push_back(ReadProblem{row.fault->line, "the header row cannot be read: " +
                                                       row.fault->message + nothingAdded});
        return;
    }
    r.roles = columnRoles(row.fields);
    if (namesAnything(r.roles)) return;
    r.refused = true;
    out.push_back(ReadProblem{row.line, "the header row names no column of names or telephone "
                                        "numbers (it has " + listOfColumns(row.fields) + ")" +
                                        nothingAdded});
}

// Handles the rows finished so far in order: the first is the header, and a later one gives a
// problem, a contact or nothing. A faulty row costs only itself.
void takeRows(CsvReader& r, std::vector<ReadItem>& out) {
    for (CsvRow& row : r.rows) {
        if (r.refused) break;
        if (!r.haveHeader) {
            takeHeader(r, row, out);
        } else if (row.fault) {
            out.push_back(ReadProblem{row.fault->line, row.fault->message +
                                                           "; the row that begins at line " +
                                                           std::to_string(row.line) + " is not added"});
        } else if (!isEmptyRow(row)) {
            out.push_back(contactOf(row, r.roles));
        }
    }
    // rows is filled again by the next piece; without the clear its rows would be given a second
    // time.
    r.rows.clear();
}

// The delimiter chosen from the bytes gathered while it was unknown, which are then parsed.
void runGathered(CsvParser& p, std::vector<CsvRow>& out) {
    // Must come before run, since step compares with the delimiter. Being set also tells
    // parseCsvRows to stop gathering.
    p.delimiter = chosenDelimiter(p.headerScan);
    std::string gathered = std::move(p.headerBytes);
    p.headerBytes.clear();
    run(p, gathered, out);
}

}  // namespace

void parseCsvRows(CsvParser& p, std::string_view piece, std::vector<CsvRow>& out) {
    std::string held;
    std::string_view bytes = withoutByteOrderMark(p.mark, piece, held);
    if (p.delimiter != 0) return run(p, bytes, out);
    p.headerBytes.append(bytes);
    // Without a line end the gathering stops at longestLine bytes, and the delimiter is chosen
    // from the counts so far. This bounds the memory held for input that has no line ends.
    if (!scanHeader(p.headerScan, p.headerBytes) && p.headerBytes.size() < longestLine) return;
    runGathered(p, out);
}

void finishCsvRows(CsvParser& p, std::vector<CsvRow>& out) {
    if (p.delimiter == 0) {
        // What the mark still holds comes from the very start of the stream, so it goes in front
        // of the gathered bytes. A file too short to show a whole header line is parsed only from
        // here.
        p.headerBytes.insert(0, unfinishedByteOrderMark(p.mark));
        scanHeader(p.headerScan, p.headerBytes);
        runGathered(p, out);
    }
    if (p.fields.empty()) return;
    // The text ended inside quotes, so everything after the opening quote was taken into this one
    // field. The row is given with a fault instead of as a contact with half the file in it.
    if (p.state == CsvState::quoted) {
        std::uint64_t opened = p.quoteLine;
        out.push_back(CsvRow{std::move(p.fields), p.rowLine, true,
                             ReadProblem{opened, "the double quote that opens a field at line " +
                                                     std::to_string(opened) + " is never closed"}});
        startRow(p);
        return;
    }
    // Gives a last row that has no line end after it. If the text did end with a line end, the row
    // just started is blank and endRow drops it.
    endRow(p, out);
}

std::vector<ColumnRole> columnRoles(const std::vector<std::string>& header) {
    std::vector<ColumnRole> roles;
    roles.reserve(header.size());
    for (const std::string& name : header) roles.push_back(roleOf(name));
    return roles;
}

// Contacts come out as soon as their rows are whole, so only the unfinished row is carried from
// piece to piece. finishCsv must follow the last piece, or a last row without a line end is lost.
void readCsv(CsvReader& reader, std::string_view piece, std::vector<ReadItem>& out) {
    parseCsvRows(reader.parser, piece, reader.rows);
    takeRows(reader, out);
}

void finishCsv(CsvReader& reader, std::vector<ReadItem>& out) {
    finishCsvRows(reader.parser, reader.rows);
    takeRows(reader, out);
}

bool needsFormulaGuard(std::string_view cell) {
    // Skipping every apostrophe makes values that already look guarded count as well: ''=y needs a
    // guard, while '' and an empty cell do not.
    std::size_t first = cell.find_first_not_of('\'');
    return first != std::string_view::npos && std::string_view("=+-@\t\r").find(cell[first]) != std::string_view::npos;
}

std::string withoutFormulaGuard(std::string_view cell) {
    // Takes off one apostrophe, and only if what follows would need a guard: '=1+2 becomes =1+2
    // and ''=y becomes '=y, but 'Tis stays as it is.
    if (!cell.empty() && cell[0] == '\'' && needsFormulaGuard(cell.substr(1))) cell.remove_prefix(1);
    return std::string(cell);
}

std::vector<ReadItem> readCsvText(std::string_view text) {
    return readWholeText<CsvReader, readCsv, finishCsv>(text);
}

}  // namespace callbookcontacts
