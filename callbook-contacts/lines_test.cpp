// Tests of cutting a stream into lines: every kind of line end, the byte order mark (whole,
// partial, split over pieces), and lines longer than a line is kept.
#include "callbook-contacts/lines.h"

#include <gtest/gtest.h>

#include "callbook-contacts/contacts.h"

namespace callbookcontacts {
namespace {

// "number:text" for each line (a "+" after the number for a cut one), the stream fed in
// pieces of the given size.
std::vector<std::string> linesOf(std::string_view stream, std::size_t pieceSize) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    LineHandler take = [&](const PhysicalLine& line) {
        lines.push_back(std::to_string(line.number) + (line.cut ? "+" : "") + ":" +
                        std::string(line.text.substr(0, 8)));
    };
    for (std::size_t at = 0; at < stream.size(); at += pieceSize)
        splitLines(splitter, stream.substr(at, pieceSize), take);
    finishLines(splitter, take);
    return lines;
}

TEST(Lines, EndsMarksAndLengthsInPiecesOfAnySize) {
    struct Case {
        std::string stream;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"a\r\nb\nc\rd", {"1:a", "2:b", "3:c", "4:d"}},
        {"a\n\nb\r\n\r\n", {"1:a", "2:", "3:b", "4:"}},
        // CR CR LF is one line end; two CRs without an LF are two.
        {"a\r\r\nb\r\r\n", {"1:a", "2:b"}},
        {"a\r\rb\r\r", {"1:a", "2:", "3:b", "4:"}},
        {"a\r\r\r\nb", {"1:a", "2:", "3:b"}},
        {"\xEF\xBB\xBFx\r\n", {"1:x"}},                        // the mark is dropped
        {"\xEF\xBBx", {"1:\xEF\xBBx"}},                        // part of a mark is text
        {"\xEF\xEF\xBB\xBF", {"1:\xEF\xEF\xBB\xBF"}},          // a mark not at the start is text
        {"\xEF\xBB", {"1:\xEF\xBB"}},                          // so is a stream of part of one
        {"x\xEF\xBB\xBF", {"1:x\xEF\xBB\xBF"}},
        {"", {}},
        {std::string(longestLine + 5, 'z') + "\nok", {"1+:zzzzzzzz", "2:ok"}},
        {std::string(longestLine, 'z') + "\n", {"1:zzzzzzzz"}},
    };
    for (const Case& c : cases)
        for (std::size_t size : {std::size_t{1}, std::size_t{2}, std::size_t{3}, std::size_t{1} << 20})
            EXPECT_EQ(linesOf(c.stream, size), c.lines) << testing::PrintToString(c.stream.substr(0, 12)) << " in pieces of " << size;
}

}  // namespace
}  // namespace callbookcontacts
