// fields.cpp: the record line on channels. writeFields puts each value between double quotes,
// commas between them, and the channel's line end after the last; readFields takes fields in
// the order they stand, across line ends, quoted or not, and gives back the one character
// after a closing quote that does not belong to the field; an LF alone there ends the line as
// CR LF does, so a line that a Unix tool added reads as one record. The reader takes runs of
// ordinary bytes straight from the channel's read-ahead; every byte that needs a decision (the
// end of the data, byte 26, a pushed-back byte) goes through nextByte. The usual field, quoted
// and ended by its comma, CR LF or LF inside a read-ahead without byte 0, is taken in one pass.
#include "console/fields.h"

#include "console/channelentry.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace console {
namespace {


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

// The read-ahead never holds a byte 26 (it ends there), so only byte 0 stops a run besides the
// field's own ends.
using QuotedStops = StopBytes<'"', 0>;
using UnquotedStops = StopBytes<',', '\r', '\n', 0>;

struct FieldReader {
    ChannelEntry& entry;

    int next() { return nextByte(entry); }
    // Appends the bytes up to the next stop that the read-ahead holds.
    template <typename Stops>
    void appendRun(std::string& field) {
        if (!readAheadReady(entry)) return;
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
    // An LF alone ends the line too: a line that a Unix tool added to the file.
    if (c == '\r') in.takeLineFeed();
    else if (c >= 0 && c != ',' && c != '\n') pushBackByte(in.entry, static_cast<std::uint8_t>(c));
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

// The first double quote in [from, to), or to; 16 bytes a step where the processor can.
std::size_t findQuote(const char* bytes, std::size_t from, std::size_t to) {
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    for (; from + 16 <= to; from += 16) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + from));
        auto hits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, quote)));
        if (hits != 0) return from + static_cast<std::size_t>(__builtin_ctz(hits));
    }
#endif
    while (from < to && bytes[from] != '"') ++from;
    return from;
}

// field = the length bytes at from. Short texts, the usual fields, are copied in two
// overlapping words rather than through a call per field.
[[gnu::always_inline]] inline void copyInto(std::string& field, const char* from,
                                            std::size_t length) {
    if (field.size() != length) field.resize(length);
    char* to = field.data();
    if (length >= 8 && length <= 16) {
        std::uint64_t head, tail;
        std::memcpy(&head, from, 8);
        std::memcpy(&tail, from + length - 8, 8);
        std::memcpy(to, &head, 8);
        std::memcpy(to + length - 8, &tail, 8);
    } else if (length >= 4 && length < 8) {
        std::uint32_t head, tail;
        std::memcpy(&head, from, 4);
        std::memcpy(&tail, from + length - 4, 4);
        std::memcpy(to, &head, 4);
        std::memcpy(to + length - 4, &tail, 4);
    } else if (length < 4) {
        for (std::size_t i = 0; i < length; ++i) to[i] = from[i];
    } else {
        std::memcpy(to, from, length);
    }
}

// A view needs no copy: it points into the read-ahead.
[[gnu::always_inline]] inline void copyInto(std::string_view& field, const char* from,
                                            std::size_t length) {
    field = std::string_view(from, length);
}

// A bit for each double quote among the 64 bytes at bytes, the first byte in the lowest bit.
[[gnu::always_inline]] inline std::uint64_t quoteMask(const char* bytes) {
    std::uint64_t mask = 0;
#ifdef __SSE2__
    const __m128i quote = _mm_set1_epi8('"');
    auto part = [&](int at) {
        __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(chunk, quote)));
        return static_cast<std::uint64_t>(bits) << at;
    };
    mask = part(0) | part(16) | part(32) | part(48);
#else
    for (int i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(bytes[i] == '"') << i;
#endif
    return mask;
}

// Where a usual field that closes at close goes on: after its comma, CR LF or LF alone, or 0
// when something else follows (spaces included, which readUsualField takes).
std::size_t afterClosingQuote(const char* b, std::size_t close) {
    if (b[close + 1] == ',' || b[close + 1] == '\n') return close + 2;
    if (b[close + 1] == '\r' && b[close + 2] == '\n') return close + 3;
    return 0;
}

// Fields quoted without spaces around them, found through one quote mask for 64 bytes of the
// read-ahead at pos; the fields of the usual record take one or two masks. Moves pos on and
// counts in taken what it took.
template <typename Field>
void readMaskedFields(const char* b, std::size_t n, std::size_t& pos, Field* fields,
                      std::size_t count, std::size_t& taken) {
    constexpr std::size_t window = 64;
    if (n < window + 2 || pos > n - window - 2) return;  // the bytes after a close are read too
    const std::size_t base = pos;
    std::uint64_t quotes = quoteMask(b + base);
    while (taken < count) {
        std::size_t open = pos - base;
        if (open >= window || quotes == 0 || static_cast<std::size_t>(__builtin_ctzll(quotes)) != open)
            return;
        quotes &= quotes - 1;
        if (quotes == 0) return;
        std::size_t close = base + static_cast<std::size_t>(__builtin_ctzll(quotes));
        quotes &= quotes - 1;
        std::size_t next = afterClosingQuote(b, close);
        if (next == 0) return;
        copyInto(fields[taken++], b + pos + 1, close - pos - 1);
        pos = next;
    }
}

// One quoted field, spaces around it allowed, that ends with its comma, CR LF or LF before n.
template <typename Field>
bool readUsualField(const char* b, std::size_t n, std::size_t& pos, Field& field) {
    std::size_t open = pos;
    while (open < n && b[open] == ' ') ++open;
    if (open >= n || b[open] != '"') return false;
    std::size_t close = findQuote(b, open + 1, n);
    if (close == n) return false;
    std::size_t k = close + 1;
    while (k < n && b[k] == ' ') ++k;
    if (k < n && (b[k] == ',' || b[k] == '\n')) pos = k + 1;
    else if (k + 1 < n && b[k] == '\r' && b[k + 1] == '\n') pos = k + 2;
    else return false;
    copyInto(field, b + open + 1, close - open - 1);
    return true;
}

// The usual fields in one pass over the read-ahead, which never holds a byte 26: from the
// first of out on, each that is quoted and ends with its comma, CR LF or LF inside the
// buffer, in a read-ahead without byte 0. Gives how many it took, and in pos where they end.
template <typename Field>
std::size_t takeUsualFields(const ChannelEntry& entry, std::size_t& pos, Field* out,
                            std::size_t count) {
    if (entry.pushedBack >= 0 || entry.atDataEnd || entry.bufferHasNul) return 0;
    const char* b = entry.buffer.data();
    const std::size_t n = entry.buffer.size();
    std::size_t taken = 0;
    while (taken < count) {
        readMaskedFields(b, n, pos, out, count, taken);
        if (taken == count || !readUsualField(b, n, pos, out[taken])) break;
        ++taken;
    }
    return taken;
}

// The usual fields from the first of fields on; the byte-by-byte reader takes the rest from
// where these end.
std::size_t readUsualFields(ChannelEntry& entry, std::vector<std::string>& fields) {
    // Kept in locals: the stores into the fields could otherwise alias the vector's own words.
    std::size_t pos = entry.readPos;
    std::size_t taken = takeUsualFields(entry, pos, fields.data(), fields.size());
    entry.readPos = pos;
    return taken;
}

// All of views as usual fields, or none: a view must not outlive the read-ahead it points
// into, which the byte-by-byte reader refills.
bool viewUsualFields(ChannelEntry& entry, std::vector<std::string_view>& views) {
    std::size_t pos = entry.readPos;
    if (takeUsualFields(entry, pos, views.data(), views.size()) != views.size()) return false;
    entry.readPos = pos;
    return true;
}

// The next field into field; false when the data ends before it begins.
bool readFieldIfAny(FieldReader& in, std::string& field) {
    field.clear();
    int c;
    do c = in.next();
    while (c == ' ');
    if (c < 0) return false;
    if (c == '"') readQuoted(in, field);
    else readUnquoted(in, c, field);
    return true;
}

void readField(FieldReader& in, std::string& field) {
    if (!readFieldIfAny(in, field)) fail(err::inputPastEndOfFile);
}

}  // namespace

void appendQuotedFields(std::string& line, std::span<const std::string_view> values) {
    std::size_t length = line.size();
    for (std::string_view value : values) length += value.size() + 3;
    line.reserve(length);
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (i > 0) line += ',';
        line += '"';
        line += values[i];
        line += '"';
    }
}

void writeFields(Channel channel, const std::vector<std::string>& values, CallSite site) {
    StatementScope scope(site);
    ChannelEntry& entry = lookupChannel(channel);  // writeBytes refuses an input channel
    std::vector<std::string_view> views(values.begin(), values.end());
    std::string line;
    appendQuotedFields(line, views);
    writeBytes(entry, line);
    writeLineEnd(entry);
}

bool isWholeRecord(std::string_view line, int count) {
    if (std::count(line.begin(), line.end(), '"') % 2 != 0) return false;  // inside a quote
    ChannelEntry entry = entryOverBytes(std::string(line));
    FieldReader in{entry};
    std::string field;
    for (int i = 0; i < count; ++i)
        if (!readFieldIfAny(in, field)) return false;
    return peekByte(entry) < 0;
}

std::vector<std::string> readFields(Channel channel, int count, CallSite site) {
    std::vector<std::string> fields;
    readFields(channel, count, fields, site);
    return fields;
}

// Errors before anything is read name the site as a statement would; the statement itself
// begins only for a field that the one-pass reader does not take.
void readFields(Channel channel, int count, std::vector<std::string>& fields, CallSite site) {
    ChannelEntry& entry = lookupChannel(channel, site);
    if (!readsData(entry.mode)) fail(err::inputPastEndOfFile, site);
    auto wanted = static_cast<std::size_t>(std::max(count, 0));
    if (fields.size() != wanted) fields.resize(wanted);  // a reused vector is already right
    std::size_t taken = readUsualFields(entry, fields);
    if (taken == fields.size()) return;
    StatementScope scope(site);
    FieldReader in{entry};
    for (; taken < fields.size(); ++taken) readField(in, fields[taken]);
}

void readFieldViews(Channel channel, int count, FieldViews& record, CallSite site) {
    ChannelEntry& entry = lookupChannel(channel, site);
    if (!readsData(entry.mode)) fail(err::inputPastEndOfFile, site);
    auto wanted = static_cast<std::size_t>(std::max(count, 0));
    if (record.fields.size() != wanted) record.fields.resize(wanted);
    if (viewUsualFields(entry, record.fields)) return;
    readFields(channel, count, record.built, site);
    std::copy(record.built.begin(), record.built.end(), record.fields.begin());
}

bool atEndOfFile(Channel channel, CallSite site) {
    ChannelEntry& entry = lookupChannel(channel, site);
    if (!readsData(entry.mode)) fail(err::badFileMode, site);
    if (readAheadReady(entry)) return false;
    StatementScope scope(site);
    return peekByte(entry) < 0;
}

}  // namespace console
