// Tests of the key decoder: byte sequences of every terminal family to PC key texts.
#include "host/keydecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/keycodes.h"

namespace {

using host::DecodeOptions;
using host::DecodeOutcome;
using host::decodeKey;
using Keys = std::vector<std::string>;

namespace scan = host::scan;
constexpr auto ext = host::extendedKeyText;

// Decodes bytes as a reader does: as far as they go, then the rest as final.
Keys decodeAll(std::string_view bytes, bool utf8 = false) {
    Keys keys;
    bool final = false;
    while (!bytes.empty()) {
        auto d = decodeKey(bytes, {utf8, final});
        if (d.outcome == DecodeOutcome::needMore) {
            EXPECT_FALSE(final) << "final decoding still needs more";
            if (final) break;
            final = true;
            continue;
        }
        EXPECT_GT(d.used, 0u);
        EXPECT_LE(d.used, bytes.size());
        if (d.outcome == DecodeOutcome::key) keys.push_back(d.key);
        bytes.remove_prefix(d.used);
    }
    return keys;
}

struct Case {
    std::string bytes;
    Keys keys;
};

// Every proper prefix of a sequence that makes one key waits for more bytes.
void expectPrefixesNeedMore(const std::string& bytes) {
    for (std::size_t n = 1; n < bytes.size(); ++n) {
        auto d = decodeKey(std::string_view(bytes).substr(0, n), {});
        EXPECT_EQ(d.outcome, DecodeOutcome::needMore) << "prefix of length " << n;
    }
}

TEST(KeyDecoder, CharacterKeys) {
    const Case cases[] = {
        {"a", {"a"}},
        {"\x03", {"\x03"}},   // Ctrl-C is a character, not a break
        {"\r", {"\r"}},
        {"\x7f", {"\b"}},     // Backspace as DEL
        {"\b", {"\b"}},       // Backspace as BS
        {"\t", {"\t"}},
        {"\x1b", {"\x1b"}},   // a lone Escape once nothing follows
        {std::string(1, '\0'), {ext(scan::ctrl2)}},  // Ctrl-2
        {"12\r", {"1", "2", "\r"}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
}

TEST(KeyDecoder, ExtendedKeysOfEveryFamily) {
    const Case cases[] = {
        // Function keys: xterm/VT220 SS3, rxvt CSI n ~, Linux console CSI [ X.
        {"\x1bOP", {ext(scan::f1)}},            {"\x1bOS", {ext(scan::f4)}},
        {"\x1b[11~", {ext(scan::f1)}},          {"\x1b[[A", {ext(scan::f1)}},
        {"\x1b[[E", {ext(scan::f5)}},           {"\x1b[15~", {ext(scan::f5)}},
        {"\x1b[21~", {ext(scan::f10)}},         {"\x1b[23~", {ext(scan::f11)}},
        {"\x1b[24~", {ext(scan::f12)}},
        // Shift: xterm parameters, VT220 F13-F20, rxvt "$".
        {"\x1b[1;2P", {ext(scan::shiftF1)}},    {"\x1bO2Q", {ext(scan::shiftF2)}},
        {"\x1b[15;2~", {ext(scan::shiftF5)}},   {"\x1b[25~", {ext(scan::shiftF3)}},
        {"\x1b[34~", {ext(scan::shiftF10)}},    {"\x1b[23$", {ext(scan::shiftF11)}},
        {"\x1b[24;2~", {ext(scan::shiftF12)}},
        // Ctrl, and Ctrl-Shift as Ctrl.
        {"\x1b[1;5P", {ext(scan::ctrlF1)}},     {"\x1b[21;5~", {ext(scan::ctrlF10)}},
        {"\x1b[23;5~", {ext(scan::ctrlF11)}},   {"\x1b[24^", {ext(scan::ctrlF12)}},
        {"\x1b[1;6P", {ext(scan::ctrlF1)}},     {"\x1b[11@", {ext(scan::ctrlF1)}},
        // Alt, Meta as Alt, Alt before Ctrl, and rxvt's Escape prefix.
        {"\x1b[1;3P", {ext(scan::altF1)}},      {"\x1bO3S", {ext(scan::altF4)}},
        {"\x1b[21;3~", {ext(scan::altF10)}},    {"\x1b[23;3~", {ext(scan::altF11)}},
        {"\x1b\x1b[24~", {ext(scan::altF12)}},  {"\x1b[1;9Q", {ext(scan::altF2)}},
        {"\x1b[1;7P", {ext(scan::altF1)}},
        // The cursor block, in normal and application mode, and Shift leaving it alone.
        {"\x1b[A", {ext(scan::up)}},            {"\x1bOB", {ext(scan::down)}},
        {"\x1b[D", {ext(scan::left)}},          {"\x1b[C", {ext(scan::right)}},
        {"\x1b[H", {ext(scan::home)}},          {"\x1bOF", {ext(scan::end)}},
        {"\x1b[1~", {ext(scan::home)}},         {"\x1b[4~", {ext(scan::end)}},
        {"\x1b[7~", {ext(scan::home)}},         {"\x1b[8~", {ext(scan::end)}},
        {"\x1b[5~", {ext(scan::pageUp)}},       {"\x1b[6~", {ext(scan::pageDown)}},
        {"\x1b[2~", {ext(scan::insert)}},       {"\x1b[3~", {ext(scan::del)}},
        {"\x1b[1;2A", {ext(scan::up)}},         {"\x1b[a", {ext(scan::up)}},
        // Ctrl with the cursor block.
        {"\x1b[1;5D", {ext(scan::ctrlLeft)}},   {"\x1bOd", {ext(scan::ctrlLeft)}},
        {"\x1b[1;5C", {ext(scan::ctrlRight)}},  {"\x1b[1;5H", {ext(scan::ctrlHome)}},
        {"\x1b[7^", {ext(scan::ctrlHome)}},     {"\x1b[1;5F", {ext(scan::ctrlEnd)}},
        {"\x1b[5;5~", {ext(scan::ctrlPageUp)}}, {"\x1b[6;5~", {ext(scan::ctrlPageDown)}},
        {"\x1b[6^", {ext(scan::ctrlPageDown)}},
        {"\x1b[Z", {ext(scan::shiftTab)}},  // Shift-Tab
        // Alt with letters, digits, "-" and "=".
        {"\x1bq", {ext(scan::altQ)}},           {"\x1bQ", {ext(scan::altQ)}},
        {"\x1bp", {ext(scan::altP)}},           {"\x1b" "a", {ext(scan::altA)}},
        {"\x1bl", {ext(scan::altL)}},           {"\x1bz", {ext(scan::altZ)}},
        {"\x1bm", {ext(scan::altM)}},           {"\x1b" "1", {ext(scan::alt1)}},
        {"\x1b" "0", {ext(scan::alt0)}},        {"\x1b-", {ext(scan::altMinus)}},
        {"\x1b=", {ext(scan::altEquals)}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
        if (c.bytes.size() > 2) expectPrefixesNeedMore(c.bytes);
    }
}

TEST(KeyDecoder, UnreportedAndUnknownSequencesAreDroppedWhole) {
    const std::string dropped[] = {
        "\x1b[E", "\x1b[G", "\x1bOE",   // keypad 5
        "\x1b[1;5A", "\x1b[1;3A",       // Ctrl-Up, Alt-Up
        "\x1b\x1b[A", "\x1b[2;5~",      // Alt-Up (rxvt), Ctrl-Ins
        "\x1b,", "\x1b\x7f", "\x1b\r",  // Alt with punctuation, Backspace, Enter
        "\x1b\t", "\x1b\x1b",           // Alt-Tab, Alt-Esc
        "\x1b[99~", "\x1b[200~",        // unknown keys, a paste mark
        "\x1b[?1;2c", "\x1b[12;40R",    // replies to queries
        "\x1b[1\x01",                   // a broken sequence; the control byte is kept
    };
    for (const std::string& bytes : dropped) {
        Keys expected = bytes.back() == '\x01' ? Keys{"\x01", "x"} : Keys{"x"};
        EXPECT_EQ(decodeAll(bytes + "x"), expected) << testing::PrintToString(bytes);
    }
}

TEST(KeyDecoder, UnfinishedStartsStandAloneWhenFinal) {
    const Case cases[] = {
        {"\x1bO", {ext(scan::altO)}},        // Alt-O
        {"\x1bO\r", {ext(scan::altO), "\r"}},
        {"\x1b[", {}},               // Alt-[ is not reported
        {"\x1b[1;5", {}},
        {"\x1b\x1b[", {}},
        {"\x1b[A\x1b[B", {ext(scan::up), ext(scan::down)}},
        {"ab\x1bOPc", {"a", "b", ext(scan::f1), "c"}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes), c.keys) << testing::PrintToString(c.bytes);
    for (const char* start : {"\x1b", "\x1b[", "\x1b[1;", "\x1b[[", "\x1bO5", "\x1b\x1b", "\x1b\x1b[2"}) {
        EXPECT_EQ(decodeKey(start, {}).outcome, DecodeOutcome::needMore) << testing::PrintToString(start);
        EXPECT_NE(decodeKey(start, {false, true}).outcome, DecodeOutcome::needMore);
    }
    EXPECT_EQ(decodeKey("", {false, true}).outcome, DecodeOutcome::needMore);
}

TEST(KeyDecoder, Utf8BecomesCodePage437) {
    const Case cases[] = {
        {"\xc3\xa9", {"\x82"}},          // e acute
        {"\xe2\x98\xba", {"\x01"}},      // the smiling face is code 1
        {"\xe2\x96\x91", {"\xb0"}},      // light shade
        {"\xc2\xa0", {"\xff"}},          // no-break space
        {"\xe2\x82\xac" "a", {"a"}},     // the euro sign has no code
        {"\xf0\x9f\x98\x80" "a", {"a"}},  // nor has an emoji
        {"\xff" "a", {"a"}},             // not UTF-8
        {"\xc3(", {"("}},                // a lead byte without its continuation
        {"\xc0\xaf" "a", {"a"}},         // an overlong form
        {"\xed\xa0\x80" "a", {"a"}},     // a surrogate
        {"\x1b\xc3\xa9" "a", {"a"}},     // Alt with a character beyond ASCII
        {"\xe2\x98", {}},                // cut short at the end
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes, true), c.keys) << testing::PrintToString(c.bytes);
    EXPECT_EQ(decodeKey("\xe2\x98", {true, false}).outcome, DecodeOutcome::needMore);
    EXPECT_EQ(decodeKey("\x1b\xe2", {true, false}).outcome, DecodeOutcome::needMore);
    // Without UTF-8 every byte is its own code.
    EXPECT_EQ(decodeAll("\xc3\xa9", false), (Keys{"\xc3", "\xa9"}));
}

}  // namespace
