// signals.h: SIGINT is Ctrl-Break; SIGTERM and SIGHUP ask the program to end; SIGTSTP asks
// it to stop and SIGCONT says that it runs again. The handlers only set flags and wake the
// keyboard wait through a pipe; the program acts on them.
#pragma once

namespace host {

void installSignalHandlers();
// A read end that becomes readable when a signal arrives, for poll().
int signalWakeFd();
// Empties the wake pipe once its wake-up has been seen, so that the next wait sleeps.
void drainSignalWake();
// Wakes the keyboard wait through the pipe; for other signals' handlers (async-signal-safe),
// whose flag the wait would otherwise see only at its next wake.
void wakeKeyboardWait();
// Takes a pending Ctrl-Break, if any.
bool takeBreakRequest();
// Whether a Ctrl-Break waits to be taken, leaving it there.
bool breakPending();
bool terminateRequested();

// For a program that changes the terminal: SIGTSTP no longer stops it at once but asks it to
// hand the terminal back and stop (takeStopRequest, stopProcess); SIGCONT is noted. Every
// other program stops and continues by the default actions, as releaseStops puts back.
void catchStops();
void releaseStops();

// Takes a pending SIGTSTP.
bool takeStopRequest();
// Takes the note that the program runs again after a stop, its own or another's (SIGSTOP):
// the terminal may have been used meanwhile.
bool takeContinued();
// Stops the process as SIGTSTP does by default, so that the shell sees a stopped job; returns
// once it continues.
void stopProcess();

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
