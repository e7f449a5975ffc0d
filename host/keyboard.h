// keyboard.h: keys from standard input. On a terminal the input is put in raw mode (restored
// by stopKeyboard); bytes are decoded into PC key texts by host/keydecoder, with a short
// timeout telling a lone Escape from a sequence. The same decoding serves piped input, whose
// end becomes KeyEventKind::endOfInput.
#pragma once

namespace host {

// Starts reading keys from fd and attaches the keyboard device to the console.
void startKeyboard(int fd);
// Restores the terminal settings of the input, if they were changed. Safe to call twice.
void stopKeyboard();

// Around another program run in the foreground: the terminal gets back the settings it had
// before (so Ctrl-C reaches that program as a signal), and raw mode again afterwards.
void suspendKeyboard();
void resumeKeyboard();

}  // namespace host
