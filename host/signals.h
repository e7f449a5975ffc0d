// signals.h: SIGINT is Ctrl-Break; SIGTERM and SIGHUP ask the program to end. The handlers
// only set flags and wake the keyboard wait through a pipe; the program acts on them.
#pragma once

namespace host {

void installSignalHandlers();
// A read end that becomes readable when a signal arrives, for poll().
int signalWakeFd();
// Empties the wake pipe once its wake-up has been seen, so that the next wait sleeps.
void drainSignalWake();
// Takes a pending Ctrl-Break, if any.
bool takeBreakRequest();
// Whether a Ctrl-Break waits to be taken, leaving it there.
bool breakPending();
bool terminateRequested();

// The signals among SIGINT, SIGTERM and SIGHUP that arrived since the last call, as a mask of
// 1 << signal number: what a program run from ours has still to be sent. The flags above are
// set as well.
unsigned takeArrivedSignals();

}  // namespace host
