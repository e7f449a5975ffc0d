// Tests of the text and integer rules of a finished entry, and of upperCase.
#include "console/entryvalues.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace console {
namespace {

// A refusal is an empty optional, which differs from an optional holding an empty text: a blank
// entry is accepted as "", while "Smith," gives no value at all.
TEST(ConvertText, ValuesAndRefusals) {
    struct Case {
        std::string entry;
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"  Smith  ", "Smith"},
        {"", ""},
        {"    ", ""},
        {"O\"Brien", "O\"Brien"},
        {"\"Smith, John\"", "Smith, John"},
        {"  \" padded \"  ", " padded "},
        {"\"open quote, to the end ", "open quote, to the end "},
        {"Smith, John", std::nullopt},  // two items
        {"Smith,", std::nullopt},
        {"\"Smith\" x", std::nullopt},
        {"\"Smith\"x", std::nullopt},
        {"a\tb\t", "a\tb\t"},  // only blanks are trimmed
    };
    // Comparing the optionals themselves checks acceptance and text at once, so a refusal where ""
    // is expected fails.
    for (const Case& c : cases) EXPECT_EQ(convertText(c.entry).value, c.value) << c.entry;
}

TEST(ConvertInteger, ValuesRefusalsAndMessages) {
    struct Case {
        std::string entry;
        std::optional<std::int16_t> value;
        // Empty for an accepted entry and also for a refusal without a message, so value and
        // message have to be checked together.
        std::string_view message;
    };
    const std::string_view overflow = "Overflow", mismatch = "Type mismatch";
    // "32767.5" is halfway and 32767 is odd, so it rises to 32768 and overflows, while "-32768.5"
    // stays at the even 32768 and fits. "2.5000001" lies beyond the half and gives 3. "40000%" is
    // a mismatch because the % letter is tested before the range, and "40000&" gets as far as the
    // overflow. In "&8" the octal digits stop at once, and the 8 left over refuses the entry
    // without a message.
    const Case cases[] = {
        {"", 0, {}},          {"   ", 0, {}},       {"-", 0, {}},         {".", 0, {}},
        {" 7 ", 7, {}},       {"1 2", 12, {}},      {"1\t2", 12, {}},     {"- 5", -5, {}},
        {"+7", 7, {}},        {"007", 7, {}},       {"2.5", 2, {}},       {"3.5", 4, {}},
        {"-2.5", -2, {}},     {"0.5", 0, {}},       {"1.5", 2, {}},       {"2.5000001", 3, {}},
        {"0.04", 0, {}},      {"1E2", 100, {}},     {"1d2", 100, {}},     {"1 E 2", 100, {}},
        {"1E-1", 0, {}},      {"250E-2", 2, {}},    {"1E", 1, {}},        {".5e1", 5, {}},
        {"32767", 32767, {}}, {"-32768", -32768, {}}, {"32767.4", 32767, {}},
        {"-32768.5", -32768, {}},  // halfway to the even neighbour, which is in range
        {"32768", std::nullopt, overflow},   {"32767.5", std::nullopt, overflow},
        {"-32769", std::nullopt, overflow},  {"1E400", std::nullopt, overflow},
        {"99999999999999999999", std::nullopt, overflow},
        {"1E-400", 0, {}},
        {"&H10", 16, {}},     {"&hff", 255, {}},    {"&HFFFF", -1, {}},   {"&H8000", -32768, {}},
        {"&O17", 15, {}},     {"&17", 15, {}},      {"&", 0, {}},         {"&H0000010", 16, {}},
        {"&H10000", std::nullopt, overflow},  {"&200000", std::nullopt, overflow},
        {"&H 10", std::nullopt, {}},          {"&8", std::nullopt, {}},
        {"12%", 12, {}},      {"12&", 12, {}},      {"2.5!", 2, {}},      {"2.5#", 2, {}},
        {"1E2%", 100, {}},    {"&HFFFF%", -1, {}},  {"&H10&", 16, {}},
        {"2.5%", std::nullopt, mismatch},     {"40000%", std::nullopt, mismatch},
        {"2.0&", std::nullopt, mismatch},     {"1E2&", std::nullopt, mismatch},
        {"40000&", std::nullopt, overflow},
        {"12abc", std::nullopt, {}},  {"5,", std::nullopt, {}},  {"1,2", std::nullopt, {}},
        {"abc", std::nullopt, {}},    {"1.2.3", std::nullopt, {}}, {"12%%", std::nullopt, {}},
    };
    for (const Case& c : cases) {
        IntegerConversion result = convertInteger(c.entry);
        EXPECT_EQ(result.value, c.value) << c.entry;
        EXPECT_EQ(result.message, c.message) << c.entry;
    }
}

TEST(ConvertInteger, EveryIntegerReadsBack) {
    // The counter is an int, because a 16-bit one could not step past 32767 to end the loop.
    for (int n = -32768; n <= 32767; ++n) {
        ASSERT_EQ(convertInteger(std::to_string(n)).value, static_cast<std::int16_t>(n)) << n;
    }
}

TEST(InputUpperCase, OnlyTheLettersAToZ) {
    EXPECT_EQ(upperCase("Smith-Jones 2"), "SMITH-JONES 2");
    // The characters next to the letter ranges, ` and { around a to z, @ and [ around A to Z,
    // catch a range that is off by one; the two high bytes catch locale-dependent casing.
    EXPECT_EQ(upperCase("\x81\xe9{`@["), "\x81\xe9{`@[");
    EXPECT_EQ(upperCase("az"), "AZ");
}

}  // namespace
}  // namespace console
