// Tests of splitting telephone numbers the way callbook dials them, and of the text written
// for stored fields.
#include "callbook-contacts/telephone.h"

#include <gtest/gtest.h>

namespace callbookcontacts {
namespace {

TEST(Telephone, SplitAsCallbookDials) {
    struct Case {
        const char* text;
        const char* areaCode;
        const char* number;
        const char* leftOver;
    };
    const Case cases[] = {
        // North American numbers in their usual layouts.
        {"+1 415 555 1234", "415", "5551234", ""},
        {"(415) 555-1234", "415", "5551234", ""},
        {"1-415-555-1234", "415", "5551234", ""},
        {"415.555.1234", "415", "5551234", ""},
        {"+14155551234", "415", "5551234", ""},
        {"  +1\xC2\xA0(206)\xE2\x80\x91" "555\xE2\x80\x93" "0147 ", "206", "5550147", ""},  // no-break blank, dashes
        {"tel:+1-555-555-5555;ext=5555", "555", "5555555", ";ext=5555"},
        {"+1 (415) 555-1234 ext. 56", "415", "5551234", "ext. 56"},
        // Another country: dialled behind 011 from a North American line.
        {"+44 20 7946 0958", "", "011442079460958", ""},
        {"011 44 20 7946 0958", "", "011442079460958", ""},
        {"+4155551234", "", "0114155551234", ""},    // +4... is not country 1
        // Everything else keeps its digits, with no area code.
        {"555-1234", "", "5551234", ""},
        {"(015) 555-1234", "", "0155551234", ""},     // no area code begins with 0
        {"(415) 155-1234", "", "4151551234", ""},     // nor an exchange with 1
        {"+1 415 555 12345", "", "141555512345", ""},
        {"1-800-FLOWERS", "", "1800", "FLOWERS"},
        {"*86", "", "", "*86"},
        {"", "", "", ""},
    };
    for (const Case& c : cases) {
        SplitTelephone split = splitTelephone(c.text);
        EXPECT_EQ(split.areaCode, c.areaCode) << c.text;
        EXPECT_EQ(split.number, c.number) << c.text;
        EXPECT_EQ(split.leftOver, c.leftOver) << c.text;
    }
}

TEST(Telephone, TextOfStoredFields) {
    struct Case {
        const char* areaCode;
        const char* number;
        const char* text;
    };
    const Case cases[] = {
        {"415", "5551234", "+1 415-555-1234"},
        // Seven digits are in the local area, whose code the phone needs.
        {"", "5551234", "+1 303-555-1234"},
        {"", "011442079460958", "+442079460958"},
        {"", "442079460958", "442079460958"},
        {"", "011", "011"},
        {"", "0114a", "0114a"},
        {"415", "555-1234", "+1 415 555-1234"},
        {"0206", "5551234", "+1 0206 5551234"},
        {"", "555-1234", "555-1234"},
        {"", "", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(telephoneText(c.areaCode, c.number, "303"), c.text) << c.text;
}

}  // namespace
}  // namespace callbookcontacts
