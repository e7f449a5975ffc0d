// program.cpp: the top level of a program and its ends. runProgram is the one place where
// errors are caught: each goes to the armed handler or to the stop report, and every end
// closes the channels and restores the console.
#include "console/program.h"

#include <chrono>
#include <exception>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <utility>

#include "console/channels.h"
#include "console/devices.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "host/fdio.h"
#include "host/signals.h"

namespace console {
namespace {

// The pause before the key wait of the stop report, so that a key still held down from the
// failing entry does not end it.
constexpr auto pauseBeforeKeyWait = std::chrono::milliseconds(250);

struct ProgramState {
    ErrorHandler armedHandler;
    bool handlerRunning = false;
    bool ending = false;  // endProgram has begun: no handler takes an error any more
    bool stdinIsConsole = false;
    bool stdoutIsConsole = false;
    int exitStatus = 0;
    const ModuleDescriptor* module = nullptr;  // of the program being run
    std::optional<RunTimeError> handledError;  // the one the running handler deals with
};

// The exit status after a break, as a shell gives a command that SIGINT ended.
constexpr int breakStatus = 130;

// The exit status after a stop report: the error number where a status can hold it.
int stopStatus(std::uint16_t errorNumber) {
    return errorNumber >= 1 && errorNumber <= 255 ? errorNumber : 1;
}

ProgramState state;

// The host object line of the last stop report, written once the terminal is restored.
std::string pendingHostLine;
std::string pendingNotes;  // likewise, lines of noteAfterEnd
const ModuleDescriptor* runningModule = nullptr;

bool handlerTakes(const RunTimeError& error) {
    return state.armedHandler && !state.handlerRunning && !state.ending &&
           error.errorNumber >= 1 && error.errorNumber <= 255;
}

// Everything a stopped program shows after the report: channels closed, then the pause when
// a person is at the console.
void endAfterStop() {
    closeAllChannels();
    if (!(state.stdinIsConsole && state.stdoutIsConsole)) return;
    lineEnd();
    writeCharacters("Hit any key to return to system");
    std::this_thread::sleep_for(pauseBeforeKeyWait);
    discardTypeAhead();
    try {
        waitKeyEvent();
    } catch (const ProgramEnd&) {
    } catch (const ProgramBreak&) {
    }
    lineEnd();
}

void reportFatalError(const RunTimeError& error, const ModuleDescriptor& module) {
    pendingHostLine = hostObjectLine(error, module);
    state.ending = true;
    state.exitStatus = stopStatus(error.errorNumber);
    std::string report = stopReportText(error, module);
    // The report's own line ends are the screen's line ends, not characters.
    lineEnd();
    writeCharacters(std::string_view(report).substr(2, report.size() - 4));
    lineEnd();
    endAfterStop();
}

void endAfterBreak() {
    state.exitStatus = breakStatus;
    endAfterStop();
}

// A normal end: every channel closed with its output written. A failure there (a full disk
// at the last write) still gets its report rather than passing for success.
void endNormally(const ModuleDescriptor& module) {
    try {
        closeChannel({});
    } catch (const RunTimeError& error) {
        reportFatalError(error, module);
    }
}

// Runs part of the program with the C++ run-time's own failures turned into errors: no memory
// is error 7, anything else the library did not expect error 51.
template <typename Part>
void runConverting(Part&& part) {
    try {
        part();
    } catch (const std::bad_alloc&) {
        throw errorAtAbandonedStatement(err::outOfMemory);
    } catch (const std::exception&) {
        throw errorAtAbandonedStatement(err::internalError);
    }
}

enum class Outcome { resume, ended };

// Runs the armed handler for an error; returns resume when it called resumeAt.
Outcome runHandler(const ModuleDescriptor& module, int& place, const RunTimeError& taken) {
    state.handlerRunning = true;
    state.handledError = taken;
    try {
        ErrorHandler handler = state.armedHandler;
        runConverting([&] { handler(); });
        endOfMainProgram();
    } catch (const ResumeRequest& request) {
        place = request.place;
        return Outcome::resume;
    } catch (const RunTimeError& error) {
        reportFatalError(error, module);
    } catch (const ProgramEnd&) {
        endNormally(module);
    } catch (const ProgramBreak&) {
        endAfterBreak();
    }
    return Outcome::ended;
}

// Runs the main program from one place; returns resume with the next place, or ended.
Outcome runFrom(const ModuleDescriptor& module, const std::function<void(int)>& main,
                int& place) {
    try {
        runConverting([&] { main(place); });
        endOfMainProgram();
    } catch (const RunTimeError& error) {
        if (handlerTakes(error)) return runHandler(module, place, error);
        reportFatalError(error, module);
    } catch (const ResumeRequest& request) {
        place = request.place;
        return Outcome::resume;
    } catch (const ProgramEnd&) {
        endNormally(module);
    } catch (const ProgramBreak&) {
        endAfterBreak();
    }
    return Outcome::ended;
}

}  // namespace

void endProgram() {
    clearLastError();
    state.ending = true;
    throw ProgramEnd{};
}

void endAfterHandledError() {
    if (state.handlerRunning && state.handledError && state.module != nullptr) {
        state.exitStatus = stopStatus(state.handledError->errorNumber);
        pendingHostLine = hostObjectLine(*state.handledError, *state.module);
    }
    endProgram();
}

void checkTerminate() {
    if (host::terminateRequested()) endProgram();
}

void endOfMainProgram() {
    if (state.handlerRunning) raiseError(err::noResume, CallSite::current());
    endProgram();
}

void setErrorHandler(ErrorHandler handler) { state.armedHandler = std::move(handler); }

void resumeAt(int place, CallSite site) {
    if (!state.handlerRunning) raiseError(err::resumeWithoutError, site);
    clearLastError();
    state.handlerRunning = false;
    throw ResumeRequest{place};
}

void breakProgram() {
    discardTypeAhead();
    writeCharacters("*Break*");
    throw ProgramBreak{};
}

int runMain(const ModuleDescriptor& module, const std::function<void(int place)>& main) {
    state.exitStatus = 0;
    state.module = &module;
    int place = 0;
    while (runFrom(module, main, place) == Outcome::resume) {
    }
    closeAllChannels();
    return state.exitStatus;
}

int runProgram(const ModuleDescriptor& module, const std::function<void(int place)>& main,
               StartPlace start) {
    ConsoleFacts facts = startConsole(start);
    state.stdinIsConsole = facts.stdinIsConsole;
    state.stdoutIsConsole = facts.stdoutIsConsole;
    pendingHostLine.clear();
    pendingNotes.clear();
    runningModule = &module;
    int status = runMain(module, main);
    stopConsole();
    if (!pendingHostLine.empty()) host::writeAll(2, pendingHostLine);
    if (!pendingNotes.empty()) host::writeAll(2, pendingNotes);
    runningModule = nullptr;
    return status;
}

void noteAfterEnd(std::string_view text) {
    if (runningModule != nullptr) pendingNotes += commandName(*runningModule) + ": ";
    pendingNotes += text;
    pendingNotes += '\n';
}

void resetErrorState() {
    bool in = state.stdinIsConsole;
    bool out = state.stdoutIsConsole;
    state = ProgramState{};
    state.stdinIsConsole = in;
    state.stdoutIsConsole = out;
    resetErrorModel();
}

}  // namespace console
