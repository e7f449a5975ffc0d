// process.h: starting a host program and waiting for it. The program gets the arguments as
// given (no shell is involved) and this process's environment; the outcome tells a program
// that ran from one that could not be started, and why. Nothing here raises: the callers
// turn outcomes into their own errors.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace host {

enum class StartResult {
    finished,    // the program ran and ended; exitStatus holds its status
    notFound,    // no such file
    notProgram,  // the file exists but cannot be run (not executable, not a program, ...)
    noMemory,    // the system had no memory or no process slot for it
};

struct ProcessOutcome {
    StartResult result = StartResult::notFound;
    int exitStatus = 0;  // the exit status, or 128 + the signal that ended it
    int systemError = 0;  // why it could not be started (an errno), for messages
};

struct ProcessRequest {
    std::string path;                // the file to run, as given (never searched on PATH)
    std::vector<std::string> args;   // argv[1] on; argv[0] is the path
    int stdoutFd = -1;               // standard output of the program; -1 keeps ours
    // While waiting, SIGINT, SIGTERM and SIGHUP that reach this process (see host/signals)
    // are sent on to the program, which decides whether it ends; the wait lasts until it has.
    bool passSignalsOn = false;
};

ProcessOutcome startAndWait(const ProcessRequest& request);

// A program started and not waited for: its pid, or -1 and why it could not start.
struct StartedProcess {
    int pid = -1;
    StartResult failure = StartResult::notFound;
    int systemError = 0;  // why it could not be started (an errno)
};

StartedProcess startProcess(const ProcessRequest& request);

// Whether a started program has ended, without waiting; when it has, its exit status (or
// 128 + the signal that ended it) is stored in exitStatus and the process is reaped.
bool processEnded(int pid, int& exitStatus);

// Waits for a started program to end; its exit status, or 128 + the signal that ended it.
int waitForProcess(int pid);

// Asks a started program to end (SIGTERM); it may take its time, or refuse.
void requestEnd(int pid);
// Ends a started program at once (SIGKILL); it still has to be waited for.
void forceEnd(int pid);

// The start result for an errno from fork, spawn or exec.
StartResult startResultOf(int errorCode);

// Whether path is a regular file that this process may run.
bool isExecutableFile(const std::string& path);

// The executable file of that name on PATH ("" when there is none).
std::string findOnPath(std::string_view name);

// A program that comes with this one: the executable of that name in the directory of this
// process's own executable, else on PATH; "" when there is none.
std::string findCompanion(std::string_view name);

}  // namespace host
