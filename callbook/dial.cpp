// dial.cpp: the last step of a search with matches. Asks which listed contact to call, shows
// the number and has the modem on the first serial port dial it; the user lifts the handset
// and presses a key, the modem's carrier wait is set back and the port closed. Two command
// lines are sent and nothing is read back. The port is open only while one call is placed.
#include <cstdint>
#include <string>
#include <string_view>

#include "callbook/callbook.h"
#include "callbook/dialstring.h"
#include "console/channels.h"
#include "console/input.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace callbook {
namespace {

constexpr console::Channel modemChannel = 2;
constexpr std::string_view modemDevice = "com1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0";
constexpr std::string_view dialCommand = "ATS7=9DT";  // carrier wait 9 s, tone dial
constexpr std::string_view restoreCommand = "ATS7=30";
constexpr std::string_view choicePrompt = "Enter the number of the person you'd like to call: ";

void printAt(int row, int column, std::string_view text) {
    console::locate(row, column);
    console::printLine(text);
}

// Asks until the answer is 0 (cancel) or the number of a listed match.
std::int16_t askChoice() {
    for (;;) {
        printAt(7, 15, "(Enter 0 to cancel and return to main menu.)");
        printAt(6, 66, "  ");  // wipes the start of the previous answer
        console::locate(6, 15);
        std::int16_t choice = console::inputInteger(choicePrompt, false);
        if (choice >= 0 && choice <= matchCount) return choice;
        console::locate(5, 11);
        console::printText("--->Please enter a number between 0 and");
        console::printNumberLine(matchCount);
    }
}

// Shows who is called and gives the dial string; a local area code is not shown. The record
// is the dialler's own copy of the row: nothing reads the row again before the next search.
std::string showDialling(ContactRecord& contact) {
    console::clearScreen();
    console::locate(3, 15);
    console::printText("Dialing: ");
    console::printText(contact.firstName);
    console::printText(" ");
    console::printText(contact.lastName);
    console::printText("  ");
    std::string dialString = dialStringOf(contact);
    if (contact.areaCode == localAreaCode()) contact.areaCode.clear();
    if (!contact.areaCode.empty()) {
        console::printText("(");
        console::printText(contact.areaCode);
        console::printText(")-");
    }
    console::printLine(contact.phoneNumber);
    return dialString;
}

}  // namespace

void dialContact() {
    printAt(3, 15, "Make sure your modem is turned on!");
    console::locate(0, 15);
    console::printLine("You must pick up the handset by the second ring.");
    std::int16_t choice = askChoice();
    if (choice == 0) return;
    ContactRecord contact = matchRecord(choice);
    std::string dialString = showDialling(contact);
    console::openChannel(modemChannel, modemDevice, console::OpenMode::random);
    console::printZone(modemChannel, dialCommand);
    console::printLine(modemChannel, dialString);
    printAt(5, 15, "Press ESC at any time to cancel.");
    printAt(7, 15, "Pick up the phone before the second ring.");
    printAt(9, 15, "After picking up the phone, press any key to continue.");
    console::waitKey();
    console::printLine(modemChannel, restoreCommand);
    console::closeChannel({modemChannel});
}

}  // namespace callbook
