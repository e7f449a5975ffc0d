// text.h: small byte-string helpers that every layer and program shares. They know nothing of
// code pages beyond ASCII: letters compare ignoring ASCII case, blanks are space and tab; only
// the text for messages reads UTF-8, to show what a terminal would not.
#pragma once

#include <string>
#include <string_view>

namespace host {

// An ASCII letter in capitals; every other byte as it is.
constexpr char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

// Whether a and b are equal ignoring ASCII case. Inline: the search compares two names of
// every record of the contacts file by it.
inline bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (upperLetter(a[i]) != upperLetter(b[i])) return false;
    return true;
}

// Whether text ends with end, ignoring ASCII case.
bool endsWithIgnoringCase(std::string_view text, std::string_view end);

// text without its leading and trailing blanks and tabs.
std::string_view trimmed(std::string_view text);

// text with every control shown as a visible escape ("\e", "\r", "\n", "\t", "\x07"): C0
// bytes, DEL, the C1 controls in UTF-8 ("\xc2\x9b") and each byte that is not well-formed
// UTF-8; a backslash before such an escape is left alone. For names and values in messages
// on standard error, which must never reach a terminal as controls.
std::string visibleText(std::string_view text);

// The system's text for an errno value ("No such file or directory").
std::string systemErrorText(int error);

}  // namespace host
