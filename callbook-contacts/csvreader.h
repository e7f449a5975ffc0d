// csvreader.h: contacts from CSV files (RFC 4180: quoted fields, doubled quotes, line ends
// inside quotes), fed in pieces of any size. The first row is the header that names the
// columns; the names of the common exports of address books, phones and mail programs are
// known (Google's "Given Name", "Family Name", "Phone 1 - Value"; Outlook's "First Name",
// "Last Name", "Mobile Phone", "Business Phone" and the like), and so are this program's own
// "Area Code" and "Phone Number", taken as they stand. Fields are split at the comma, or at
// the semicolon or tab when the header line holds more of those (as spreadsheets of some
// countries write). A cell that export guarded against formulas loses its apostrophe. A row that cannot be read whole (a quote never closed, over
// largestContact bytes, over mostColumns fields) gives a ReadProblem; nothing here reads a
// file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbook-contacts/contacts.h"
#include "callbook-contacts/lines.h"

namespace callbookcontacts {

// One row of fields, before the header gives them meaning.
struct CsvRow {
    std::vector<std::string> fields;
    std::uint64_t line = 0;  // where the row begins
    bool quoted = false;     // a field of it was between double quotes
    // Why the row could not be read whole, and the line where that lies.
    std::optional<ReadProblem> fault;
};

// How the header line is scanned while it comes in, for the choice of the delimiter.
struct HeaderScan {
    std::size_t scanned = 0;
    bool quoted = false;
    std::size_t commas = 0, semicolons = 0, tabs = 0;
};

enum class CsvState : std::uint8_t { fieldStart, unquoted, quoted, quoteInQuoted };

// The RFC 4180 rows of a stream.
struct CsvParser {
    ByteOrderMark mark;
    char delimiter = 0;        // 0 until the header line is in
    std::string headerBytes;   // the start of the stream, until the header line is whole
    HeaderScan headerScan;
    CsvState state = CsvState::fieldStart;
    std::vector<std::string> fields;
    bool fieldQuoted = false;
    bool rowQuoted = false;
    std::size_t rowBytes = 0;
    bool tooLong = false;
    bool tooManyFields = false;
    bool afterCarriageReturn = false;
    std::uint64_t line = 1;
    std::uint64_t rowLine = 1;
    std::uint64_t quoteLine = 0;  // where the quoted field being read opened
};

void parseCsvRows(CsvParser& parser, std::string_view piece, std::vector<CsvRow>& out);
void finishCsvRows(CsvParser& parser, std::vector<CsvRow>& out);

enum class ColumnRole : std::uint8_t {
    other, lastName, firstName, fullName, organization, areaCode, phoneNumber, telephone, fax, pager
};

// What each column of a header means. phoneNumber is this program's own number field: with
// an "Area Code" column beside it, the two are stored as they stand; without one it is an
// ordinary telephone column. Any other column whose header has a word for a telephone, a
// mobile, a fax or a pager (in English, German, French or Spanish, as Google and Outlook
// export them) holds numbers, unless it names their type or label.
std::vector<ColumnRole> columnRoles(const std::vector<std::string>& header);

struct CsvReader {
    CsvParser parser;
    bool haveHeader = false;
    bool refused = false;  // the header could not be used: no row is read
    std::vector<ColumnRole> roles;
    std::vector<CsvRow> rows;  // scratch
};

void readCsv(CsvReader& reader, std::string_view piece, std::vector<ReadItem>& out);
void finishCsv(CsvReader& reader, std::vector<ReadItem>& out);

// A whole text at once.
std::vector<ReadItem> readCsvText(std::string_view text);

// Whether a spreadsheet would take a cell as a formula: it begins with =, +, -, @, a tab or a
// CR, after any number of apostrophes. Export writes such a cell with one more apostrophe in
// front, which a spreadsheet takes as "text follows", and import takes that one away again:
// every value comes back as it was, a value that begins with an apostrophe too.
bool needsFormulaGuard(std::string_view cell);
std::string withoutFormulaGuard(std::string_view cell);

}  // namespace callbookcontacts
