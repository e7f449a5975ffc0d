// keyboard.h: the keyboard's type-ahead buffer and pollKey. Keys come from a KeyboardDevice
// (the host's decoder on standard input, or a test's script) as the PC key texts: one
// character, or the character 0 and a scan code for an extended key.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "host/keyboard.h"

namespace console {

using KeyEventKind = host::KeyEventKind;
using KeyEvent = host::KeyEvent;  // a key: 1 character, or 0 and the scan code

struct KeyboardDevice {
    // The next event, waiting at most timeoutMs (0: not at all, -1: for ever). endOfInput
    // and terminate, once reached, are returned again at every call.
    std::function<std::optional<KeyEvent>(int timeoutMs)> nextEvent;
    // Throws away every key typed and not yet read.
    std::function<void()> discardTypeAhead;
};
void attachKeyboard(KeyboardDevice device);

// The next waiting key, or the empty text at once when none waits. A Ctrl-Break is
// discarded; the end of standard input breaks the program; a terminating signal ends it.
std::string pollKey();

// The next key, however long it takes to come: what a loop of pollKey until it gives a key
// would return, with the device asleep in the kernel until a key, a signal, a resize or the
// end of the input wakes it, instead of waking every few milliseconds to look. Without a
// keyboard device it breaks the program, as the end of the input does.
std::string waitKey();

// Waits for the next key event (for the entry editor and the pause of the stop report).
// A terminating signal ends the program (ProgramEnd) instead of returning.
KeyEvent waitKeyEvent();

void discardTypeAhead();

}  // namespace console
