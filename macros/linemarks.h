// linemarks.h: where the lines of store bytes begin, where each has its first "=" and where
// it ends (just after its LF), found 64 bytes at a time: a large store is mostly short lines,
// and a search call a line would touch each of them twice. Bytes after the last LF are no
// line.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace macros {

struct LineMarks {
    std::size_t start = 0;
    std::size_t equals = std::string_view::npos;  // npos: the line holds none
    std::size_t end = 0;
};

// Of 64 bytes: bit i set where byte i is an LF, and where it is an "=".
struct BlockMasks {
    std::uint64_t lineEnds = 0;
    std::uint64_t equals = 0;
};

constexpr std::size_t blockSize = 64;

// The masks of the 64 bytes at p, with the vector instructions where the machine has them.
BlockMasks blockMasks(const char* p);
// The same eight bytes at a time in plain integers, for any machine.
BlockMasks blockMasksInWords(const char* p);

// Calls onLine(const LineMarks&) for each line of bytes, in order.
template <class OnLine>
void forEachLine(std::string_view bytes, OnLine&& onLine) {
    constexpr std::size_t none = std::string_view::npos;
    LineMarks line;
    const char* data = bytes.data();
    std::size_t i = 0;
    for (; i + blockSize <= bytes.size(); i += blockSize) {
        BlockMasks masks = blockMasks(data + i);
        for (std::uint64_t ends = masks.lineEnds; ends != 0; ends &= ends - 1) {
            int bit = std::countr_zero(ends);
            std::uint64_t upToEnd = bit == 63 ? ~0ull : (1ull << (bit + 1)) - 1;
            if (line.equals == none && (masks.equals & upToEnd) != 0)
                line.equals = i + static_cast<std::size_t>(std::countr_zero(masks.equals & upToEnd));
            line.end = i + static_cast<std::size_t>(bit) + 1;
            onLine(static_cast<const LineMarks&>(line));
            line = {line.end, none, 0};
            masks.equals &= ~upToEnd;
        }
        if (line.equals == none && masks.equals != 0)
            line.equals = i + static_cast<std::size_t>(std::countr_zero(masks.equals));
    }
    for (; i < bytes.size(); ++i) {
        if (data[i] == '=' && line.equals == none) line.equals = i;
        if (data[i] != '\n') continue;
        line.end = i + 1;
        onLine(static_cast<const LineMarks&>(line));
        line = {line.end, none, 0};
    }
}

}  // namespace macros
