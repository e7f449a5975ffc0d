// fields.cpp: the record line on channels. writeFields puts each value between double quotes,
// commas between them, and the channel's line end after the last; readFields takes fields in
// the order they stand, across line ends, quoted or not, and gives back the one character
// after a closing quote that does not belong to the field. The reader takes runs of ordinary
// bytes straight from the channel's read-ahead; every byte that needs a decision (the end of
// the data, byte 26, a pushed-back byte) goes through nextByte.
#include "console/fields.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace console {
namespace {

constexpr std::uint16_t inputPastEnd = 62;
constexpr std::uint16_t badFileMode = 54;

// A run of ordinary field characters ends at one of these bytes.
template <std::uint8_t... stops>
struct StopBytes {
    static bool contains(std::uint8_t b) { return ((b == stops) || ...); }

    // Whether any of the 8 bytes of a word is a stop (the classic has-zero-byte test).
    static bool inWord(std::uint64_t word) {
        constexpr std::uint64_t ones = 0x0101010101010101u;
        constexpr std::uint64_t highs = 0x8080808080808080u;
        auto has = [](std::uint64_t x) { return ((x - ones) & ~x & highs) != 0; };
        return (has(word ^ (ones * stops)) || ...);
    }

    // The first stop in [from, to), or to; eight bytes a step while none is among them.
    static std::size_t find(const char* bytes, std::size_t from, std::size_t to) {
        for (std::uint64_t word; from + 8 <= to; from += 8) {
            std::memcpy(&word, bytes + from, 8);
            if (inWord(word)) break;
        }
        while (from < to && !contains(static_cast<std::uint8_t>(bytes[from]))) ++from;
        return from;
    }
};

using QuotedStops = StopBytes<'"', 0, endOfDataByte>;
using UnquotedStops = StopBytes<',', '\r', '\n', 0, endOfDataByte>;

struct FieldReader {
    ChannelEntry& entry;

    // The same test as nextByte's: ordinary bytes wait in the read-ahead.
    bool bufferReady() const {
        return entry.pushedBack < 0 && !entry.atDataEnd && entry.readPos < entry.buffer.size();
    }
    int next() { return nextByte(entry); }
    // Appends the bytes up to the next stop that the read-ahead holds.
    template <typename Stops>
    void appendRun(std::string& field) {
        if (!bufferReady()) return;
        std::size_t start = entry.readPos;
        std::size_t end = Stops::find(entry.buffer.data(), start, entry.buffer.size());
        field.append(entry.buffer.data() + start, end - start);
        entry.readPos = end;
    }
    // A CR that ends a field takes the LF directly after it along.
    void takeLineFeed() {
        if (peekByte(entry) == '\n') nextByte(entry);
    }
};

void readQuoted(FieldReader& in, std::string& field) {
    int c;
    for (;;) {
        in.appendRun<QuotedStops>(field);
        c = in.next();
        if (c < 0 || c == '"') break;
        if (c != 0) field.push_back(static_cast<char>(c));
    }
    if (c < 0) return;
    do c = in.next();
    while (c == ' ');
    if (c == '\r') in.takeLineFeed();
    else if (c >= 0 && c != ',') pushBackByte(in.entry, static_cast<std::uint8_t>(c));
}

// An LF alone does not end an unquoted field; it is dropped, and so is a CR right after it.
void readUnquoted(FieldReader& in, int c, std::string& field) {
    bool afterLineFeed = false;
    for (; c >= 0 && c != ','; c = in.next()) {
        if (c == '\r' && !afterLineFeed) {
            in.takeLineFeed();
            break;
        }
        afterLineFeed = c == '\n';
        if (c != '\r' && c != '\n' && c != 0) field.push_back(static_cast<char>(c));
        if (!afterLineFeed) in.appendRun<UnquotedStops>(field);
    }
    field.erase(0, field.find_first_not_of(" \t"));
    field.erase(field.find_last_not_of(' ') + 1);
}

void readField(FieldReader& in, std::string& field) {
    int c;
    do c = in.next();
    while (c == ' ');
    if (c < 0) fail(inputPastEnd);
    if (c == '"') readQuoted(in, field);
    else readUnquoted(in, c, field);
}

bool isWriteMode(OpenMode mode) { return mode == OpenMode::output || mode == OpenMode::append; }

}  // namespace

void writeFields(Channel channel, const std::vector<std::string>& values, CallSite site) {
    StatementScope scope(site);
    ChannelEntry& entry = lookupChannel(channel);
    if (entry.mode == OpenMode::input) fail(badFileMode);
    std::size_t length = 0;
    for (const std::string& value : values) length += value.size() + 3;
    std::string line;
    line.reserve(length);
    for (const std::string& value : values) {
        if (!line.empty()) line += ',';
        line += '"';
        line += value;
        line += '"';
    }
    writeBytes(entry, line);
    writeLineEnd(entry);
}

std::vector<std::string> readFields(Channel channel, int count, CallSite site) {
    StatementScope scope(site);
    ChannelEntry& entry = lookupChannel(channel);
    if (isWriteMode(entry.mode)) fail(inputPastEnd);
    FieldReader in{entry};
    std::vector<std::string> fields(static_cast<std::size_t>(std::max(count, 0)));
    for (std::string& field : fields) readField(in, field);
    return fields;
}

bool atEndOfFile(Channel channel, CallSite site) {
    StatementScope scope(site);
    ChannelEntry& entry = lookupChannel(channel);
    if (isWriteMode(entry.mode)) fail(badFileMode);
    return peekByte(entry) < 0;
}

}  // namespace console
