// utf8_test.cpp: the codec against a table of sequences at the edges of every length, and
// the forms it must refuse.
#include "host/utf8.h"

#include <gtest/gtest.h>

namespace {

using host::Utf8Read;

TEST(Utf8, WellFormedSequencesAtTheEdgesOfEachLength) {
    struct Case {
        const char* bytes;
        char32_t ch;
    } cases[] = {
        {"\x00", U'\0'},                   // one byte: the whole ASCII range
        {"\x7f", U'\x7f'},
        {"\xc2\x80", U'\x80'},             // two bytes: C1 is text to the codec
        {"\xdf\xbf", U'\u07ff'},
        {"\xe0\xa0\x80", U'\u0800'},       // three bytes: the lowest that needs them
        {"\xed\x9f\xbf", U'\ud7ff'},       // just below the surrogates
        {"\xee\x80\x80", U'\ue000'},       // just above them
        {"\xef\xbf\xbf", U'\uffff'},
        {"\xf0\x90\x80\x80", U'\U00010000'},
        {"\xf4\x8f\xbf\xbf", U'\U0010ffff'},  // the last code point
    };
    for (const Case& c : cases) {
        std::string bytes(c.bytes, c.ch == 0 ? 1 : std::char_traits<char>::length(c.bytes));
        host::Utf8Step step = host::readUtf8(bytes + "z");
        ASSERT_EQ(step.read, Utf8Read::character) << unsigned(c.ch);
        EXPECT_EQ(step.character.ch, c.ch);
        EXPECT_EQ(step.character.length, bytes.size());
        std::string encoded;
        host::appendUtf8(encoded, c.ch);
        EXPECT_EQ(encoded, bytes) << unsigned(c.ch);
    }
}

TEST(Utf8, MalformedAndCutSequences) {
    struct Case {
        const char* bytes;
        Utf8Read read;
    } cases[] = {
        {"\x80", Utf8Read::malformed},              // a continuation byte alone
        {"\xbf", Utf8Read::malformed},
        {"\xc0\x80", Utf8Read::malformed},          // overlong NUL
        {"\xc1\xbf", Utf8Read::malformed},          // overlong DEL
        {"\xe0\x9f\xbf", Utf8Read::malformed},      // overlong U+07FF
        {"\xf0\x8f\xbf\xbf", Utf8Read::malformed},  // overlong U+FFFF
        {"\xed\xa0\x80", Utf8Read::malformed},      // a surrogate
        {"\xed\xbf\xbf", Utf8Read::malformed},
        {"\xf4\x90\x80\x80", Utf8Read::malformed},  // U+110000, past the last code point
        {"\xf5\x80\x80\x80", Utf8Read::malformed},  // leads that cannot start anything
        {"\xff", Utf8Read::malformed},
        {"\xc3(", Utf8Read::malformed},             // a continuation that is not one
        {"\xe2\x82(", Utf8Read::malformed},
        {"\xc3", Utf8Read::cut},                    // right so far, then the end
        {"\xe2\x82", Utf8Read::cut},
        {"\xf0\x9f\x98", Utf8Read::cut},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(host::readUtf8(c.bytes).read, c.read) << testing::PrintToString(c.bytes);
        EXPECT_FALSE(host::decodeUtf8(c.bytes)) << testing::PrintToString(c.bytes);
    }
    EXPECT_FALSE(host::decodeUtf8(""));
}

}  // namespace
