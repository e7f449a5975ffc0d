// channelentry.h: the open entry of a channel and the byte API on it, for the channel code
// itself (channels.cpp) and the record reader and writer (fields.cpp). Programs never see an
// entry: they name channels by number.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "console/channels.h"
#include "console/serialoptions.h"
#include "host/serialport.h"

namespace console {

enum class ChannelKind : std::uint8_t { diskFile, serialPort };

// What a mode lets a channel do: random both reads and writes.
constexpr bool writesData(OpenMode mode) { return mode != OpenMode::input; }
constexpr bool readsData(OpenMode mode) {
    return mode == OpenMode::input || mode == OpenMode::random;
}

struct ChannelEntry {
    OpenMode mode = OpenMode::input;
    ChannelKind kind = ChannelKind::diskFile;
    std::string fileName;  // disk file: the completed DOS name
    std::string hostPath;  // disk file: where it lies on the host
    int fd = -1;
    std::uint8_t column = 0;
    bool truncatePending = false;
    // Append: the first write cuts the file at a 0x1A among its last 128 bytes, looked for
    // then, under the write's lock, in the file as it is at that moment.
    bool markCutPending = false;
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
    std::uint64_t bufferOffset = 0;  // input: where in the data the read-ahead begins
    // A file of whole records shared with other processes (see keepWholeRecords): the
    // fields of a record, 0 for any other file.
    int recordFields = 0;
    std::function<void(const std::string& sidePath)> tailMoved;
    bool readLockTaken = false;  // input: a block has been read under the shared lock
    SerialSettings serial;   // serial port: the settings it was opened with
    std::unique_ptr<host::SerialPort> port;
};

// The open entry of a number; 0, above 255 or not open raises 52.
ChannelEntry& lookupChannel(Channel channel, CallSite site = CallSite::current());

// How many channels are open; for tests.
std::size_t openChannelCount();

// An input entry over bytes held in memory, read by the rules of a file's: the data ends at
// a byte 26, and nothing more is ever read.
ChannelEntry entryOverBytes(std::string bytes);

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

}  // namespace console
