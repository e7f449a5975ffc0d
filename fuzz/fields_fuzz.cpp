// fields_fuzz.cpp: any file reads as fields until error 62 ("Input past end of file") and
// nothing else, always moving on, and reads the same with the usual and a short read-ahead
// as with a one-byte one, where only the byte-by-byte reader runs; and any values without a
// double quote, a byte 0 or a byte 26 written by writeFields read back unchanged, with the
// end of the file right after them.
// The files lie in a private temporary directory that is the current directory.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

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

// Reads count fields at a time to the end; every call takes at least one byte. Gives the
// fields read, one after the other.
std::vector<std::string> readToTheEnd(std::string_view bytes, int count, std::size_t readAhead) {
    writeFile("RECORDS.TXT", bytes);
    console::openChannel(1, "RECORDS.TXT", console::OpenMode::input);
    console::setReadAheadSize(readAhead);
    std::vector<std::string> seen;
    std::size_t calls = 0;
    try {
        while (!console::atEndOfFile(1)) {
            std::vector<std::string> fields = console::readFields(1, count);
            check(fields.size() == static_cast<std::size_t>(count));
            seen.insert(seen.end(), fields.begin(), fields.end());
            check(++calls <= bytes.size());
        }
        console::readFields(1, 1);
        check(false);  // past the end, 62 must come
    } catch (const console::RunTimeError& error) {
        check(error.errorNumber == 62);
    }
    console::setReadAheadSize(0);
    console::closeChannel({1});
    return seen;
}

// Values from the bytes: split at each byte 31, with what the format cannot hold taken out.
std::vector<std::string> valuesOf(std::string_view bytes) {
    std::vector<std::string> values(1);
    for (char c : bytes) {
        if (c == '\x1f') values.emplace_back();
        else if (c != '"' && c != '\0' && c != '\x1a') values.back().push_back(c);
    }
    return values;
}

void writeAndReadBack(std::string_view bytes) {
    std::vector<std::string> values = valuesOf(bytes);
    console::openChannel(2, "WRITTEN.TXT", console::OpenMode::output);
    console::writeFields(2, values);
    console::closeChannel({2});
    console::openChannel(2, "WRITTEN.TXT", console::OpenMode::input);
    check(console::readFields(2, static_cast<int>(values.size())) == values);
    check(console::atEndOfFile(2));
    console::closeChannel({2});
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    enterTemporaryDirectory();
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    int count = data[0] % 4 + 1;
    std::vector<std::string> byteByByte = readToTheEnd(bytes, count, 1);
    check(readToTheEnd(bytes, count, 0) == byteByByte);
    // A short read-ahead puts its edges inside the file's fields.
    check(readToTheEnd(bytes, count, static_cast<std::size_t>(data[0] / 4 % 70 + 2)) == byteByByte);
    writeAndReadBack(bytes);
    return 0;
}
