// savemac.cpp: the macro batch-file maker. It probes the batch names until one is free
// (the armed handler takes the failing probe), has the command interpreter list the macros
// into the capture file, copies each macro line into the work file behind "doskey ", and
// turns the work file into the batch file. The variables are the program's own, global as
// the handler needs them. From before the name search to its end the program holds the lock
// of drive C's directory, so a second savemac waits and then finds the next free name
// instead of sharing the work files. A store whose macros a batch file cannot carry whole is
// not saved at all.
#include "savemac/savemac.h"

#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/channels.h"
#include "console/fileops.h"
#include "console/program.h"
#include "console/screen.h"
#include "host/filelock.h"
#include "host/files.h"
#include "host/text.h"
#include "macros/store.h"
#include "savemac/command.h"

namespace savemac {
namespace {

const std::string batchBaseName = "C:\\DKMACS";
const std::string batchExtension = ".BAT";
const std::string captureFileName = "C:\\MACROSIN.$$$";
const std::string workFileName = "C:\\MACROSOT.$$$";

constexpr console::Channel probeChannel = 1;
constexpr console::Channel captureChannel = 1;
constexpr console::Channel workChannel = 2;
constexpr std::int16_t lastSuffixNumber = 99;
// The work file is private until it is renamed, so its lines go out in blocks of this size.
constexpr std::size_t workBlockSize = 64 * 1024;

enum Place : int { startPlace = 0, capturePlace = 1 };

std::int16_t suffixNumber = 0;
std::string suffixText;
std::string batchName;
std::string listCommand;
std::string macroLine;
std::int64_t macroCount = 0;  // never wraps, however many macros there are
std::string workBlock;
host::HeldLock driveLock;
std::uint16_t savedErrorNumber = 0;
std::string refusalLines;  // for standard error once the console is restored

// Every statement of the program is line 0.
std::uint16_t statementLineOf(const console::CallSite&) { return 0; }

void nameSearchHandler() {
    savedErrorNumber = console::lastErrorNumber();
    if (savedErrorNumber == console::err::fileNotFound) console::resumeAt(capturePlace);
    console::printNumberLine(static_cast<std::int16_t>(savedErrorNumber));
    console::endAfterHandledError();
}

// The two digits of a numbered name, taken from the number text (" 7 " gives "07").
std::string suffixOf(std::int16_t number) {
    std::string text = console::numberText(number);
    if (number < 10) return "0" + text.substr(1, 1);
    return text.substr(1, 2);
}

// Probes names until a probe fails; the handler then resumes at the capture step. When
// every name exists, the program says so and ends without creating anything.
void searchFreeName() {
    while (true) {
        console::openChannel(probeChannel, batchName, console::OpenMode::input);
        console::closeChannel({probeChannel});
        if (suffixNumber > lastSuffixNumber) {
            console::printLine("No free batch file name: " + batchBaseName + batchExtension +
                               " to " + batchBaseName + suffixOf(lastSuffixNumber) +
                               batchExtension + " all exist.");
            console::endProgram();
        }
        suffixText = suffixOf(suffixNumber);
        batchName = batchBaseName + suffixText + batchExtension;
        ++suffixNumber;
    }
}

// Without the lock (no drive directory, a file system that refuses it) the program goes on:
// the name search then reports what is wrong with the drive.
void lockDriveC() {
    std::string drive = host::driveDirectory('C');
    if (drive.empty()) return;
    driveLock = host::lockExclusive(drive);
    endOnSignal();
}

void startProgram() {
    suffixNumber = 0;
    lockDriveC();
    console::setErrorHandler(nameSearchHandler);
    batchName = batchBaseName + batchExtension;
}

// The store's macros that no batch file line can carry whole. Read back a line at a time,
// such a macro would be split at its CR, or would end the data at its byte 26 and lose
// every macro after it without a word: the program then saves nothing, and names them.
// A store that cannot be read is left to the listing to report.
void refuseUncarriedMacros() {
    std::optional<std::string> store = macros::storePath();
    std::vector<macros::UncarriedMacro> uncarried;
    try {
        if (store) uncarried = macros::storedMacrosBatchCannotCarry(*store);
    } catch (const std::exception&) {
        return;
    }
    if (uncarried.empty()) return;
    for (const macros::UncarriedMacro& macro : uncarried) {
        refusalLines += "savemac: macro " + host::visibleText(macro.name) +
                        " cannot be saved in a batch file: " + macro.why + "\n";
    }
    refusalLines += "savemac: no batch file created\n";
    console::endProgram();
}

// The interpreter leaves no capture file when drive C's directory refuses it a new file; its
// own message has scrolled by, so the line after the report names that first cause rather
// than the missing file it led to. The report itself stays the file's.
void openCaptureFile() {
    try {
        console::openChannel(captureChannel, captureFileName, console::OpenMode::input);
    } catch (console::RunTimeError& error) {
        std::string drive = host::driveDirectory('C');
        int refusal = error.errorNumber == console::err::fileNotFound && !drive.empty()
                          ? host::creationRefusal(drive)
                          : 0;
        if (refusal != 0)
            error.hostObject = std::make_shared<const console::HostObject>(console::HostObject{
                "create files in", drive, refusal,
                "drive C:'s directory; the command interpreter could not write " +
                    captureFileName + " there"});
        throw;
    }
}

void captureMacros() {
    console::setErrorHandler({});
    refuseUncarriedMacros();
    listCommand = "doskey /macros >" + captureFileName;
    runCommand(listCommand);
    openCaptureFile();
    console::openChannel(workChannel, workFileName, console::OpenMode::output);
}

void writeWorkBlock() {
    if (!workBlock.empty()) console::printText(workChannel, workBlock);
    workBlock.clear();
}

void copyMacros() {
    macroCount = 0;
    while (console::readLine(captureChannel, macroLine)) {
        endOnSignal();
        if (macroLine.empty()) continue;
        if (macroCount == 0) workBlock += "@echo off\r\n";
        workBlock.append("doskey ").append(macroLine).append("\r\n");
        ++macroCount;
        if (workBlock.size() >= workBlockSize) writeWorkBlock();
    }
    writeWorkBlock();
    console::closeChannel({captureChannel});
    console::closeChannel({workChannel});
    console::deleteFile(captureFileName);
}

void finish() {
    if (macroCount == 0) {
        console::printLine("No macros defined in DOSKEY. No batch file created.");
        console::deleteFile(workFileName);
    } else {
        console::renameFile(workFileName, batchName);
        console::printText(batchName);
        console::printLine(" file of DOSKEY macros created.");
    }
    console::endProgram();
}

}  // namespace

const console::ModuleDescriptor module{"SAVEMAC ", statementLineOf};

const std::string& refusalReport() { return refusalLines; }

void mainProgram(int place) {
    if (place == startPlace) {
        startProgram();
        searchFreeName();
    }
    captureMacros();
    copyMacros();
    finish();
}

}  // namespace savemac
