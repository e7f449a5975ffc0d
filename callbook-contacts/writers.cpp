// writers.cpp: vCard 4.0 cards and CSV rows.
#include "callbook-contacts/writers.h"

#include "callbook-contacts/csvreader.h"
#include "callbook-contacts/telephone.h"
#include "callbook-contacts/vcardreader.h"
#include "contacts/dialrule.h"
#include "host/transliterate.h"

namespace callbookcontacts {
namespace {

constexpr std::size_t foldWidth = 75;  // octets of a vCard line before it is folded

// Works on one component at a time: vcardOf adds the semicolons that part N after this, so they
// stay bare while one inside a name gets a backslash. "O;Neil, Jr." comes out as "O\;Neil\, Jr.".
std::string escapedText(std::string_view text) {
    std::string escaped;
    for (char c : text) {
        if (c == '\\' || c == ',' || c == ';') escaped += '\\';
        // A raw line feed would end the content line, so it is written as a backslash and the
        // letter n.
        if (c == '\n') {
            escaped += "\\n";
            continue;
        }
        escaped += c;
    }
    return escaped;
}

// A parameter value between double quotes, with the ^-escapes for ^, a line end and ".
std::string quotedParameter(std::string_view text) {
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '^') quoted += "^^";
        else if (c == '\n') quoted += "^n";
        else if (c == '"') quoted += "^'";
        else quoted += c;
    }
    return quoted + "\"";
}

bool isContinuationByte(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// A content line folded at foldWidth octets, never inside a UTF-8 sequence, with its CR LF.
std::string folded(std::string_view line) {
    std::string out;
    std::size_t width = foldWidth;
    while (line.size() > width) {
        // line[cut] is the first byte of the next piece, and it exists because the line is longer
        // than width. While it is a continuation byte the cut moves back to the lead byte: "N:"
        // and then two-octet characters has a continuation byte at 75, so the cut falls at 74.
        // Stopping at 1 keeps the loop advancing whatever the bytes.
        std::size_t cut = width;
        while (cut > 1 && isContinuationByte(line[cut])) --cut;
        out.append(line.substr(0, cut));
        out += "\r\n ";
        line.remove_prefix(cut);
        width = foldWidth - 1;  // the blank in front counts
    }
    out.append(line);
    out += "\r\n";
    return out;
}

std::string formattedName(const std::string& last, const std::string& first) {
    if (first.empty()) return last;
    if (last.empty()) return first;
    return first + " " + last;
}

// Splits its own text again to see whether the stored fields come back. With local area code 206,
// an empty area code and "5551234" give "+1 206-555-1234", which splits to area code 206 and not
// to an empty one, so both parameters are added.
std::string telephoneLine(const ContactRecord& record) {
    std::string text = host::cp437ToUtf8(telephoneText(record.areaCode, record.phoneNumber, contacts::localAreaCode()));
    std::string line = "TEL;TYPE=voice";
    SplitTelephone back = splitTelephone(text);
    bool exact = back.leftOver.empty() && back.extension.empty() && back.areaCode == record.areaCode &&
                 back.number == record.phoneNumber;
    if (!exact) {
        line += ";" + std::string(areaCodeParameter) + "=" + quotedParameter(host::cp437ToUtf8(record.areaCode));
        line += ";" + std::string(numberParameter) + "=" + quotedParameter(host::cp437ToUtf8(record.phoneNumber));
    }
    return line + ":" + escapedText(text);
}

std::string csvField(const std::string& codes) {
    std::string text = host::cp437ToUtf8(codes);
    // The guard goes in before the quoting is decided, so that the apostrophe lands inside any
    // quotes.
    if (needsFormulaGuard(text)) text.insert(0, 1, '\'');
    bool quote = text.find_first_of(",\"\r\n") != std::string::npos ||
                 (!text.empty() && (text.front() == ' ' || text.back() == ' '));
    if (!quote) return text;
    std::string quoted = "\"";
    for (char c : text) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + "\"";
}

}  // namespace

// Compares the stored codes exactly: a difference in case or blanks makes two contacts.
bool sameName(const ContactRecord& a, const ContactRecord& b) {
    return a.lastName == b.lastName && a.firstName == b.firstName;
}

// Names come from the first record alone, so the caller must group by name first; a stray record's
// number would land under the wrong name. No records give an empty string, not an empty card.
std::string vcardOf(const std::vector<ContactRecord>& sameName, const std::string& uid) {
    if (sameName.empty()) return "";
    std::string last = host::cp437ToUtf8(sameName[0].lastName);
    std::string first = host::cp437ToUtf8(sameName[0].firstName);
    std::string card = "BEGIN:VCARD\r\nVERSION:4.0\r\n";
    card += folded("FN:" + escapedText(formattedName(last, first)));
    card += folded("N:" + escapedText(last) + ";" + escapedText(first) + ";;;");
    card += folded("UID:" + escapedText(uid));
    for (const ContactRecord& record : sameName) card += folded(telephoneLine(record));
    return card + "END:VCARD\r\n";
}

std::string csvHeader() { return "Last Name,First Name,Area Code,Phone Number\r\n"; }

// The order of the fields must stay that of csvHeader.
std::string csvRowOf(const ContactRecord& record) {
    bool allEmpty = record.lastName.empty() && record.firstName.empty() &&
                    record.areaCode.empty() && record.phoneNumber.empty();
    if (allEmpty) return "\"\",\"\",\"\",\"\"\r\n";  // quoted, so that it is no blank line
    return csvField(record.lastName) + "," + csvField(record.firstName) + "," +
           csvField(record.areaCode) + "," + csvField(record.phoneNumber) + "\r\n";
}

}  // namespace callbookcontacts
