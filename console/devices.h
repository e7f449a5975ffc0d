// devices.h: the console of a program on Linux. startConsole finds out whether standard
// input and output are terminals, attaches the screen device (the terminal renderer, or
// standard output as a byte stream when redirected or on a terminal that cannot place its
// cursor) and the keyboard device (the key decoder on standard input), and installs the
// signal handlers; stopConsole puts the terminal back as it was.
#pragma once

#include "host/console.h"

namespace console {

using ConsoleFacts = host::ConsoleFacts;

// Where the screen model's cursor starts in line mode. Only a program whose first output
// follows the shell's prompt in line mode needs the terminal's column (the fit rule works
// from it); asking costs a wait for the answer, and one that never comes.
enum class StartPlace {
    topLeft,         // row 1, column 1: a program that clears the screen first
    terminalCursor,  // where the terminal's cursor stands, asked of it
};

ConsoleFacts startConsole(StartPlace start = StartPlace::topLeft);
// Terminal settings, a visible cursor, the cursor where the program's cursor stood.
// Safe to call more than once.
void stopConsole();

}  // namespace console
