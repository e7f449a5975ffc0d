// transliterate.h: Unicode text to the PC character set (code page 437) by the rule of typed
// entry, and back. A character whose glyph has a code 32-126 or 128-255 is that code. One
// whose only code is a control (below 32, or 127: § ¶ ♥ ♪ ← and the like) is not taken, since
// no typed character may be a control. Any other is taken as its iconv(3) "//TRANSLIT" form
// when that is exactly one such code (ř as r, Ł as L; the "?" that iconv puts for what it
// cannot render counts as none), else not at all. The iconv form is the same whatever the
// user's locale: the conversion runs in a UTF-8 locale of its own, leaving the process's
// locale alone. Plain values in and out; nothing here touches a terminal or a file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

// The code page 437 code that ch is taken as, or none.
std::optional<std::uint8_t> cp437ForCharacter(char32_t ch);

// The same for one character in UTF-8: bytes must be exactly one well-formed sequence.
std::optional<std::uint8_t> cp437ForUtf8(std::string_view bytes);

struct Cp437Text {
    std::string codes;              // the characters that were taken, as codes
    std::vector<char32_t> leftOut;  // the characters that were not, in order
    // Byte offset of the first malformed sequence, if any; each malformed byte is skipped.
    std::optional<std::size_t> firstInvalid;
};

// A whole UTF-8 text, character by character.
Cp437Text utf8ToCp437(std::string_view utf8);

// Code page 437 text as UTF-8, every code as its glyph (code 0 as a blank): the inverse of
// utf8ToCp437 for the codes 32-126 and 128-255.
std::string cp437ToUtf8(std::string_view codes);

}  // namespace host
