// devices.cpp: the host's terminal, standard output and keyboard attached as the devices of
// the screen model and the type-ahead buffer. The screen device hands the host a read-only
// frame of the model; a resize noticed while waiting for a key repaints at once. Redirected
// output held back by the host is written before every look at the keyboard.
#include "console/devices.h"

#include <cstdlib>
#include <optional>

#include "console/keyboard.h"
#include "console/screen.h"
#include "host/keyboard.h"
#include "host/signals.h"

namespace console {
namespace {

bool started = false;

host::ScreenFrame frameOf(const TextScreen& model) {
    return {model.cells,       model.cursorRow,   model.cursorColumn,
            model.cursorShown, model.cursorShape, model.lineMode,
            model.transcript,  model.textViewScrolls};
}

void presentOnTerminal(const TextScreen& model) { host::presentFrame(frameOf(model)); }

void presentOnStream(const TextScreen& model) { host::presentStream(model.streamBytes); }

std::optional<host::KeyEvent> nextKeyEvent(int timeoutMs) {
    host::flushStream();
    return host::nextKeyEvent(timeoutMs);
}

void repaintIfResized() {
    if (started && host::resizePending()) presentScreen();
}

void stopAtExit() { stopConsole(); }

// A terminal nearby answers within milliseconds, one over ssh within a round trip; a terminal
// that never answers holds the start up no longer than this.
constexpr int cursorAnswerWaitMs = 200;

// The model's cursor starts where the terminal's stands, so that the fit rule sees the text a
// shell prompt left on the row; without an answer, at column 1.
void startAtTheTerminalCursor() {
    if (std::optional<host::TerminalPlace> place = host::askCursorPlace(1, cursorAnswerWaitMs))
        resetScreen(place->row, place->column, false);
}

}  // namespace

ConsoleFacts startConsole(StartPlace start) {
    ConsoleFacts facts = host::consoleFacts();
    if (started) return facts;
    started = true;
    bool terminal = facts.stdoutPlacesCursor;
    resetScreen(1, 1, !terminal);
    host::installSignalHandlers();
    host::startScreenOutput(terminal);
    host::startKeyboard(0, repaintIfResized);
    if (start == StartPlace::terminalCursor && terminal && facts.stdinIsConsole)
        startAtTheTerminalCursor();
    attachKeyboard({nextKeyEvent, host::discardTypeAhead});
    attachScreenDevice({terminal ? presentOnTerminal : presentOnStream, host::ringBell});
    static bool registered = false;
    if (!registered) registered = std::atexit(stopAtExit) == 0;
    return facts;
}

void stopConsole() {
    if (!started) return;
    started = false;
    TextScreen& model = theScreen();
    if (model.redirected) {
        presentOnStream(model);
        host::flushStream();
    } else {
        host::stopScreenOutput(frameOf(model));
    }
    model.transcript.clear();
    model.streamBytes.clear();
    model.textViewScrolls = 0;
    attachScreenDevice({});
    host::stopKeyboard();
}

}  // namespace console
