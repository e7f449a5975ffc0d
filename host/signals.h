// signals.h: SIGINT is Ctrl-Break; SIGTERM and SIGHUP ask the program to end. The handlers
// only set flags and wake the keyboard wait through a pipe; the program acts on them.
#pragma once

namespace host {

void installSignalHandlers();
// A read end that becomes readable when a signal arrives, for poll().
int signalWakeFd();
// Wakes the keyboard wait through the pipe; for other signals' handlers (async-signal-safe),
// whose flag the wait would otherwise see only at its next wake.
void wakeKeyboardWait();
// Takes a pending Ctrl-Break, if any.
bool takeBreakRequest();
// Whether a Ctrl-Break waits to be taken, leaving it there.
bool breakPending();
bool terminateRequested();

// The signals among SIGINT, SIGTERM and SIGHUP that arrived since the last call, as a mask of
// 1 << signal number: what a program run from ours has still to be sent. The flags above are
// set as well.
unsigned takeArrivedSignals();

// Holds SIGINT, SIGTERM and SIGHUP off while it lives: one that arrives meanwhile waits,
// and is delivered when the hold ends, to the handlers above or, in a program without them,
// to the default action that ends it. Around each locked write of a shared file, so that
// such a write completes or never starts. Holds nest.
struct SignalsHeld {
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

    unsigned heldBefore = 0;  // of the three, those already held: 1 << signal number
};

}  // namespace host
