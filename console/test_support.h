// test_support.h: small fixtures shared by the tests of the library and the programs: the
// error number an action raises, a keyboard that types a script and a screen device that
// keeps what it is shown. Header only and free of GoogleTest, so that the fuzz targets use
// them too (the build takes every other .cpp of console/ into the library).
#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "console/errors.h"
#include "console/keyboard.h"
#include "console/screen.h"

namespace console {

// The number of the RunTimeError that action raises, or 0 when it raises none.
inline std::uint16_t errorOf(const std::function<void()>& action) {
    try {
        action();
    } catch (const RunTimeError& error) {
        return error.errorNumber;
    }
    return 0;
}

// A keyboard device that hands out its script one entry a call; an empty entry is a call at
// which nothing waits. Once the script is used up, every call answers afterScript, as a real
// keyboard goes on answering the end of input.
struct ScriptedKeyboard {
    std::deque<std::optional<KeyEvent>> script;
    std::optional<KeyEvent> afterScript = KeyEvent{KeyEventKind::endOfInput, {}};
    std::vector<int> waits;        // the timeout of every call
    int discards = 0;              // calls of discardTypeAhead
    std::function<void()> onWait;  // runs at every call, before the answer is taken
};

// Attaches keyboard as the console's keyboard device; it must outlive the attachment.
inline void attachScriptedKeyboard(ScriptedKeyboard& keyboard) {
    attachKeyboard({[&keyboard](int timeoutMs) {
                        keyboard.waits.push_back(timeoutMs);
                        if (keyboard.onWait) keyboard.onWait();
                        if (keyboard.script.empty()) return keyboard.afterScript;
                        std::optional<KeyEvent> event = keyboard.script.front();
                        keyboard.script.pop_front();
                        return event;
                    },
                    [&keyboard] { ++keyboard.discards; }});
}

// A screen device that counts what it is asked to do and keeps what it was shown: the bytes
// of redirected output and the transcript of line mode, which the screen spends once a
// device has been shown them.
struct CapturedScreen {
    int presents = 0;
    int bells = 0;
    std::string bytes;
    std::vector<ScreenEvent> events;
    std::function<void(const TextScreen&)> onPresent;  // runs at every present, before the capture
};

// Attaches screen as the console's screen device; it must outlive the attachment.
inline void attachCapturedScreen(CapturedScreen& screen) {
    attachScreenDevice({[&screen](const TextScreen& model) {
                            ++screen.presents;
                            if (screen.onPresent) screen.onPresent(model);
                            screen.bytes += model.streamBytes;
                            screen.events.insert(screen.events.end(), model.transcript.begin(),
                                                 model.transcript.end());
                        },
                        [&screen] { ++screen.bells; }});
}

}  // namespace console
