// menu.cpp: the main menu of CALLBOOK, drawn on a cleared screen, and the wait for 1, 2 or 3.
#include <array>
#include <string_view>

#include "callbook/callbook.h"
#include "console/keyboard.h"
#include "console/program.h"
#include "console/screen.h"

namespace callbook {
namespace {

struct MenuLine {
    int row;
    std::string_view text;
};

constexpr int menuColumn = 25;
constexpr std::array<MenuLine, 7> menuLines{{
    {7, "BUSINESS CONTACTS DATABASE"},
    {8, "AND AUTODIALER"},
    {11, "------------ MAIN MENU -------------"},
    {14, "1. ADD a name to the database"},
    {16, "2. SEARCH for a name in the database"},
    {18, "3. QUIT this program"},
    {21, "Please enter 1, 2, or 3"},
}};

void drawMenu() {
    console::clearScreen();
    for (const MenuLine& line : menuLines) {
        console::locate(line.row, menuColumn);
        console::printLine(line.text);
    }
}

// Drops every key but 1, 2 and 3; nothing is echoed.
char waitForChoice() {
    for (;;) {
        std::string key = console::waitKey();
        if (key == "1" || key == "2" || key == "3") return key[0];
    }
}

}  // namespace

void mainMenu() {
    for (;;) {
        drawMenu();
        switch (waitForChoice()) {
            case '1': addContacts(); break;
            case '2': searchContacts(); break;
            case '3': console::endProgram();
            default: console::raiseError(console::err::caseElseExpected);
        }
    }
}

}  // namespace callbook
