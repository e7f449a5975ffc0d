// channels.h: numbered channels on disk files and serial ports. The channel table is the
// model; host/hostfiles and host/serialport carry the bytes. Disk output hands each finished
// line to the file in one write; serial output goes through a transmit queue.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"

namespace console {

using Channel = std::int16_t;

enum class OpenMode : std::uint8_t { input = 1, output = 2, random = 4, append = 8 };
enum class ChannelKind : std::uint8_t { diskFile, serialPort };
enum class Parity : std::uint8_t { none, odd, even, mark, space };
enum class StopBits : std::uint8_t { one, oneAndHalf, two };

constexpr std::size_t channelBufferSize = 512;

struct SerialSettings {
    int port = 1;  // 1 or 2
    std::uint16_t speed = 300;
    Parity parity = Parity::even;
    int dataBits = 7;
    StopBits stopBits = StopBits::one;
    bool binaryMode = false;
    std::uint16_t carrierTimeout = 0;
    std::uint16_t clearToSendTimeout = 1000;
    std::uint16_t dataSetReadyTimeout = 1000;
    std::uint16_t openTimeout = 0;
    bool operator==(const SerialSettings&) const = default;
};

struct SerialPortState;  // host side of an open port (host/serialport.h)

struct ChannelEntry {
    Channel number = 0;
    OpenMode mode = OpenMode::input;
    ChannelKind kind = ChannelKind::diskFile;
    std::string fileName;  // disk file: the completed DOS name
    std::string hostPath;  // disk file: where it lies on the host
    int fd = -1;
    std::uint8_t column = 0;
    bool truncatePending = false;
    // Append: where a 0x1A near the end was found; the file is cut there at the first write.
    std::int64_t appendCut = -1;
    // Output: bytes of the line being written. Input: read-ahead, with readPos the next byte.
    std::string buffer;
    std::size_t readPos = 0;
    // Input: the file's end or a byte 26 has been reached; on a channel not opened for input
    // always true, as there is nothing to read.
    bool atDataEnd = false;
    int pushedBack = -1;     // input: a byte given back by readFields
    // Input: the read-ahead was cut at a byte 26, so the data ends where the buffer does and
    // nothing more is read; the read-ahead itself never holds a byte 26.
    bool endMarkInBuffer = false;
    bool bufferHasNul = false;  // input: the read-ahead holds a byte 0
    SerialSettings serial;   // serial port: the settings it was opened with
    std::shared_ptr<SerialPortState> port;
};

struct CompletedName {
    std::string fullName;  // drive, directory and name, in capitals, e.g. "C:\DIR\FILE.TXT"
    char drive = 'C';
    // The host directory that levels are relative to: the drive's host directory for a name
    // from the root, the process's current directory for a name without a leading "\" on
    // drive C. The host part is never validated, upper-cased or counted.
    std::string hostBase;
    std::vector<std::string> levels;  // the completed levels below hostBase, in capitals
    bool hasWildcard = false;
};

// Completes a DOS file name by the rules of the current drive and directory; raises 64 for
// a malformed name and 68 for a drive that cannot report its directory.
CompletedName completeFileName(std::string_view name, CallSite site = CallSite::current());

// Reads a serial option list (what follows "COM1:") into settings; raises 64.
SerialSettings parseSerialOptions(std::string_view options, CallSite site = CallSite::current());

void openChannel(Channel channel, std::string_view name, OpenMode mode,
                 CallSite site = CallSite::current());
// Closes the listed channels that are open; the empty list closes every channel.
void closeChannel(std::initializer_list<Channel> channels = {}, CallSite site = CallSite::current());
void closeChannels(const std::vector<Channel>& channels, CallSite site = CallSite::current());
void closeAllChannels();  // the end of a program: never raises, writes what is buffered

// The open entry of a number; 0, above 255 or not open raises 52.
ChannelEntry& lookupChannel(Channel channel, CallSite site = CallSite::current());
// Every open channel, for the check against files open elsewhere.
std::vector<const ChannelEntry*> openChannels();

void printText(Channel channel, std::string_view text, CallSite site = CallSite::current());
void printLine(Channel channel, std::string_view text = {}, CallSite site = CallSite::current());
void printZone(Channel channel, std::string_view text, CallSite site = CallSite::current());

// Byte level, for the record reader and writer. writeBytes counts the column and raises
// 54 on an input channel.
void writeBytes(ChannelEntry& entry, std::string_view bytes);
void writeLineEnd(ChannelEntry& entry);
// The next byte of an input channel, or -1 at the end of its data (the end of the file or a
// byte 26, after which nothing more is read).
int nextByte(ChannelEntry& entry);
int peekByte(ChannelEntry& entry);
void pushBackByte(ChannelEntry& entry, std::uint8_t byte);

// What nextByte and peekByte do when the read-ahead holds no ordinary byte: refill it, or
// meet the end of the data.
int nextByteSlow(ChannelEntry& entry);
int peekByteSlow(ChannelEntry& entry);

// How many bytes each read of an input channel asks for; 0 restores the usual size. For
// tests that put the edges of the read-ahead at every place of a file.
void setReadAheadSize(std::size_t bytes);

constexpr std::uint8_t endOfDataByte = 26;

// Whether the next byte is an ordinary one waiting in the read-ahead: nothing pushed back,
// the data not ended. The read-ahead is cut at its first byte 26, so it never holds one.
inline bool readAheadReady(const ChannelEntry& entry) {
    return entry.pushedBack < 0 && !entry.atDataEnd && entry.readPos < entry.buffer.size();
}

inline int nextByte(ChannelEntry& entry) {
    if (readAheadReady(entry)) return static_cast<std::uint8_t>(entry.buffer[entry.readPos++]);
    return nextByteSlow(entry);
}

inline int peekByte(ChannelEntry& entry) {
    if (readAheadReady(entry)) return static_cast<std::uint8_t>(entry.buffer[entry.readPos]);
    return peekByteSlow(entry);
}

// Whether two host paths are the same file (device and inode), for error 55.
bool sameHostFile(const std::string& a, const std::string& b);

}  // namespace console
