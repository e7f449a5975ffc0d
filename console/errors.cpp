// errors.cpp: raising errors, the handler that a program may arm, the stop report and the
// ends of a program. runProgram is the one place where errors are caught.
#include "console/errors.h"

#include <array>
#include <chrono>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <thread>
#include <utility>

#include "console/channels.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "host/hostconsole.h"

namespace console {
namespace {

struct ErrorTextRow {
    std::uint16_t number;
    std::string_view text;
};

constexpr std::array<ErrorTextRow, 44> errorTexts{{
    {2, "Syntax error"},
    {3, "RETURN without GOSUB"},
    {4, "Out of DATA"},
    {5, "Illegal function call"},
    {6, "Overflow"},
    {7, "Out of memory"},
    {9, "Subscript out of range"},
    {10, "Duplicate definition"},
    {11, "Division by zero"},
    {13, "Type mismatch"},
    {14, "Out of string space"},
    {16, "String formula too complex"},
    {19, "No RESUME"},
    {20, "RESUME without error"},
    {24, "Device timeout"},
    {25, "Device fault"},
    {27, "Out of paper"},
    {39, "CASE ELSE expected"},
    {40, "Variable required"},
    {50, "FIELD overflow"},
    {51, "Internal error"},
    {52, "Bad file name or number"},
    {53, "File not found"},
    {54, "Bad file mode"},
    {55, "File already open"},
    {56, "FIELD statement active"},
    {57, "Device I/O error"},
    {58, "File already exists"},
    {59, "Bad record length"},
    {61, "Disk full"},
    {62, "Input past end of file"},
    {63, "Bad record number"},
    {64, "Bad file name"},
    {67, "Too many files"},
    {68, "Device unavailable"},
    {69, "Communication-buffer overflow"},
    {70, "Permission denied"},
    {71, "Disk not ready"},
    {72, "Disk-media error"},
    {73, "Advanced feature unavailable"},
    {74, "Rename across disks"},
    {75, "Path/File access error"},
    {76, "Path not found"},
    {255, "Unprintable error"},
}};

constexpr std::uint16_t illegalFunctionCall = 5;
constexpr std::uint16_t noResume = 19;
constexpr std::uint16_t resumeWithoutError = 20;
constexpr std::uint16_t outOfMemory = 7;
constexpr std::uint16_t internalError = 51;

// The pause before the key wait of the stop report, so that a key still held down from the
// failing entry does not end it.
constexpr auto pauseBeforeKeyWait = std::chrono::milliseconds(250);

ErrorState state;

// The program statement being carried out; only the outermost StatementScope sets it.
int statementDepth = 0;
CallSite statementSite;
// The statement that a C++ exception (no memory, say) abandoned, for its report.
std::optional<CallSite> abandonedSite;

// Where an error raised now is reported: the statement being carried out, if any, else site.
CallSite siteOfError(const CallSite& site) { return statementDepth > 0 ? statementSite : site; }

[[noreturn]] void throwError(std::uint16_t number, const CallSite& site) {
    state.currentErrorNumber = number;
    throw RunTimeError{number, site};
}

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
    state.ending = true;
    std::string report = stopReportText(error, module);
    // The report's own line ends are the screen's line ends, not characters.
    lineEnd();
    writeCharacters(std::string_view(report).substr(2, report.size() - 4));
    lineEnd();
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

RunTimeError errorAtStatement(std::uint16_t number) {
    state.currentErrorNumber = number;
    CallSite site = abandonedSite.value_or(siteOfError(CallSite::current()));
    abandonedSite.reset();
    return RunTimeError{number, site};
}

// Runs part of the program with the C++ run-time's own failures turned into errors: no memory
// is error 7, anything else the library did not expect error 51.
template <typename Part>
void runConverting(Part&& part) {
    try {
        part();
    } catch (const std::bad_alloc&) {
        throw errorAtStatement(outOfMemory);
    } catch (const std::exception&) {
        throw errorAtStatement(internalError);
    }
}

enum class Outcome { resume, ended };

// Runs the armed handler for an error; returns resume when it called resumeAt.
Outcome runHandler(const ModuleDescriptor& module, int& place) {
    state.handlerRunning = true;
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
        endAfterStop();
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
        if (handlerTakes(error)) return runHandler(module, place);
        reportFatalError(error, module);
    } catch (const ResumeRequest& request) {
        place = request.place;
        return Outcome::resume;
    } catch (const ProgramEnd&) {
        endNormally(module);
    } catch (const ProgramBreak&) {
        endAfterStop();
    }
    return Outcome::ended;
}

}  // namespace

ErrorState& errorState() { return state; }

std::string_view errorText(std::uint16_t errorNumber) {
    for (const ErrorTextRow& row : errorTexts) {
        if (row.number == errorNumber) return row.text;
    }
    return "Unprintable error";
}

void raiseError(int n, CallSite site) {
    auto number = static_cast<std::uint16_t>(n);
    if (number == 0 || number > 255) number = illegalFunctionCall;
    throwError(number, site);
}

void fail(std::uint16_t errorNumber, CallSite site) {
    throwError(errorNumber, siteOfError(site));
}

StatementScope::StatementScope(const CallSite& site) {
    exceptionsAtStart = std::uncaught_exceptions();
    if (statementDepth++ == 0) {
        statementSite = site;
        abandonedSite.reset();
    }
}

StatementScope::~StatementScope() {
    if (--statementDepth == 0 && std::uncaught_exceptions() > exceptionsAtStart)
        abandonedSite = statementSite;
}

void endProgram() {
    state.currentErrorNumber = 0;
    state.ending = true;
    throw ProgramEnd{};
}

void endOfMainProgram() {
    if (state.handlerRunning) throwError(noResume, CallSite::current());
    endProgram();
}

void setErrorHandler(ErrorHandler handler) { state.armedHandler = std::move(handler); }

std::uint16_t lastErrorNumber() { return state.currentErrorNumber; }

void resumeAt(int place, CallSite site) {
    if (!state.handlerRunning) throwError(resumeWithoutError, site);
    state.currentErrorNumber = 0;
    state.handlerRunning = false;
    throw ResumeRequest{place};
}

void breakProgram() {
    discardTypeAhead();
    writeCharacters("*Break*");
    throw ProgramBreak{};
}

std::string siteAddress(const CallSite& site) {
    // FNV-1a of the file name, folded to 16 bits: the same file always gives the same segment.
    std::uint32_t hash = 2166136261u;
    for (const char* p = site.file_name(); *p != '\0'; ++p) {
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    }
    auto segment = static_cast<unsigned>((hash >> 16) ^ (hash & 0xFFFFu));
    char text[10];
    std::snprintf(text, sizeof text, "%04X:%04X", segment & 0xFFFFu, site.line() & 0xFFFFu);
    return text;
}

std::string stopReportText(const RunTimeError& error, const ModuleDescriptor& module) {
    std::string report = "\r\n";
    report += errorText(error.errorNumber);
    report += " in ";
    if (module.statementLine != nullptr) {
        report += "line " + std::to_string(module.statementLine(error.site)) + " of ";
    }
    report += "module ";
    report += module.moduleName;
    report += " at address " + siteAddress(error.site) + "\r\n";
    return report;
}

void runMain(const ModuleDescriptor& module, const std::function<void(int place)>& main) {
    int place = 0;
    while (runFrom(module, main, place) == Outcome::resume) {
    }
    closeAllChannels();
}

int runProgram(const ModuleDescriptor& module, const std::function<void(int place)>& main) {
    host::ConsoleFacts facts = host::startConsole();
    state.stdinIsConsole = facts.stdinIsConsole;
    state.stdoutIsConsole = facts.stdoutIsConsole;
    runMain(module, main);
    host::stopConsole();
    return 0;
}

void resetErrorState() {
    bool in = state.stdinIsConsole;
    bool out = state.stdoutIsConsole;
    state = ErrorState{};
    state.stdinIsConsole = in;
    state.stdoutIsConsole = out;
    statementDepth = 0;
}

}  // namespace console
