// utf8.cpp: the lead byte gives the length; the range of the second byte rules out overlong
// forms (E0, F0), surrogates (ED) and values past U+10FFFF (F4), so no decoded value needs
// checking afterwards.
#include "host/utf8.h"

#include <cstdint>

namespace host {
namespace {

// Turns UTF-8 bytes into code points and back. The reader takes the length from the lead byte,
// checks each later byte against its allowed range, and adds six bits at a time. The optional form
// wraps that reader and folds cut and malformed input into none. The writer works alone and
// chooses the length by thresholds.
std::size_t lengthFor(std::uint8_t lead) {
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool continues(std::uint8_t lead, std::size_t at, std::uint8_t b) {
    std::uint8_t low = 0x80;
    std::uint8_t high = 0xBF;
    if (at == 1) {
        low = lead == 0xE0 ? 0xA0 : lead == 0xF0 ? 0x90 : 0x80;
        high = lead == 0xED ? 0x9F : lead == 0xF4 ? 0x8F : 0xBF;
    }
    return b >= low && b <= high;
}

}  // namespace

Utf8Step readUtf8(std::string_view bytes) {
    auto lead = static_cast<std::uint8_t>(bytes[0]);
    std::size_t length = lengthFor(lead);
    if (length == 0) return {};
    // The mask drops the length marker: for E2, length 3, 7F >> 3 is 0F and leaves 2. A single
    // byte skips it, as 7F >> 1 would lose bit 6.
    char32_t ch = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t i = 1; i < length; ++i) {
        // Cut is told only after every byte present has passed, so E0 9F is malformed, not cut.
        if (i >= bytes.size()) return {Utf8Read::cut, {}};
        auto b = static_cast<std::uint8_t>(bytes[i]);
        if (!continues(lead, i, b)) return {};
        ch = (ch << 6) | (b & 0x3F);
    }
    return {Utf8Read::character, {ch, length}};
}

std::optional<Utf8Character> decodeUtf8(std::string_view bytes) {
    if (bytes.empty()) return {};
    Utf8Step step = readUtf8(bytes);
    if (step.read != Utf8Read::character) return {};
    return step.character;
}

void appendUtf8(std::string& text, char32_t ch) {
    auto put = [&](char32_t value) { text.push_back(static_cast<char>(value)); };
    if (ch < 0x80) {
        put(ch);
    } else if (ch < 0x800) {
        put(0xC0 | (ch >> 6));
        put(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        put(0xE0 | (ch >> 12));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    } else {
        put(0xF0 | (ch >> 18));
        put(0x80 | ((ch >> 12) & 0x3F));
        put(0x80 | ((ch >> 6) & 0x3F));
        put(0x80 | (ch & 0x3F));
    }
}

}  // namespace host
