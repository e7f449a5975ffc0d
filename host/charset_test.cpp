// Tests of named character sets to UTF-8.
#include "host/charset.h"

#include <gtest/gtest.h>

namespace {

TEST(Charset, NamedSetsToUtf8) {
    struct Case {
        std::string bytes;
        std::string name;
        std::optional<std::string> utf8;
    };
    const Case cases[] = {
        {"M\xFCller", "ISO-8859-1", "M\xC3\xBCller"},
        {"M\xFCller", "iso-8859-1", "M\xC3\xBCller"},               // names ignore case
        {"\x80 \x93x\x94", "windows-1252", "\xE2\x82\xAC \xE2\x80\x9Cx\xE2\x80\x9D"},
        {"\x81", "CP437", "\xC3\xBC"},
        {"Dvo\xC5\x99\xC3\xA1k", "UTF-8", "Dvo\xC5\x99\xC3\xA1k"},    // as it is
        {"\xFF", "utf8", "\xFF"},                                    // checked by the caller
        {"abc", "NO-SUCH-SET", std::nullopt},
        {"abc", "UTF-8//IGNORE", std::nullopt},                      // never handed to iconv
        {"\xE9", "UTF-16LE", std::nullopt},                          // cut short
        {"", "ISO-8859-2", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(host::toUtf8(c.bytes, c.name), c.utf8) << c.name;
}

}  // namespace
