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
        const char* extension;
        const char* leftOver;
        bool cutShort;
    };
    const Case cases[] = {
        // North American numbers in their usual layouts.
        {"+1 415 555 1234", "415", "5551234", "", "", false},
        {"(415) 555-1234", "415", "5551234", "", "", false},
        {"1-415-555-1234", "415", "5551234", "", "", false},
        {"415.555.1234", "415", "5551234", "", "", false},
        {"+14155551234", "415", "5551234", "", "", false},
        {"  +1\xC2\xA0(206)\xE2\x80\x91" "555\xE2\x80\x93" "0147 ", "206", "5550147", "", "", false},  // no-break blank, dashes
        // Everything else keeps its digits, with no area code.
        {"555-1234", "", "5551234", "", "", false},
        // Another country: dialled behind 011 from a North American line.
        {"+44 20 7946 0958", "", "011442079460958", "", "", false},
        {"011 44 20 7946 0958", "", "011442079460958", "", "", false},
        {"+4155551234", "", "0114155551234", "", "", false},    // +4... is not country 1
        {"(015) 555-1234", "", "0155551234", "", "", false},     // no area code begins with 0
        {"(415) 155-1234", "", "4151551234", "", "", false},     // nor an exchange with 1
        {"+1 415 555 12345", "", "141555512345", "", "", false},
        {"", "", "", "", "", false},
        // Letters are the keypad's digits, wherever they stand in the number.
        {"1-800-FLOWERS", "800", "3569377", "", "", false},
        {"+1 (312) 555-CALL", "312", "5552255", "", "", false},
        {"1-800-go-fedex", "800", "4633339", "", "", false},
        {"abcdefghijklmnopqrstuvwxyz", "", "22233344455566677778889999", "", "", false},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZ", "", "22233344455566677778889999", "", "", false},
        {"CALL-555-1234", "", "22555551234", "", "", false},
        {"1-800-MATTRESS", "", "180062887377", "", "", false},  // more letters than digits
        // An extension is kept apart, whatever marks it.
        {"+1 (312) 555-CALL ext 99", "312", "5552255", "ext 99", "", false},
        {"tel:+1-555-555-5555;ext=5555", "555", "5555555", ";ext=5555", "", false},
        {"+1 (415) 555-1234 ext. 56", "415", "5551234", "ext. 56", "", false},
        {"415-555-1234x56", "415", "5551234", "x56", "", false},
        {"415 555 1234 X 56", "415", "5551234", "X 56", "", false},
        {"555-1234 Extension: 7", "", "5551234", "Extension: 7", "", false},
        {"555-1234 extn 7 (front desk)", "", "5551234", "extn 7 (front desk)", "", false},
        {"555-XRAY", "", "5559729", "", "", false},  // an x without digits after it is a letter
        // After a whole number a word is no part of it; before, anything else cuts it short.
        {"555-1234 home", "", "5551234", "", "home", false},
        {"555-CALL-NOW", "", "5552255", "", "NOW", false},
        {"+1 415 555 1234 (mobile)", "415", "5551234", "", "mobile)", false},
        {"+44 20 7946 0958 work", "", "011442079460958", "", "work", false},
        {"*86", "", "", "", "*86", true},
        {"555 *86", "", "555", "", "*86", true},
        {"+1 312 555 \xC3\x87" "ALL", "", "1312555", "", "\xC3\x87" "ALL", true},  // a letter no keypad has
        {"415 555 1234 #9", "415", "5551234", "", "#9", false},
    };
    for (const Case& c : cases) {
        SplitTelephone split = splitTelephone(c.text);
        EXPECT_EQ(split.areaCode, c.areaCode) << c.text;
        EXPECT_EQ(split.number, c.number) << c.text;
        EXPECT_EQ(split.extension, c.extension) << c.text;
        EXPECT_EQ(split.leftOver, c.leftOver) << c.text;
        EXPECT_EQ(split.cutShort, c.cutShort) << c.text;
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
