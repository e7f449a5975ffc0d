// main.cpp: savemac's entry point. A single --help (-h) or --version is answered without creating
// anything; any other arguments are ignored.
#include <cstdio>
#include <string_view>

#include "console/about.h"
#include "console/program.h"
#include "host/stdstreams.h"
#include "savemac/savemac.h"

namespace {

// A raw string, so the backslashes and quotes of the DOS names and commands stand as they are
// printed. The text must not contain a closing parenthesis followed directly by a double quote,
// which would end it.
constexpr std::string_view usage = R"(Usage: savemac [-h | --help | --version]

Saves the macros that doskey holds into a new batch file on drive C:, under
the first free name of C:\DKMACS.BAT, C:\DKMACS00.BAT ... C:\DKMACS99.BAT, so
that running it later (dos-command /C C:\DKMACS.BAT) defines them again. It
asks nothing and prints the name of the file it made, or that there were no
macros.

Files (in the directory of drive C:):
  DKMACS.BAT, DKMACSnn.BAT    the batch file: "@echo off", then one
                              "doskey NAME=TEXT" line a macro, CR LF
  MACROSIN.$$$, MACROSOT.$$$  work files, while it runs
Environment:
  DOS_DRIVE_C    directory that stands for drive C: (default $HOME)
  COMSPEC        the command interpreter that runs "doskey /macros" (unset,
                 empty or naming COMMAND.COM: the dos-command installed
                 beside savemac, else the one on PATH)
  DOSKEY_MACROS  the macro store that doskey lists

Other arguments are ignored. The exit status is the error's number after a stop
report; 1 when a macro holds a CR or a byte 26, which no batch file line can
carry (standard error names it, and no batch file is made); else 0. See
savemac(1).
)";

}  // namespace

int main(int argc, char** argv) {
    host::openClosedStandardStreams();
    // Answered before runProgram, so asking for help takes no lock, probes no names and starts no
    // interpreter.
    if (console::answeredHelpOrVersion(argc, argv, "savemac", usage)) return 0;
    // Its messages follow the command line in line mode, wherever the prompt left the cursor.
    int status = console::runProgram(savemac::module, savemac::mainProgram,
                                     console::StartPlace::terminalCursor);
    // The report is filled while the program runs and read only after runProgram has returned.
    // Empty means that no macro was refused, and the program's own status stands.
    if (savemac::refusalReport().empty()) return status;
    // fputs writes the report as it is, so a percent sign in a macro's name is not taken for a
    // format, and the lines bring their own newlines.
    std::fputs(savemac::refusalReport().c_str(), stderr);
    return 1;
}
