// text.cpp: the shared byte-string helpers.
#include "host/text.h"

#include <cstdio>
#include <cstring>

namespace host {
namespace {

// Carriage return and newline don't count as blanks, so trimmed keeps them.
bool isBlank(char c) { return c == ' ' || c == '\t'; }

}  // namespace

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    // The size test must come first: for "at" against ".BAT" the unsigned difference would wrap
    // and substr would throw. An empty end matches every text.
    return text.size() >= end.size() && sameIgnoringCase(text.substr(text.size() - end.size()), end);
}

// The result is a view into the caller's bytes and must not outlive them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string visibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (char c : text) {
        // Where char is signed, 0x81 would be negative and pass for a control.
        auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) {
            shown += c;
            continue;
        }
        switch (c) {
            case '\x1b': shown += "\\e"; break;
            case '\r': shown += "\\r"; break;
            case '\n': shown += "\\n"; break;
            case '\t': shown += "\\t"; break;
            default: {
                // Four characters and the closing zero, as in "\x07".
                char code[5];
                std::snprintf(code, sizeof code, "\\x%02x", byte);
                shown += code;
            }
        }
    }
    return shown;
}

std::string systemErrorText(int error) { return std::strerror(error); }

}  // namespace host
