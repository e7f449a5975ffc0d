// keydecoder.cpp: terminal bytes to PC key texts. The escape sequences of xterm, VT220, rxvt
// and the Linux console are rows of one table, looked up by their exact bytes; the general
// syntax of a sequence only says where it ends, so that unknown ones are dropped whole.
// Alt arrives as an Escape before the key (meta sends escape).
#include "host/keydecoder.h"

#include "host/keycodes.h"
#include "host/text.h"
#include "host/transliterate.h"
#include "host/utf8.h"

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <langinfo.h>
#include <optional>
#include <vector>

namespace host {
namespace {

constexpr char escape = '\x1b';
// No key sequence is longer; a longer run of parameter bytes is noise.
constexpr std::size_t longestSequence = 24;

enum class Key : std::uint8_t {
    f1, f2, f3, f4, f5, f6, f7, f8, f9, f10, f11, f12,
    up, down, left, right, home, end, pageUp, pageDown, insert, del,
    backTab, keypad5,
};

enum Modifier : std::uint8_t { shift = 1, alt = 2, ctrl = 4 };

// The PC scan code of each key, alone and with Shift, Ctrl and Alt. Shift
// leaves the grey cursor keys as they are, as it does on a PC.
struct ScanCodes {
    Key key;
    std::uint8_t plain, shifted, control, alternate;
};
constexpr std::uint8_t notReported = 0;
constexpr ScanCodes scanCodeTable[] = {
    {Key::f1, scan::f1, scan::shiftF1, scan::ctrlF1, scan::altF1},
    {Key::f2, scan::f2, scan::shiftF2, scan::ctrlF2, scan::altF2},
    {Key::f3, scan::f3, scan::shiftF3, scan::ctrlF3, scan::altF3},
    {Key::f4, scan::f4, scan::shiftF4, scan::ctrlF4, scan::altF4},
    {Key::f5, scan::f5, scan::shiftF5, scan::ctrlF5, scan::altF5},
    {Key::f6, scan::f6, scan::shiftF6, scan::ctrlF6, scan::altF6},
    {Key::f7, scan::f7, scan::shiftF7, scan::ctrlF7, scan::altF7},
    {Key::f8, scan::f8, scan::shiftF8, scan::ctrlF8, scan::altF8},
    {Key::f9, scan::f9, scan::shiftF9, scan::ctrlF9, scan::altF9},
    {Key::f10, scan::f10, scan::shiftF10, scan::ctrlF10, scan::altF10},
    {Key::f11, scan::f11, scan::shiftF11, scan::ctrlF11, scan::altF11},
    {Key::f12, scan::f12, scan::shiftF12, scan::ctrlF12, scan::altF12},
    {Key::up, scan::up, scan::up, notReported, notReported},
    {Key::down, scan::down, scan::down, notReported, notReported},
    {Key::left, scan::left, scan::left, scan::ctrlLeft, notReported},
    {Key::right, scan::right, scan::right, scan::ctrlRight, notReported},
    {Key::home, scan::home, scan::home, scan::ctrlHome, notReported},
    {Key::end, scan::end, scan::end, scan::ctrlEnd, notReported},
    {Key::pageUp, scan::pageUp, scan::pageUp, scan::ctrlPageUp, notReported},
    {Key::pageDown, scan::pageDown, scan::pageDown, scan::ctrlPageDown, notReported},
    {Key::insert, scan::insert, scan::insert, notReported, notReported},
    {Key::del, scan::del, scan::del, notReported, notReported},
    {Key::backTab, scan::shiftTab, scan::shiftTab, notReported, notReported},
    {Key::keypad5, notReported, notReported, notReported, notReported},
};


// Alt wins over Ctrl, Ctrl over Shift, as on a PC.
std::uint8_t scanCodeOf(Key key, unsigned modifiers) {
    const ScanCodes& row = scanCodeTable[static_cast<std::size_t>(key)];
    if (modifiers & alt) return row.alternate;
    if (modifiers & ctrl) return row.control;
    if (modifiers & shift) return row.shifted;
    return row.plain;
}

// Keys whose sequences end in a letter: CSI X and SS3 X, with xterm's CSI 1;m X and the
// older SS3 m X for modifiers.
struct LetterKey {
    char final;
    Key key;
};
constexpr LetterKey letterKeys[] = {
    {'A', Key::up},   {'B', Key::down}, {'C', Key::right}, {'D', Key::left},
    {'H', Key::home}, {'F', Key::end},  {'E', Key::keypad5},
    {'P', Key::f1},   {'Q', Key::f2},   {'R', Key::f3},    {'S', Key::f4},
};

// Keys sent as CSI n ~, with xterm's CSI n;m ~ and rxvt's endings $ (Shift), ^ (Ctrl) and
// @ (Ctrl-Shift). 25 to 34 are the shifted F3 to F10 of VT220, rxvt and the Linux console.
struct TildeKey {
    int number;
    Key key;
    std::uint8_t modifiers;
};
constexpr TildeKey tildeKeys[] = {
    {1, Key::home, 0},     {2, Key::insert, 0},  {3, Key::del, 0},       {4, Key::end, 0},
    {5, Key::pageUp, 0},   {6, Key::pageDown, 0}, {7, Key::home, 0},     {8, Key::end, 0},
    {11, Key::f1, 0},      {12, Key::f2, 0},     {13, Key::f3, 0},       {14, Key::f4, 0},
    {15, Key::f5, 0},      {17, Key::f6, 0},     {18, Key::f7, 0},       {19, Key::f8, 0},
    {20, Key::f9, 0},      {21, Key::f10, 0},    {23, Key::f11, 0},      {24, Key::f12, 0},
    {25, Key::f3, shift},  {26, Key::f4, shift}, {28, Key::f5, shift},   {29, Key::f6, shift},
    {31, Key::f7, shift},  {32, Key::f8, shift}, {33, Key::f9, shift},   {34, Key::f10, shift},
};

// Sequences of one family that follow no pattern above.
struct FixedSequence {
    std::string_view bytes;
    Key key;
    std::uint8_t modifiers;
};
constexpr FixedSequence fixedSequences[] = {
    {"\x1b[[A", Key::f1, 0},  // Linux console F1 to F5
    {"\x1b[[B", Key::f2, 0},
    {"\x1b[[C", Key::f3, 0},
    {"\x1b[[D", Key::f4, 0},
    {"\x1b[[E", Key::f5, 0},
    {"\x1b[G", Key::keypad5, 0},  // Linux console
    {"\x1b[Z", Key::backTab, 0},
    {"\x1b[a", Key::up, shift},  // rxvt Shift with the arrows
    {"\x1b[b", Key::down, shift},
    {"\x1b[c", Key::right, shift},
    {"\x1b[d", Key::left, shift},
    {"\x1bOa", Key::up, ctrl},  // rxvt Ctrl with the arrows
    {"\x1bOb", Key::down, ctrl},
    {"\x1bOc", Key::right, ctrl},
    {"\x1bOd", Key::left, ctrl},
};

// xterm's modifier parameter m is 1 plus a bit set: 1 Shift, 2 Alt, 4 Ctrl, 8 Meta (as Alt).
constexpr int firstModifierParameter = 2;
constexpr int lastModifierParameter = 16;
std::uint8_t modifiersOfParameter(int m) {
    int bits = m - 1;
    return static_cast<std::uint8_t>(((bits & 1) ? shift : 0) | ((bits & 2) ? alt : 0) |
                                     ((bits & 4) ? ctrl : 0) | ((bits & 8) ? alt : 0));
}

struct SequenceRow {
    std::string bytes;
    Key key;
    std::uint8_t modifiers;
};

void addLetterRows(std::vector<SequenceRow>& rows) {
    for (const LetterKey& k : letterKeys) {
        rows.push_back({std::string("\x1b[") + k.final, k.key, 0});
        rows.push_back({std::string("\x1bO") + k.final, k.key, 0});
        for (int m = firstModifierParameter; m <= lastModifierParameter; ++m) {
            std::uint8_t mods = modifiersOfParameter(m);
            rows.push_back({"\x1b[1;" + std::to_string(m) + k.final, k.key, mods});
            rows.push_back({"\x1bO" + std::to_string(m) + k.final, k.key, mods});
        }
    }
}

void addTildeRows(std::vector<SequenceRow>& rows) {
    struct Ending {
        char final;
        std::uint8_t modifiers;
    };
    constexpr Ending rxvtEndings[] = {{'~', 0}, {'$', shift}, {'^', ctrl}, {'@', ctrl | shift}};
    for (const TildeKey& k : tildeKeys) {
        std::string start = "\x1b[" + std::to_string(k.number);
        for (const Ending& e : rxvtEndings)
            rows.push_back({start + e.final, k.key, static_cast<std::uint8_t>(k.modifiers | e.modifiers)});
        for (int m = firstModifierParameter; m <= lastModifierParameter; ++m) {
            auto mods = static_cast<std::uint8_t>(k.modifiers | modifiersOfParameter(m));
            rows.push_back({start + ';' + std::to_string(m) + '~', k.key, mods});
        }
    }
}

// Every known sequence, sorted by its bytes.
const std::vector<SequenceRow>& sequenceTable() {
    static const std::vector<SequenceRow> table = [] {
        std::vector<SequenceRow> rows;
        addLetterRows(rows);
        addTildeRows(rows);
        for (const FixedSequence& s : fixedSequences)
            rows.push_back({std::string(s.bytes), s.key, s.modifiers});
        std::sort(rows.begin(), rows.end(),
                  [](const SequenceRow& a, const SequenceRow& b) { return a.bytes < b.bytes; });
        return rows;
    }();
    return table;
}

const SequenceRow* findSequence(std::string_view bytes) {
    const auto& table = sequenceTable();
    auto it = std::lower_bound(table.begin(), table.end(), bytes,
                               [](const SequenceRow& row, std::string_view b) { return row.bytes < b; });
    return it != table.end() && it->bytes == bytes ? &*it : nullptr;
}

// Alt with a letter, a digit, "-" or "=": the scan codes of the PC keyboard's rows.
struct KeyRow {
    std::string_view keys;
    std::uint8_t firstScanCode;
};
constexpr KeyRow altKeyRows[] = {
    {"QWERTYUIOP", scan::altQ}, {"ASDFGHJKL", scan::altA}, {"ZXCVBNM", scan::altZ},
    {"1234567890-=", scan::alt1},
};

std::uint8_t altScanCode(char c) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    for (const KeyRow& row : altKeyRows) {
        auto at = row.keys.find(c);
        if (at != std::string_view::npos) return static_cast<std::uint8_t>(row.firstScanCode + at);
    }
    return 0;
}

DecodedKey ignored(std::size_t used) { return {DecodeOutcome::ignored, used, {}}; }
DecodedKey needMore() { return {DecodeOutcome::needMore, 0, {}}; }

DecodedKey characterKey(std::size_t used, std::uint8_t code) {
    return {DecodeOutcome::key, used, std::string(1, static_cast<char>(code))};
}

DecodedKey extendedKey(std::size_t used, std::uint8_t scanCode) {
    if (scanCode == notReported) return ignored(used);
    return {DecodeOutcome::key, used, extendedKeyText(scanCode)};
}

std::uint8_t byteAt(std::string_view bytes, std::size_t i) {
    return static_cast<std::uint8_t>(bytes[i]);
}

// One UTF-8 character to the code it is typed as, never a control code (a character whose
// only code is one, such as the section sign, code 21, would act as Ctrl-U). Malformed input
// drops its first byte, so that what follows is decoded afresh.
DecodedKey decodeUtf8Character(std::string_view bytes, bool final) {
    Utf8Step step = readUtf8(bytes);
    if (step.read == Utf8Read::cut) return final ? ignored(bytes.size()) : needMore();
    if (step.read == Utf8Read::malformed) return ignored(1);
    std::optional<std::uint8_t> typed = cp437ForCharacter(step.character.ch);
    return typed ? characterKey(step.character.length, *typed) : ignored(step.character.length);
}

// A plain byte, or the character that starts there.
DecodedKey decodeCharacter(std::string_view bytes, DecodeOptions options) {
    std::uint8_t b = byteAt(bytes, 0);
    if (b == 0) return extendedKey(1, scan::ctrl2);  // Ctrl-2, Ctrl-@ and Ctrl-Space send NUL
    if (b == code::del || b == code::backspace)      // Backspace, whichever the terminal sends
        return characterKey(1, code::backspace);
    if (b >= 0x80 && options.utf8) return decodeUtf8Character(bytes, options.final);
    return characterKey(1, b);
}

enum class Extent { complete, unfinished, broken };
struct SequenceExtent {
    Extent extent;
    std::size_t length;  // complete: the whole sequence; broken: the bytes before the fault
};

// Where the CSI or SS3 sequence at the start of bytes ends, by the general syntax: parameter
// and intermediate bytes, then one final byte. rxvt's "$" ending counts as a final byte, and
// the Linux console's "CSI [ X" as a whole.
SequenceExtent sequenceExtent(std::string_view bytes) {
    bool csi = bytes[1] == '[';
    if (csi && bytes.size() > 2 && bytes[2] == '[') {
        if (bytes.size() < 4) return {Extent::unfinished, 0};
        return byteAt(bytes, 3) >= 0x40 && byteAt(bytes, 3) <= 0x7E ? SequenceExtent{Extent::complete, 4}
                                                                   : SequenceExtent{Extent::broken, 3};
    }
    for (std::size_t i = 2; i < bytes.size(); ++i) {
        std::uint8_t b = byteAt(bytes, i);
        if (i >= longestSequence) return {Extent::broken, i};
        bool final = (b >= 0x40 && b <= 0x7E) || (csi && b == '$');
        bool inner = csi ? b >= 0x20 && b <= 0x3F : b >= '0' && b <= '9';
        if (final) return {Extent::complete, i + 1};
        if (!inner) return {Extent::broken, i};
    }
    return {Extent::unfinished, 0};
}

// An escape sequence, alone or after a further Escape that stands for Alt.
DecodedKey decodeSequence(std::string_view bytes, bool final, std::uint8_t extraModifiers) {
    SequenceExtent e = sequenceExtent(bytes);
    if (e.extent != Extent::complete) {
        if (e.extent == Extent::unfinished && !final) return needMore();
        // What came stands alone, or breaks off: Escape and O alone is Alt-O; anything
        // longer is a broken start.
        std::size_t length = e.extent == Extent::unfinished ? bytes.size() : e.length;
        if (length == 2 && bytes[1] == 'O' && extraModifiers == 0)
            return extendedKey(2, altScanCode('O'));
        return ignored(length);
    }
    const SequenceRow* row = findSequence(bytes.substr(0, e.length));
    if (row == nullptr) return ignored(e.length);
    return extendedKey(e.length, scanCodeOf(row->key, row->modifiers | extraModifiers));
}

// Escape and what follows it: a sequence, Alt with a key, or the Escape key itself.
DecodedKey decodeEscape(std::string_view bytes, DecodeOptions options) {
    if (bytes.size() == 1) return options.final ? characterKey(1, code::escape) : needMore();
    char next = bytes[1];
    if (next == '[' || next == 'O') return decodeSequence(bytes, options.final, 0);
    if (next == escape) {
        if (bytes.size() == 2) return options.final ? ignored(2) : needMore();  // Alt-Esc
        if (bytes[2] != '[' && bytes[2] != 'O') return ignored(2);
        DecodedKey inner = decodeSequence(bytes.substr(1), options.final, alt);
        if (inner.outcome != DecodeOutcome::needMore) ++inner.used;
        return inner;
    }
    std::uint8_t b = byteAt(bytes, 1);
    if (b >= 0x80 && options.utf8) {  // Alt with a character beyond ASCII: not reported
        DecodedKey inner = decodeUtf8Character(bytes.substr(1), options.final);
        return inner.outcome == DecodeOutcome::needMore ? inner : ignored(inner.used + 1);
    }
    // Alt with a letter, digit, "-" or "="; Alt with anything else is not reported.
    return extendedKey(2, altScanCode(next));
}

}  // namespace

DecodedKey decodeKey(std::string_view bytes, DecodeOptions options) {
    if (bytes.empty()) return needMore();
    if (bytes[0] == escape) return decodeEscape(bytes, options);
    return decodeCharacter(bytes, options);
}

namespace {

// A positive decimal number of at most five digits at bytes[at]; moves at past it.
std::optional<int> reportNumber(std::string_view bytes, std::size_t& at) {
    std::size_t start = at;
    int value = 0;
    while (at < bytes.size() && bytes[at] >= '0' && bytes[at] <= '9' && at - start < 5)
        value = value * 10 + (bytes[at++] - '0');
    if (at == start || value == 0) return std::nullopt;
    return value;
}

}  // namespace

std::optional<CursorReport> cursorReportAt(std::string_view bytes) {
    if (bytes.substr(0, 2) != "\x1b[") return std::nullopt;
    std::size_t at = 2;
    std::optional<int> row = reportNumber(bytes, at);
    if (!row || at >= bytes.size() || bytes[at++] != ';') return std::nullopt;
    std::optional<int> column = reportNumber(bytes, at);
    if (!column || at >= bytes.size() || bytes[at++] != 'R') return std::nullopt;
    return CursorReport{*row, *column, at};
}

void scriptLineEnds(std::string& bytes, bool& afterCr) {
    std::size_t kept = 0;
    for (char b : bytes) {
        bool dropped = b == '\n' && afterCr;
        afterCr = b == '\r';
        if (dropped) continue;
        bytes[kept++] = b == '\n' ? '\r' : b;
    }
    bytes.resize(kept);
}

bool localeNamesUtf8(const char* lcAll, const char* lcCtype, const char* lang) {
    const char* name = nullptr;
    for (const char* value : {lcAll, lcCtype, lang}) {
        if (value != nullptr && *value != '\0') {
            name = value;
            break;
        }
    }
    if (name == nullptr) return false;
    std::string_view codeset(name);
    std::size_t dot = codeset.find('.');
    if (dot == std::string_view::npos) return false;
    codeset = codeset.substr(dot + 1);
    codeset = codeset.substr(0, codeset.find('@'));
    return sameIgnoringCase(codeset, "UTF-8") || sameIgnoringCase(codeset, "utf8");
}

bool localeUsesUtf8() {
    if (localeNamesUtf8(std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG")))
        return true;
    std::string saved = std::setlocale(LC_CTYPE, nullptr);
    bool utf8 = false;
    if (std::setlocale(LC_CTYPE, "") != nullptr) {
        const char* codeset = nl_langinfo(CODESET);
        utf8 = codeset != nullptr && std::strcmp(codeset, "UTF-8") == 0;
    }
    std::setlocale(LC_CTYPE, saved.c_str());
    return utf8;
}

}  // namespace host
