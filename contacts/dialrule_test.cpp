// dialrule_test.cpp: the local area code setting and the international form of dialled
// digits.
#include "contacts/dialrule.h"

#include <gtest/gtest.h>

namespace {

TEST(DialRule, TheAreaCodeSettingTakesThreeDigitsOnly) {
    struct Case {
        const char* value;
        std::string_view taken;
    };
    const Case cases[] = {{nullptr, "206"}, {"", "206"}, {"415", "415"}, {"41", "206"},
                          {"4155", "206"}, {"41a", "206"}, {" 415", "206"}};
    for (const Case& c : cases) EXPECT_EQ(contacts::areaCodeSetting(c.value), c.taken) << (c.value ? c.value : "unset");
}

TEST(DialRule, InternationalFormOfDialledDigits) {
    struct Case {
        std::string_view digits, local, form;
    };
    const Case cases[] = {
        {"5551234", "206", "+12065551234"},   {"5551234", "415", "+14155551234"},
        {"14155551234", "206", "+14155551234"}, {"4155551234", "206", "+14155551234"},
        {"011442079460958", "206", "+442079460958"}, {"911", "206", "911"},
        {"011", "206", "011"}, {"*67", "206", "*67"}, {"", "206", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(contacts::internationalForm(c.digits, c.local), c.form) << c.digits;
}

}  // namespace
