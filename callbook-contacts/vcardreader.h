// vcardreader.h: contacts from vCard 2.1, 3.0 and 4.0, fed in pieces of any size. Lines are
// unfolded (a line that starts with a blank or tab goes on the one before), a 2.1
// QUOTED-PRINTABLE value goes on past a line that ends in "=", values are unescaped, and
// QUOTED-PRINTABLE, BASE64 and CHARSET are decoded to UTF-8. Of each card it takes N (last
// and first name; when both are empty FN split as people write names, then ORG as the last
// name) and every TEL in order, with what its TYPE says it reaches;
// the rest of a card (photos included) is skipped without being kept. A line without a colon
// is left out with a note. A card that cannot be read whole (no END:VCARD, a line over
// longestLine, a character set
// the system does not know) gives a ReadProblem instead, and reading goes on at the next
// card. Nothing here reads a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbook-contacts/contacts.h"
#include "callbook-contacts/lines.h"

namespace callbookcontacts {

// The names that TEL parameters give the area code and number in, as stored, for a record
// that the number's text alone would not give back exactly.
constexpr std::string_view areaCodeParameter = "X-CALLBOOK-AREA-CODE";
constexpr std::string_view numberParameter = "X-CALLBOOK-NUMBER";

// The properties that the reader keeps (none: any other, skipped with its value unread).
enum class KeptProperty : std::uint8_t { begin, end, version, n, fn, org, tel, kind, xAbShowAs, none };

struct VcardCard {
    std::uint64_t beginLine = 0;
    std::string version;
    bool hasName = false;
    std::string familyName, givenName, formattedName, organization;
    bool hasFormattedName = false, hasOrganization = false;
    bool isCompany = false;  // KIND:org or X-ABShowAs:COMPANY
    std::vector<Telephone> telephones;
    std::size_t keptBytes = 0;
    std::optional<ReadProblem> problem;  // the first fault; the card is then refused at its end
    std::vector<std::string> notes;      // lines left out that cost the card nothing else
};

struct VcardReader {
    LineSplitter lines;
    // The logical line being gathered from its physical lines.
    bool haveLogical = false;
    std::string logical;
    std::uint64_t logicalLine = 0;
    bool logicalCut = false;
    bool headerKnown = false;       // the colon after the name and parameters has been seen
    // Once the header is known, where its colon is and the property it names: nothing
    // before the colon changes after that, so they are found once a line.
    std::size_t colon = 0;
    KeptProperty property = KeptProperty::none;
    bool ignored = false;           // a property that is not kept: its value is dropped
    bool quotedPrintable = false;
    bool endsWithEquals = false;    // the last physical line of it ended in "="
    bool inCard = false;
    VcardCard card;
    bool outsideReported = false;   // text outside any card, reported once a stretch
};

void readVcard(VcardReader& reader, std::string_view piece, std::vector<ReadItem>& out);
void finishVcard(VcardReader& reader, std::vector<ReadItem>& out);

// A whole text at once.
std::vector<ReadItem> readVcardText(std::string_view text);

// Whether text, after a byte order mark and blank lines, begins with BEGIN:VCARD.
bool looksLikeVcard(std::string_view text);

}  // namespace callbookcontacts
