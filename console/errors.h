// errors.h: the one error model of both programs: error numbers and their texts, the
// RunTimeError that a failing operation raises, and the text of the stop report. What a
// program does with an error (its handler, the report on the screen, its end) is
// console/program.h; nothing here touches the screen, the keyboard or a channel.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace console {

// Error numbers by name. Their texts stand beside them in errors.cpp's table; numbers
// appear nowhere else.
namespace err {
constexpr std::uint16_t syntaxError = 2;
constexpr std::uint16_t returnWithoutGosub = 3;
constexpr std::uint16_t outOfData = 4;
constexpr std::uint16_t illegalFunctionCall = 5;
constexpr std::uint16_t overflow = 6;
constexpr std::uint16_t outOfMemory = 7;
constexpr std::uint16_t subscriptOutOfRange = 9;
constexpr std::uint16_t duplicateDefinition = 10;
constexpr std::uint16_t divisionByZero = 11;
constexpr std::uint16_t typeMismatch = 13;
constexpr std::uint16_t outOfStringSpace = 14;
constexpr std::uint16_t stringFormulaTooComplex = 16;
constexpr std::uint16_t noResume = 19;
constexpr std::uint16_t resumeWithoutError = 20;
constexpr std::uint16_t deviceTimeout = 24;
constexpr std::uint16_t deviceFault = 25;
constexpr std::uint16_t outOfPaper = 27;
constexpr std::uint16_t caseElseExpected = 39;
constexpr std::uint16_t variableRequired = 40;
constexpr std::uint16_t fieldOverflow = 50;
constexpr std::uint16_t internalError = 51;
constexpr std::uint16_t badFileNameOrNumber = 52;
constexpr std::uint16_t fileNotFound = 53;
constexpr std::uint16_t badFileMode = 54;
constexpr std::uint16_t fileAlreadyOpen = 55;
constexpr std::uint16_t fieldStatementActive = 56;
constexpr std::uint16_t deviceIoError = 57;
constexpr std::uint16_t fileAlreadyExists = 58;
constexpr std::uint16_t badRecordLength = 59;
constexpr std::uint16_t diskFull = 61;
constexpr std::uint16_t inputPastEndOfFile = 62;
constexpr std::uint16_t badRecordNumber = 63;
constexpr std::uint16_t badFileName = 64;
constexpr std::uint16_t tooManyFiles = 67;
constexpr std::uint16_t deviceUnavailable = 68;
constexpr std::uint16_t communicationBufferOverflow = 69;
constexpr std::uint16_t permissionDenied = 70;
constexpr std::uint16_t diskNotReady = 71;
constexpr std::uint16_t diskMediaError = 72;
constexpr std::uint16_t advancedFeatureUnavailable = 73;
constexpr std::uint16_t renameAcrossDisks = 74;
constexpr std::uint16_t pathFileAccessError = 75;
constexpr std::uint16_t pathNotFound = 76;
constexpr std::uint16_t unprintableError = 255;
}  // namespace err

// Where a program called a library operation; every public operation that can fail takes
// one as its last argument, defaulted to the caller's position. (The builtins work the same
// in g++ and clang, which the fuzz build uses.)
struct CallSite {
    const char* fileName = "";
    // A full word, so that a site built for a call is passed on without a partial store
    // (a 4-byte store read back as 8 bytes stalls the processor on every call).
    std::uint64_t lineNumber = 0;

    static constexpr CallSite current(const char* file = __builtin_FILE(),
                                      unsigned line = __builtin_LINE()) {
        return CallSite{file, line};
    }
    constexpr const char* file_name() const { return fileName; }
    constexpr unsigned line() const { return static_cast<unsigned>(lineNumber); }
};

// The host object behind an error (a file, a device, the interpreter), for the one line
// that a stop report adds on standard error once the terminal is restored.
struct HostObject {
    std::string action;    // what was being done: "open", "write", "start"...
    std::string path;      // the host path or program name
    int systemError = 0;   // the errno of the refusal, 0 when there is none
    std::string hint;      // where one helps: what the user can do about it
};

struct RunTimeError {
    std::uint16_t errorNumber;
    CallSite site;
    std::shared_ptr<const HostObject> hostObject{};  // only for errors about a host object
};

struct ModuleDescriptor {
    std::string_view moduleName;  // exactly 8 characters, blank-padded
    // The line number of the statement at a call site, or nullptr when the program has no
    // statement lines (then the stop report says nothing of lines).
    std::uint16_t (*statementLine)(const CallSite&) = nullptr;
};

// "CALLBOOK" as the command is named: "callbook".
std::string commandName(const ModuleDescriptor& module);

// The text of an error number; numbers without a text of their own give "Unprintable error".
std::string_view errorText(std::uint16_t errorNumber);

// Raises n as given by a program: 1 to 255 unchanged, 0 and everything else (read as 16-bit
// unsigned) as 5.
[[noreturn]] void raiseError(int n, CallSite site = CallSite::current());

// Raises an error from inside the library, at the site of the program statement being run
// (see StatementScope); outside any statement, at the given site.
[[noreturn]] void fail(std::uint16_t errorNumber, CallSite site = CallSite::current());

// fail for an error about a host object.
[[noreturn]] void failOnHost(std::uint16_t errorNumber, HostObject object,
                             CallSite site = CallSite::current());

// The line on standard error for an error about a host object ("callbook: cannot open
// /dev/ttyUSB0: No such file or directory (...)"); "" for other errors.
std::string hostObjectLine(const RunTimeError& error, const ModuleDescriptor& module);

// Marks the program statement that a public operation carries out, so that errors raised
// deep inside the library name the program's call site. Only the outermost scope counts.
struct StatementScope {
    explicit StatementScope(const CallSite& site);
    ~StatementScope();
    StatementScope(const StatementScope&) = delete;
    StatementScope& operator=(const StatementScope&) = delete;

private:
    int exceptionsAtStart;  // to tell a statement abandoned by a C++ exception
};

// The number of the last error raised: the one a running handler deals with, 0 when none.
std::uint16_t lastErrorNumber();
// Sets the last error number back to 0, as resuming and ending a program do.
void clearLastError();

// The error for a failure that the library did not raise itself (a C++ exception), reported
// at the program statement that it abandoned.
RunTimeError errorAtAbandonedStatement(std::uint16_t errorNumber);

// The first part of the stop report, as the bytes written ("\r\n...at address SSSS:OOOO\r\n").
std::string stopReportText(const RunTimeError& error, const ModuleDescriptor& module);

// The "SSSS:OOOO" that names a call site: a 16-bit hash of the source file and the line.
std::string siteAddress(const CallSite& site);

// Forgets the last error and any statement in progress; for tests that run several programs
// in one process (through resetErrorState).
void resetErrorModel();

}  // namespace console
