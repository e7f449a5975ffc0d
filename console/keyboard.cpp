// keyboard.cpp: placeholder (being written).
#include "console/keyboard.h"
#include "console/errors.h"
namespace console {
namespace { KeyboardDevice device; }
void attachKeyboard(KeyboardDevice d) { device = std::move(d); }
std::string pollKey() { return {}; }
KeyEvent waitKeyEvent() { return {KeyEventKind::endOfInput, {}}; }
void discardTypeAhead() {}
}  // namespace console
