// text.cpp: the shared byte-string helpers.
#include "host/text.h"

#include <cstdio>
#include <cstring>
#include <optional>

#include "host/utf8.h"

namespace host {
namespace {

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void appendEscape(std::string& shown, char c) {
    switch (c) {
        case '\x1b': shown += "\\e"; return;
        case '\r': shown += "\\r"; return;
        case '\n': shown += "\\n"; return;
        case '\t': shown += "\\t"; return;
        default: {
            char code[5];
            // The cast keeps a byte such as 0x81 from being sign-extended where char is signed,
            // which would print as \xff once cut to the buffer's four characters and NUL.
            std::snprintf(code, sizeof code, "\\x%02x", static_cast<unsigned char>(c));
            shown += code;
        }
    }
}

}  // namespace

bool endsWithIgnoringCase(std::string_view text, std::string_view end) {
    // The size test comes first because the subtraction is unsigned and would wrap for a text
    // shorter than end.
    return text.size() >= end.size() && sameIgnoringCase(text.substr(text.size() - end.size()), end);
}

// The result points into the caller's bytes, so it must not outlive them.
std::string_view trimmed(std::string_view text) {
    while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
    return text;
}

std::string visibleText(std::string_view text) {
    std::string shown;
    shown.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::optional<Utf8Character> decoded = decodeUtf8(text.substr(at));
        // A malformed byte counts as one, so the loop moves on and decoding restarts at the next
        // byte.
        std::size_t length = decoded ? decoded->length : 1;
        if (decoded && !isTerminalControl(decoded->ch)) {
            shown.append(text.substr(at, length));
        } else {
            for (std::size_t i = 0; i < length; ++i) appendEscape(shown, text[at + i]);
        }
        at += length;
    }
    return shown;
}

// Copied at once, since a later strerror call may overwrite its buffer.
std::string systemErrorText(int error) { return std::strerror(error); }

}  // namespace host
