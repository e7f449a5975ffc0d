// add.cpp: menu choice 1, adding contacts. One pass of the entry screen asks for the four
// fields of a ContactRecord and appends them as one record line to the contacts file; a last
// name of END (any case) ends the passes. A record is written only when all four fields are
// in, so a pass left by END or cut short by a stop writes nothing.
#include <array>
#include <string>
#include <string_view>

#include "callbook/callbook.h"
#include "console/channels.h"
#include "console/entryvalues.h"
#include "console/input.h"
#include "console/screen.h"

namespace callbook {
namespace {

constexpr std::string_view endWord = "END";

struct EntryPrompt {
    int row;
    int column;  // each puts its colon in column 34 and the entry in column 37
    std::string_view prompt;
};

constexpr std::array<EntryPrompt, contacts::fieldCount> entryPrompts{{
    {14, 25, "Last name:"},
    {16, 24, "First name:"},
    {18, 25, "Area code:"},
    {20, 22, "Phone number:"},
}};

std::string askField(const EntryPrompt& entry) {
    console::locate(entry.row, entry.column);
    for (;;) {
        std::string value = console::inputText(entry.prompt, true);
        if (contacts::fileCanHold(value)) return value;  // else the file could not hold it
        console::redoFromStart();  // the same dialogue as any refused entry
    }
}

bool isEndWord(std::string_view lastName) { return console::upperCase(lastName) == endWord; }

void drawEntryScreen() {
    console::clearScreen();
    console::locate(11, 25);
    console::printLine("ADD a name to the database");
    console::locate(12, 25);
    console::printLine("(To stop, enter END as a last name)");
}

}  // namespace

void addContacts() {
    contacts::openContacts(console::OpenMode::append);
    std::string lastName;
    while (!isEndWord(lastName)) {
        drawEntryScreen();
        lastName = askField(entryPrompts[0]);
        if (isEndWord(lastName)) continue;
        std::string firstName = askField(entryPrompts[1]);
        std::string areaCode = askField(entryPrompts[2]);
        std::string phoneNumber = askField(entryPrompts[3]);
        contacts::writeRecord({lastName, firstName, areaCode, phoneNumber});
        console::clearScreen();
    }
    contacts::closeContacts();
}

}  // namespace callbook
