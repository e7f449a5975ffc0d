// program.h: running and ending a program. runProgram starts the console, runs the main
// program, gives each RunTimeError to the armed handler or to the stop report, and ends the
// program every way (endProgram, the stop report with its pause, a break, a terminating
// signal) by closing every channel and restoring the console. The exit status tells the
// shell how it ended: 0 normally, the error number (1 when it has none that fits) after a
// stop report, 130 after a break.
#pragma once

#include <functional>
#include <string_view>

#include "console/devices.h"
#include "console/errors.h"

namespace console {

// Thrown by endProgram (and by a terminating signal) to unwind to runProgram.
struct ProgramEnd {};

// Thrown by a break at a prompt, and when standard input runs out while a key is awaited.
struct ProgramBreak {};

// Thrown by resumeAt to continue the main program at a place of its own.
struct ResumeRequest {
    int place;
};

using ErrorHandler = std::function<void()>;

[[noreturn]] void endProgram();
// Ends the program when a terminating signal (SIGTERM, SIGHUP) has arrived; for long loops
// that do not wait on the keyboard.
void checkTerminate();
[[noreturn]] void endOfMainProgram();
// The end of a handler that has shown the error itself (as a number, say): endProgram, but
// the exit status is the error's number and its host object line, if any, follows on
// standard error, since the program did not do what it was asked.
[[noreturn]] void endAfterHandledError();
void setErrorHandler(ErrorHandler handler);  // an empty handler disarms
[[noreturn]] void resumeAt(int place, CallSite site = CallSite::current());

// The break at a prompt: discards the keys typed ahead, writes "*Break*" at the cursor and
// ends the program as after a stop report.
[[noreturn]] void breakProgram();

// The top level of a program. Starts the console, runs main from place 0 (and again from
// each place that resumeAt names), routes errors to the handler or the stop report, closes
// every channel and restores the console, its cursor started at start. Returns the exit
// status.
int runProgram(const ModuleDescriptor& module, const std::function<void(int place)>& main,
               StartPlace start = StartPlace::topLeft);

// runProgram without starting or stopping the host console: the devices attached to the
// screen and keyboard are used as they are. For tests.
int runMain(const ModuleDescriptor& module, const std::function<void(int place)>& main);

// A line for standard error ("callbook: text"), written when runProgram has restored the
// terminal, after any stop report's host line: news that must not land on the screen.
void noteAfterEnd(std::string_view text);

// Resets the error state; for tests that run several programs in one process.
void resetErrorState();

}  // namespace console
