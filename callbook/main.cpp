// main.cpp: the start of CALLBOOK. A single --help (-h) or --version is answered without touching
// the screen or any file; any other arguments are ignored.
#include <string_view>

#include "callbook/callbook.h"
#include "console/about.h"
#include "console/program.h"
#include "host/stdstreams.h"

namespace {

const console::ModuleDescriptor callbookModule{"CALLBOOK", nullptr};

// A raw string, so the \r in the printf example reaches the user as a backslash and an r, ready to
// paste into a shell, and the newline of its last line ends the output.
constexpr std::string_view usage = R"(Usage: callbook [-h | --help | --version]

A business contacts list that dials through a Hayes-compatible modem on the
first serial port: you lift the handset of a telephone on the same line and
talk. The menu offers
  1  add contacts: last name, first name, area code, phone number (END stops)
  2  search by last or first name (case ignored), then dial one of the matches
  3  quit
Area code 206 is local and dialled without it; any other is dialled as 1,AREA.
Keys come from the terminal or from a pipe, as in
  printf '1Doe\rJane\r206\r5551111\rEND\r3' | callbook

Files:
  CONTACTS.TXT  the contacts, in the current directory (found in any case):
                one "Last","First","Area","Number" line a contact, in code
                page 437 with CR LF line ends
Environment:
  DOS_COM1      serial device of the modem (default /dev/ttyS0),
                for example DOS_COM1=/dev/serial/by-id/usb-... callbook
  LANG, LC_ALL  a UTF-8 locale shows the PC characters as their glyphs

Other arguments are ignored. The exit status is 0 after 3, the error's number
after a stop report, 130 after a break or when the keys ran out.
See callbook(1).
)";

}  // namespace

int main(int argc, char** argv) {
    // Comes before anything is opened: a new descriptor takes the lowest free number, so with
    // standard output closed the contacts file could become descriptor 1 and receive printed text.
    host::openClosedStandardStreams();
    if (console::answeredHelpOrVersion(argc, argv, "callbook", usage)) return 0;
    // mainMenu loops until choice 3 calls endProgram or an error is raised, so this lambda never
    // returns normally; its int argument is not used.
    return console::runProgram(callbookModule, [](int) { callbook::mainMenu(); });
}
