// console.h: standard output as the program's screen on Linux, and the one place where
// screen bytes reach file descriptor 1. On a terminal every frame from the renderer goes out
// in one write; with standard output redirected, the screen's byte stream goes out in blocks
// of up to 64 KiB, and what is held goes out whenever someone may be reading it: before the
// program waits for a key, runs another program or ends. The stream goes to a file or pipe
// as it is, and to a terminal that cannot place its cursor (TERM=dumb) as the glyphs of its
// codes. Nothing else ever reaches standard output. SIGWINCH sets a flag and wakes the
// keyboard wait: the next frame fetches the size and repaints.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "host/cells.h"

namespace host {

struct ConsoleFacts {
    bool stdinIsConsole = false;
    bool stdoutIsConsole = false;
    // Standard output is a terminal that can place its cursor: the screen is drawn there.
    // Otherwise the screen goes out as the redirected byte stream.
    bool stdoutPlacesCursor = false;
};

// Whether standard input and output are terminals, and what TERM says of standard output.
ConsoleFacts consoleFacts();

// Whether a terminal of this TERM value (null: unset) can place its cursor. Unset, empty,
// "dumb" and "unknown" (what a login gives when it does not know the terminal) cannot.
bool terminalPlacesCursor(const char* term);

// Prepares standard output: on a terminal the renderer starts in line mode, with glyphs in
// UTF-8 when the locale's character set is, the terminal's size read and resizes watched.
// Otherwise the byte stream goes out, drawn as glyphs where standard output is a terminal.
void startScreenOutput(bool terminal);
// Brings the terminal up to date with frame.
void presentFrame(const ScreenFrame& frame);
// Hands redirected output to standard output, held until a block is full.
void presentStream(std::string_view bytes);
// Where redirected output is held, for a screen that appends its bytes there itself rather than
// handing each piece over: null when the stream is not taken as it is (a terminal gets
// glyphs). What is appended counts as handed over; the next presentStream or flushStream
// writes it, presentStream only once the held bytes fill a block (streamBlockSize).
std::string* streamHold();
constexpr std::size_t streamBlockSize = 64 * 1024;
// Writes what redirected output still holds back; for the moments when someone may be
// reading it: a wait for a key, another program started, the end.
void flushStream();
void ringBell();
// The last frame, then the terminal handed back: the cursor where the program's cursor
// stood, visible, in its default shape, and resizes no longer watched.
void stopScreenOutput(const ScreenFrame& frame);

// Whether the terminal was resized since the last frame.
bool resizePending();

// Around a stop of the program (SIGTSTP): the terminal handed back as at the end, with what
// redirected output holds written; then, once the program runs again, taken back: its size
// read again and, in screen mode, everything drawn anew by the next frame, since the shell
// and other programs wrote on it meanwhile.
void suspendScreenOutput(const ScreenFrame& frame);
void resumeScreenOutput();

// The redirected byte stream as a terminal that cannot place its cursor is to get it: every
// code drawn as its glyph (UTF-8 or ASCII, as the screen's cells are), so that no byte of a
// name or a file acts on the terminal. Only the line ends (CR LF) and the bell stay controls;
// the codes that would move a cursor (11, 12, 28 to 31) show nothing. A line end never comes
// apart: the screen appends its CR and LF together.
std::string streamForTerminal(std::string_view bytes, bool utf8);

}  // namespace host
