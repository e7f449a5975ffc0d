// text.h: small byte-string helpers that every layer and program shares. They know nothing of
// code pages beyond ASCII: letters compare ignoring ASCII case, blanks are space and tab.
#pragma once

#include <string>
#include <string_view>

namespace host {

// Whether a and b are equal ignoring ASCII case.
bool sameIgnoringCase(std::string_view a, std::string_view b);
bool endsWithIgnoringCase(std::string_view text, std::string_view end);

// text without its leading and trailing blanks and tabs.
std::string_view trimmed(std::string_view text);

// text with every control byte (below 32, and 127) shown as a visible escape ("\e", "\r",
// "\n", "\t", "\x07"), and a backslash before such an escape left alone: for names and
// values in messages on standard error, which must never reach a terminal as controls.
std::string visibleText(std::string_view text);

// The system's text for an errno value ("No such file or directory").
std::string systemErrorText(int error);

}  // namespace host
