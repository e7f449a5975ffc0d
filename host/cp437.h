// cp437.h: the PC character set. Every code 0-255 has a glyph (the codes below 32 and 127
// included); a Unicode character maps back to the code whose glyph it is, if any.
#pragma once

#include <cstdint>

namespace host {

char32_t cp437ToUnicode(std::uint8_t code);
// The code whose glyph is ch (ASCII maps to itself for 32-126), or -1 when there is none.
int unicodeToCp437(char32_t ch);
// A printable ASCII stand-in for a terminal without UTF-8: the code itself for 32-126, else '?'.
char cp437ToAscii(std::uint8_t code);

}  // namespace host
