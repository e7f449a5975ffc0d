// Tests of the byte stream as a terminal that cannot place its cursor gets it: bytes of a
// crafted contacts file (an OSC title, a clear screen, 8-bit controls) arrive as glyphs,
// while the line ends and the bell still work.
#include "host/console.h"

#include <gtest/gtest.h>

#include <string>

namespace host {
namespace {

using namespace std::string_literals;

TEST(GlyphStream, NoByteOfTheStreamActsOnTheTerminal) {
    struct Case {
        std::string stream;
        std::string utf8;
        std::string ascii;
    };
    const Case cases[] = {
        {"Smith, John\r\n", "Smith, John\r\n", "Smith, John\r\n"},
        {"\x1b]2;PWNED\x07x", "\u2190]2;PWNED\ax", "?]2;PWNED\ax"},  // the bell is the screen's too
        {"\x1b[2J\x1b" "c", "\u2190[2J\u2190c", "?[2J?c"},
        {"\x9b" "31m\x90\x8d", "\u00A231m\u00C9\u00EC", "?31m??"},  // no 8-bit control either
        {"\x01\x7f\x00\x08"s, "\u263A\u2302 \u25D8", "????"},
        {"a\x0b\x0c\x1c\x1d\x1e\x1f" "b", "ab", "ab"},  // moves of a cursor it cannot place
        {"a\rb\nc\n\r", "a\u266Ab\u25D9c\u25D9\u266A", "a?b?c??"},  // line ends come as CR LF only
        {"\r\n\r\n", "\r\n\r\n", "\r\n\r\n"},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(streamForTerminal(c.stream, true), c.utf8) << c.stream;
        EXPECT_EQ(streamForTerminal(c.stream, false), c.ascii) << c.stream;
    }
}

}  // namespace
}  // namespace host
