/*
 * Checks the byte-string helpers on literals: case folds for ASCII letters only, blanks go from
 * the ends but not the middle, and control bytes turn into escapes while high bytes pass.
 */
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
    // The length is given because the zero byte would end the literal early.
    EXPECT_EQ(host::visibleText(std::string("a\0b\x7f\r\n\t", 7)), "a\\x00b\\x7f\\r\\n\\t");
    EXPECT_EQ(host::visibleText("M\x81ller"), "M\x81ller");  // high bytes are text
}

}  // namespace
