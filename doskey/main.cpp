// main.cpp: the doskey stand-in. "doskey NAME=TEXT" defines or replaces a macro, "NAME="
// deletes it, "/macros" lists the store on standard output (NAME=TEXT and CR LF a line),
// "/reinstall" empties the store. The arguments are joined with one blank, so a definition
// passed whole as one argument keeps its spacing. Names compare ignoring ASCII case. A single
// --help (-h) or --version is answered without looking at the store.
#include <string>
#include <string_view>

#include "console/about.h"
#include "host/fdio.h"
#include "host/stdstreams.h"
#include "macros/request.h"

namespace {

constexpr std::string_view usage = R"(Usage: doskey NAME=TEXT     define the macro NAME, or replace it
       doskey NAME=         delete the macro NAME
       doskey /macros       list the macros, one NAME=TEXT line each, CR LF
       doskey /reinstall    delete every macro
       doskey -h | --help | --version

The stand-in for the resident macro program of DOS that savemac saves the
macros of. The arguments are joined with one blank, so a definition may be
given as one quoted argument or as words. Names compare ignoring case; a
definition keeps the order in which it was first made. A ">", "<" or "|" in
TEXT is stored as $G, $L or $B, as a DOS command line would have to give it.

Environment:
  DOSKEY_MACROS   the store file, one NAME=TEXT line a macro (default
                  ${XDG_STATE_HOME:-$HOME/.local/state}/doskey/macros; each
                  variable counts only when it holds an absolute path)

The exit status is 0, or 1 when a definition or option is refused or the
store cannot be placed, read or written. See doskey(1).
)";

}  // namespace

int main(int argc, char** argv) {
    host::openClosedStandardStreams();
    if (console::answeredHelpOrVersion(argc, argv, "doskey", usage)) return 0;
    std::string argument;
    for (int i = 1; i < argc; ++i) {
        if (i > 1) argument += ' ';
        argument += argv[i];
    }
    return macros::runRequest(macros::parseRequest(argument), host::standardOutput);
}
