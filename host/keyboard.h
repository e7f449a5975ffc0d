// keyboard.h: keys from standard input. On a terminal the input is put in raw mode (restored
// by stopKeyboard); bytes are decoded into PC key texts by host/keydecoder, with a short
// timeout telling a lone Escape from a sequence. The same decoding serves piped input, whose
// end becomes an endOfInput event and whose line ends, LF or CR LF, are each one Enter.
#pragma once

#include <functional>
#include <optional>
#include <string>

namespace host {

enum class KeyEventKind { key, ctrlBreak, endOfInput, terminate };

struct KeyEvent {
    KeyEventKind kind = KeyEventKind::key;
    std::string key;  // for a key: 1 character, or 0 and the scan code
};

// How long, after the last byte of an unfinished key sequence, the reader waits for the rest
// before taking the bytes as they stand (a lone Escape as the Escape key). The bytes of one
// sequence leave the terminal together and come apart only on the way: in ssh packets, on a
// slow serial line (8 ms a byte at 1200 bit/s), on a loaded machine. 100 ms covers those and
// still feels immediate for Escape, which clears an entry; curses' 1000 ms does not.
inline constexpr int defaultEscapeDelayMs = 100;
inline constexpr int longestEscapeDelayMs = 5000;

// The delay that ESCDELAY's value (milliseconds, as curses programs take it; null: unset)
// asks for: decimal digits only, else the default; more than the longest is the longest.
int escapeDelayMs(const char* value);

// Starts reading keys from fd. onWake runs each time the wait wakes (a resize interrupts
// it), so that a program idling at a key wait can show a new terminal size at once.
void startKeyboard(int fd, std::function<void()> onWake = {});

// The next event, waiting at most timeoutMs (0: not at all, -1: for ever). endOfInput and
// terminate, once reached, are returned again at every call.
std::optional<KeyEvent> nextKeyEvent(int timeoutMs);

struct TerminalPlace {
    int row = 1;  // 1-based
    int column = 1;
};

// Asks the terminal where its cursor stands, by a query written to outputFd, and waits at
// most waitMs for the answer among the keys of a terminal input. The answer is taken out of
// the input; the keys typed after it stay typed ahead, in order. None, without asking, when
// the input is no terminal or a key is already waiting; none when no answer came in time. An
// answer that comes later is dropped, and one still owed when the terminal is handed on
// (stopKeyboard, suspendKeyboard) is waited for a little longer and taken out first.
std::optional<TerminalPlace> askCursorPlace(int outputFd, int waitMs);

// Throws away every key typed and not yet read (on a terminal; a pipe's bytes are a script).
void discardTypeAhead();
// Restores the terminal settings of the input, if they were changed. Safe to call twice.
void stopKeyboard();

// Around another program run in the foreground: the terminal gets back the settings it had
// before (so Ctrl-C reaches that program as a signal), and raw mode again afterwards.
void suspendKeyboard();
void resumeKeyboard();

}  // namespace host
