// cp437.cpp: the PC character set and its Unicode glyphs, both ways. The codes below 32 and
// 127 are drawn as the symbols the PC shows for them; code 0 shows as a blank.
#include "host/cp437.h"

#include <algorithm>
#include <array>
#include <utility>

namespace host {
namespace {

// The glyph of every code that is not printable ASCII (32-126 are themselves).
constexpr std::array<char32_t, 32> lowGlyphs = {
    U' ',     U'\u263A', U'\u263B', U'\u2665', U'\u2666', U'\u2663', U'\u2660', U'\u2022',
    U'\u25D8', U'\u25CB', U'\u25D9', U'\u2642', U'\u2640', U'\u266A', U'\u266B', U'\u263C',
    U'\u25BA', U'\u25C4', U'\u2195', U'\u203C', U'\u00B6', U'\u00A7', U'\u25AC', U'\u21A8',
    U'\u2191', U'\u2193', U'\u2192', U'\u2190', U'\u221F', U'\u2194', U'\u25B2', U'\u25BC'};

constexpr char32_t glyph127 = U'\u2302';

constexpr std::array<char32_t, 128> highGlyphs = {
    // 128-143
    U'\u00C7', U'\u00FC', U'\u00E9', U'\u00E2', U'\u00E4', U'\u00E0', U'\u00E5', U'\u00E7',
    U'\u00EA', U'\u00EB', U'\u00E8', U'\u00EF', U'\u00EE', U'\u00EC', U'\u00C4', U'\u00C5',
    // 144-159
    U'\u00C9', U'\u00E6', U'\u00C6', U'\u00F4', U'\u00F6', U'\u00F2', U'\u00FB', U'\u00F9',
    U'\u00FF', U'\u00D6', U'\u00DC', U'\u00A2', U'\u00A3', U'\u00A5', U'\u20A7', U'\u0192',
    // 160-175
    U'\u00E1', U'\u00ED', U'\u00F3', U'\u00FA', U'\u00F1', U'\u00D1', U'\u00AA', U'\u00BA',
    U'\u00BF', U'\u2310', U'\u00AC', U'\u00BD', U'\u00BC', U'\u00A1', U'\u00AB', U'\u00BB',
    // 176-191
    U'\u2591', U'\u2592', U'\u2593', U'\u2502', U'\u2524', U'\u2561', U'\u2562', U'\u2556',
    U'\u2555', U'\u2563', U'\u2551', U'\u2557', U'\u255D', U'\u255C', U'\u255B', U'\u2510',
    // 192-207
    U'\u2514', U'\u2534', U'\u252C', U'\u251C', U'\u2500', U'\u253C', U'\u255E', U'\u255F',
    U'\u255A', U'\u2554', U'\u2569', U'\u2566', U'\u2560', U'\u2550', U'\u256C', U'\u2567',
    // 208-223
    U'\u2568', U'\u2564', U'\u2565', U'\u2559', U'\u2558', U'\u2552', U'\u2553', U'\u256B',
    U'\u256A', U'\u2518', U'\u250C', U'\u2588', U'\u2584', U'\u258C', U'\u2590', U'\u2580',
    // 224-239
    U'\u03B1', U'\u00DF', U'\u0393', U'\u03C0', U'\u03A3', U'\u03C3', U'\u00B5', U'\u03C4',
    U'\u03A6', U'\u0398', U'\u03A9', U'\u03B4', U'\u221E', U'\u03C6', U'\u03B5', U'\u2229',
    // 240-255
    U'\u2261', U'\u00B1', U'\u2265', U'\u2264', U'\u2320', U'\u2321', U'\u00F7', U'\u2248',
    U'\u00B0', U'\u2219', U'\u00B7', U'\u221A', U'\u207F', U'\u00B2', U'\u25A0', U'\u00A0'};

// Characters that look the same as a glyph and are often typed in its place.
constexpr std::array<std::pair<char32_t, std::uint8_t>, 4> lookAlikes = {{
    {U'\u03B2', 225},  // Greek beta for sharp s
    {U'\u03BC', 230},  // Greek mu for the micro sign
    {U'\u2126', 234},  // ohm sign for omega
    {U'\u2211', 228},  // n-ary sum for sigma
}};

using Entry = std::pair<char32_t, std::uint8_t>;
constexpr std::size_t reverseSize = 31 + 1 + highGlyphs.size() + lookAlikes.size();

// Every glyph that is not printable ASCII with its code, sorted by character. Code 0 is left
// out: its blank is the space, which stays 32.
const std::array<Entry, reverseSize>& reverseTable() {
    static const auto table = [] {
        std::array<Entry, reverseSize> entries{};
        std::size_t n = 0;
        for (int code = 1; code < 32; ++code)
            entries[n++] = {lowGlyphs[code], static_cast<std::uint8_t>(code)};
        entries[n++] = {glyph127, 127};
        for (int code = 128; code < 256; ++code)
            entries[n++] = {highGlyphs[code - 128], static_cast<std::uint8_t>(code)};
        for (const auto& alike : lookAlikes) entries[n++] = alike;
        std::sort(entries.begin(), entries.end());
        return entries;
    }();
    return table;
}

}  // namespace

char32_t cp437ToUnicode(std::uint8_t code) {
    if (code < 32) return lowGlyphs[code];
    if (code < 127) return code;
    if (code == 127) return glyph127;
    return highGlyphs[code - 128];
}

int unicodeToCp437(char32_t ch) {
    if (ch >= 32 && ch < 127) return static_cast<int>(ch);
    const auto& table = reverseTable();
    auto it = std::lower_bound(table.begin(), table.end(), Entry{ch, 0},
                               [](const Entry& a, const Entry& b) { return a.first < b.first; });
    if (it == table.end() || it->first != ch) return -1;
    return it->second;
}

char cp437ToAscii(std::uint8_t code) {
    return code >= 32 && code < 127 ? static_cast<char>(code) : '?';
}

}  // namespace host
