// utf8.h: the one UTF-8 codec. Decoding takes only well-formed sequences: no overlong form,
// no surrogate, nothing past U+10FFFF; a sequence cut short by the end of the bytes is told
// apart from a malformed one, for readers that wait for more. Encoding writes the shortest
// form. Plain values in and out.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace host {

struct Utf8Character {
    char32_t ch = 0;
    std::size_t length = 0;  // bytes of the sequence
};

enum class Utf8Read {
    character,  // a whole well-formed sequence
    cut,        // the bytes end inside a sequence that is well-formed so far
    malformed,  // the first byte cannot start a well-formed sequence here
};

struct Utf8Step {
    Utf8Read read = Utf8Read::malformed;
    Utf8Character character;  // for Utf8Read::character
};

// The sequence at the start of bytes, which must not be empty.
Utf8Step readUtf8(std::string_view bytes);

// The well-formed sequence at the start of bytes, or none when bytes is empty or starts
// with a malformed or cut sequence.
std::optional<Utf8Character> decodeUtf8(std::string_view bytes);

// Whether a terminal takes ch as a control instead of showing it: C0, DEL and C1.
constexpr bool isTerminalControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

// Appends ch (at most U+10FFFF) in its shortest form.
void appendUtf8(std::string& text, char32_t ch);

}  // namespace host
