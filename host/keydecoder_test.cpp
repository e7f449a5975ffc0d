// Tests of the key decoder: byte sequences of every terminal family to PC key texts.
#include "host/keydecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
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
        {"\x1b\x1bO", {}},          // Alt with an unfinished SS3 is no key, not Alt-O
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
        {"\xe2\x98\xba", {}},            // the smiling face's only code is 1: not typed
        {"\xe2\x96\x91", {"\xb0"}},      // light shade
        {"\xc2\xa0", {"\xff"}},          // no-break space
        {"\xe2\x82\xac" "a", {"a"}},     // the euro sign has no code
        {"\xf0\x9f\x98\x80" "a", {"a"}},  // nor has an emoji
        {"\xff" "a", {"a"}},             // not UTF-8
        {"\xc3(", {"("}},                // a lead byte without its continuation
        {"\xc0\xaf" "a", {"a"}},         // an overlong form
        {"\xe0\x80\xaf" "a", {"a"}},     // an overlong form in three bytes
        {"\xf0\x80\x80\xaf" "a", {"a"}},  // and in four
        {"\xf4\x90\x80\x80" "a", {"a"}},  // past U+10FFFF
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

// A typed character is never a control key: one whose only code is below 32 or 127 is not
// typed at all; one without a code is typed as its one-character transliteration, if any.
TEST(KeyDecoder, TypedCharactersAreNeverControlKeys) {
    const Case cases[] = {
        {"x\xc2\xa7y", {"x", "y"}},            // section sign, code 21 (Ctrl-U: clear)
        {"x\xc2\xb6y", {"x", "y"}},            // pilcrow, code 20
        {"x\xe2\x99\xa5y", {"x", "y"}},        // heart, code 3 (Ctrl-C: break)
        {"x\xe2\x99\xaay", {"x", "y"}},        // note, code 13 (Enter)
        {"x\xe2\x97\x98y", {"x", "y"}},        // inverse bullet, code 8 (Backspace)
        {"x\xe2\x86\x90y", {"x", "y"}},        // left arrow, code 27 (Esc)
        {"x\xe2\x96\xb2y", {"x", "y"}},        // up triangle, code 30
        {"x\xe2\x8c\x82y", {"x", "y"}},        // house, code 127
        {"\xc5\x99", {"r"}},                   // r caron, as iconv transliterates it
        {"\xc5\x81", {"L"}},                   // L stroke
        {"\xc5\x91", {"o"}},                   // o double acute
        {"\xe2\x80\x9c", {"\""}},              // a left quotation mark is one code: "
        {"x\xe2\x82\xacy", {"x", "y"}},        // the euro sign becomes EUR: three codes, none
        {"x\xe2\x80\xa6y", {"x", "y"}},        // an ellipsis becomes ...
        {"x\xf0\x9f\x98\x80y", {"x", "y"}},    // an emoji becomes iconv's "?": none
        {"Dvo\xc5\x99\xc3\xa1k", {"D", "v", "o", "r", "\xa0", "k"}},
    };
    for (const Case& c : cases) EXPECT_EQ(decodeAll(c.bytes, true), c.keys) << testing::PrintToString(c.bytes);
    // Typed as bytes, the same control codes are keys as ever.
    EXPECT_EQ(decodeAll("\x15\x03", false), (Keys{"\x15", "\x03"}));
    EXPECT_EQ(decodeAll("\x15\x03", true), (Keys{"\x15", "\x03"}));
}

TEST(KeyDecoder, CursorPositionAnswers) {
    const struct {
        std::string bytes;
        int row, column;  // 0: not an answer
        std::size_t length;
    } cases[] = {
        {"\x1b[12;40R", 12, 40, 8},
        {"\x1b[1;1Rabc", 1, 1, 6},      // what follows is not part of it
        {"\x1b[99999;1R", 99999, 1, 10},
        {"\x1b[12;40", 0, 0, 0},        // not complete yet
        {"\x1b[12R", 0, 0, 0},
        {"\x1b[;40R", 0, 0, 0},
        {"\x1b[0;40R", 0, 0, 0},
        {"\x1b[12;40~", 0, 0, 0},
        {"\x1b[123456;1R", 0, 0, 0},    // longer than any terminal
        {"x\x1b[12;40R", 0, 0, 0},      // only at the start
    };
    for (const auto& c : cases) {
        std::optional<host::CursorReport> report = host::cursorReportAt(c.bytes);
        EXPECT_EQ(report.has_value(), c.row != 0) << testing::PrintToString(c.bytes);
        if (!report || c.row == 0) continue;
        EXPECT_EQ(report->row, c.row);
        EXPECT_EQ(report->column, c.column);
        EXPECT_EQ(report->length, c.length);
    }
}

}  // namespace

namespace {

// The locale variables as a test sets them, put back afterwards.
class LocaleVariables : public testing::Test {
protected:
    static constexpr const char* names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    std::vector<std::optional<std::string>> saved;

    void SetUp() override {
        for (const char* name : names) {
            const char* value = std::getenv(name);
            saved.push_back(value ? std::optional<std::string>(value) : std::nullopt);
        }
    }
    void TearDown() override {
        for (std::size_t i = 0; i < saved.size(); ++i) {
            if (saved[i]) setenv(names[i], saved[i]->c_str(), 1);
            else unsetenv(names[i]);
        }
    }
    void set(const char* lcAll, const char* lcCtype, const char* lang) {
        const char* values[] = {lcAll, lcCtype, lang};
        for (std::size_t i = 0; i < 3; ++i) {
            if (values[i]) setenv(names[i], values[i], 1);
            else unsetenv(names[i]);
        }
    }
};

TEST_F(LocaleVariables, TheFirstLocaleSetNamesTheCharacterSet) {
    struct NameCase {
        const char* lcAll;
        const char* lcCtype;
        const char* lang;
        bool utf8;
    };
    const NameCase cases[] = {
        {nullptr, nullptr, "en_US.UTF-8", true},
        {nullptr, nullptr, "de_DE.utf8", true},
        {nullptr, nullptr, "xx_YY.Utf-8@euro", true},    // any case, a modifier after it
        {nullptr, "C.UTF-8", "C", true},                   // LC_CTYPE before LANG
        {"C", "C.UTF-8", "en_US.UTF-8", false},            // LC_ALL before everything
        {"", "", "en_US.UTF-8", true},                     // empty counts as not set
        {"", "en_GB.ISO-8859-1", "en_US.UTF-8", false},
        {nullptr, nullptr, "UTF-8", false},                // no character set part
        {nullptr, nullptr, "en_US.UTF-16", false},
        {nullptr, nullptr, "en_US@UTF-8", false},          // a modifier is no character set
        {nullptr, nullptr, nullptr, false},
    };
    for (const NameCase& c : cases) {
        auto show = [](const char* v) { return v ? std::string(v) : std::string("(unset)"); };
        EXPECT_EQ(host::localeNamesUtf8(c.lcAll, c.lcCtype, c.lang), c.utf8)
            << show(c.lcAll) << " " << show(c.lcCtype) << " " << show(c.lang);
    }
}

TEST_F(LocaleVariables, AUtf8LocaleThatIsNotInstalledIsUtf8) {
    // Names the system has no locale for, as a container's LANG often is.
    for (const char* name : {"xx_YY.UTF-8", "zz_ZZ.utf8"}) {
        set(nullptr, nullptr, name);
        EXPECT_TRUE(host::localeUsesUtf8()) << name;
        set(name, nullptr, "C");
        EXPECT_TRUE(host::localeUsesUtf8()) << name;
    }
    set("C", nullptr, "xx_YY.UTF-8");
    EXPECT_FALSE(host::localeUsesUtf8());
    set(nullptr, nullptr, "C.UTF-8");  // installed everywhere glibc is
    EXPECT_TRUE(host::localeUsesUtf8());
}

}  // namespace
