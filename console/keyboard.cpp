// keyboard.cpp: the type-ahead buffer as the programs see it, over whatever KeyboardDevice is
// attached. pollKey never waits for a key; it only lets the device sleep a few milliseconds in
// the kernel when nothing is there, so that a program polling in a loop costs almost nothing.
#include "console/keyboard.h"

#include "console/program.h"

#include <utility>

namespace console {
namespace {

KeyboardDevice device;

// How long an empty pollKey may sleep in the device; a key arriving wakes it at once.
constexpr int idleWaitMs = 10;

}  // namespace

void attachKeyboard(KeyboardDevice d) { device = std::move(d); }

std::string pollKey() {
    if (!device.nextEvent) return {};
    int waitMs = idleWaitMs;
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
        waitMs = 0;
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
