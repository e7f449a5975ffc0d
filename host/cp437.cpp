// cp437.cpp: placeholder (being written).
#include "host/cp437.h"
namespace host {
char32_t cp437ToUnicode(std::uint8_t code) { return code; }
int unicodeToCp437(char32_t ch) { return ch < 128 ? static_cast<int>(ch) : -1; }
// Codes 1, 127 and 200 all give '?', so no control code comes out as itself.
char cp437ToAscii(std::uint8_t code) { return code >= 32 && code < 127 ? static_cast<char>(code) : '?'; }
}  // namespace host
