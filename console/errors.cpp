// errors.cpp: the error table, raising errors at the statement being carried out, and the
// texts of the stop report and of its host line. Nothing here catches an error.
#include "console/errors.h"

#include <array>
#include <cstdio>
#include <exception>
#include <optional>
#include <utility>

#include "host/text.h"

namespace console {
namespace {

struct ErrorTextRow {
    std::uint16_t number;
    std::string_view text;
};

// The size must equal the number of rows: one row more does not compile, and one row fewer leaves
// an entry with number 0 and an empty text, which errorText(0) would then find.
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


// Keeps its value after the error is caught, until clearLastError or resetErrorModel sets it to 0.
std::uint16_t currentErrorNumber = 0;  // set by every raised error

// The program statement being carried out; only the outermost StatementScope sets it.
int statementDepth = 0;
// Means something only while statementDepth is above 0; closing the outermost scope leaves the old
// site in place.
CallSite statementSite;
// The statement that a C++ exception (no memory, say) abandoned, for its report.
std::optional<CallSite> abandonedSite;

// Where an error raised now is reported: the statement being carried out, if any, else site.
CallSite siteOfError(const CallSite& site) { return statementDepth > 0 ? statementSite : site; }

// The number is stored before the throw, so that whoever catches the error already reads it from
// lastErrorNumber. The object stays null except when failOnHost supplies one.
[[noreturn]] void throwError(std::uint16_t number, const CallSite& site,
                             std::shared_ptr<const HostObject> object = {}) {
    currentErrorNumber = number;
    throw RunTimeError{number, site, std::move(object)};
}

}  // namespace

std::string commandName(const ModuleDescriptor& module) {
    std::string name(host::trimmed(module.moduleName));
    for (char& c : name) c = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    return name;
}

// The view points at a string literal and so stays valid for the whole run.
std::string_view errorText(std::uint16_t errorNumber) {
    for (const ErrorTextRow& row : errorTexts) {
        if (row.number == errorNumber) return row.text;
    }
    return "Unprintable error";
}

void raiseError(int n, CallSite site) {
    // Cutting to 16 bits comes before the range test, so 65575 becomes 39 and is raised as 39,
    // while -1 becomes 65535 and is raised as 5.
    auto number = static_cast<std::uint16_t>(n);
    if (number == 0 || number > 255) number = err::illegalFunctionCall;
    // Uses the given site even inside a StatementScope, unlike fail, since the program itself
    // names the place here.
    throwError(number, site);
}

void fail(std::uint16_t errorNumber, CallSite site) {
    throwError(errorNumber, siteOfError(site));
}

void failOnHost(std::uint16_t errorNumber, HostObject object, CallSite site) {
    // Copies of the thrown error share this one constant object instead of copying its strings.
    throwError(errorNumber, siteOfError(site), std::make_shared<const HostObject>(std::move(object)));
}

std::string hostObjectLine(const RunTimeError& error, const ModuleDescriptor& module) {
    if (!error.hostObject) return {};
    const HostObject& object = *error.hostObject;
    std::string line = commandName(module) + ": cannot " + object.action + " " +
                       host::visibleText(object.path);
    // An errno of 0 means that the system gave no reason, so the colon and the text are both left
    // out.
    if (object.systemError != 0) line += ": " + host::systemErrorText(object.systemError);
    if (!object.hint.empty()) line += " (" + host::visibleText(object.hint) + ")";
    return line + "\n";
}

StatementScope::StatementScope(const CallSite& site) {
    // The count is kept because a scope may open in a destructor during unwinding, when it is
    // already 1. Ending at 1 is then a normal end, and only 2 shows that this statement was
    // abandoned.
    exceptionsAtStart = std::uncaught_exceptions();
    // Inner scopes only raise the depth. The outermost one also drops an abandoned site left by an
    // earlier statement, which would otherwise be reported for a later failure.
    if (statementDepth++ == 0) {
        statementSite = site;
        abandonedSite.reset();
    }
}

StatementScope::~StatementScope() {
    // The decrement stands first in the condition so that it runs for every scope, nested ones
    // included.
    if (--statementDepth == 0 && std::uncaught_exceptions() > exceptionsAtStart)
        abandonedSite = statementSite;
}

std::uint16_t lastErrorNumber() { return currentErrorNumber; }

void clearLastError() { currentErrorNumber = 0; }

// Returns the error instead of throwing it, and so sets the last error number itself. When the
// exception is caught outside the statement, the scope has already closed and siteOfError can no
// longer name the statement; abandonedSite can. It is cleared after use, so it serves one report.
RunTimeError errorAtAbandonedStatement(std::uint16_t errorNumber) {
    currentErrorNumber = errorNumber;
    CallSite site = abandonedSite.value_or(siteOfError(CallSite::current()));
    abandonedSite.reset();
    return RunTimeError{errorNumber, site};
}

std::string siteAddress(const CallSite& site) {
    // FNV-1a of the file name, folded to 16 bits: the same file always gives the same segment.
    std::uint32_t hash = 2166136261u;
    for (const char* p = site.file_name(); *p != '\0'; ++p) {
        // The cast keeps bytes above 127 from being sign-extended into the upper bits of the hash.
        hash = (hash ^ static_cast<unsigned char>(*p)) * 16777619u;
    }
    // Both halves take part: 0x12345678 folds to 0x1234 ^ 0x5678 = 0x444C.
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
    // The blank padding stays, unlike in commandName, so "SAVEMAC " is followed by two spaces
    // before "at".
    report += module.moduleName;
    report += " at address " + siteAddress(error.site) + "\r\n";
    return report;
}

// Call it only with no StatementScope alive: the destructor of a live one would take the depth to
// -1, and the next outermost scope would then not be recognised as such.
void resetErrorModel() {
    currentErrorNumber = 0;
    statementDepth = 0;
}

}  // namespace console
