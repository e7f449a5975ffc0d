// main.cpp: "dos-command /C LINE" runs one command line and exits with its status. The
// words after /C are joined with one blank, so a line passed as one argument is kept whole.
// A single --help (-h) or --version is answered and nothing is run.
#include <string>
#include <string_view>

#include "console/about.h"
#include "console/options.h"
#include "dos-command/interpreter.h"
#include "host/fdio.h"
#include "host/stdstreams.h"

namespace {

constexpr std::string_view usage = R"(Usage: dos-command /C LINE
       dos-command -h | --help | --version

Runs one command line as the command interpreter of DOS does with /C: the
stand-in that savemac starts for COMSPEC. No shell is involved.
  >NAME, >>NAME  standard output to the DOS file NAME (C:\X.TXT), emptied
                 first or added to
  >NUL, >CON     output discarded, or to standard output as it is
  echo TEXT      built in; "echo off" and "echo on" in a batch file
  doskey ARGS    built in: what doskey does with ARGS, on the same store
  NAME.BAT       runs that batch file line by line; "@" hides a line
  PROGRAM ARGS   the host program from PATH, its arguments split at blanks

Environment:
  DOS_DRIVE_C ... DOS_DRIVE_Z  directories that stand for the drives
                               (C: is $HOME when DOS_DRIVE_C is unset)
  PATH                         where programs are found
  DOSKEY_MACROS                the macro store, as for doskey

The exit status is that of the last command, 1 when a command cannot be run,
2 without /C. See dos-command(1).
)";

}  // namespace

int main(int argc, char** argv) {
    host::openClosedStandardStreams();
    if (console::answeredHelpOrVersion(argc, argv, "dos-command", usage)) return 0;
    std::string option = argc > 1 ? argv[1] : "";
    // Its arguments are a DOS command line, not options: only the /C in front is checked.
    if (option != "/C" && option != "/c")
        return console::reportUsageError({"dos-command", "dos-command: /C LINE is missing"});
    std::string line;
    for (int i = 2; i < argc; ++i) {
        if (i > 2) line += ' ';
        line += argv[i];
    }
    doscommand::Session session;
    int status = doscommand::runLine(session, line, host::standardOutput);
    return doscommand::endSession(session, status);
}
