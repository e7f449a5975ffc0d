// Tests of prompted entry: what keys do to the entry line, and the editor and the "Redo from
// start" dialogue on the screen model with a scripted keyboard.
#include "console/input.h"

#include <gtest/gtest.h>

#include <initializer_list>
#include <span>
#include <string>
#include <vector>

#include "console/keyboard.h"
#include "console/program.h"
#include "console/screen.h"
#include "console/test_support.h"
#include "host/keycodes.h"

namespace console {
namespace {

namespace code = host::code;
namespace scan = host::scan;
// Builds the text of a key that has no character of its own: the character 0, then the scan code.
// That leading 0 is how keys() and the failure labels below tell such a key from typed text.
constexpr auto extended = host::extendedKeyText;
std::string character(std::uint8_t c) { return std::string(1, static_cast<char>(c)); }

const std::string left = extended(scan::left), right = extended(scan::right),
                  home = extended(scan::home), end = extended(scan::end),
                  ins = extended(scan::insert), del = extended(scan::del),
                  ctrlLeft = extended(scan::ctrlLeft), ctrlRight = extended(scan::ctrlRight),
                  ctrlEnd = extended(scan::ctrlEnd), up = extended(scan::up),
                  f1 = extended(scan::f1), altX = extended(scan::altX),
                  keypad5 = extended(scan::keypad5), shiftF1 = extended(scan::shiftF1);
const std::string backspace = "\b", tab = "\t", esc = "\x1b", enter = "\r";
const std::string ctrlB = character(code::ctrlB), ctrlC = character(code::ctrlC),
                  ctrlE = character(code::ctrlE), ctrlF = character(code::ctrlF),
                  ctrlG = character(code::ctrlG), ctrlJ = character(code::ctrlJ),
                  ctrlK = character(code::ctrlK), ctrlL = character(code::ctrlL),
                  ctrlN = character(code::ctrlN), ctrlT = character(code::ctrlT),
                  ctrlU = character(code::ctrlU), ctrlBackslash = character(code::ctrlBackslash),
                  ctrlRightBracket = character(code::ctrlRightBracket);

// Key texts from pieces: an extended key stays whole, any other text is one key a character.
std::vector<std::string> keys(std::initializer_list<std::string> pieces) {
    // For example {"ab", left} gives three keys: "a", "b" and the two-character text of left. An
    // extended key must be a piece of its own, because joined behind other text it would be split
    // into a 0 and a stray character.
    std::vector<std::string> out;
    for (const std::string& piece : pieces) {
        if (!piece.empty() && piece[0] == '\0') out.push_back(piece);
        else for (char c : piece) out.emplace_back(1, c);
    }
    return out;
}

// The entry line after a whole key sequence, with the outcome of its last key alone; earlier
// outcomes are overwritten. An empty sequence leaves the outcome at ignored.
struct Typed {
    EntryLine line;
    EditOutcome last = EditOutcome::ignored;
};

// Runs the keys through applyKey on a new, empty line in overwrite mode, without screen or
// keyboard. It does not stop at enter or interrupt, so keys after those would still be applied.
Typed type(const std::vector<std::string>& sequence) {
    Typed t;
    for (const std::string& k : sequence) t.last = applyKey(t.line, k);
    return t;
}

// Each case starts from an empty line and states all three parts of the result, so a key that
// moves the cursor rightly but upsets the insert mode still fails.
TEST(EntryKeys, EditTheLineAsTheKeyTableSays) {
    struct Case {
        std::vector<std::string> keys;
        std::string text;
        std::size_t cursor;
        bool insertMode;
    };
    const Case cases[] = {
        {keys({"abc"}), "abc", 3, false},
        {keys({"abc", left, left, "X"}), "aXc", 2, false},             // overwrite
        {keys({"abc", left, left, ins, "X"}), "aXbc", 2, true},        // insert
        {keys({"abc", home, backspace}), "bc", 0, false},              // Backspace at the start
        {keys({"abc", backspace}), "ab", 2, false},
        {keys({"abc", left, backspace}), "ac", 1, false},
        {keys({backspace}), "", 0, false},
        {keys({"abc", right}), "abc ", 4, false},                      // Right at the end types a blank
        {keys({"abc", home, right}), "abc", 1, false},
        {keys({"abc", home, del}), "bc", 0, false},
        {keys({"abc", del}), "abc", 3, false},                         // nothing at the end
        {keys({"abc", home, left}), "abc", 0, false},
        {keys({"abc", home, ins, left}), "abc", 0, false},             // Left resets insert mode
        {keys({"abc", ins, backspace}), "ab", 2, true},                // Backspace keeps it
        {keys({"ab", ins, tab}), "ab      ", 8, true},                 // Tab keeps it
        {keys({"ab", ins, ins}), "ab", 2, false},
        {keys({"abcdef", home, right, right, ctrlEnd}), "ab", 2, false},
        {keys({"abc", esc}), "", 0, false},
        {keys({"abc", ctrlU}), "", 0, false},                          // Ctrl-U is Esc
        {keys({"abc", home, ctrlN}), "abc", 3, false},                 // Ctrl-N is End
        {keys({"abc", ctrlK}), "abc", 0, false},                       // Ctrl-K is Home
        {keys({"abc", ctrlRightBracket, ctrlRightBracket, ctrlBackslash}), "abc", 2, false},
        {keys({"ab", ins, ctrlJ}), "ab", 2, false},                    // Ctrl-J resets insert
        {keys({"a", tab}), "a       ", 8, false},
        {keys({"abcdefgh", tab}), "abcdefgh        ", 16, false},
        {keys({"abc", f1, up, altX, keypad5, shiftF1, ctrlG, ctrlL, ctrlT}), "abc", 3, false},
        {keys({"\x01\x1a\xe9 "}), "\x01\x1a\xe9 ", 4, false},          // Ctrl letters and codes above 127
        // Words are letters and digits: Ctrl-Left to the start of this word or the one before.
        {keys({"ab cd-ef", ctrlLeft}), "ab cd-ef", 6, false},
        {keys({"ab cd-ef", ctrlLeft, ctrlLeft}), "ab cd-ef", 3, false},
        {keys({"ab cd-ef", left, ctrlLeft}), "ab cd-ef", 6, false},     // inside a word
        {keys({"ab cd-ef", ctrlLeft, ctrlLeft, ctrlLeft, ctrlLeft}), "ab cd-ef", 0, false},
        {keys({"ab cd-ef", home, ctrlRight}), "ab cd-ef", 3, false},
        {keys({"ab cd-ef", home, right, ctrlF}), "ab cd-ef", 3, false},
        {keys({"ab cd-ef", home, ctrlRight, ctrlRight, ctrlRight}), "ab cd-ef", 8, false},
        {keys({"ab cd", home, ctrlB}), "ab cd", 0, false},
        {keys({"abc", ins, ctrlLeft}), "abc", 0, false},
    };
    for (const Case& c : cases) {
        Typed t = type(c.keys);
        std::string shown;
        // Extended keys are shown as their scan code in angle brackets, since a character 0 would
        // be lost in the message. Reading k[0] needs a key text that is not empty, and keys()
        // makes no empty ones.
        for (const std::string& k : c.keys) shown += (k[0] == '\0' ? "<" + std::to_string(k[1]) + ">" : k);
        EXPECT_EQ(t.line.text, c.text) << shown;
        EXPECT_EQ(t.line.cursor, c.cursor) << shown;
        EXPECT_EQ(t.line.insertMode, c.insertMode) << shown;
    }
}

TEST(EntryKeys, WhichKeysEndInsertMode) {
    // Enter and Ctrl-C belong here too: they finish the entry, but still reset the mode on the
    // line they leave behind.
    const std::string ending[] = {ctrlLeft, ctrlB, ctrlC, ctrlEnd, ctrlE, ctrlRight, ctrlF,
                                  ctrlJ,    home,  ctrlK, enter,   end,   ctrlN,     esc,
                                  ctrlU,    right, ctrlBackslash,  left,  ctrlRightBracket};
    const std::string keeping[] = {backspace, del, tab, "x", up, f1, ctrlG, ctrlT};
    for (bool ends : {true, false}) {
        // The two arrays differ in length, so both are made spans; without that the conditional
        // would reduce them to bare pointers and the loop would have no end to run to.
        for (const std::string& key : ends ? std::span<const std::string>(ending)
                                           : std::span<const std::string>(keeping)) {
            // A new line for each key, with the cursor between "a" and "bc": Backspace and Del
            // both have a character to delete, and Left and Right both have room to move.
            EntryLine line{"abc", 1, true};
            applyKey(line, key);
            // The last character names the key in either form: the scan code of an extended key,
            // or the code of a plain one.
            EXPECT_EQ(line.insertMode, !ends) << static_cast<int>(key.back());
        }
    }
}

TEST(EntryKeys, OutcomesTellBellEnterAndBreak) {
    struct Case {
        std::vector<std::string> keys;
        EditOutcome outcome;
    };
    // Each key meets an empty line, so Left has nowhere to go and is ignored without a bell. Keys
    // without an editing function fall into two groups: Up, Ctrl-G, Ctrl-2 and Alt-= ring, while
    // F1 and keypad 5 stay silent.
    const Case cases[] = {
        {keys({"a"}), EditOutcome::changed},   {keys({up}), EditOutcome::bell},
        {keys({ctrlG}), EditOutcome::bell},    {keys({extended(scan::ctrl2)}), EditOutcome::bell},
        {keys({f1}), EditOutcome::ignored},    {keys({keypad5}), EditOutcome::ignored},
        {keys({enter}), EditOutcome::enter},   {keys({ctrlC}), EditOutcome::interrupt},
        {keys({left}), EditOutcome::ignored},  {keys({extended(scan::altEquals)}), EditOutcome::bell},
    };
    for (const Case& c : cases) EXPECT_EQ(type(c.keys).last, c.outcome) << static_cast<int>(c.keys[0].back());

    // Home first puts the cursor at 0, so 3 can only come from Ctrl-C itself. The screen tests
    // below depend on this move, as "*Break*" must land behind the entry and not over it.
    Typed t = type(keys({"abc", home, ctrlC}));
    EXPECT_EQ(t.line.cursor, 3u);  // Ctrl-C goes to the end first
}

TEST(EntryKeys, TheEntryHoldsAtMost255Characters) {
    Typed t = type(keys({std::string(255, 'x')}));
    // An assertion that stops the test, because the cases below mean nothing unless the entry is
    // exactly full.
    ASSERT_EQ(t.line.text.size(), 255u);
    // With the cursor at the end, all three keys would lengthen the text: a character, the blank
    // that Right types there, and the blanks of Tab. Each works on its own copy of the full line.
    for (const std::vector<std::string>& more : {keys({"y"}), keys({right}), keys({tab})}) {
        EntryLine line = t.line;
        EXPECT_EQ(applyKey(line, more[0]), EditOutcome::bell);
        EXPECT_EQ(line.text, t.line.text);
    }
    // Overwriting inside a full entry does not lengthen it; inserting would.
    EntryLine line = t.line;
    // From the start, "y" replaces the first x and the length stays 255. In insert mode "z" would
    // make it 256, so it is refused and the text stays as it was.
    line.cursor = 0;
    EXPECT_EQ(applyKey(line, "y"), EditOutcome::changed);
    // Switching the mode counts as changed although the text is the same, which gives the editor
    // its reason to redraw the cursor in the other shape.
    EXPECT_EQ(applyKey(line, ins), EditOutcome::changed);
    EXPECT_EQ(applyKey(line, "z"), EditOutcome::bell);
    EXPECT_EQ(line.text, "y" + std::string(254, 'x'));
}

// ---- The editor on the screen ------------------------------------------------------------

struct InputEditor : testing::Test {
    // The attached devices work on these members: typeKeys adds to the script after SetUp has
    // attached it, and the tests read the bells and discards back from here.
    ScriptedKeyboard keyboard;
    CapturedScreen screen;
    // One entry is added to both lists at each wait for a key, before that key is read, so they
    // show the state the user sees while the editor waits. SetUp does not empty them.
    std::vector<bool> cursorShownAtWait;
    std::vector<CursorShape> shapeAtWait;

    void SetUp() override {
        // New objects rather than the members as they are, because one test calls SetUp again in a
        // loop and needs an empty script and a discard count of 0. The onWait hook has to be set
        // after this assignment, which would otherwise wipe it out.
        keyboard = ScriptedKeyboard{};
        screen = CapturedScreen{};
        keyboard.onWait = [this] {
            cursorShownAtWait.push_back(theScreen().cursorShown);
            shapeAtWait.push_back(theScreen().cursorShape);
        };
        resetErrorState();
        resetScreen();
        clearScreen();
        attachCapturedScreen(screen);
        attachScriptedKeyboard(keyboard);
    }
    void TearDown() override {
        // The attached device is kept outside the fixture and outlives it, while the onWait hook
        // points into the fixture. Detaching here keeps a later test from calling into an object
        // that is gone.
        attachKeyboard({});
        attachScreenDevice({});
        resetErrorState();
    }
    // Queues the keys; nothing is handled until inputText or inputInteger runs. A script without
    // enter ends in ProgramBreak, which several tests use to look at an unfinished entry.
    void typeKeys(std::initializer_list<std::string> pieces) {
        for (const std::string& k : keys(pieces))
            keyboard.script.push_back(KeyEvent{KeyEventKind::key, k});
    }
    static void expectCursor(int row, int column) {
        EXPECT_EQ(theScreen().cursorRow, row);
        EXPECT_EQ(theScreen().cursorColumn, column);
    }
    static std::string at(int row, int column, std::size_t count) {
        // Columns count from 1 and string positions from 0. For example at(3, 75, 6) takes
        // positions 74 to 79, the last six columns of an 80-column row.
        return rowText(row).substr(static_cast<std::size_t>(column - 1), count);
    }
    static std::string blanks(std::size_t n) { return std::string(n, ' '); }
};

TEST_F(InputEditor, RedoFromStartPassesOverTheRowBelowTheEntry) {
    // The row adds up as 24 blanks, 12 characters of prompt with its "? ", 11 of entry and 33
    // blanks, which makes 80. The bare comma causes the refusal; inside quotes it is accepted, and
    // the quotes are left out of the value. The repeated prompt starts at column 1, not at column
    // 25 again.
    locate(14, 25);
    typeKeys({"Smith, John", enter, "\"Smith, John\"", enter});
    EXPECT_EQ(inputText("Last name:", true), "Smith, John");
    EXPECT_EQ(rowText(14), blanks(24) + "Last name:? Smith, John" + blanks(33));
    EXPECT_EQ(rowText(15), blanks(80));
    EXPECT_EQ(rowText(16), "Redo from start" + blanks(65));
    EXPECT_EQ(rowText(17), "Last name:? \"Smith, John\"" + blanks(55));
    expectCursor(18, 1);
    EXPECT_FALSE(theScreen().cursorShown);
}

TEST_F(InputEditor, ThePromptWrapsWhereItStandsWithoutStartingANewRow) {
    // Six columns are left on row 3, so the 12-character prompt is split in half and the entry
    // begins at column 7 of row 4.
    locate(3, 75);
    typeKeys({"ab", enter});
    EXPECT_EQ(inputText("Last name:", true), "ab");
    EXPECT_EQ(at(3, 75, 6), "Last n");
    EXPECT_EQ(at(4, 1, 9), "ame:? ab ");
    expectCursor(5, 1);
}

TEST_F(InputEditor, IntegerMessagesComeBeforeRedoFromStart) {
    // 32768 is one above the largest 16-bit integer, hence Overflow. Each refusal takes four rows
    // (entry, empty row, message, "Redo from start"), so the prompts stand on rows 1, 5 and 9.
    typeKeys({"32768", enter, "2.5%", enter, "12", enter});
    EXPECT_EQ(inputInteger("Number: ", false), 12);
    const char* expected[] = {"Number: 32768", "", "Overflow", "Redo from start",
                              "Number: 2.5%", "", "Type mismatch", "Redo from start",
                              "Number: 12"};
    for (int row = 1; row <= 9; ++row) {
        std::string text = expected[row - 1];
        // Comparing the full width also catches leftovers to the right of the text and on the rows
        // that should be empty.
        EXPECT_EQ(rowText(row), text + blanks(80 - text.size())) << row;
    }
    expectCursor(10, 1);
}

TEST_F(InputEditor, EditsRedrawOnlyTheEntryAndBlankWhatWasDeleted) {
    putCell(1, 20, '#');  // beyond the entry: never touched
    // Two deletions at the start leave "cdef". End and Left put the cursor at 3, before the "f",
    // and the inserted X gives "cdeXf". The entry once reached column 6, so that column has to be
    // blanked while the "#" in column 20 stays.
    typeKeys({"abcdef", home, del, del, end, left, ins, "X", enter});
    EXPECT_EQ(inputText("", false), "cdeXf");
    EXPECT_EQ(at(1, 1, 20), "cdeXf" + blanks(14) + "#");
}

TEST_F(InputEditor, CursorIsShownWhileWaitingInTheShapeOfTheMode) {
    typeKeys({"a", ins, "b", enter});
    inputText("? ", false);
    // Four keys mean four waits. Ins is the second key, so its effect on the shape first shows at
    // the third wait.
    ASSERT_EQ(cursorShownAtWait.size(), 4u);
    EXPECT_EQ(cursorShownAtWait, (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(shapeAtWait, (std::vector<CursorShape>{CursorShape::underline, CursorShape::underline,
                                                     CursorShape::block, CursorShape::block}));
    EXPECT_FALSE(theScreen().cursorShown);
}

TEST_F(InputEditor, BellKeysAndAFullEntrySoundTheBell) {
    // Up and Ctrl-G ring once each, and the third bell is for the 256th x, which finds the entry
    // full.
    typeKeys({up, ctrlG, std::string(256, 'x'), enter});
    EXPECT_EQ(inputText("", false), std::string(255, 'x'));
    EXPECT_EQ(screen.bells, 3);
}

TEST_F(InputEditor, LineEndAfterEnterIsFromWhereTheCursorStood) {
    // A 100-character entry from column 1 covers rows 1 and 2; Enter with the cursor on row 1.
    typeKeys({std::string(100, 'a'), home, enter});
    EXPECT_EQ(inputText("", false), std::string(100, 'a'));
    expectCursor(2, 1);
    EXPECT_EQ(at(2, 1, 21), std::string(20, 'a') + " ");
}

TEST_F(InputEditor, LongEntryAtTheBottomScrollsAndKeepsTheCursorOnItsCharacter) {
    locate(24, 1);
    typeKeys({"Prompt above", enter});
    inputText("", false);  // leaves the cursor on row 24 after one scroll
    // "Name:" takes columns 71 to 75, so 5 of the 15 letters fit on row 24 and the other 10 wrap.
    // The wrap scrolls once more: "Prompt above" moves from row 23 to 22, and the start of the
    // entry to row 23.
    locate(24, 71);
    typeKeys({std::string(15, 'b')});
    keyboard.script.push_back(KeyEvent{KeyEventKind::key, left});
    bool broke = false;
    try {
        inputText("Name:", false);
    } catch (const ProgramBreak&) {
        broke = true;  // the script ran out: the end of input breaks the program
    }
    EXPECT_TRUE(broke);
    EXPECT_EQ(at(22, 1, 12), "Prompt above");
    EXPECT_EQ(at(23, 71, 10), "Name:bbbbb");
    // After the break the cursor stood at the end of the entry, where "*Break*" went.
    EXPECT_EQ(at(24, 1, 17), std::string(10, 'b') + "*Break*");
    EXPECT_EQ(keyboard.discards, 1);
}

TEST_F(InputEditor, TheCursorFollowsTheEntryOverTheRowEnd) {
    locate(5, 78);
    // The letters stand at columns 78, 79 and 80 of row 5 and column 1 of row 6. The first Left
    // goes onto the "d", and the second crosses back over the row end to the "c" at column 80.
    typeKeys({"abcd", left, left});
    std::vector<std::pair<int, int>> places;
    // This device replaces the captured screen for the rest of the test. It notes only frames with
    // a visible cursor, so the last place is where the editor last waited, not where the break
    // left the cursor.
    attachScreenDevice({[&places](const TextScreen& s) {
                            if (s.cursorShown) places.emplace_back(s.cursorRow, s.cursorColumn);
                        },
                        {}});
    EXPECT_THROW(inputText("", false), ProgramBreak);
    ASSERT_GE(places.size(), 3u);
    EXPECT_EQ(places.back(), std::make_pair(5, 80));
    EXPECT_EQ(at(5, 78, 3), "abc");
    EXPECT_EQ(at(6, 1, 8), "d*Break*");
}

// A key that moves many characters (an insert at the start of a long entry) is still one frame.
TEST_F(InputEditor, EachKeyIsShownInOneFrame) {
    // The "b" pushes 200 characters along, over more than two rows. Drawing them in separate
    // frames would go far past the limit of 203 keys plus 3.
    typeKeys({std::string(200, 'a'), home, ins, "b"});
    int frames = 0;
    attachScreenDevice({[&frames](const TextScreen&) { ++frames; }, {}});
    std::size_t keysTyped = keyboard.script.size();
    EXPECT_THROW(inputText("", false), ProgramBreak);
    EXPECT_LE(frames, static_cast<int>(keysTyped) + 3);  // a frame a key, the start and the break
    EXPECT_EQ(at(1, 1, 3), "baa");
}

TEST_F(InputEditor, CtrlCAndCtrlBreakStopAtTheEndOfTheEntry) {
    // The same break arrives in two ways: Ctrl-C as a key text that goes through applyKey, and
    // Ctrl-Break as an event of its own kind, which pollKey would discard but waitKeyEvent hands
    // on.
    for (bool viaSignal : {false, true}) {
        SetUp();
        typeKeys({"abc", home});
        if (viaSignal) keyboard.script.push_back(KeyEvent{KeyEventKind::ctrlBreak, {}});
        else typeKeys({ctrlC});
        // Keys typed behind the break must not reach the entry; they are type-ahead that the break
        // throws away, once.
        typeKeys({"never read"});
        EXPECT_THROW(inputInteger("N", true), ProgramBreak);
        EXPECT_EQ(at(1, 1, 13), "N? abc*Break*");
        EXPECT_EQ(keyboard.discards, 1);
    }
}

}  // namespace
}  // namespace console
