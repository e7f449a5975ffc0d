// Tests of the code page 437 glyph table.
#include "host/cp437.h"

#include <gtest/gtest.h>

namespace {

TEST(Cp437, EveryCodeHasAGlyphThatMapsBack) {
    // Starts at 1 because code 0 shows the same blank as code 32, and a space can map back to only
    // one of them; the two checks after the loop settle that it is 32.
    for (int code = 1; code < 256; ++code) {
        char32_t glyph = host::cp437ToUnicode(static_cast<std::uint8_t>(code));
        EXPECT_GE(glyph, U' ') << code;  // never a control character
        EXPECT_EQ(host::unicodeToCp437(glyph), code) << code;
    }
    EXPECT_EQ(host::cp437ToUnicode(0), U' ');
    EXPECT_EQ(host::unicodeToCp437(U' '), 32);
}

TEST(Cp437, KnownGlyphsAndCharactersWithoutACode) {
    struct Case {
        std::uint8_t code;
        char32_t glyph;
    };
    const Case cases[] = {
        {1, U'\u263A'}, {13, U'\u266A'}, {27, U'\u2190'}, {65, U'A'}, {127, U'\u2302'},
        {130, U'\u00E9'}, {176, U'\u2591'}, {201, U'\u2554'}, {225, U'\u00DF'}, {255, U'\u00A0'},
    };
    // The cast makes a failure print the code as a number, not as a character.
    for (const Case& c : cases) EXPECT_EQ(host::cp437ToUnicode(c.code), c.glyph) << int(c.code);
    // U+0001 and U+007F are control characters, not the pictures that codes 1 and 127 show, so
    // they have no code.
    for (char32_t ch : {U'\u20AC', U'\x01', U'\x7f', U'\u0080', U'\U0001F600'})
        EXPECT_EQ(host::unicodeToCp437(ch), -1) << static_cast<unsigned>(ch);
    EXPECT_EQ(host::unicodeToCp437(U'\u03B2'), 225);  // beta typed for sharp s
    EXPECT_EQ(host::cp437ToAscii('A'), 'A');
    EXPECT_EQ(host::cp437ToAscii(1), '?');
    EXPECT_EQ(host::cp437ToAscii(200), '?');
}

}  // namespace
