// Tests of pollKey and waitKeyEvent over a scripted keyboard device.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <deque>

#include "console/program.h"
#include "console/screen.h"
#include "console/test_support.h"
#include "host/keycodes.h"

namespace console {
namespace {

KeyEvent key(std::string text) { return {KeyEventKind::key, std::move(text)}; }
const KeyEvent ctrlBreak{KeyEventKind::ctrlBreak, {}};
const KeyEvent endOfInput{KeyEventKind::endOfInput, {}};
const KeyEvent terminate{KeyEventKind::terminate, {}};

class KeyboardPolling : public testing::Test {
protected:
    ScriptedKeyboard keyboard;
    CapturedScreen screen;

    void SetUp() override {
        resetErrorState();
        resetScreen(1, 1, true);
        attachCapturedScreen(screen);
    }
    void TearDown() override {
        attachKeyboard({});
        attachScreenDevice({});
        resetErrorState();
    }
    // The last of the events, once reached, is given again at every call.
    void script(std::deque<std::optional<KeyEvent>> events) {
        keyboard.afterScript = events.back();
        events.pop_back();
        keyboard.script = std::move(events);
        attachScriptedKeyboard(keyboard);
    }
};

TEST_F(KeyboardPolling, ReturnsWaitingKeysAndEmptyTextWhenNoneWaits) {
    const std::string f1 = host::extendedKeyText(host::scan::f1);
    script({key("1"), key(f1), std::nullopt});
    EXPECT_EQ(pollKey(), "1");
    EXPECT_EQ(pollKey(), f1);
    EXPECT_EQ(pollKey(), "");
    // Never an endless wait: at most a short sleep in the device.
    for (int wait : keyboard.waits) {
        EXPECT_GE(wait, 0);
        EXPECT_LE(wait, 20);
    }
}

TEST_F(KeyboardPolling, DiscardsCtrlBreakAndLooksAgain) {
    script({ctrlBreak, key("\x03"), ctrlBreak, std::nullopt});
    EXPECT_EQ(pollKey(), "\x03");  // Ctrl-C is a key
    EXPECT_EQ(pollKey(), "");      // a Ctrl-Break alone gives nothing
    EXPECT_EQ(pollKey(), "");
}

TEST_F(KeyboardPolling, EndOfInputBreaksTheProgram) {
    script({endOfInput});
    EXPECT_THROW(pollKey(), ProgramBreak);
    EXPECT_EQ(screen.bytes, "*Break*");
    EXPECT_EQ(keyboard.discards, 1);
}

TEST_F(KeyboardPolling, TerminateEndsTheProgram) {
    script({terminate});
    EXPECT_EQ(errorOf([] { raiseError(53); }), 53);  // an error number stands
    EXPECT_THROW(pollKey(), ProgramEnd);
    EXPECT_EQ(lastErrorNumber(), 0);  // endProgram ended it, as every end of the program does
    resetErrorState();
    EXPECT_THROW(waitKeyEvent(), ProgramEnd);
}

TEST_F(KeyboardPolling, WaitKeyEventWaitsAndHandsOnBreaksAndTheEnd) {
    script({std::nullopt, key("a"), ctrlBreak, endOfInput});
    EXPECT_EQ(waitKeyEvent().key, "a");
    EXPECT_EQ(waitKeyEvent().kind, KeyEventKind::ctrlBreak);
    EXPECT_EQ(waitKeyEvent().kind, KeyEventKind::endOfInput);
    EXPECT_EQ(waitKeyEvent().kind, KeyEventKind::endOfInput);
    for (int wait : keyboard.waits) EXPECT_EQ(wait, -1);
    discardTypeAhead();
    EXPECT_EQ(keyboard.discards, 1);
}

TEST_F(KeyboardPolling, WaitKeySleepsUntilAKeyAndEndsAsPollKeyDoes) {
    // A wait that ends empty-handed (a resize woke it) goes on; a Ctrl-Break is no key.
    script({std::nullopt, ctrlBreak, std::nullopt, key("x"), key(host::extendedKeyText(72)),
            endOfInput});
    EXPECT_EQ(waitKey(), "x");
    EXPECT_EQ(waitKey(), host::extendedKeyText(72));
    for (int wait : keyboard.waits) EXPECT_EQ(wait, -1);  // never a timed look
    EXPECT_THROW(waitKey(), ProgramBreak);
    EXPECT_EQ(screen.bytes, "*Break*");

    script({terminate});
    EXPECT_THROW(waitKey(), ProgramEnd);
}

TEST_F(KeyboardPolling, WithoutADeviceNothingWaitsAndInputHasEnded) {
    attachKeyboard({});
    EXPECT_EQ(pollKey(), "");
    EXPECT_EQ(waitKeyEvent().kind, KeyEventKind::endOfInput);
    EXPECT_THROW(waitKey(), ProgramBreak);
    discardTypeAhead();
}

}  // namespace
}  // namespace console
