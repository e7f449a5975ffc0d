// keyboard.cpp: the type-ahead buffer as the programs see it, over whatever KeyboardDevice is
// attached. pollKey never waits for a key; it only lets the device sleep a few milliseconds in
// the kernel when nothing is there. A program that has nothing to do but wait for a key calls
// waitKey, which sleeps until one comes and so costs nothing at all while the user is away.
#include "console/keyboard.h"

#include "console/program.h"

#include <utility>

namespace console {
namespace {

KeyboardDevice device;

// How long an empty pollKey may sleep in the device; a key arriving wakes it at once.
constexpr int idleWaitMs = 10;

// The first key among the device's events, each wait but the first taking waitAgainMs; the
// empty text when a wait ends with nothing. A Ctrl-Break is discarded.
std::string nextKey(int firstWaitMs, int waitAgainMs) {
    if (!device.nextEvent) return {};
    int waitMs = firstWaitMs;
    for (;;) {
        std::optional<KeyEvent> event = device.nextEvent(waitMs);
        if (!event) return {};
        switch (event->kind) {
            case KeyEventKind::key:
                if (!event->key.empty()) return event->key;
                break;
            case KeyEventKind::ctrlBreak: break;  // discarded; look again
            case KeyEventKind::endOfInput: breakProgram();
            case KeyEventKind::terminate: endProgram();
        }
        waitMs = waitAgainMs;
    }
}

}  // namespace

void attachKeyboard(KeyboardDevice d) { device = std::move(d); }

std::string pollKey() { return nextKey(idleWaitMs, 0); }

std::string waitKey() {
    // No keyboard at all is an input that has ended.
    if (!device.nextEvent) breakProgram();
    for (;;) {
        std::string key = nextKey(-1, -1);
        if (!key.empty()) return key;
    }
}

KeyEvent waitKeyEvent() {
    if (!device.nextEvent) return {KeyEventKind::endOfInput, {}};
    for (;;) {
        std::optional<KeyEvent> event = device.nextEvent(-1);
        if (!event) continue;
        if (event->kind == KeyEventKind::terminate) endProgram();
        if (event->kind == KeyEventKind::key && event->key.empty()) continue;
        return *event;
    }
}

void discardTypeAhead() {
    if (device.discardTypeAhead) device.discardTypeAhead();
}

}  // namespace console
