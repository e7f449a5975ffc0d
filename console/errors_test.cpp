// Tests of the error model: numbers, texts and the stop report.
#include "console/errors.h"

#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "console/test_support.h"

namespace console {
namespace {

const ModuleDescriptor callbookModule{"CALLBOOK", nullptr};
// Returns 0 to show that a line number of 0 is still printed; the presence of the function
// decides, not its result.
std::uint16_t lineZero(const CallSite&) { return 0; }
const ModuleDescriptor savemacModule{"SAVEMAC ", lineZero};

std::uint16_t raisedNumber(int n) {
    return errorOf([n] { raiseError(n); });
}

TEST(RaiseError, NumbersOutsideOneTo255BecomeIllegalFunctionCall) {
    struct Case {
        int given;
        std::uint16_t raised;
    };
    // The cases sit on both sides of each limit: 0 and 1, 255 and 256.
    const Case cases[] = {
        {39, 39}, {1, 1}, {255, 255},
        {0, 5}, {256, 5}, {-1, 5}, {65535, 5},  // -1 and 65535 are the same 16 bits
    };
    for (const Case& c : cases) EXPECT_EQ(raisedNumber(c.given), c.raised) << c.given;
}

TEST(ErrorText, NumbersWithoutARowAreUnprintable) {
    EXPECT_EQ(errorText(39), "CASE ELSE expected");
    EXPECT_EQ(errorText(53), "File not found");
    // These numbers fall into gaps of the table, so they reach the fallback text and not the row
    // of 255, which reads the same.
    for (int n : {1, 8, 60, 200}) {
        EXPECT_EQ(errorText(static_cast<std::uint16_t>(n)), "Unprintable error") << n;
    }
}

TEST(StopReport, NamesTheModuleAndOnlySavemacHasLines) {
    RunTimeError error{53, CallSite::current()};
    // Taken from siteAddress because the hash depends on the file name the compiler was given and
    // the offset on the line above; fixed digits would break with either.
    std::string address = siteAddress(error.site);
    EXPECT_EQ(stopReportText(error, callbookModule),
              "\r\nFile not found in module CALLBOOK at address " + address + "\r\n");
    error.errorNumber = 62;
    EXPECT_EQ(stopReportText(error, savemacModule),
              "\r\nInput past end of file in line 0 of module SAVEMAC  at address " + address +
                  "\r\n");
}

TEST(StopReport, AddressIsFourHexDigitsTwiceAndNamesTheCallSite) {
    CallSite first = CallSite::current();
    // Has to stand on a line of its own: on the same line as the first, both sites would have
    // equal addresses.
    CallSite second = CallSite::current();
    std::string a = siteAddress(first);
    ASSERT_EQ(a.size(), 9u);
    EXPECT_EQ(a[4], ':');
    // isxdigit accepts both cases, so lower-case letters are ruled out separately.
    for (int i : {0, 1, 2, 3, 5, 6, 7, 8}) EXPECT_TRUE(std::isxdigit(a[i]) && !std::islower(a[i]));
    EXPECT_NE(a, siteAddress(second));
    EXPECT_EQ(a.substr(0, 4), siteAddress(second).substr(0, 4));  // same file, same segment
}

}  // namespace
}  // namespace console
