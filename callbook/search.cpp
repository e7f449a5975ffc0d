// search.cpp: menu choice 2, searching the contacts file. Reads the whole file four fields at
// a time, lists every contact whose last or first name equals the typed name (a to z compared
// without case, nothing else folded) as soon as it is read, keeps the listed contacts in
// MatchTable, and hands over to the dialler when anything was listed. The names are compared
// where they stand in the channel's read-ahead; only a match is copied. The file is open from
// before the screen is drawn until the dialler is done.
#include <string>
#include <string_view>
#include <vector>

#include "callbook/callbook.h"
#include "console/channels.h"
#include "console/fields.h"
#include "console/input.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "host/text.h"

namespace callbook {
namespace {

constexpr int listColumn = 15;
constexpr std::int16_t matchLimit = 32767;  // matchCount is 16 bits: listing stops here
constexpr std::string_view matchLineTemplate = "\\            \\ \\       \\  (\\ \\)-\\       \\";

// Whether name may equal key: the same length and the same first letter, ignoring case. Real
// names vary in length, so a test of the length alone would branch unpredictably on every
// record; this one rules out nearly every name at once and leaves the full comparison the
// few others.
bool mayBeName(std::string_view name, std::string_view key) {
    char first = name.empty() ? '\0' : host::upperLetter(name[0]);
    char wanted = key.empty() ? '\0' : host::upperLetter(key[0]);
    return (name.size() == key.size()) & (first == wanted);
}

void drawSearchScreen() {
    console::clearScreen();
    console::locate(4, 15);
    console::printLine("SEARCH for a name in the database");
    console::locate(7, 15);
}

// The line is printed from the fields as read, which the row holds too. They come in the
// record line's order, which is the order of the listing's columns (matchLineTemplate).
void listMatch(const std::vector<std::string_view>& fields) {
    console::locate(0, listColumn);
    console::printNumber(matchCount);
    console::printText("- ");
    console::printUsing(matchLineTemplate, fields, true);
}

void storeMatch(const std::vector<std::string_view>& fields) {
    ++matchCount;
    addMatch(fields);
    listMatch(fields);
}

// Lists and stores every match while the file is read; true when anything matched.
bool listMatches(std::string_view searchName) {
    bool foundAny = false;
    console::FieldViews record;  // reused: a record read allocates nothing
    while (!contacts::atContactsEnd()) {
        contacts::readRecordViews(record);
        const std::vector<std::string_view>& fields = record.fields;
        if (!(mayBeName(fields[0], searchName) | mayBeName(fields[1], searchName))) continue;
        if (!host::sameIgnoringCase(fields[0], searchName) &&
            !host::sameIgnoringCase(fields[1], searchName))
            continue;
        foundAny = true;
        if (matchCount == matchLimit) continue;
        storeMatch(fields);
    }
    return foundAny;
}

void reportNoMatch(std::string_view searchName) {
    console::locate(0, listColumn);
    console::printText("No match found for ");
    console::printLine(searchName);
    console::locate(0, listColumn);
    console::printLine("Press any key to continue");
    console::waitKey();
}

}  // namespace

void searchContacts() {
    matchCount = 0;
    clearMatches();
    contacts::openContacts(console::OpenMode::input);
    drawSearchScreen();
    std::string searchName = console::inputText("Name to search for:", true);
    console::printLine();
    if (listMatches(searchName)) dialContact();
    else reportNoMatch(searchName);
    contacts::closeContacts();
}

}  // namespace callbook
