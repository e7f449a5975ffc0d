// command.h: runCommand, one command line run through the command interpreter that COMSPEC
// names. Unset, empty, or naming COMMAND.COM (any case, any directory), COMSPEC means the
// bundled dos-command; any other value is the host program at that path.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "console/errors.h"

namespace savemac {

constexpr std::size_t longestCommandLine = 124;

// The host program that stands for the interpreter named by a COMSPEC value (nullptr when
// the variable is unset); "" when the bundled interpreter cannot be found.
std::string interpreterPath(const char* comspec);

// Starts the interpreter in the foreground of the console with the arguments "/C" and the
// line, the environment passed on, and waits for it; its exit status is not looked at. A line longer than 124 characters,
// or an interpreter that cannot be started, raises 5; no memory to start it raises 7.
// SIGINT, SIGTERM and SIGHUP are passed on to the interpreter while it runs; once it has
// ended, the program ends as endOnSignal says.
void runCommand(std::string_view commandLine,
                console::CallSite site = console::CallSite::current());

// Ends the program (endProgram: channels closed, files as they are, the console restored)
// when SIGINT, SIGTERM or SIGHUP has arrived. The program has no prompt, so a SIGINT asks it
// to end like the others.
void endOnSignal();

}  // namespace savemac
