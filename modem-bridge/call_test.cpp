// call_test.cpp: the arguments COMMAND gets for a dial, and calls that run, end, fail to
// start and are ended.
#include "modem-bridge/call.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "host/test_support.h"
#include <sstream>
#include <thread>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using modembridge::DialCommand;
using modembridge::DialRequest;

using host::TempDirectory;

// A shell script in dir that runs body.
std::string script(const TempDirectory& dir, const std::string& name, const std::string& body) {
    return dir.putProgram(name, "#!/bin/sh\n" + body);
}

using host::readFile;

// Waits (boundedly) for the call to end; its exit status, or -1 if it never did.
int statusWhenEnded(modembridge::Call& call) {
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (modembridge::callEnded(call, status)) return status;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1;
}

// Waits (boundedly) for a file that a script makes once it is ready.
bool appears(const std::string& path) {
    for (int i = 0; i < 500; ++i) {
        if (fs::exists(path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

TEST(Call, ArgumentsForADial) {
    DialCommand command{"/bin/true",
                        {"-e", "/dial sip:{number}@127.0.0.1:5060", "{dial}", "{number}{number}",
                         "{numbers}", "{NUMBER}", "{", "plain"}};
    DialRequest request{"14155551234", "T  1,415-555 1234", false};
    std::vector<std::string> expected = {
        "-e", "/dial sip:14155551234@127.0.0.1:5060", "T  1,415-555 1234",
        "1415555123414155551234", "{numbers}", "{NUMBER}", "{", "plain"};
    EXPECT_EQ(modembridge::argumentsFor(command, request), expected);
}

TEST(Call, TheNumberInInternationalForm) {
    // The local area code is the default one: the tests run without CALLBOOK_AREA_CODE.
    DialCommand command{"/bin/true", {"sip:{e164}@127.0.0.1", "{e164}"}};
    struct Case {
        std::string number, e164;
    };
    const Case cases[] = {{"5551234", "+12065551234"}, {"14155551234", "+14155551234"},
                          {"011442079460958", "+442079460958"}, {"*67", "*67"}};
    for (const Case& c : cases) {
        std::vector<std::string> expected = {"sip:" + c.e164 + "@127.0.0.1", c.e164};
        EXPECT_EQ(modembridge::argumentsFor(command, {c.number, c.number, false}), expected) << c.number;
    }
}

TEST(Call, OnlyDialCharactersReachTheArguments) {
    // Whatever a request carries, an argument gets the characters of a dial string only.
    DialCommand command{"/bin/true", {"{number}", "{dial}"}};
    DialRequest request{"55;5\n1$(x)`2|3'4\"", "T55 5;\r\n$(rm -rf ~)&|>x'\"\\*#,W", false};
    std::vector<std::string> expected = {"5551234", "T55 5( - )*#,W"};
    EXPECT_EQ(modembridge::argumentsFor(command, request), expected);
}

TEST(Call, TheDialStringNeverStartsAsAnOption) {
    // Blanks, "-" and "." are ignored in a dial string; at its start they would make the
    // argument an option of COMMAND, so they go there, and only there.
    struct Case {
        const char* dial;
        const char* argument;
    } cases[] = {
        {"-5551234", "5551234"},
        {"-- . ", ""},                   // nothing but ignored characters
        {"--help", "p"},                 // the pause is the one dial character there
        {" . -T555-1234", "T555-1234"},  // inside the string they stay
        {";-Dd 5", "Dd 5"},             // after the characters that never reach it
        {"(206) 555", "(206) 555"},
        {"", ""},
    };
    DialCommand command{"/bin/true", {"{dial}"}};
    for (const Case& c : cases) {
        DialRequest request{"5551234", c.dial, false};
        EXPECT_EQ(modembridge::argumentsFor(command, request),
                  std::vector<std::string>{c.argument})
            << c.dial;
    }
}

// The tone keys A to D are dial characters as much as the digits are.
TEST(Call, TheFourToneKeysReachTheNumber) {
    DialCommand command{"/bin/true", {"{number}", "{dial}"}};
    DialRequest request{"1A2B3C4D*#", "T1A2B3C4D*#", false};
    std::vector<std::string> expected = {"1A2B3C4D*#", "T1A2B3C4D*#"};
    EXPECT_EQ(modembridge::argumentsFor(command, request), expected);
}

TEST(Call, AStartedCallEndsWithItsStatusAndArguments) {
    TempDirectory dir;
    std::string record = (dir.path / "args").string();
    struct Case {
        std::string body;
        int status;
    } cases[] = {
        {"printf '%s|' \"$@\" >" + record + "\nexit 0\n", 0},
        {"printf '%s|' \"$@\" >" + record + "\nexit 3\n", 3},
        {"printf '%s|' \"$@\" >" + record + "\nkill -TERM $$\n", 128 + 15},
    };
    for (const Case& c : cases) {
        DialCommand command{script(dir, "dial", c.body), {"tel:{number}", "{dial}"}};
        modembridge::Call call;
        ASSERT_TRUE(modembridge::startCall(call, command, {"5551234", "T 555-1234", false}));
        EXPECT_TRUE(call.dialling);
        EXPECT_EQ(statusWhenEnded(call), c.status) << c.body;
        EXPECT_FALSE(modembridge::callRunning(call));
        EXPECT_EQ(readFile(record), "tel:5551234|T 555-1234|");
    }
}

TEST(Call, AProgramThatCannotStart) {
    TempDirectory dir;
    modembridge::Call call;
    EXPECT_FALSE(modembridge::startCall(call, {(dir.path / "gone").string(), {}}, {"1", "1", false}));
    EXPECT_FALSE(modembridge::callRunning(call));
}

TEST(Call, ANewDialEndsTheCallThatRuns) {
    TempDirectory dir;
    std::string marker = (dir.path / "ended").string();
    std::string ready = (dir.path / "ready").string();
    // The first call runs until it is asked to end; it then leaves a mark.
    DialCommand lasting{script(dir, "lasting", "trap 'echo ended >" + marker + "; exit 0' TERM\n"
                                              ": >" + ready + "\nwhile :; do sleep 0.05; done\n"),
                        {}};
    modembridge::Call call;
    ASSERT_TRUE(modembridge::startCall(call, lasting, {"1", "1", false}));
    ASSERT_TRUE(appears(ready));
    int firstPid = call.pid;
    DialCommand quick{"/bin/true", {}};
    ASSERT_TRUE(modembridge::startCall(call, quick, {"2", "2", false}));
    EXPECT_NE(call.pid, firstPid);
    EXPECT_EQ(readFile(marker), "ended\n");
    EXPECT_EQ(statusWhenEnded(call), 0);
}

TEST(Call, EndingACallThatIgnoresTheRequest) {
    TempDirectory dir;
    std::string ready = (dir.path / "ready").string();
    DialCommand stubborn{"/bin/sh",
                         {"-c", "trap '' TERM; : >" + ready + "; while :; do sleep 0.05; done"}};
    modembridge::Call call;
    ASSERT_TRUE(modembridge::startCall(call, stubborn, {"1", "1", false}));
    ASSERT_TRUE(appears(ready));
    auto started = std::chrono::steady_clock::now();
    modembridge::endCall(call);
    EXPECT_FALSE(modembridge::callRunning(call));
    auto took = std::chrono::steady_clock::now() - started;
    EXPECT_GE(took, std::chrono::milliseconds(1500));  // it was given its grace first
    EXPECT_LT(took, std::chrono::seconds(5));
}

}  // namespace
