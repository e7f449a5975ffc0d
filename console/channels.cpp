// channels.cpp: the channel table, opening disk files and serial ports, printing on a channel,
// the byte API of the record reader and writer, and closing. Disk channels hand each
// finished line to the file in one write, appending once the old contents (output) or the
// end mark (append) have been dealt with, so that two writers interleave whole lines.
// host/diskfile and host/serialport carry the bytes; console/fileerrors numbers refusals.
#include "console/channels.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "console/channelentry.h"
#include "console/fileerrors.h"
#include "console/entryvalues.h"
#include "console/program.h"
#include "console/screen.h"
#include "console/wholerecords.h"
#include "host/diskfile.h"
#include "host/fdio.h"
#include "host/files.h"
#include "host/serialport.h"
#include "host/sharedfile.h"
#include "host/signals.h"
#include "host/text.h"

namespace console {
namespace {

constexpr std::size_t usualReadAheadSize = 64 * 1024;
std::size_t readAheadSize = usualReadAheadSize;
constexpr std::size_t unfinishedLineLimit = 64 * 1024;

std::map<Channel, ChannelEntry>& channelTable() {
    static std::map<Channel, ChannelEntry> table;
    return table;
}

// The open entries by number, beside the table, so that a record read finds its channel at
// once; entries in the map never move while they are open.
std::array<ChannelEntry*, 256> channelIndex{};

// ---- Disk files -----------------------------------------------------------------------

// 55 when the file at path is open on a channel already.
void refuseFileOpenElsewhere(const std::string& path) {
    if (hostFileIsOpen(path)) fail(err::fileAlreadyOpen);
}

host::DiskOpen diskOpenOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::input: return host::DiskOpen::read;
        case OpenMode::output:
        case OpenMode::append: return host::DiskOpen::appendWrite;
        case OpenMode::random: return host::DiskOpen::randomWrite;
    }
    return host::DiskOpen::read;
}

// The drive whose host directory is directory, as "C:"; "" when it is no drive's.
std::string driveOfDirectory(const std::string& directory) {
    for (char drive = 'A'; drive <= 'Z'; ++drive) {
        std::string base = host::driveDirectory(drive);
        if (!base.empty() && host::sameHostFile(base, directory)) return std::string(1, drive) + ":";
    }
    return {};
}

// Where a missing file was looked for, for the message after a stop report; a directory that
// is missing itself is named as that, with the setting behind a drive's.
std::string missingFileHint(int error, const std::string& path) {
    if (error != ENOENT) return {};
    std::string directory = host::parentOf(path);
    if (directory == ".") directory = host::currentDirectory();
    if (host::parentDirectoryExists(path)) return "looked in " + directory;
    std::string drive = driveOfDirectory(directory);
    if (drive.empty()) return "the directory " + directory + " does not exist";
    return "drive " + drive + "'s directory " + directory + " does not exist; DOS_DRIVE_" +
           drive.substr(0, 1) + " names it";
}

int openHostFile(const std::string& path, OpenMode mode) {
    host::OpenedFile opened = host::openDiskFile(path, diskOpenOf(mode));
    if (opened.fd < 0)
        failOnHost(errorNumberFor(opened.error, openActionOf(mode), path),
                   {"open", path, opened.error, missingFileHint(opened.error, path)});
    return opened.fd;
}

ChannelEntry openDiskFile(const CompletedName& name, OpenMode mode) {
    ChannelEntry entry;
    entry.kind = ChannelKind::diskFile;
    entry.mode = mode;
    entry.fileName = name.fullName;
    entry.hostPath = hostPathOf(name);
    if (mode != OpenMode::input) refuseFileOpenElsewhere(entry.hostPath);
    entry.fd = openHostFile(entry.hostPath, mode);
    entry.truncatePending = mode == OpenMode::output;
    entry.markCutPending = mode == OpenMode::append;
    entry.atDataEnd = mode != OpenMode::input;
    return entry;
}

// How the next write begins: the first one throws the old contents (output) or the end mark
// (append) away. Appends are cut back when they fail part-way; a random file is written in
// place and keeps what it had.
host::LockedWrite nextWrite(ChannelEntry& entry) {
    host::LockedWrite how;
    how.start = entry.truncatePending ? host::WriteStart::emptied
                : entry.markCutPending ? host::WriteStart::cutAtMark
                                       : host::WriteStart::asItIs;
    how.mark = endOfDataByte;
    how.markWindow = endMarkWindow;
    how.cutBackOnFailure = entry.mode != OpenMode::random;
    entry.truncatePending = false;
    entry.markCutPending = false;
    return how;
}

// A whole-file lock held until it goes out of scope.
struct HeldWholeLock {
    int fd = -1;
    bool held = false;
    HeldWholeLock(int lockedFd, bool taken) : fd(lockedFd), held(taken) {}
    HeldWholeLock(const HeldWholeLock&) = delete;
    HeldWholeLock& operator=(const HeldWholeLock&) = delete;
    ~HeldWholeLock() {
        if (held) host::unlockWholeFile(fd);
    }
};

// Takes the whole-file lock of the file at the channel's path, on a descriptor of its own
// when a rewrite has put another file there since the channel's was opened. Where the file
// cannot be opened again, or the file system has no such locks, the descriptor at hand is
// used, locked if it can be.
bool lockFileAtPath(ChannelEntry& entry, host::LockKind kind) {
    // Nearly always the channel's descriptor still names the file there: no open is needed.
    if (host::lockWholeFile(entry.fd, kind) == 0) {
        if (host::stillAtPath(entry.fd, entry.hostPath)) return true;
        host::unlockWholeFile(entry.fd);
    }
    unsigned create = kind == host::LockKind::exclusive ? 0666 : host::mustExist;
    host::LockedFile file = host::lockAtPath(entry.hostPath, kind, create);
    if (file.fd < 0) return host::lockWholeFile(entry.fd, kind) == 0;
    host::closeDiskFile(entry.fd);
    entry.fd = file.fd;
    return true;
}

// Where a locked write on a file of whole records begins: the end of its data, after the
// old contents (output) or an end mark (append) have been given up.
std::int64_t dataEndForWrite(ChannelEntry& entry) {
    host::LockedWrite how = nextWrite(entry);
    if (how.start == host::WriteStart::emptied) return 0;
    if (how.start == host::WriteStart::cutAtMark) return dataEndForAppend(entry.fd);
    return std::max<std::int64_t>(0, host::fileSizeOf(entry.fd));
}

// Writes finished lines to a file of whole records: a write either completes or never
// starts, and it goes after a mended last line.
void writeWholeLines(ChannelEntry& entry, std::string_view bytes) {
    host::SignalsHeld held;
    MendedEnd mended;
    int error = 0;
    {
        bool locked = lockFileAtPath(entry, host::LockKind::exclusive);
        HeldWholeLock lock(entry.fd, locked);
        mended = mendLastLine(entry.fd, entry.hostPath, dataEndForWrite(entry), entry.recordFields);
        error = host::appendAt(entry.fd, mended.end, {mended.lineEnd, bytes});
    }
    if (!mended.movedTo.empty() && entry.tailMoved) entry.tailMoved(mended.movedTo);
    if (error != 0) failWrite(error, entry.hostPath);
}

// Hands the first count bytes of the buffer to the file in one write (more only when the
// file takes fewer at a time).
void writeOut(ChannelEntry& entry, std::size_t count) {
    if (count == 0) return;
    std::string bytes = entry.buffer.substr(0, count);
    entry.buffer.erase(0, count);
    if (entry.recordFields > 0) return writeWholeLines(entry, bytes);
    if (int error = host::writeLocked(entry.fd, bytes, nextWrite(entry)); error != 0)
        failWrite(error, entry.hostPath);
}

// Writes out every finished line whole, whatever its length. A line that never ends goes out
// in pieces only once it has outgrown a generous buffer.
void writeFinishedLines(ChannelEntry& entry) {
    std::size_t lineEnd = entry.buffer.find_last_of('\n');
    if (lineEnd != std::string::npos) writeOut(entry, lineEnd + 1);
    if (entry.buffer.size() >= unfinishedLineLimit) writeOut(entry, entry.buffer.size());
}

// Empties an output file that was never written, as its open promised.
void emptyUnwrittenFile(ChannelEntry& entry) {
    if (!entry.truncatePending) return;
    if (int error = host::writeLocked(entry.fd, {}, nextWrite(entry)); error != 0)
        failWrite(error, entry.hostPath);
}

// Closes a disk file with its buffer written; the first failure is raised after the close.
void closeDiskFile(ChannelEntry& entry) {
    std::optional<RunTimeError> failure;
    if (writesData(entry.mode)) {
        try {
            writeOut(entry, entry.buffer.size());
            emptyUnwrittenFile(entry);
        } catch (const RunTimeError& error) {
            failure = error;
        }
    }
    int closeError = entry.fd < 0 ? 0 : host::closeDiskFile(entry.fd);
    entry.fd = -1;
    if (failure) throw *failure;
    if (closeError != 0 && writesData(entry.mode))
        failWrite(closeError, entry.hostPath);
}

// One block of a file of whole records is read under the shared lock, so that it never
// holds part of a line being written.
long readBlock(ChannelEntry& entry) {
    if (entry.fd < 0) return 0;  // a channel on bytes in memory holds them all already
    if (entry.recordFields == 0) return host::readSome(entry.fd, entry.buffer.data(), readAheadSize);
    bool locked = entry.readLockTaken ? host::lockWholeFile(entry.fd, host::LockKind::shared) == 0
                                      : lockFileAtPath(entry, host::LockKind::shared);
    entry.readLockTaken = true;
    HeldWholeLock lock(entry.fd, locked);
    return host::readSome(entry.fd, entry.buffer.data(), readAheadSize);
}

// Reads the next chunk of the file, cut at its first byte 26: the data ends there for good.
// Once a chunk, a terminating signal ends even the longest read of a file.
void refillReadAhead(ChannelEntry& entry) {
    checkTerminate();
    entry.bufferOffset += entry.buffer.size();
    entry.buffer.resize(readAheadSize);
    entry.readPos = 0;
    entry.bufferHasNul = false;
    long got = readBlock(entry);
    entry.buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got < 0) fail(got == -EISDIR ? err::pathFileAccessError : err::deviceIoError);
    const char* data = entry.buffer.data();
    if (const void* mark = std::memchr(data, endOfDataByte, entry.buffer.size())) {
        entry.buffer.resize(static_cast<std::size_t>(static_cast<const char*>(mark) - data));
        entry.endMarkInBuffer = true;
    }
    entry.bufferHasNul = std::memchr(data, 0, entry.buffer.size()) != nullptr;
}

// ---- Serial ports ---------------------------------------------------------------------

// 1 or 2 for a name "COM1:..." or "COM2:..." in any case, else 0.
int serialPortOf(std::string_view name) {
    if (name.size() < 5 || name[4] != ':') return 0;
    if (upperLetter(name[0]) != 'C' || upperLetter(name[1]) != 'O' || upperLetter(name[2]) != 'M') return 0;
    return name[3] == '1' ? 1 : name[3] == '2' ? 2 : 0;
}

// Who may open a device this user may not: the dialout group's members where the device
// belongs to that group, as serial devices usually do; otherwise its owner, group and mode.
std::string refusedDeviceHint(const std::string& device) {
    host::Ownership ownership;
    if (!host::ownershipOf(device, ownership)) return {};
    if (ownership.group == "dialout")
        return "serial devices belong to the dialout group: sudo usermod -aG dialout $USER, "
               "then log out and in again";
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", ownership.mode);
    return "owner " + ownership.owner + ", group " + ownership.group + ", mode " + mode;
}

// Who holds a busy device: the process named in its lock file, when one is.
std::string busyDeviceHint(const host::SerialPort& port) {
    if (port.lock.holder == 0)
        return "another program holds it, such as ModemManager or a terminal program";
    std::string name = host::processName(port.lock.holder);
    return "process " + std::to_string(port.lock.holder) + (name.empty() ? "" : " (" + name + ")") +
           " holds it by the lock file " + host::uucpLockPath(port.device);
}

// What a user can do about a refused serial device.
std::string serialHint(const host::SerialPort& port, host::SerialOutcome outcome) {
    std::string variable = "DOS_COM" + std::to_string(port.settings.port);
    switch (outcome) {
        case host::SerialOutcome::noDevice:
            return port.systemError == ENOENT
                       ? variable + " names the modem's device, such as " + variable +
                             "=/dev/ttyACM0 or a /dev/serial/by-id/ name"
                       : "not a serial device; " + variable + " names the modem's device";
        case host::SerialOutcome::busy: return busyDeviceHint(port);
        case host::SerialOutcome::accessRefused: return refusedDeviceHint(port.device);
        case host::SerialOutcome::timedOut: return "a modem line was not up in time";
        default: return {};
    }
}

[[noreturn]] void failOnPort(std::uint16_t number, const char* action,
                             const host::SerialPort& port, host::SerialOutcome outcome) {
    // A busy port's errno (EWOULDBLOCK from the lock) would only confuse; the hint says it.
    int error = outcome == host::SerialOutcome::busy ? 0 : port.systemError;
    failOnHost(number, {action, port.device, error, serialHint(port, outcome)});
}

// The error of a refused or failed serial operation; a terminating signal ends the program.
void failSerial(host::SerialOutcome outcome, const host::SerialPort& port) {
    using host::SerialOutcome;
    switch (outcome) {
        case SerialOutcome::done: return;
        case SerialOutcome::noDevice:
        case SerialOutcome::busy: failOnPort(err::deviceUnavailable, "open", port, outcome);
        case SerialOutcome::accessRefused: failOnPort(err::permissionDenied, "open", port, outcome);
        case SerialOutcome::badSettings: fail(err::badFileName);
        case SerialOutcome::timedOut: failOnPort(err::deviceTimeout, "use", port, outcome);
        case SerialOutcome::deviceFailed: failOnPort(err::deviceIoError, "write to", port, outcome);
        case SerialOutcome::interrupted: endProgram();
    }
}

ChannelEntry openSerialChannel(int port, std::string_view options, OpenMode mode) {
    for (const auto& [number, entry] : channelTable())
        if (entry.kind == ChannelKind::serialPort && entry.serial.port == port) fail(err::fileAlreadyOpen);
    ChannelEntry entry;
    entry.kind = ChannelKind::serialPort;
    entry.mode = mode;
    entry.serial = parseSerialOptions(options);
    entry.serial.port = port;
    entry.port = std::make_unique<host::SerialPort>();
    failSerial(host::openSerialPort(entry.serial, *entry.port), *entry.port);
    entry.atDataEnd = true;  // nothing is read from a port
    return entry;
}

void closeEntry(ChannelEntry& entry) {
    if (entry.kind == ChannelKind::serialPort) host::closeSerialPort(*entry.port);
    else closeDiskFile(entry);
}

// Closes the channels and frees their numbers; the first failure is raised at the end.
void closeListed(const std::vector<Channel>& numbers) {
    std::optional<RunTimeError> failure;
    for (Channel number : numbers) {
        auto found = channelTable().find(number);
        if (found == channelTable().end()) continue;
        try {
            closeEntry(found->second);
        } catch (const RunTimeError& error) {
            if (!failure) failure = error;
        }
        channelIndex[static_cast<std::size_t>(number)] = nullptr;
        channelTable().erase(found);
    }
    if (failure) throw *failure;
}

std::vector<Channel> openNumbers() {
    std::vector<Channel> numbers;
    for (const auto& [number, entry] : channelTable()) numbers.push_back(number);
    return numbers;
}

// Refuses a number that is no channel's or that is open already.
void failIfNumberUnusable(Channel channel) {
    if (channel <= 0 || channel > 255) fail(err::badFileNameOrNumber);
    if (channelTable().count(channel) != 0) fail(err::fileAlreadyOpen);
}

void placeEntry(Channel channel, ChannelEntry entry) {
    auto placed = channelTable().emplace(channel, std::move(entry)).first;
    channelIndex[static_cast<std::size_t>(channel)] = &placed->second;
}

}  // namespace

// ---- Opening and closing --------------------------------------------------------------

void openChannel(Channel channel, std::string_view name, OpenMode mode, CallSite site) {
    StatementScope scope(site);
    if (name.empty()) fail(err::badFileNameOrNumber);
    int port = serialPortOf(name);
    CompletedName completed;
    if (port == 0) {
        completed = completeFileName(name);
        if (completed.hasWildcard) fail(err::badFileName);
    }
    failIfNumberUnusable(channel);
    placeEntry(channel, port != 0 ? openSerialChannel(port, name.substr(5), mode)
                                  : openDiskFile(completed, mode));
}

void keepWholeRecords(Channel channel, int fieldCount,
                      std::function<void(const std::string& sidePath)> tailMoved) {
    ChannelEntry& entry = lookupChannel(channel);
    if (entry.kind != ChannelKind::diskFile) return;
    entry.recordFields = fieldCount;
    entry.tailMoved = std::move(tailMoved);
}

ChannelEntry entryOverBytes(std::string bytes) {
    ChannelEntry entry;
    entry.kind = ChannelKind::diskFile;
    entry.mode = OpenMode::input;
    entry.buffer = std::move(bytes);
    if (std::size_t mark = entry.buffer.find(static_cast<char>(endOfDataByte)); mark != std::string::npos)
        entry.buffer.resize(mark);
    entry.endMarkInBuffer = true;  // nothing more to read: the data is all there
    entry.bufferHasNul = entry.buffer.find('\0') != std::string::npos;
    return entry;
}

void openBytesChannel(Channel channel, std::string bytes, CallSite site) {
    StatementScope scope(site);
    failIfNumberUnusable(channel);
    placeEntry(channel, entryOverBytes(std::move(bytes)));
}

std::uint64_t readOffset(Channel channel, CallSite site) {
    ChannelEntry& entry = lookupChannel(channel, site);
    return entry.bufferOffset + entry.readPos - (entry.pushedBack >= 0 ? 1 : 0);
}

void closeChannel(std::initializer_list<Channel> channels, CallSite site) {
    StatementScope scope(site);
    closeListed(channels.size() == 0 ? openNumbers() : std::vector<Channel>(channels));
}

void closeAllChannels() {
    try {
        closeListed(openNumbers());
    } catch (...) {  // the end of a program reports nothing more
    }
    channelTable().clear();
    channelIndex.fill(nullptr);
}

ChannelEntry& lookupChannel(Channel channel, CallSite site) {
    ChannelEntry* entry = channel > 0 && channel < 256
                              ? channelIndex[static_cast<std::size_t>(channel)]
                              : nullptr;
    if (entry == nullptr) fail(err::badFileNameOrNumber, site);
    return *entry;
}

std::size_t openChannelCount() { return channelTable().size(); }

bool hostFileIsOpen(const std::string& hostPath) {
    for (const auto& [number, entry] : channelTable()) {
        if (entry.kind == ChannelKind::diskFile && entry.fd >= 0 &&
            host::descriptorHoldsFile(entry.fd, entry.hostPath, hostPath))
            return true;
    }
    return false;
}

// ---- Printing -------------------------------------------------------------------------

void printText(Channel channel, std::string_view text, CallSite site) {
    StatementScope scope(site);
    if (channel == 0) return printText(text);
    ChannelEntry& entry = lookupChannel(channel);
    checkTerminate();
    writeBytes(entry, text);
}

void printLine(Channel channel, std::string_view text, CallSite site) {
    StatementScope scope(site);
    if (channel == 0) return printLine(text);
    ChannelEntry& entry = lookupChannel(channel);
    checkTerminate();
    writeBytes(entry, text);
    writeLineEnd(entry);
}

void printZone(Channel channel, std::string_view text, CallSite site) {
    StatementScope scope(site);
    if (channel == 0) return printZone(text);
    ChannelEntry& entry = lookupChannel(channel);
    checkTerminate();
    writeBytes(entry, text);
    writeBytes(entry, std::string(printZoneWidth - entry.column % printZoneWidth, ' '));
}

// ---- Bytes ----------------------------------------------------------------------------

void writeBytes(ChannelEntry& entry, std::string_view bytes) {
    if (entry.mode == OpenMode::input) fail(err::badFileMode);
    bool counted = !(entry.kind == ChannelKind::serialPort && entry.serial.binaryMode);
    if (counted) {
        for (char c : bytes) {
            auto byte = static_cast<std::uint8_t>(c);
            if (byte == '\r') entry.column = 0;
            else if (byte >= 0x20) ++entry.column;  // wraps at 256
        }
    }
    if (entry.kind == ChannelKind::serialPort) {
        failSerial(host::sendSerial(*entry.port, bytes), *entry.port);
        return;
    }
    entry.buffer.append(bytes);
    writeFinishedLines(entry);
}

void writeLineEnd(ChannelEntry& entry) {
    writeBytes(entry, entry.kind == ChannelKind::serialPort ? "\r" : "\r\n");
}

int nextByteSlow(ChannelEntry& entry) {
    int byte = peekByteSlow(entry);
    if (entry.pushedBack >= 0) entry.pushedBack = -1;
    else if (byte >= 0) ++entry.readPos;
    return byte;
}

int peekByteSlow(ChannelEntry& entry) {
    if (entry.pushedBack >= 0) return entry.pushedBack;
    if (entry.atDataEnd) return -1;
    if (entry.readPos >= entry.buffer.size() && !entry.endMarkInBuffer) refillReadAhead(entry);
    if (entry.readPos >= entry.buffer.size()) {
        entry.atDataEnd = true;
        return -1;
    }
    return static_cast<std::uint8_t>(entry.buffer[entry.readPos]);
}

void pushBackByte(ChannelEntry& entry, std::uint8_t byte) { entry.pushedBack = byte; }

void setReadAheadSize(std::size_t bytes) { readAheadSize = bytes == 0 ? usualReadAheadSize : bytes; }

bool readLine(Channel channel, std::string& line, CallSite site) {
    StatementScope statement(site);
    ChannelEntry& entry = lookupChannel(channel);
    line.clear();
    int byte = nextByte(entry);
    if (byte < 0) return false;
    while (byte >= 0 && byte != '\r' && byte != '\n') {
        line += static_cast<char>(byte);
        byte = nextByte(entry);
    }
    if (byte == '\r' && peekByte(entry) == '\n') nextByte(entry);
    line = std::string(host::trimmed(line));
    return true;
}

}  // namespace console
