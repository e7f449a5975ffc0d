// hostconsole.cpp: placeholder (being written).
#include "host/hostconsole.h"
namespace host {
ConsoleFacts startConsole() { return {}; }
void stopConsole() {}
}  // namespace host
