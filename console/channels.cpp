// channels.cpp: the channel table, DOS file names, opening disk files and serial ports,
// printing on a channel and closing. Disk channels hand each finished line to the file in
// one write, appending once the old contents (output) or the end mark (append) have been
// dealt with, so that two writers interleave whole lines. host/hostfiles maps names and
// refusals; host/serialport carries the bytes of a port.
#include "console/channels.h"

#include "console/input.h"

#include <algorithm>
#include <cerrno>
#include <array>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <map>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

#include "console/screen.h"
#include "host/hostfiles.h"
#include "host/serialport.h"
#include "host/signals.h"

namespace console {
namespace {

constexpr std::size_t usualReadAheadSize = 64 * 1024;
std::size_t readAheadSize = usualReadAheadSize;
constexpr std::size_t longestName = 129;
constexpr std::size_t endMarkSearch = 128;

std::map<Channel, ChannelEntry>& channelTable() {
    static std::map<Channel, ChannelEntry> table;
    return table;
}

// The open entries by number, beside the table, so that a record read finds its channel at
// once; entries in the map never move while they are open.
std::array<ChannelEntry*, 256> channelIndex{};


bool isWriteMode(OpenMode mode) { return mode != OpenMode::input; }

// ---- File names -----------------------------------------------------------------------

bool refusedInName(char c) {
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte >= 0x7F) return true;
    return std::string_view("\"+,:;<=>[]|").find(c) != std::string_view::npos;
}

bool isSeparator(char c) { return c == '\\' || c == '/'; }

// A level as it is stored: a "." put in before a ninth character that no "." precedes;
// a second "." is refused.
std::string shapedLevel(std::string_view level) {
    std::string shaped;
    bool dotSeen = false;
    std::size_t nameLength = 0;
    for (char c : level) {
        if (c == '.') {
            if (dotSeen) fail(err::badFileName);
            dotSeen = true;
        } else if (!dotSeen && nameLength++ == 8) {
            shaped += '.';
            dotSeen = true;
        }
        shaped += c;
    }
    return shaped;
}

// climbs, when given, counts the ".." levels that go above the first level: into the
// directory that the name is relative to. Without it they are above the root.
void addLevel(std::vector<std::string>& levels, const std::string& level, std::size_t* climbs) {
    if (level.empty()) fail(err::badFileName);  // two separators in a row, or one at the end
    if (level == ".") return;
    if (level == "..") {
        if (!levels.empty()) levels.pop_back();
        else if (climbs != nullptr) ++*climbs;
        else fail(err::badFileName);  // above the root
        return;
    }
    if (level.find_first_not_of('.') == std::string::npos) fail(err::badFileName);  // "..." and longer
    levels.push_back(shapedLevel(level));
}

// The levels of the part of a name after its drive, in capitals.
std::vector<std::string> levelsOf(std::string_view rest, bool& hasWildcard, std::size_t* climbs) {
    std::vector<std::string> levels;
    std::string level;
    std::size_t start = !rest.empty() && isSeparator(rest[0]) ? 1 : 0;
    if (start == 1 && rest.size() == 1) return levels;  // the root itself
    for (std::size_t i = start; i < rest.size(); ++i) {
        char c = rest[i];
        if (isSeparator(c)) {
            addLevel(levels, level, climbs);
            level.clear();
            continue;
        }
        if (refusedInName(c)) fail(err::badFileName);
        if (c == '*' || c == '?') hasWildcard = true;
        level += upperLetter(c);
    }
    addLevel(levels, level, climbs);
    return levels;
}

std::string joinedLevels(const std::vector<std::string>& levels) {
    std::string joined;
    for (const std::string& level : levels) {
        if (!joined.empty()) joined += '\\';
        joined += level;
    }
    return joined;
}

std::string currentDirectory() {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) fail(err::deviceUnavailable);
    return buffer;
}

// The part of a host directory below drive C's directory ("" for that directory itself),
// when it lies there; the drive's directory may be named through a symbolic link.
std::optional<std::string> belowDriveC(const std::string& directory) {
    std::string drive = host::driveDirectory('C');
    char real[PATH_MAX];
    std::string resolved = realpath(drive.c_str(), real) != nullptr ? real : "";
    for (std::string root : {drive, resolved}) {
        while (root.size() > 1 && root.back() == '/') root.pop_back();
        if (root.empty()) continue;
        if (root == "/") return directory == "/" ? std::string() : directory;
        if (directory.compare(0, root.size(), root) == 0 &&
            (directory.size() == root.size() || directory[root.size()] == '/'))
            return directory.substr(root.size());
    }
    return std::nullopt;
}

// The current directory as the DOS part of a full name: below drive C's directory when it
// lies there, else the host path itself, with "\" between levels either way.
std::string dosFormOfDirectory(const std::string& directory) {
    std::string below = belowDriveC(directory).value_or(directory);
    std::replace(below.begin(), below.end(), '/', '\\');
    if (below.empty() || below[0] != '\\') below.insert(0, "\\");
    return below;
}

// Takes ".." levels above the current directory off its host path. They may climb to drive
// C's root and no further; from a current directory outside the drive they climb nowhere.
void climbOutOf(std::string& directory, std::size_t climbs) {
    if (climbs == 0) return;
    std::optional<std::string> below = belowDriveC(directory);
    if (!below || static_cast<std::size_t>(std::count(below->begin(), below->end(), '/')) < climbs)
        fail(err::badFileName);
    for (std::size_t i = 0; i < climbs; ++i) {
        directory.erase(directory.find_last_of('/'));
        if (directory.empty()) directory = "/";
    }
}

// ---- Disk files -----------------------------------------------------------------------

struct FileIdentity {
    dev_t device;
    ino_t inode;
};

bool identityOfPath(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

// A path with its directory resolved, for files that do not exist yet.
std::string resolvedPath(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    std::string dir = slash == std::string::npos ? "." : path.substr(0, std::max<std::size_t>(slash, 1));
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    char buffer[PATH_MAX];
    if (realpath(dir.c_str(), buffer) == nullptr) return path;
    return std::string(buffer) + "/" + name;
}

// 55 when the file at path is open on a channel already.
void refuseFileOpenElsewhere(const std::string& path) {
    FileIdentity wanted{};
    bool exists = identityOfPath(path, wanted);
    for (const auto& [number, entry] : channelTable()) {
        if (entry.kind != ChannelKind::diskFile) continue;
        struct stat info {};
        bool same = exists && fstat(entry.fd, &info) == 0
                        ? info.st_dev == wanted.device && info.st_ino == wanted.inode
                        : sameHostFile(entry.hostPath, path);
        if (same) fail(err::fileAlreadyOpen);
    }
}

int openFlags(OpenMode mode) {
    switch (mode) {
        case OpenMode::input: return O_RDONLY;
        case OpenMode::output:
        case OpenMode::append: return O_RDWR | O_CREAT | O_APPEND;
        case OpenMode::random: return O_RDWR | O_CREAT;
    }
    return O_RDONLY;
}

int openHostFile(const std::string& path, OpenMode mode) {
    // Not blocking while opening: a name that turns out to be a FIFO must not hang the open
    // waiting for its other end.
    int flags = openFlags(mode) | O_CLOEXEC | O_NONBLOCK;
    int fd = open(path.c_str(), flags, 0666);
    int err = errno;
    // A file that may be written but not read is still good for writing.
    if (fd < 0 && err == EACCES && (flags & O_RDWR) != 0)
        fd = open(path.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
    if (fd < 0) fail(host::errorNumberFor(err, host::openActionOf(mode), path));
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        fail(host::errorNumberFor(EISDIR, host::openActionOf(mode), path));
    }
    return fd;
}

// Where appending starts: at the first 0x1A among the last 128 bytes, else at the end.
std::int64_t endMarkPosition(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size == 0) return -1;
    auto size = static_cast<std::int64_t>(info.st_size);
    std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(endMarkSearch));
    char tail[endMarkSearch];
    ssize_t got = pread(fd, tail, static_cast<std::size_t>(size - from), from);
    for (ssize_t i = 0; i < got; ++i)
        if (static_cast<std::uint8_t>(tail[i]) == endOfDataByte) return from + i;
    return -1;
}

ChannelEntry openDiskFile(const CompletedName& name, OpenMode mode) {
    ChannelEntry entry;
    entry.kind = ChannelKind::diskFile;
    entry.mode = mode;
    entry.fileName = name.fullName;
    entry.hostPath = host::hostPathOf(name);
    if (mode != OpenMode::input) refuseFileOpenElsewhere(entry.hostPath);
    entry.fd = openHostFile(entry.hostPath, mode);
    entry.truncatePending = mode == OpenMode::output;
    if (mode == OpenMode::append) entry.appendCut = endMarkPosition(entry.fd);
    entry.atDataEnd = mode != OpenMode::input;
    return entry;
}

// Throws the old contents or the end mark away before the first bytes are written.
void prepareForWriting(ChannelEntry& entry) {
    std::int64_t cut = entry.truncatePending ? 0 : entry.appendCut;
    entry.truncatePending = false;
    entry.appendCut = -1;
    if (cut < 0) return;
    // Only a regular file has contents to throw away; a device or FIFO is written as it is.
    struct stat info {};
    if (fstat(entry.fd, &info) == 0 && !S_ISREG(info.st_mode)) return;
    if (ftruncate(entry.fd, static_cast<off_t>(cut)) != 0)
        fail(host::errorNumberFor(errno, host::FileAction::writeData));
}

// Hands the first count bytes of the buffer to the file in one write (more only when the
// file takes fewer at a time).
void writeOut(ChannelEntry& entry, std::size_t count) {
    if (count == 0) return;
    std::string bytes = entry.buffer.substr(0, count);
    entry.buffer.erase(0, count);
    prepareForWriting(entry);
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(entry.fd, bytes.data() + done, bytes.size() - done);
        if (put > 0) {
            done += static_cast<std::size_t>(put);
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        fail(put == 0 ? std::uint16_t{err::diskFull} : host::errorNumberFor(errno, host::FileAction::writeData));
    }
}

// Writes out every finished line, and a long line once 512 bytes of it have gathered.
// The start of an unfinished line stays behind, so that no write splits a short line.
void writeFinishedLines(ChannelEntry& entry) {
    std::size_t lineEnd = entry.buffer.find_last_of('\n');
    if (lineEnd != std::string::npos) writeOut(entry, lineEnd + 1);
    if (entry.buffer.size() >= channelBufferSize) writeOut(entry, entry.buffer.size());
}

// Closes a disk file with its buffer written; the first failure is raised after the close.
void closeDiskFile(ChannelEntry& entry) {
    std::uint16_t failure = 0;
    if (isWriteMode(entry.mode)) {
        try {
            writeOut(entry, entry.buffer.size());
            if (entry.truncatePending) prepareForWriting(entry);
        } catch (const RunTimeError& error) {
            failure = error.errorNumber;
        }
    }
    if (close(entry.fd) != 0 && failure == 0 && isWriteMode(entry.mode) && errno != EINTR)
        failure = host::errorNumberFor(errno, host::FileAction::writeData);
    entry.fd = -1;
    if (failure != 0) fail(failure);
}

// ---- Serial ports ---------------------------------------------------------------------

// 1 or 2 for a name "COM1:..." or "COM2:..." in any case, else 0.
int serialPortOf(std::string_view name) {
    if (name.size() < 5 || name[4] != ':') return 0;
    if (upperLetter(name[0]) != 'C' || upperLetter(name[1]) != 'O' || upperLetter(name[2]) != 'M') return 0;
    return name[3] == '1' ? 1 : name[3] == '2' ? 2 : 0;
}

ChannelEntry openSerialChannel(int port, std::string_view options, OpenMode mode) {
    for (const auto& [number, entry] : channelTable())
        if (entry.kind == ChannelKind::serialPort && entry.serial.port == port) fail(err::fileAlreadyOpen);
    ChannelEntry entry;
    entry.kind = ChannelKind::serialPort;
    entry.mode = mode;
    entry.serial = parseSerialOptions(options);
    entry.serial.port = port;
    entry.port = host::openSerialPort(entry.serial);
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

// ---- Serial option lists --------------------------------------------------------------

std::vector<std::string> optionFields(std::string_view options) {
    std::vector<std::string> fields(1);
    for (char c : options) {
        if (c == ' ' || c == '\t') continue;
        if (c == ',') fields.emplace_back();
        else fields.back() += upperLetter(c);
    }
    return fields;
}

// A decimal number from 0 to 65535, digits only.
std::uint16_t optionNumber(std::string_view digits) {
    if (digits.empty()) fail(err::badFileName);
    unsigned long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') fail(err::badFileName);
        value = value * 10 + static_cast<unsigned long>(c - '0');
        if (value > 65535) fail(err::badFileName);
    }
    return static_cast<std::uint16_t>(value);
}

struct ParityRow {
    char letter;
    Parity parity;
};

constexpr ParityRow parityTable[] = {
    {'N', Parity::none}, {'O', Parity::odd}, {'E', Parity::even},
    {'M', Parity::mark}, {'S', Parity::space},
};

Parity parityOf(const std::string& field) {
    if (field.size() == 1)
        for (const ParityRow& row : parityTable)
            if (row.letter == field[0]) return row.parity;
    fail(err::badFileName);
}

StopBits stopBitsOf(const std::string& field) {
    if (field == "1") return StopBits::one;
    if (field == "1.5") return StopBits::oneAndHalf;
    if (field == "2") return StopBits::two;
    fail(err::badFileName);
}

StopBits defaultStopBits(const SerialSettings& s) {
    if (s.speed > 110) return StopBits::one;
    return s.dataBits == 5 ? StopBits::oneAndHalf : StopBits::two;
}

// The time-out words and the field each sets.
struct TimeoutWord {
    std::string_view word;
    std::uint16_t SerialSettings::*field;
    std::uint16_t withoutNumber;
};

constexpr TimeoutWord timeoutWords[] = {
    {"CD", &SerialSettings::carrierTimeout, 0},
    {"CS", &SerialSettings::clearToSendTimeout, 0},
    {"DS", &SerialSettings::dataSetReadyTimeout, 0},
    {"OP", &SerialSettings::openTimeout, 10000},
};

// Reads one option word; true when it was "OP".
bool readOptionWord(SerialSettings& s, const std::string& word) {
    if (word == "BIN") {
        s.binaryMode = true;
        return false;
    }
    for (const TimeoutWord& row : timeoutWords) {
        if (word.compare(0, 2, row.word) != 0) continue;
        std::string_view number = std::string_view(word).substr(2);
        s.*row.field = number.empty() ? row.withoutNumber : optionNumber(number);
        return row.word == "OP";
    }
    fail(err::badFileName);
}

}  // namespace

// ---- Public operations ----------------------------------------------------------------

CompletedName completeFileName(std::string_view name, CallSite site) {
    StatementScope scope(site);
    CompletedName completed;
    std::string_view rest = name;
    if (name.size() >= 2 && name[1] == ':') {
        completed.drive = upperLetter(name[0]);
        if (completed.drive < 'A' || completed.drive > 'Z') fail(err::badFileName);
        rest.remove_prefix(2);
    }
    if (rest.empty()) fail(err::badFileName);
    bool fromCurrentDirectory = !isSeparator(rest[0]) && completed.drive == 'C';
    std::size_t climbs = 0;
    completed.levels =
        levelsOf(rest, completed.hasWildcard, fromCurrentDirectory ? &climbs : nullptr);
    std::string dosPart = std::string(1, completed.drive) + ":\\" + joinedLevels(completed.levels);
    if (dosPart.size() > longestName) fail(err::badFileName);
    if (fromCurrentDirectory) {
        // Drive C's current directory is the process's, used as it is.
        completed.hostBase = currentDirectory();
        climbOutOf(completed.hostBase, climbs);
        std::string directory = dosFormOfDirectory(completed.hostBase);
        completed.fullName = "C:" + directory + (directory == "\\" ? "" : "\\") +
                             joinedLevels(completed.levels);
    } else {
        completed.hostBase = host::driveDirectory(completed.drive);
        if (completed.hostBase.empty()) fail(err::deviceUnavailable);
        completed.fullName = dosPart;
    }
    return completed;
}

SerialSettings parseSerialOptions(std::string_view options, CallSite site) {
    StatementScope scope(site);
    std::vector<std::string> fields = optionFields(options);
    fields.resize(std::max<std::size_t>(fields.size(), 4));
    SerialSettings s;
    if (!fields[0].empty()) s.speed = optionNumber(fields[0]);
    if (!fields[1].empty()) s.parity = parityOf(fields[1]);
    if (!fields[2].empty()) {
        s.dataBits = optionNumber(fields[2]);
        if (s.dataBits < 5 || s.dataBits > 8) fail(err::badFileName);
    }
    s.stopBits = fields[3].empty() ? defaultStopBits(s) : stopBitsOf(fields[3]);
    bool openTimeoutGiven = false;
    for (std::size_t i = 4; i < fields.size(); ++i)
        if (!fields[i].empty()) openTimeoutGiven |= readOptionWord(s, fields[i]);
    if (!openTimeoutGiven)
        s.openTimeout = static_cast<std::uint16_t>(
            std::min(65535, 10 * std::max<int>(s.carrierTimeout, s.dataSetReadyTimeout)));
    return s;
}

void openChannel(Channel channel, std::string_view name, OpenMode mode, CallSite site) {
    StatementScope scope(site);
    if (name.empty()) fail(err::badFileNameOrNumber);
    int port = serialPortOf(name);
    CompletedName completed;
    if (port == 0) {
        completed = completeFileName(name);
        if (completed.hasWildcard) fail(err::badFileName);
    }
    if (channel <= 0 || channel > 255) fail(err::badFileNameOrNumber);
    if (channelTable().count(channel) != 0) fail(err::fileAlreadyOpen);
    ChannelEntry entry = port != 0 ? openSerialChannel(port, name.substr(5), mode)
                                   : openDiskFile(completed, mode);
    entry.number = channel;
    auto placed = channelTable().emplace(channel, std::move(entry)).first;
    channelIndex[static_cast<std::size_t>(channel)] = &placed->second;
}

void closeChannel(std::initializer_list<Channel> channels, CallSite site) {
    closeChannels(std::vector<Channel>(channels), site);
}

void closeChannels(const std::vector<Channel>& channels, CallSite site) {
    StatementScope scope(site);
    closeListed(channels.empty() ? openNumbers() : channels);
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

std::vector<const ChannelEntry*> openChannels() {
    std::vector<const ChannelEntry*> entries;
    for (const auto& [number, entry] : channelTable()) entries.push_back(&entry);
    return entries;
}

void printText(Channel channel, std::string_view text, CallSite site) {
    StatementScope scope(site);
    if (channel == 0) return printText(text);
    ChannelEntry& entry = lookupChannel(channel);
    host::checkTerminate();
    writeBytes(entry, text);
}

void printLine(Channel channel, std::string_view text, CallSite site) {
    StatementScope scope(site);
    if (channel == 0) return printLine(text);
    ChannelEntry& entry = lookupChannel(channel);
    host::checkTerminate();
    writeBytes(entry, text);
    writeLineEnd(entry);
}

void printZone(Channel channel, std::string_view text, CallSite site) {
    StatementScope scope(site);
    if (channel == 0) return printZone(text);
    ChannelEntry& entry = lookupChannel(channel);
    host::checkTerminate();
    writeBytes(entry, text);
    writeBytes(entry, std::string(printZoneWidth - entry.column % printZoneWidth, ' '));
}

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
        host::sendSerial(*entry.port, bytes);
        return;
    }
    entry.buffer.append(bytes);
    writeFinishedLines(entry);
}

void writeLineEnd(ChannelEntry& entry) {
    writeBytes(entry, entry.kind == ChannelKind::serialPort ? "\r" : "\r\n");
}

namespace {

// Reads the next chunk of the file, cut at its first byte 26: the data ends there for good.
// Once a chunk, a terminating signal ends even the longest read of a file.
void refillReadAhead(ChannelEntry& entry) {
    host::checkTerminate();
    entry.buffer.resize(readAheadSize);
    entry.readPos = 0;
    entry.bufferHasNul = false;
    ssize_t got;
    do got = read(entry.fd, entry.buffer.data(), readAheadSize);
    while (got < 0 && errno == EINTR);
    entry.buffer.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
    if (got < 0) fail(errno == EISDIR ? err::pathFileAccessError : err::deviceIoError);
    const char* data = entry.buffer.data();
    if (const void* mark = std::memchr(data, endOfDataByte, entry.buffer.size())) {
        entry.buffer.resize(static_cast<std::size_t>(static_cast<const char*>(mark) - data));
        entry.endMarkInBuffer = true;
    }
    entry.bufferHasNul = std::memchr(data, 0, entry.buffer.size()) != nullptr;
}

}  // namespace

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

void setReadAheadSize(std::size_t bytes) { readAheadSize = bytes == 0 ? usualReadAheadSize : bytes; }

void pushBackByte(ChannelEntry& entry, std::uint8_t byte) { entry.pushedBack = byte; }

bool sameHostFile(const std::string& a, const std::string& b) {
    FileIdentity first{};
    FileIdentity second{};
    bool firstExists = identityOfPath(a, first);
    bool secondExists = identityOfPath(b, second);
    if (firstExists && secondExists)
        return first.device == second.device && first.inode == second.inode;
    return !firstExists && !secondExists && resolvedPath(a) == resolvedPath(b);
}

}  // namespace console
