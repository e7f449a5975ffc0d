// foreground.h: a host program run in the foreground of the console: after everything
// printed so far, with the terminal as the user had it (the keyboard out of raw mode), and
// the console taken back once it has ended. SIGINT, SIGTERM and SIGHUP that arrive while it
// runs are sent on to it, which decides whether it ends; the caller decides afterwards what
// they mean for the program (see host/signals).
#pragma once

#include <string>
#include <vector>

#include "host/process.h"

namespace console {

// Runs program with args and waits for it; the outcome says whether it could be started.
host::ProcessOutcome runInForeground(const std::string& program, std::vector<std::string> args);

}  // namespace console
