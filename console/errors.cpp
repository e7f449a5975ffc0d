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
#include "console/devices.h"
#include "console/keyboard.h"
#include "console/screen.h"
#include "host/fdio.h"
#include "host/signals.h"
#include "host/text.h"

namespace console {
namespace {

struct ErrorTextRow {
    std::uint16_t number;
    std::string_view text;
};

constexpr std::array<ErrorTextRow, 44> errorTexts{{
    {err::syntaxError, "Syntax error"},
    {err::returnWithoutGosub, "RETURN without GOSUB"},
    {err::outOfData, "Out of DATA"},
    {err::illegalFunctionCall, "Illegal function call"},
    {err::overflow, "Overflow"},
    {err::outOfMemory, "Out of memory"},
    {err::subscriptOutOfRange, "Subscript out of range"},
    {err::duplicateDefinition, "Duplicate definition"},
    {err::divisionByZero, "Division by zero"},
    {err::typeMismatch, "Type mismatch"},
    {err::outOfStringSpace, "Out of string space"},
    {err::stringFormulaTooComplex, "String formula too complex"},
    {err::noResume, "No RESUME"},
    {err::resumeWithoutError, "RESUME without error"},
    {err::deviceTimeout, "Device timeout"},
    {err::deviceFault, "Device fault"},
    {err::outOfPaper, "Out of paper"},
    {err::caseElseExpected, "CASE ELSE expected"},
    {err::variableRequired, "Variable required"},
    {err::fieldOverflow, "FIELD overflow"},
    {err::internalError, "Internal error"},
    {err::badFileNameOrNumber, "Bad file name or number"},
    {err::fileNotFound, "File not found"},
    {err::badFileMode, "Bad file mode"},
    {err::fileAlreadyOpen, "File already open"},
    {err::fieldStatementActive, "FIELD statement active"},
    {err::deviceIoError, "Device I/O error"},
    {err::fileAlreadyExists, "File already exists"},
    {err::badRecordLength, "Bad record length"},
    {err::diskFull, "Disk full"},
    {err::inputPastEndOfFile, "Input past end of file"},
    {err::badRecordNumber, "Bad record number"},
    {err::badFileName, "Bad file name"},
    {err::tooManyFiles, "Too many files"},
    {err::deviceUnavailable, "Device unavailable"},
    {err::communicationBufferOverflow, "Communication-buffer overflow"},
    {err::permissionDenied, "Permission denied"},
    {err::diskNotReady, "Disk not ready"},
    {err::diskMediaError, "Disk-media error"},
    {err::advancedFeatureUnavailable, "Advanced feature unavailable"},
    {err::renameAcrossDisks, "Rename across disks"},
    {err::pathFileAccessError, "Path/File access error"},
    {err::pathNotFound, "Path not found"},
    {err::unprintableError, "Unprintable error"},
}};


// The pause before the key wait of the stop report, so that a key still held down from the
// failing entry does not end it.
constexpr auto pauseBeforeKeyWait = std::chrono::milliseconds(250);

struct ErrorState {
    std::uint16_t currentErrorNumber = 0;
    ErrorHandler armedHandler;
    bool handlerRunning = false;
    bool ending = false;  // endProgram has begun: no handler takes an error any more
    bool stdinIsConsole = false;
    bool stdoutIsConsole = false;
};

ErrorState state;

// The program statement being carried out; only the outermost StatementScope sets it.
int statementDepth = 0;
CallSite statementSite;
// The statement that a C++ exception (no memory, say) abandoned, for its report.
std::optional<CallSite> abandonedSite;

// Where an error raised now is reported: the statement being carried out, if any, else site.
CallSite siteOfError(const CallSite& site) { return statementDepth > 0 ? statementSite : site; }

// The host object line of the last stop report, written once the terminal is restored.
std::string pendingHostLine;

[[noreturn]] void throwError(std::uint16_t number, const CallSite& site,
                             std::shared_ptr<const HostObject> object = {}) {
    state.currentErrorNumber = number;
    throw RunTimeError{number, site, std::move(object)};
}

// "CALLBOOK" as the command is named: "callbook".
std::string commandName(const ModuleDescriptor& module) {
    std::string name(host::trimmed(module.moduleName));
    for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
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
    pendingHostLine = hostObjectLine(error, module);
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
        throw errorAtStatement(err::outOfMemory);
    } catch (const std::exception&) {
        throw errorAtStatement(err::internalError);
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

std::string_view errorText(std::uint16_t errorNumber) {
    for (const ErrorTextRow& row : errorTexts) {
        if (row.number == errorNumber) return row.text;
    }
    return "Unprintable error";
}

void raiseError(int n, CallSite site) {
    auto number = static_cast<std::uint16_t>(n);
    if (number == 0 || number > 255) number = err::illegalFunctionCall;
    throwError(number, site);
}

void fail(std::uint16_t errorNumber, CallSite site) {
    throwError(errorNumber, siteOfError(site));
}

void failOnHost(std::uint16_t errorNumber, HostObject object, CallSite site) {
    throwError(errorNumber, siteOfError(site), std::make_shared<const HostObject>(std::move(object)));
}

std::string hostObjectLine(const RunTimeError& error, const ModuleDescriptor& module) {
    if (!error.hostObject) return {};
    const HostObject& object = *error.hostObject;
    std::string line = commandName(module) + ": cannot " + object.action + " " +
                       host::visibleText(object.path);
    if (object.systemError != 0) line += ": " + host::systemErrorText(object.systemError);
    if (!object.hint.empty()) line += " (" + host::visibleText(object.hint) + ")";
    return line + "\n";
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

void checkTerminate() {
    if (host::terminateRequested()) endProgram();
}

void endOfMainProgram() {
    if (state.handlerRunning) throwError(err::noResume, CallSite::current());
    endProgram();
}

void setErrorHandler(ErrorHandler handler) { state.armedHandler = std::move(handler); }

std::uint16_t lastErrorNumber() { return state.currentErrorNumber; }

void resumeAt(int place, CallSite site) {
    if (!state.handlerRunning) throwError(err::resumeWithoutError, site);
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
    ConsoleFacts facts = startConsole();
    state.stdinIsConsole = facts.stdinIsConsole;
    state.stdoutIsConsole = facts.stdoutIsConsole;
    pendingHostLine.clear();
    runMain(module, main);
    stopConsole();
    if (!pendingHostLine.empty()) host::writeAll(2, pendingHostLine);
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
