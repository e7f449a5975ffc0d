// fieldviews_fuzz.cpp: readFieldViews gives, call for call, what readFields gives with a
// one-byte read-ahead, where only the byte-by-byte reader runs (the same fields, the same
// error 62, the same end), whatever the read-ahead's size; and values written by writeFields
// read back unchanged through both readers when each line ends with CR LF or with an LF alone,
// as a Unix tool writes it.
// The first byte picks the field count, the read-ahead and whether the rest is taken as it is
// or dressed as record lines, repeated to a few hundred bytes (so that many inputs meet the
// one-pass reader); the second which of those lines end with an LF alone.
// The files lie in a private temporary directory that is the current directory.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/channels.h"
#include "console/errors.h"
#include "console/fields.h"
#include "fuzz/support.h"

namespace {

using fuzz::check;
using fuzz::enterTemporaryDirectory;
using fuzz::writeFile;

// The fields of each call, up to the end of the data or up to error 62 in a record; past the
// end 62 must come.
using Reading = std::vector<std::vector<std::string>>;

template <typename ReadOne>
Reading readToTheEnd(std::string_view bytes, int count, std::size_t readAhead, ReadOne readOne) {
    writeFile("RECORDS.TXT", bytes);
    console::openChannel(1, "RECORDS.TXT", console::OpenMode::input);
    console::setReadAheadSize(readAhead);
    Reading seen;
    try {
        while (!console::atEndOfFile(1)) {
            seen.push_back(readOne(count));
            check(seen.back().size() == static_cast<std::size_t>(count));
            check(seen.size() <= bytes.size());  // every call moves on
        }
        readOne(1);
        check(false);  // past the end, 62 must come
    } catch (const console::RunTimeError& error) {
        check(error.errorNumber == 62);
    }
    console::setReadAheadSize(0);
    console::closeChannel({1});
    return seen;
}

Reading byteByByte(std::string_view bytes, int count) {
    return readToTheEnd(bytes, count, 1, [](int n) { return console::readFields(1, n); });
}

Reading throughViews(std::string_view bytes, int count, std::size_t readAhead) {
    console::FieldViews record;
    return readToTheEnd(bytes, count, readAhead, [&](int n) {
        console::readFieldViews(1, n, record);
        return std::vector<std::string>(record.fields.begin(), record.fields.end());
    });
}

// Values from the bytes: split at each byte 31, records at each byte 30, with what the format
// cannot hold taken out.
std::vector<std::vector<std::string>> recordsOf(std::string_view bytes) {
    std::vector<std::vector<std::string>> records(1, std::vector<std::string>(1));
    for (char c : bytes) {
        if (c == '\x1e') records.emplace_back(1);
        else if (c == '\x1f') records.back().emplace_back();
        else if (c != '"' && c != '\0' && c != '\x1a') records.back().back().push_back(c);
    }
    return records;
}

// Appends the record lines of writeFields for records from the one numbered from on, each
// line ended by CR LF or, where the bit of pattern for its number is set, by an LF alone.
void appendLines(std::string& bytes, const std::vector<std::vector<std::string>>& records,
                 std::size_t from, unsigned pattern) {
    for (std::size_t r = from; r < records.size(); ++r) {
        for (std::size_t i = 0; i < records[r].size(); ++i) {
            bytes += i > 0 ? ",\"" : "\"";
            bytes += records[r][i];
            bytes += '"';
        }
        bytes += pattern >> (r % 8) & 1 ? "\n" : "\r\n";
    }
}

// The bytes dressed as record lines without cleaning: each line between double quotes, a byte
// 31 a field's end and the next one's start, a byte 30 a line end (an LF alone where the bit of
// pattern for its number is set); everything else, double quotes and bytes 0 and 26 included,
// as it is. Repeated to a few hundred bytes.
std::string dressedLines(std::string_view bytes, unsigned pattern) {
    std::string once = "\"";
    unsigned line = 0;
    for (char c : bytes) {
        if (c == '\x1e') once += pattern >> (line++ % 8) & 1 ? "\"\n\"" : "\"\r\n\"";
        else if (c == '\x1f') once += "\",\"";
        else once += c;
    }
    once += "\"\r\n";
    std::string all = once;
    while (all.size() < 300) all += once;
    return all;
}

void readBackRecords(const std::vector<std::vector<std::string>>& records, std::string_view bytes,
                     std::size_t readAhead) {
    writeFile("LINES.TXT", bytes);
    for (bool views : {false, true}) {
        console::openChannel(2, "LINES.TXT", console::OpenMode::input);
        console::setReadAheadSize(readAhead);
        console::FieldViews record;
        for (const std::vector<std::string>& values : records) {
            auto count = static_cast<int>(values.size());
            if (views) {
                console::readFieldViews(2, count, record);
                check(std::vector<std::string>(record.fields.begin(), record.fields.end()) ==
                      values);
            } else {
                check(console::readFields(2, count) == values);
            }
        }
        check(console::atEndOfFile(2));
        console::setReadAheadSize(0);
        console::closeChannel({2});
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    enterTemporaryDirectory();
    std::string_view rest(reinterpret_cast<const char*>(data) + 2, size - 2);
    int count = data[0] % 4 + 1;
    // A short read-ahead puts its edges inside the fields; 0 is the usual one.
    std::size_t readAhead = data[0] / 4 % 8 == 0 ? 0 : static_cast<std::size_t>(data[0] / 4 % 70 + 2);
    if (data[0] & 0x80) {
        // Repeated to a few hundred bytes, so that the quote masks over 64 bytes come into play.
        auto once = recordsOf(rest);
        auto records = once;
        std::string bytes;
        appendLines(bytes, records, 0, data[1]);
        while (bytes.size() < 300 && records.size() < 64) {
            std::size_t from = records.size();
            records.insert(records.end(), once.begin(), once.end());
            appendLines(bytes, records, from, data[1]);
        }
        readBackRecords(records, bytes, readAhead);
        check(throughViews(bytes, count, readAhead) == byteByByte(bytes, count));
        std::string dressed = dressedLines(rest, data[1]);
        check(throughViews(dressed, count, readAhead) == byteByByte(dressed, count));
    } else {
        check(throughViews(rest, count, readAhead) == byteByByte(rest, count));
    }
    return 0;
}
