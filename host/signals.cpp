// signals.cpp: placeholder (being written).
#include "host/signals.h"
namespace host {
void installSignalHandlers() {}
int signalWakeFd() { return -1; }
bool takeBreakRequest() { return false; }
bool terminateRequested() { return false; }
void checkTerminate() {}
}  // namespace host
