// devices.cpp: the host's terminal, standard output and keyboard attached as the devices of
// the screen model and the type-ahead buffer. The screen device hands the host a read-only
// frame of the model; a resize noticed while waiting for a key repaints at once. Redirected
// output held back by the host is written before every look at the keyboard; the screen
// appends it to the host's hold itself, so a frame is needed only for a full block. A stop
// asked for (SIGTSTP) is made at the next look at the keyboard or the next frame, with the
// terminal handed back first; when the program runs again it takes the terminal back and
// repaints.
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

// The terminal as the shell wants it while the program is stopped, then as the program
// wants it again. A continue after a stop from elsewhere (SIGSTOP) takes the terminal back
// too: the shell had it meanwhile. Gives whether the screen is to be drawn again.
bool stopOrContinue(const TextScreen& model) {
    bool stop = host::takeStopRequest();
    if (!stop && !host::takeContinued()) return false;
    host::suspendKeyboard();
    if (stop) {
        host::suspendScreenOutput(frameOf(model));
        host::stopProcess();
        host::takeContinued();
    }
    host::resumeKeyboard();
    host::resumeScreenOutput();
    return true;
}

void presentOnTerminal(const TextScreen& model) {
    stopOrContinue(model);
    host::presentFrame(frameOf(model));
}

void presentOnStream(const TextScreen& model) {
    stopOrContinue(model);
    host::presentStream(model.streamBytes);
}

std::optional<host::KeyEvent> nextKeyEvent(int timeoutMs) {
    host::flushStream();
    return host::nextKeyEvent(timeoutMs);
}

// Runs at every wake of a key wait: a stop, a continue or a resize shows at once.
void onKeyboardWake() {
    if (!started) return;
    if (stopOrContinue(theScreen()) || host::resizePending()) presentScreen();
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
    host::catchStops();
    host::startKeyboard(0, onKeyboardWake);
    if (start == StartPlace::terminalCursor && terminal && facts.stdinIsConsole)
        startAtTheTerminalCursor();
    attachKeyboard({nextKeyEvent, host::discardTypeAhead});
    if (terminal) attachScreenDevice({presentOnTerminal, host::ringBell});
    else
        attachScreenDevice(
            {presentOnStream, host::ringBell, host::streamHold(), host::streamBlockSize});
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
    host::releaseStops();
}

}  // namespace console
