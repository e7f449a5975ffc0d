// Tests of the text helpers: ASCII case and blanks, and the one rule that makes control
// bytes and malformed UTF-8 visible in messages.
#include "host/text.h"

#include <gtest/gtest.h>

namespace {

TEST(TextTest, CaseAndBlanks) {
    EXPECT_TRUE(host::sameIgnoringCase("Contacts.txt", "CONTACTS.TXT"));
    EXPECT_FALSE(host::sameIgnoringCase("CONTACTS.TX", "CONTACTS.TXT"));
    EXPECT_FALSE(host::sameIgnoringCase("\x81", "\x9a"));  // only ASCII letters fold
    EXPECT_TRUE(host::endsWithIgnoringCase("run.bat", ".BAT"));
    EXPECT_FALSE(host::endsWithIgnoringCase("at", ".BAT"));
    EXPECT_EQ(host::trimmed(" \t a b \t"), "a b");
    EXPECT_EQ(host::trimmed(" \t "), "");
}

TEST(TextTest, ControlBytesBecomeVisible) {
    EXPECT_EQ(host::visibleText("C:\\..\\\x1b]2;PWNED\a"), "C:\\..\\\\e]2;PWNED\\x07");
    EXPECT_EQ(host::visibleText(std::string("a\0b\x7f\r\n\t", 7)), "a\\x00b\\x7f\\r\\n\\t");
}

TEST(TextTest, OnlyWellFormedTextWithoutControlsStaysAsItIs) {
    struct Case {
        const char* text;
        const char* shown;
    } cases[] = {
        {"J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80", "J\xc3\xbcrgen \xe2\x82\xac \xf0\x9f\x98\x80"},
        {"a\xc2\x9b" "2J", "a\\xc2\\x9b2J"},         // CSI as a C1 control
        {"\xc2\x85\xc2\x9f\xc2\xa0", "\\xc2\\x85\\xc2\\x9f\xc2\xa0"},  // NEL, APC; NBSP is text
        {"M\x81ller", "M\\x81ller"},                  // a code page byte is no UTF-8
        {"\xc0\x9b", "\\xc0\\x9b"},                    // overlong: each byte alone
        {"\xe2\x82", "\\xe2\\x82"},                    // cut at the end
        {"\xf4\x90\x80\x80", "\\xf4\\x90\\x80\\x80"},  // past U+10FFFF
    };
    for (const Case& c : cases) EXPECT_EQ(host::visibleText(c.text), c.shown) << c.text;
}

}  // namespace
