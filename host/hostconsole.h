// hostconsole.h: the console of a program on Linux. startConsole finds out whether standard
// input and output are terminals, attaches the screen device (the terminal renderer, or
// standard output when redirected) and the keyboard device (the key decoder on standard
// input), and installs the signal handlers; stopConsole puts the terminal back as it was.
#pragma once

namespace host {

struct ConsoleFacts {
    bool stdinIsConsole = false;
    bool stdoutIsConsole = false;
};

ConsoleFacts startConsole();
// Terminal settings, a visible cursor, the cursor where the program's cursor stood.
// Safe to call more than once.
void stopConsole();

// Repaints the terminal at once if it was resized since the last frame; for the keyboard
// wait to call when it wakes, so that a program idling at a key wait shows the new size.
void repaintIfResized();

}  // namespace host
