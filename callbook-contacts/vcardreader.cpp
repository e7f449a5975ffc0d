// vcardreader.cpp: the vCard reader: physical lines to logical lines, logical lines to
// properties, properties to the card, cards to contacts.
#include "callbook-contacts/vcardreader.h"

#include <algorithm>
#include <array>

#include "host/charset.h"
#include "host/text.h"

namespace callbookcontacts {
namespace {

// Names and values are compared with the literals as string_views, which compare lengths
// before bytes; every kept line is compared with several.
using namespace std::string_view_literals;

// The names of the properties that are kept, in the order of KeptProperty.
constexpr std::array<std::string_view, 9> keptProperties = {"BEGIN", "END", "VERSION", "N",   "FN",
                                                            "ORG",   "TEL", "KIND",    "X-ABSHOWAS"};
static_assert(keptProperties.size() == static_cast<std::size_t>(KeptProperty::none));

struct Parameter {
    std::string name;   // in capitals as written; empty for a 2.1 bare word ("CELL")
    std::string value;  // quotes taken off
};

// A kept property of a logical line, taken apart. The name is known from the table, so
// that it is compared as a number; the value lies in the logical line, which outlives it.
struct Property {
    KeptProperty name = KeptProperty::none;
    std::vector<Parameter> parameters;
    std::string_view value;
};

// The name of a kept property in capitals, for messages.
std::string_view nameOf(const Property& property) {
    auto at = static_cast<std::size_t>(property.name);
    return at < keptProperties.size() ? keptProperties[at] : "";
}

std::string upper(std::string_view text) {
    std::string shown(text);
    for (char& c : shown) c = host::upperLetter(c);
    return shown;
}

// The first mark from start on that stands outside double quotes, start being outside them.
std::size_t findUnquoted(std::string_view text, char mark, std::size_t start) {
    bool quoted = false;
    for (std::size_t i = start; i < text.size(); ++i) {
        if (text[i] == '"') quoted = !quoted;
        else if (text[i] == mark && !quoted) return i;
    }
    return std::string_view::npos;
}

// Where the header (name and parameters) ends: the first colon outside double quotes.
std::size_t headerEnd(std::string_view line) { return findUnquoted(line, ':', 0); }

// Where the piece of a header that begins at start ends: at the next semicolon outside
// double quotes, or at the header's end. A piece never ends inside quotes, so each one
// begins outside them.
std::size_t pieceEnd(std::string_view header, std::size_t start) {
    return std::min(findUnquoted(header, ';', start), header.size());
}

// Which kept property the first piece of a header names ("item1.tel" is TEL), compared
// ignoring case without making the name in capitals first.
KeptProperty keptPropertyOf(std::string_view firstPiece) {
    std::string_view name = host::trimmed(firstPiece);
    std::size_t dot = name.rfind('.');
    if (dot != std::string_view::npos) name.remove_prefix(dot + 1);
    for (std::size_t i = 0; i < keptProperties.size(); ++i)
        if (host::sameIgnoringCase(name, keptProperties[i])) return static_cast<KeptProperty>(i);
    return KeptProperty::none;
}

// The ^-escapes of parameter values in 3.0 and 4.0: ^^, ^n and ^' (a double quote).
std::string withoutCaretEscapes(std::string_view value) {
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '^' && i + 1 < value.size()) {
            char next = value[i + 1];
            if (next == '^' || next == 'n' || next == 'N' || next == '\'') {
                plain += next == '^' ? '^' : next == '\'' ? '"' : '\n';
                ++i;
                continue;
            }
        }
        plain += value[i];
    }
    return plain;
}

Parameter parameterOf(std::string_view piece, bool caretEscapes) {
    piece = host::trimmed(piece);
    std::size_t equals = piece.find('=');
    if (equals == std::string_view::npos) return {"", upper(piece)};
    std::string_view value = host::trimmed(piece.substr(equals + 1));
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"')
        value = value.substr(1, value.size() - 2);
    return {upper(host::trimmed(piece.substr(0, equals))),
            caretEscapes ? withoutCaretEscapes(value) : std::string(value)};
}

// The property of a logical line whose header ends at colon and names name.
Property propertyOf(std::string_view line, std::size_t colon, KeptProperty name, bool caretEscapes) {
    std::string_view header = line.substr(0, colon);
    Property property;
    property.name = name;
    std::size_t end = pieceEnd(header, 0);
    for (std::size_t start = end + 1; start <= header.size(); start = end + 1) {
        end = pieceEnd(header, start);
        property.parameters.push_back(parameterOf(header.substr(start, end - start), caretEscapes));
    }
    property.value = line.substr(colon + 1);
    return property;
}

const Parameter* findParameter(const Property& property, std::string_view name) {
    for (const Parameter& p : property.parameters)
        if (p.name == name) return &p;
    return nullptr;
}

// ENCODING=QUOTED-PRINTABLE, or the bare word of 2.1; "" when the value is plain.
std::string encodingOf(const Property& property) {
    for (const Parameter& p : property.parameters) {
        if (p.name == "ENCODING"sv) return upper(p.value);
        if (p.name.empty() && (p.value == "QUOTED-PRINTABLE"sv || p.value == "BASE64"sv))
            return p.value;
    }
    return "";
}


int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// "=XX" is the byte XX; an "=" that starts no such pair stays as it is.
std::string quotedPrintableBytes(std::string_view value) {
    std::string bytes;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '=' && i + 2 < value.size()) {
            int high = hexValue(value[i + 1]);
            int low = hexValue(value[i + 2]);
            if (high >= 0 && low >= 0) {
                bytes += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        bytes += value[i];
    }
    return bytes;
}

int base64Value(char c) {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

std::optional<std::string> base64Bytes(std::string_view value) {
    std::string bytes;
    unsigned bits = 0;
    int count = 0;
    for (char c : value) {
        if (c == ' ' || c == '\t' || c == '=') continue;
        int v = base64Value(c);
        if (v < 0) return std::nullopt;
        bits = (bits << 6) | static_cast<unsigned>(v);
        count += 6;
        if (count >= 8) {
            count -= 8;
            bytes += static_cast<char>((bits >> count) & 0xFF);
        }
    }
    return bytes;
}

// Text escapes: \\, \, \; and \n or \N for a line end; any other backslash stays.
std::string unescaped(std::string_view value) {
    if (value.find('\\') == std::string_view::npos) return std::string(value);  // the usual value
    std::string plain;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            char next = value[i + 1];
            if (next == '\\' || next == ',' || next == ';' || next == 'n' || next == 'N') {
                plain += next == 'n' || next == 'N' ? '\n' : next;
                ++i;
                continue;
            }
        }
        plain += value[i];
    }
    return plain;
}

// Component index (from 0) of a structured value (N, ORG), whose components lie between
// semicolons that no backslash escapes, unescaped; empty when the value has fewer.
std::string component(std::string_view value, std::size_t index) {
    std::size_t start = 0;
    for (std::size_t i = 0; i < value.size(); ++i) {
        if (value[i] == '\\' && i + 1 < value.size()) {
            ++i;  // the escaped character is no separator
        } else if (value[i] == ';') {
            if (index == 0) return unescaped(value.substr(start, i - start));
            --index;
            start = i + 1;
        }
    }
    return index == 0 ? unescaped(value.substr(start)) : "";
}

void noteProblem(VcardCard& card, std::uint64_t line, std::string message) {
    if (!card.problem) card.problem = ReadProblem{line, std::move(message)};
}

// The value as UTF-8 text, its transfer encoding and character set undone; none (with the
// problem noted) when that cannot be done.
std::optional<std::string> decodedValue(VcardCard& card, const Property& property,
                                        std::uint64_t line) {
    std::string encoding = encodingOf(property);
    std::string bytes;
    if (encoding == "QUOTED-PRINTABLE"sv) {
        bytes = quotedPrintableBytes(property.value);
    } else if (encoding == "BASE64"sv || encoding == "B"sv) {
        std::optional<std::string> decoded = base64Bytes(property.value);
        if (!decoded) {
            noteProblem(card, line, std::string(nameOf(property)) + " is not valid BASE64");
            return std::nullopt;
        }
        bytes = std::move(*decoded);
    } else if (encoding.empty() || encoding == "8BIT"sv || encoding == "7BIT"sv) {
        bytes = property.value;
    } else {
        noteProblem(card, line, std::string(nameOf(property)) + " has the unknown ENCODING " + host::visibleText(encoding));
        return std::nullopt;
    }
    const Parameter* charset = findParameter(property, "CHARSET");
    if (charset == nullptr) return bytes;
    std::optional<std::string> text = host::toUtf8(bytes, charset->value);
    if (!text)
        noteProblem(card, line, std::string(nameOf(property)) + " is not text in the character set " +
                                    host::visibleText(charset->value));
    return text;
}

// What the TYPE values (3.0 and 4.0, comma-separated or repeated) or the bare words (2.1)
// say a number reaches: a fax or pager only when no voice type stands beside it.
TelephoneKind kindOf(const Property& property) {
    bool fax = false, pager = false, voice = false;
    for (const Parameter& parameter : property.parameters) {
        if (!parameter.name.empty() && parameter.name != "TYPE"sv) continue;
        std::string_view types = parameter.value;
        std::size_t start = 0;
        while (start <= types.size()) {
            std::size_t end = std::min(types.find(',', start), types.size());
            std::string_view type = host::trimmed(types.substr(start, end - start));
            auto is = [&](std::string_view name) { return host::sameIgnoringCase(type, name); };
            fax = fax || is("FAX");
            pager = pager || is("PAGER");
            voice = voice || is("VOICE") || is("CELL") || is("TEXTPHONE");
            start = end + 1;
        }
    }
    if (voice) return TelephoneKind::voice;
    return fax ? TelephoneKind::fax : pager ? TelephoneKind::pager : TelephoneKind::voice;
}

void takeTelephone(VcardCard& card, const Property& property, std::string value) {
    const Parameter* area = findParameter(property, areaCodeParameter);
    const Parameter* number = findParameter(property, numberParameter);
    if (area != nullptr && number != nullptr)
        card.telephones.push_back({number->value, area->value, kindOf(property)});
    else
        card.telephones.push_back({unescaped(value), std::nullopt, kindOf(property)});
}

void takeProperty(VcardCard& card, const Property& property, std::uint64_t line) {
    if (property.name == KeptProperty::version) {
        card.version = host::trimmed(property.value);
        return;
    }
    std::optional<std::string> value = decodedValue(card, property, line);
    if (!value) return;
    if (property.name == KeptProperty::n && !card.hasName) {
        card.hasName = true;
        card.familyName = component(*value, 0);
        card.givenName = component(*value, 1);
    } else if (property.name == KeptProperty::fn && !card.hasFormattedName) {
        card.hasFormattedName = true;
        card.formattedName = unescaped(*value);
    } else if (property.name == KeptProperty::org && !card.hasOrganization) {
        card.hasOrganization = true;
        card.organization = component(*value, 0);
    } else if (property.name == KeptProperty::tel) {
        takeTelephone(card, property, std::move(*value));
    } else if (property.name == KeptProperty::kind || property.name == KeptProperty::xAbShowAs) {
        // A company's card (4.0's KIND:org, the X-ABShowAs:COMPANY of Apple's cards).
        std::string_view kind = host::trimmed(*value);
        card.isCompany = card.isCompany || host::sameIgnoringCase(kind, "org") || host::sameIgnoringCase(kind, "company");
    }
}

ImportedContact contactOf(VcardCard& card) {
    ImportedContact contact;
    contact.line = card.beginLine;
    contact.telephones = std::move(card.telephones);
    contact.notes = std::move(card.notes);
    if (!card.familyName.empty() || !card.givenName.empty()) {
        contact.lastName = std::move(card.familyName);
        contact.firstName = std::move(card.givenName);
    } else if (!host::trimmed(card.formattedName).empty()) {
        // A company's card names the company whole; a person's is split as people write.
        if (card.isCompany || host::trimmed(card.formattedName) == host::trimmed(card.organization))
            contact.lastName = card.formattedName;
        else takeWholeName(contact, card.formattedName);
    } else {
        contact.lastName = std::move(card.organization);
    }
    return contact;
}

std::string notAdded(const VcardCard& card) {
    return "; the card that begins at line " + std::to_string(card.beginLine) + " is not added";
}

void beginCard(VcardReader& r, std::uint64_t line, std::vector<ReadItem>& out) {
    if (r.inCard)
        out.push_back(ReadProblem{r.card.beginLine, "the card has no END:VCARD before the next "
                                                    "BEGIN:VCARD at line " + std::to_string(line) +
                                                    notAdded(r.card)});
    r.card = VcardCard{};
    r.card.beginLine = line;
    r.inCard = true;
    r.outsideReported = false;
}

void endCard(VcardReader& r, std::vector<ReadItem>& out) {
    r.inCard = false;
    if (r.card.problem) {
        ReadProblem problem = std::move(*r.card.problem);
        problem.message += notAdded(r.card);
        out.push_back(std::move(problem));
    } else {
        out.push_back(contactOf(r.card));
    }
    r.card = VcardCard{};
}

void reportOutside(VcardReader& r, std::uint64_t line, std::vector<ReadItem>& out) {
    if (r.outsideReported) return;
    r.outsideReported = true;
    out.push_back(ReadProblem{line, "text outside any BEGIN:VCARD ... END:VCARD is not read"});
}

bool isCardMark(const Property& property, KeptProperty name) {
    return property.name == name && host::sameIgnoringCase(host::trimmed(property.value), "VCARD");
}

bool mentionsQuotedPrintable(std::string_view header) {
    constexpr std::string_view word = "QUOTED-PRINTABLE";
    // Compared only where a Q stands: every header is looked at, and few hold one.
    for (std::size_t at = 0; at + word.size() <= header.size(); ++at)
        if (host::upperLetter(header[at]) == 'Q' && host::sameIgnoringCase(header.substr(at, word.size()), word))
            return true;
    return false;
}

// One whole logical line.
void takeLogicalLine(VcardReader& r, std::vector<ReadItem>& out) {
    r.haveLogical = false;
    const std::uint64_t line = r.logicalLine;
    std::size_t colon = r.headerKnown ? r.colon : std::string_view::npos;
    if (colon == std::string_view::npos) {
        if (!r.inCard) return reportOutside(r, line, out);
        // A stray line (a bare FN, a comment, the rest of a value a program continued with a
        // backslash) costs only itself: the rest of the card is still read.
        r.card.notes.push_back("left out line " + std::to_string(line) + " of the card, which is no property (it has no colon): \"" +
                               host::visibleText(std::string_view(r.logical).substr(0, 40)) + "\"");
        return;
    }
    // A property that is not kept (BEGIN and END are) needs no taking apart.
    if (r.ignored) return r.inCard ? void() : reportOutside(r, line, out);
    bool caretEscapes = r.card.version != std::string_view("2.1");
    Property property = propertyOf(r.logical, colon, r.property, caretEscapes);
    if (isCardMark(property, KeptProperty::begin)) return beginCard(r, line, out);
    if (!r.inCard) return reportOutside(r, line, out);
    if (isCardMark(property, KeptProperty::end)) return endCard(r, out);
    if (property.name == KeptProperty::begin || property.name == KeptProperty::end) return;
    if (r.logicalCut)
        return noteProblem(r.card, line, "line " + std::to_string(line) + " is longer than " +
                                             std::to_string(longestLine) + " bytes");
    if (r.logical.find('\0') != std::string::npos)
        return noteProblem(r.card, line, "line " + std::to_string(line) + " holds a byte 0: this is no text");
    r.card.keptBytes += r.logical.size();
    if (r.card.keptBytes > largestContact)
        return noteProblem(r.card, line, "the card holds more than " + std::to_string(largestContact) +
                                             " bytes of names and numbers");
    takeProperty(r.card, property, line);
}

// Once the colon of a logical line is in, what the line is: kept or not, quoted-printable.
void learnHeader(VcardReader& r) {
    std::size_t colon = headerEnd(r.logical);
    if (colon == std::string::npos) {
        if (r.logical.size() >= longestLine) r.logicalCut = true;
        return;
    }
    r.headerKnown = true;
    r.colon = colon;
    std::string_view header = std::string_view(r.logical).substr(0, colon);
    r.property = keptPropertyOf(header.substr(0, pieceEnd(header, 0)));
    // The encoding can only be quoted-printable where the header spells it out.
    r.quotedPrintable = mentionsQuotedPrintable(header) &&
                        encodingOf(propertyOf(r.logical, colon, r.property, false)) == "QUOTED-PRINTABLE"sv;
    r.ignored = r.property == KeptProperty::none;
    if (r.ignored) r.logical.resize(colon + 1);  // its value is never looked at
}

void append(VcardReader& r, std::string_view more, bool cut) {
    if (r.ignored) return;
    std::size_t room = longestLine - std::min(longestLine, r.logical.size());
    if (more.size() > room || cut) r.logicalCut = true;
    r.logical.append(more.substr(0, room));
    if (!r.headerKnown) learnHeader(r);
}

bool isEndLine(std::string_view text) { return host::sameIgnoringCase(host::trimmed(text), "END:VCARD"); }

void takePhysicalLine(VcardReader& r, const PhysicalLine& line, std::vector<ReadItem>& out) {
    std::string_view text = line.text;
    bool endsWithEquals = !text.empty() && text.back() == '=' && !line.cut;
    if (r.haveLogical) {
        bool softBreak = r.quotedPrintable && r.endsWithEquals && !isEndLine(text);
        bool folded = !text.empty() && (text[0] == ' ' || text[0] == '\t');
        if (softBreak || folded) {
            if (softBreak && !r.logical.empty() && r.logical.back() == '=') r.logical.pop_back();
            append(r, softBreak ? text : text.substr(1), line.cut);
            r.endsWithEquals = endsWithEquals;
            return;
        }
        takeLogicalLine(r, out);
    }
    if (text.empty() && !line.cut) return;  // blank lines stand between properties
    r.haveLogical = true;
    r.logical.clear();
    r.logicalLine = line.number;
    r.logicalCut = false;
    r.headerKnown = false;
    r.ignored = false;
    r.quotedPrintable = false;
    append(r, text, line.cut);
    r.endsWithEquals = endsWithEquals;
}

}  // namespace

void readVcard(VcardReader& reader, std::string_view piece, std::vector<ReadItem>& out) {
    splitLines(reader.lines, piece, [&](const PhysicalLine& line) { takePhysicalLine(reader, line, out); });
}

void finishVcard(VcardReader& reader, std::vector<ReadItem>& out) {
    finishLines(reader.lines, [&](const PhysicalLine& line) { takePhysicalLine(reader, line, out); });
    if (reader.haveLogical) takeLogicalLine(reader, out);
    if (!reader.inCard) return;
    reader.inCard = false;
    out.push_back(ReadProblem{reader.card.beginLine,
                              "the card has no END:VCARD: the file ends at line " +
                                  std::to_string(reader.lines.number - 1) + notAdded(reader.card)});
}

std::vector<ReadItem> readVcardText(std::string_view text) {
    return readWholeText<VcardReader, readVcard, finishVcard>(text);
}

bool looksLikeVcard(std::string_view text) {
    if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);
    std::size_t start = text.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return false;
    std::string_view begin = text.substr(start, 11);
    return begin.size() == 11 && host::sameIgnoringCase(begin, "BEGIN:VCARD");
}

}  // namespace callbookcontacts
