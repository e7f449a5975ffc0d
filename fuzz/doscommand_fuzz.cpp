// doscommand_fuzz.cpp: any command line splits into a command with no ">" left in it and an
// output name of one word, and any batch file into lines that hold no line end, and no more
// of them than its line ends allow; nothing after a byte 26 is ever a line.
// fuzz-links: dos-command/interpreter.cpp macros/store.cpp macros/linemarks.cpp macros/request.cpp
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "dos-command/interpreter.h"
#include "fuzz/support.h"
#include "host/text.h"

namespace {

using fuzz::check;

void checkLine(std::string_view line) {
    doscommand::ParsedLine parsed = doscommand::parseLine(line);
    check(parsed.command.find('>') == std::string::npos);
    check(parsed.command == host::trimmed(parsed.command));
    check(parsed.outputName.find_first_of(" \t>") == std::string::npos);
    check(parsed.command.size() + parsed.outputName.size() <= line.size());
    check(!parsed.append || line.find(">>") != std::string_view::npos);
}

void checkBatch(const std::string& bytes) {
    std::string data = bytes.substr(0, bytes.find('\x1a'));
    auto lineEnds = static_cast<std::size_t>(std::count(data.begin(), data.end(), '\n'));
    std::vector<std::string> lines = doscommand::batchLines(bytes);
    check(lines.size() == lineEnds + (!data.empty() && data.back() != '\n' ? 1 : 0));
    std::size_t kept = 0;
    for (const std::string& line : lines) {
        check(line.find_first_of("\n\x1a") == std::string::npos);
        kept += line.size();
    }
    check(kept <= data.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string bytes(reinterpret_cast<const char*>(data), size);
    checkBatch(bytes);
    for (const std::string& line : doscommand::batchLines(bytes)) checkLine(line);
    checkLine(bytes);
    return 0;
}
