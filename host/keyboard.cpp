// keyboard.cpp: placeholder (being written).
#include "host/keyboard.h"
namespace host {
void startKeyboard(int) {}
void stopKeyboard() {}
}  // namespace host
