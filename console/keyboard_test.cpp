// Tests of pollKey and waitKeyEvent over a scripted keyboard device.
#include "console/keyboard.h"

#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "console/errors.h"
#include "console/screen.h"
#include "host/keycodes.h"

namespace console {
namespace {

// A device that hands out its script one entry a call; an empty entry is "nothing waits".
// The last entry, once reached, is given again at every call.
struct ScriptedKeyboard {
    std::deque<std::optional<KeyEvent>> script;
    std::vector<int> waits;
    int discards = 0;
};

KeyEvent key(std::string text) { return {KeyEventKind::key, std::move(text)}; }
const KeyEvent ctrlBreak{KeyEventKind::ctrlBreak, {}};
const KeyEvent endOfInput{KeyEventKind::endOfInput, {}};
const KeyEvent terminate{KeyEventKind::terminate, {}};

class KeyboardPolling : public testing::Test {
protected:
    ScriptedKeyboard keyboard;
    std::string shown;

    void SetUp() override {
        resetErrorState();
        resetScreen(1, 1, true);
        attachScreenDevice({[this](TextScreen& s) {
                                shown += s.streamBytes;
                                s.streamBytes.clear();
                            },
                            {}});
    }
    void TearDown() override {
        attachKeyboard({});
        attachScreenDevice({});
        resetErrorState();
    }
    void script(std::deque<std::optional<KeyEvent>> events) {
        keyboard.script = std::move(events);
        attachKeyboard({[this](int timeoutMs) {
                            keyboard.waits.push_back(timeoutMs);
                            std::optional<KeyEvent> e = keyboard.script.front();
                            if (keyboard.script.size() > 1) keyboard.script.pop_front();
                            return e;
                        },
                        [this] { ++keyboard.discards; }});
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
    EXPECT_EQ(shown, "*Break*");
    EXPECT_EQ(keyboard.discards, 1);
}

TEST_F(KeyboardPolling, TerminateEndsTheProgram) {
    script({terminate});
    EXPECT_THROW(pollKey(), ProgramEnd);
    EXPECT_TRUE(errorState().ending);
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

TEST_F(KeyboardPolling, WithoutADeviceNothingWaitsAndInputHasEnded) {
    attachKeyboard({});
    EXPECT_EQ(pollKey(), "");
    EXPECT_EQ(waitKeyEvent().kind, KeyEventKind::endOfInput);
    discardTypeAhead();
}

}  // namespace
}  // namespace console
