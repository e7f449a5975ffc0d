// readline_fuzz.cpp: a file read by readLine gives exactly the lines of a plain model of the
// rule (CR LF, CR or LF end a line; byte 26 ends the data; blanks and tabs trimmed at both
// ends), with any size of read-ahead.
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/channels.h"
#include "fuzz/support.h"

namespace {

using fuzz::check;
using fuzz::enterTemporaryDirectory;
using fuzz::writeFile;

std::string trimmedModel(const std::string& line) {
    std::size_t first = line.find_first_not_of(" \t");
    if (first == std::string::npos) return {};
    return line.substr(first, line.find_last_not_of(" \t") - first + 1);
}

std::vector<std::string> modelLines(std::string_view bytes) {
    bytes = bytes.substr(0, bytes.find('\x1a'));
    std::vector<std::string> lines;
    std::string line;
    bool open = false;  // a line has begun and not ended
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        if (c == '\r' || c == '\n') {
            lines.push_back(trimmedModel(line));
            line.clear();
            open = false;
            if (c == '\r' && i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
            continue;
        }
        line += c;
        open = true;
    }
    if (open) lines.push_back(trimmedModel(line));
    return lines;
}

std::vector<std::string> readLines(std::string_view bytes, std::size_t readAhead) {
    writeFile("CAPTURE.TXT", bytes);
    console::openChannel(1, "CAPTURE.TXT", console::OpenMode::input);
    console::setReadAheadSize(readAhead);
    std::vector<std::string> lines;
    std::string line;
    while (console::readLine(1, line)) {
        check(lines.size() <= bytes.size());
        lines.push_back(line);
    }
    console::setReadAheadSize(0);
    console::closeChannel({1});
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    enterTemporaryDirectory();
    std::string_view bytes(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> expected = modelLines(bytes);
    check(readLines(bytes, 0) == expected);
    check(readLines(bytes, static_cast<std::size_t>(data[0] % 17 + 1)) == expected);
    return 0;
}
