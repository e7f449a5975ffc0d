// linemarks_test.cpp: the block-wise line marks against a byte-by-byte reading, for random
// bytes thick with line ends and "=" (lines that cross blocks, end on a block's last byte,
// hold no "=" or many), and the vector masks against the plain-integer ones.
#include "macros/linemarks.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace {

using macros::LineMarks;

// The reference reading, one byte at a time with no masks. A line is pushed only at its LF, so
// "a=b\nc" gives the single line start 0, equals 1, end 4, and the "c" is dropped.
std::vector<LineMarks> marksByBytes(std::string_view bytes) {
    std::vector<LineMarks> lines;
    LineMarks line;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] == '=' && line.equals == std::string_view::npos) line.equals = i;
        if (bytes[i] == '\n') {
            line.end = i + 1;
            lines.push_back(line);
            line = {i + 1, std::string_view::npos, 0};
        }
    }
    return lines;
}

std::string randomBytes(std::mt19937& random, std::size_t size) {
    // '\x8a' and '\xbd' are LF and "=" with the top bit set: a word comparison that looked at the
    // low seven bits alone would take them for the real ones.
    static const char alphabet[] = {'\n', '=', '\r', 'a', 'b', '\0', '\x8a', '\xbd'};
    std::string bytes(size, ' ');
    // In a sparse string one byte in 41 is drawn from the alphabet, so an LF comes about once in
    // 328 bytes and lines run across several blocks.
    std::uniform_int_distribution<int> pick(0, 7), sparse(0, 40);
    bool dense = random() % 2 == 0;
    for (char& c : bytes) c = dense || sparse(random) == 0 ? alphabet[pick(random)] : 'x';
    return bytes;
}

TEST(LineMarks, BlocksMarkAsByteByByteReadingDoes) {
    std::mt19937 random(11);
    for (int round = 0; round < 3000; ++round) {
        // Sizes run from 0 to 399: empty input, tails without a whole block, and up to six blocks
        // with a tail.
        std::string bytes = randomBytes(random, random() % 400);
        std::vector<LineMarks> found;
        macros::forEachLine(bytes, [&](const LineMarks& line) { found.push_back(line); });
        std::vector<LineMarks> expected = marksByBytes(bytes);
        // Equal counts must hold first, since the loop indexes expected by found's size.
        ASSERT_EQ(found.size(), expected.size()) << testing::PrintToString(bytes);
        for (std::size_t i = 0; i < found.size(); ++i) {
            SCOPED_TRACE(testing::PrintToString(bytes) + " line " + std::to_string(i));
            ASSERT_EQ(found[i].start, expected[i].start);
            ASSERT_EQ(found[i].equals, expected[i].equals);
            ASSERT_EQ(found[i].end, expected[i].end);
        }
    }
}

// Without SSE2 blockMasks forwards to blockMasksInWords, and both sides are then the same code.
TEST(LineMarks, VectorMasksAreThePlainOnes) {
    std::mt19937 random(12);
    for (int round = 0; round < 3000; ++round) {
        std::string block = randomBytes(random, macros::blockSize);
        macros::BlockMasks vector = macros::blockMasks(block.data());
        macros::BlockMasks plain = macros::blockMasksInWords(block.data());
        ASSERT_EQ(vector.lineEnds, plain.lineEnds) << testing::PrintToString(block);
        ASSERT_EQ(vector.equals, plain.equals) << testing::PrintToString(block);
    }
}

}  // namespace
