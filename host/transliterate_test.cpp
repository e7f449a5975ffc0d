// Tests of the typed-entry rule of code page 437: direct codes, control glyphs refused, the
// iconv transliteration whatever the locale, and whole texts both ways.
#include "host/transliterate.h"
#include "host/utf8.h"

#include <clocale>
#include <string>

#include <gtest/gtest.h>

namespace {

// Checks conversion into code page 437 and back, for single characters, single UTF-8 sequences and
// whole texts. The tables hold plain ints, with -1 for a refused character, so one comparison
// covers both outcomes. The last test leaves the code page aside and checks that the UTF-8 encoder
// and decoder agree.
constexpr int none = -1;

// Folds the optional into an int: codes lie in 0 to 255, so none can be mistaken for -1.
int codeOf(char32_t ch) {
    std::optional<std::uint8_t> code = host::cp437ForCharacter(ch);
    return code ? *code : none;
}

TEST(Transliterate, CharacterTable) {
    struct Case {
        char32_t ch;
        int code;
        const char* why;
    };
    // Surrogates and values past U+10FFFF are built from numbers because C++ rejects them as
    // universal character names. Sharp s and beta share 225, so the mapping is not one to one.
    const Case cases[] = {
        {U'A', 'A', "printable ASCII is itself"},
        {U' ', ' ', "the blank"},
        {U'~', '~', "the last printable ASCII"},
        {U'\u00E9', 130, "a glyph of the upper half"},
        {U'\u00DF', 225, "sharp s"},
        {U'\u03B2', 225, "beta, typed for sharp s"},
        {U'\u2126', 234, "the ohm sign for omega"},
        {U'\u00A0', 255, "the no-break space, code 255"},
        {U'\u2591', 176, "a shade block"},
        {U'\0', none, "a control character"},
        {U'\t', none, "tab"},
        {U'\x1a', none, "the end-of-data byte"},
        {U'\x7f', none, "delete"},
        {U'\u00A7', none, "section sign: its only code is 21"},
        {U'\u00B6', none, "pilcrow: 20"},
        {U'\u2665', none, "heart: 3"},
        {U'\u266A', none, "note: 13, a carriage return"},
        {U'\u2190', none, "left arrow: 27, Escape"},
        {U'\u2192', none, "right arrow: 26, the end of a file's data"},
        {U'\u2302', none, "house: 127"},
        {U'\u0159', 'r', "r with caron, through iconv"},
        {U'\u0141', 'L', "L with stroke"},
        {U'\u0151', 'o', "o with double acute"},
        {U'\u0111', 'd', "d with stroke"},
        {U'\u00F8', 'o', "o with stroke has no code of its own here"},
        {U'\u2013', '-', "en dash"},
        {U'\u201C', '"', "a typographic quote becomes the double quote"},
        {U'\u20AC', none, "euro: EUR is three characters"},
        {U'\uFB01', none, "the fi ligature: two characters"},
        {U'\u1E9E', none, "capital sharp s: SS"},
        {U'\u674E', none, "a CJK character: iconv's question mark"},
        {U'\U0001F600', none, "an emoji"},
        {U'\u2028', none, "line separator"},
        {char32_t{0xD800}, none, "a surrogate is no character"},
        {char32_t{0x110000}, none, "past the last code point"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(codeOf(c.ch), c.code) << c.why << " (U+" << std::hex << unsigned(c.ch) << ")";
}

TEST(Transliterate, OneUtf8Sequence) {
    struct Case {
        std::string bytes;
        int code;
    };
    // The overlong pair C0 AF would give 2F, the slash, if its bits were simply joined. The last
    // row starts with a good e acute, so it is refused only if one sequence must use up the whole
    // input.
    const Case cases[] = {
        {"A", 'A'},
        {"\xC3\xA9", 130},               // e acute
        {"\xC5\x99", 'r'},               // r caron
        {"\xE2\x99\xA5", none},          // heart
        {"ab", none},                    // two characters
        {"", none},
        {"\xC3", none},                  // cut short
        {"\xC0\xAF", none},              // overlong slash
        {"\xED\xA0\x80", none},          // an encoded surrogate
        {"\xF4\x90\x80\x80", none},      // past U+10FFFF
        {"\xC3\xA9\x80", none},          // a stray continuation byte after it
    };
    for (const Case& c : cases) {
        std::optional<std::uint8_t> code = host::cp437ForUtf8(c.bytes);
        EXPECT_EQ(code ? *code : none, c.code) << testing::PrintToString(c.bytes);
    }
}

// glibc's "C" locale leaves ř as "?"; the rule must not depend on what the user runs with.
TEST(Transliterate, SameInTheCLocale) {
    // Copied into a string because a later setlocale call may overwrite the text behind the
    // pointer.
    std::string before = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "C"), nullptr);
    EXPECT_EQ(codeOf(U'\u0155'), 'r');  // r with acute, not looked up by another test
    EXPECT_EQ(codeOf(U'\u0166'), 'T');  // T with stroke
    EXPECT_STREQ(std::setlocale(LC_ALL, nullptr), "C");  // left as it was
    // Reached even when an expectation above fails, since EXPECT does not leave the test; later
    // tests get their locale back.
    std::setlocale(LC_ALL, before.c_str());
}

TEST(Transliterate, WholeTexts) {
    host::Cp437Text dvorak = host::utf8ToCp437("Dvo\xC5\x99\xC3\xA1k \xE2\x99\xA5 \xF0\x9F\x98\x80!");
    // The blanks on both sides of the dropped heart stay, hence two in a row; a acute is code A0.
    EXPECT_EQ(dvorak.codes, "Dvor\xA0k  !");
    EXPECT_EQ(dvorak.leftOut, (std::vector<char32_t>{U'\u2665', U'\U0001F600'}));
    EXPECT_FALSE(dvorak.firstInvalid);

    // The literal is split because c is a hexadecimal digit and would otherwise be read as part of
    // the escape.
    host::Cp437Text broken = host::utf8ToCp437("ab\xFF" "c\xE2\x99");
    EXPECT_EQ(broken.codes, "abc");
    // Offsets count bytes from 0: FF stands at 2, and the cut sequence at 4 does not replace it.
    EXPECT_EQ(broken.firstInvalid, 2u);

    EXPECT_EQ(host::cp437ToUtf8("Caf\x82 \x01\xFF"), "Caf\xC3\xA9 \xE2\x98\xBA\xC2\xA0");
    // Built by length, as a literal would end at the NUL; code 0 comes back as a blank.
    EXPECT_EQ(host::cp437ToUtf8(std::string(1, '\0')), " ");
}

TEST(Transliterate, EveryTypableCodeComesBackFromItsGlyph) {
    for (int code = 32; code < 256; ++code) {
        // Code 127 shows as the house, which the character table above refuses, so it cannot come
        // back.
        if (code == 127) continue;
        std::string one(1, static_cast<char>(code));
        host::Cp437Text back = host::utf8ToCp437(host::cp437ToUtf8(one));
        EXPECT_EQ(back.codes, one) << code;
        EXPECT_TRUE(back.leftOut.empty()) << code;
    }
}

TEST(Transliterate, Utf8EncodingAndDecodingAgree) {
    // The edges of the four lengths: up to 7F one byte, up to 7FF two, up to FFFF three, then
    // four.
    for (char32_t ch : {U'\0', U'\x7f', U'\x80', U'\u07FF', U'\u0800', U'\uFFFF', U'\U00010000',
                        U'\U0010FFFF'}) {
        std::string bytes;
        host::appendUtf8(bytes, ch);
        std::optional<host::Utf8Character> decoded = host::decodeUtf8(bytes);
        ASSERT_TRUE(decoded) << unsigned(ch);
        EXPECT_EQ(decoded->ch, ch);
        EXPECT_EQ(decoded->length, bytes.size());
    }
}

}  // namespace
