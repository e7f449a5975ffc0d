// signals.h: SIGINT is Ctrl-Break; SIGTERM and SIGHUP ask the program to end. The handlers
// only set flags and wake the keyboard wait through a pipe; the program acts on them.
#pragma once

namespace host {

void installSignalHandlers();
// A read end that becomes readable when a signal arrives, for poll().
int signalWakeFd();
// Takes a pending Ctrl-Break, if any.
bool takeBreakRequest();
bool terminateRequested();

}  // namespace host
