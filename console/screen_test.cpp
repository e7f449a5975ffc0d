// Tests of the screen model: the character rule, wrap, fit, zones, scrolling, row 25, the
// number format, templates, locate, the start state and redirected output.
#include "console/screen.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "console/test_support.h"

namespace console {
namespace {

// The device attached in start reports into fake, a member, so the fixture detaches it in
// TearDown, before fake goes away. The model is one per process, so a test that changed it would
// leak into the next without the reset in SetUp.
struct ScreenFixture : ::testing::Test {
    CapturedScreen fake;

    void SetUp() override { start(); }
    void TearDown() override { attachScreenDevice({}); }

    // Also called inside tests to give a table case a new screen. The order matters: whatever the
    // reset causes is wiped when fake is replaced, so counting begins at zero once the device is
    // attached. Replacing fake also drops an onPresent set earlier, so a test that needs one sets
    // it again after start.
    void start(int row = 1, int column = 1, bool redirected = false) {
        resetScreen(row, column, redirected);
        fake = CapturedScreen{};
        attachCapturedScreen(fake);
    }
    // Writes the model directly, unlike console::placeCursor, which it hides inside the fixture.
    // No present is counted and line mode stays on, so a test can begin anywhere without
    // disturbing what it measures. Nothing is range checked, and pendingWrap is accepted as a
    // column.
    static void placeCursor(int row, int column) {
        theScreen().cursorRow = row;
        theScreen().cursorColumn = column;
    }
    static void expectCursor(int row, int column) {
        EXPECT_EQ(theScreen().cursorRow, row);
        EXPECT_EQ(theScreen().cursorColumn, column);
    }
    // The text of a row from a column on, count characters long.
    static std::string at(int row, int column, std::size_t count) {
        // Columns are 1-based and string positions 0-based. substr shortens a count that runs past
        // column 80, but a column beyond 81 would throw.
        return rowText(row).substr(static_cast<std::size_t>(column - 1), count);
    }
    // Changes only the codes and keeps the attributes. The device is not told, so marking rows
    // adds nothing to presents or to the scroll count.
    static void markRow(int row, char mark) {
        for (Cell& cell : theScreen().cells[static_cast<std::size_t>(row - 1)])
            cell.code = static_cast<std::uint8_t>(mark);
    }
};

const std::string blankRow(80, ' ');
const std::string text10 = "0123456789";
// The halves differ so that a text that starts or wraps at the wrong column compares unequal; a
// row of one repeated letter could hide a shift.
const std::string text80 = std::string(40, 'a') + std::string(40, 'b');
const std::string text100 = text80 + std::string(20, 'c');

// ---- Fit rule, wrap and endings ------------------------------------------------------------

using ScreenPrint = ScreenFixture;

// A text that does not fit in the rest of the row first ends the line. From column 75 there are 6
// columns left, so 6 characters stay and 10 move to row 2. The text may end exactly in column 80,
// which leaves the cursor at 81 (pendingWrap) and the row unchanged until more is written.
TEST_F(ScreenPrint, FitRuleWrapAndEndings) {
    struct Case {
        const char* what;
        int column;
        std::function<void()> print;
        int row2Column;  // where row 2 shows expected2 (0: row 2 stays blank)
        std::string expected1;  // row 1 from column `column`
        std::string expected2;
        int endRow, endColumn;
    };
    // The number 12 is written as " 12 ", 4 characters: from 77 it ends at 81 and fits, from 78 it
    // would need 82 and goes to the next row. 100 characters fit in no row: from column 1 they
    // start at once, from column 5 the line ends first, then 80 fill row 2 and 20 go to row 3,
    // leaving column 21.
    const Case cases[] = {
        {"80 characters fill the row, line end", 1, [] { printLine(text80); }, 0, text80, "", 2, 1},
        {"10 characters at 75 end the line first", 75, [] { printText(text10); }, 1, "      ",
         text10, 2, 11},
        {"6 characters at 75 fit exactly", 75, [] { printText("abcdef"); }, 0, "abcdef", "", 1,
         pendingWrap},
        {"100 characters from 1 wrap", 1, [] { printText(text100); }, 1, text80,
         std::string(20, 'c'), 2, 21},
        {"100 characters from 5 end the line, then wrap", 5, [] { printText(text100); }, 1,
         blankRow.substr(4), text80, 3, 21},
        {"number 12 at 78 ends the line", 78, [] { printNumber(12); }, 1, "   ", " 12 ", 2, 5},
        {"number 12 at 77 fits into pendingWrap", 77, [] { printNumber(12); }, 0, " 12 ", "", 1,
         pendingWrap},
        {"number line -7 at 1", 1, [] { printNumberLine(-7); }, 0, "-7 ", "", 2, 1},
        {"empty text at pendingWrap stays", pendingWrap, [] { printText(""); }, 0, "", "", 1,
         pendingWrap},
        {"a character at pendingWrap goes on", pendingWrap, [] { printText("x"); }, 1, "", "x",
         2, 2},
        {"empty printLine at pendingWrap advances one row", pendingWrap, [] { printLine(); }, 0,
         "", "", 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        placeCursor(1, c.column);
        c.print();
        // A case that starts at pendingWrap has no cell of row 1 at its column, so there is
        // nothing to compare there.
        if (c.column <= screenColumns) {
            EXPECT_EQ(at(1, c.column, c.expected1.size()), c.expected1);
        }
        if (c.row2Column == 0) EXPECT_EQ(rowText(2), blankRow);
        else EXPECT_EQ(at(2, c.row2Column, c.expected2.size()), c.expected2);
        // Only the 100 characters started at column 5 reach row 3, and what arrives there is the
        // run of c at the end of text100.
        if (c.endRow == 3) {
            EXPECT_EQ(at(3, 1, 20), std::string(20, 'c'));
        }
        expectCursor(c.endRow, c.endColumn);
    }
}

TEST_F(ScreenPrint, ZonesAdvanceOrEndTheLine) {
    struct Case {
        int column;
        std::string text;
        int endRow, endColumn;
    };
    // Zones start at 1, 15, 29, 43 and 57. Columns 71 to 80 are too few for another 14-wide zone,
    // so from 57 on the line ends instead. The last case combines both rules: 10 characters do not
    // fit at 75, go to row 2, end at column 11, and the zone then moves the cursor to 15.
    const Case cases[] = {
        {1, "123456789", 1, 15},
        {1, std::string(14, 'z'), 1, 29},  // at 15 the next zone start is 29
        {15, "", 1, 29},
        {56, "", 1, 57},
        {57, "", 2, 1},
        {71, "", 2, 1},
        {pendingWrap, "", 2, 1},
        {75, "abcdefghij", 2, 15},  // the fit rule moves the text to the next row first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.column);
        start();
        placeCursor(1, c.column);
        printZone(c.text);
        expectCursor(c.endRow, c.endColumn);
    }
    // The text ends at column 3 and the next zone starts at 15, so 12 blank cells stand between b
    // and c.
    start();
    printZone("ab");
    printText("c");
    EXPECT_EQ(at(1, 1, 16), "ab            c ");
}

// ---- Characters and control codes ----------------------------------------------------------

using ScreenCharacters = ScreenFixture;

TEST_F(ScreenCharacters, ControlCodes) {
    struct Case {
        const char* what;
        int row, column;
        std::string text;
        int endRow, endColumn;
    };
    // Tab stops are 1, 9, 17 and so on, up to 73, and a tab moves at least one column. At
    // pendingWrap the wrap comes first, so the tab counts from column 1 of row 2 and ends at 9.
    // The cursor codes 28 to 31 do not scroll: where a move would leave rows 1 to 24, the cursor
    // stays put.
    const Case cases[] = {
        {"CR", 3, 5, "\r", 4, 1},
        {"LF", 3, 5, "\n", 4, 1},
        {"tab from 1", 1, 1, "\t", 1, 9},
        {"tab from 8 writes one blank", 1, 8, "\t", 1, 9},
        {"tab from 9 writes eight", 1, 9, "\t", 1, 17},
        {"tab from 73 reaches pendingWrap", 1, 73, "\t", 1, pendingWrap},
        {"tab at pendingWrap wraps", 1, pendingWrap, "\t", 2, 9},
        {"bell does not move", 3, 5, "\a", 3, 5},
        {"11 homes", 5, 5, "\x0b", 1, 1},
        {"12 homes", 5, 5, "\x0c", 1, 1},
        {"28 right", 3, 5, "\x1c", 3, 6},
        {"28 from 80 to next row", 3, 80, "\x1c", 4, 1},
        {"28 from 80 on row 24 stays", 24, 80, "\x1c", 24, 80},
        {"29 left", 3, 5, "\x1d", 3, 4},
        {"29 from 1 to row above", 3, 1, "\x1d", 2, 80},
        {"29 from 1 on row 1 stays", 1, 1, "\x1d", 1, 1},
        {"29 from 1 on row 25 stays", 25, 1, "\x1d", 25, 1},
        {"30 up", 2, 3, "\x1e", 1, 3},
        {"30 on row 25 stays", 25, 3, "\x1e", 25, 3},
        {"31 down", 23, 3, "\x1f", 24, 3},
        {"31 on row 24 stays", 24, 3, "\x1f", 24, 3},
        {"other codes below 32 are characters", 3, 5, "\x01\x08\x1b", 3, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start();
        placeCursor(c.row, c.column);
        writeCharacters(c.text);
        expectCursor(c.endRow, c.endColumn);
    }
    // Reads the screen left by the last case, since start runs at the top of the loop and not
    // after it. The case with the codes 1, 8 and 27 must therefore stay last in the table.
    EXPECT_EQ(at(3, 5, 3), "\x01\x08\x1b");
}

// The tab replaces what was in the cells it passes: columns 1 to 8 of the marked row become blank
// and column 9 keeps its mark. Code 12 leaves row 25 alone, whereas clearScreen blanks that row
// too.
TEST_F(ScreenCharacters, TabWritesBlanksAndTwelveBlanksTheTextViewOnly) {
    markRow(1, '#');
    writeCharacters("\t");
    EXPECT_EQ(at(1, 1, 9), "        #");
    markRow(24, '#');
    markRow(25, '%');
    writeCharacters("\x0c");
    for (int row = 1; row <= textViewRows; ++row) EXPECT_EQ(rowText(row), blankRow) << row;
    EXPECT_EQ(rowText(25), std::string(80, '%'));
}

// Code 13 would end the line in writeCharacters; here it lands in the cell and the cursor does not
// move. Row 4, column 7 is cells[3][6], because the grid itself counts from 0.
TEST_F(ScreenCharacters, PutCellIsAGlyphWithoutControlMeaning) {
    putCell(4, 7, 13);
    EXPECT_EQ(theScreen().cells[3][6], (Cell{13, defaultAttribute}));
    expectCursor(1, 1);
    EXPECT_EQ(fake.presents, 1);
}

// ---- Scrolling and row 25 ------------------------------------------------------------------

using ScreenScroll = ScreenFixture;

// The text is written on row 24 first and the line end then scrolls, so it is found on row 23. The
// old row 1 is lost, the marks of rows 2 and 23 move up by one, and the cursor stays on row 24.
TEST_F(ScreenScroll, PrintLineOnRow24ScrollsRowsOneTo24Only) {
    markRow(1, '1');
    markRow(2, '2');
    markRow(23, 'w');
    markRow(25, '%');
    placeCursor(24, 1);
    printLine("last");
    EXPECT_EQ(rowText(1), std::string(80, '2'));
    EXPECT_EQ(rowText(22), std::string(80, 'w'));
    EXPECT_EQ(at(23, 1, 5), "last ");
    EXPECT_EQ(rowText(24), blankRow);
    EXPECT_EQ(rowText(25), std::string(80, '%'));
    expectCursor(24, 1);
}

// Leaving row 25 costs one scroll each time and leads to row 24, not to a row 26. The w row shows
// the count: it starts on 24, stands on 23 after the line end and on 22 after the wrap. Row 25
// keeps the y, as it does not take part in the scroll.
TEST_F(ScreenScroll, OutputOnRow25ScrollsTheTextViewAndGoesToRow24) {
    markRow(24, 'w');
    locate(25, 1);
    lineEnd();
    expectCursor(24, 1);
    EXPECT_EQ(rowText(23), std::string(80, 'w'));
    locate(25, 80);
    writeCharacters("yz");  // y fills column 80 of row 25; z wraps to row 24 after a scroll
    EXPECT_EQ(rowText(25).back(), 'y');
    EXPECT_EQ(rowText(22), std::string(80, 'w'));
    EXPECT_EQ(at(24, 1, 2), "z ");
    expectCursor(24, 2);
}

TEST_F(ScreenScroll, StartOnRow25ScrollsOnceBeforeTheFirstOutput) {
    // The marks are set after start because the reset blanks the grid. The cursor is already on
    // row 24 here, but the scroll is still owed and happens only when x is printed.
    start(25, 7);
    expectCursor(24, 7);
    markRow(24, 'p');  // what the screen showed at the start
    markRow(25, '%');
    printText("x");
    EXPECT_EQ(rowText(23), std::string(80, 'p'));
    EXPECT_EQ(at(24, 6, 3), " x ");
    printLine("y");  // no second scroll: y follows x on row 24, then the line end scrolls
    EXPECT_EQ(at(22, 1, 1), "p");
    EXPECT_EQ(at(23, 7, 2), "xy");
    EXPECT_EQ(rowText(25), std::string(80, '%'));

    start(24, 1);  // a row above the last: the text goes where the cursor stands
    markRow(23, 'q');
    printText("c");
    EXPECT_EQ(rowText(23), std::string(80, 'q'));
    EXPECT_EQ(at(24, 1, 2), "c ");
    EXPECT_FALSE(theScreen().scrollBeforeFirstOutput);

    // A start on row 25 owes a scroll, and clearScreen cancels it. If the debt survived, the first
    // text would be scrolled away from row 1 or the blank screen moved for nothing.
    start(25, 1);
    clearScreen();  // nothing left to scroll
    printText("a");
    EXPECT_EQ(at(1, 1, 1), "a");
    EXPECT_FALSE(theScreen().scrollBeforeFirstOutput);
}

// ---- The entry editor's cursor ---------------------------------------------------------------

using ScreenEditorCursor = ScreenFixture;

TEST_F(ScreenEditorCursor, PendingWrapGoesToTheNextRowAndScrollsOnlyAtTheBottom) {
    placeCursor(3, 7);
    wrapPendingCursor();  // nothing waits
    expectCursor(3, 7);
    EXPECT_EQ(fake.presents, 0);
    placeCursor(3, pendingWrap);
    wrapPendingCursor();
    expectCursor(4, 1);
    markRow(3, '3');
    markRow(25, '%');
    // From row 24 and from row 25 alike, the wrap scrolls once and ends on row 24. Two rounds move
    // the mark of row 3 up to row 1.
    for (int row : {textViewRows, screenRows}) {
        placeCursor(row, pendingWrap);
        wrapPendingCursor();
        expectCursor(textViewRows, 1);
    }
    EXPECT_EQ(rowText(1), std::string(80, '3'));  // scrolled twice
    EXPECT_EQ(rowText(25), std::string(80, '%'));
}

TEST_F(ScreenEditorCursor, PlaceShapeAndVisibilityInOneFrame) {
    // The qualified name is needed, since the fixture's own placeCursor would be found first. The
    // position is the last cell of the screen, which the editor may use although row 25 does not
    // scroll.
    console::placeCursor(25, 80, CursorShape::block, true);
    expectCursor(25, 80);
    EXPECT_EQ(theScreen().cursorShape, CursorShape::block);
    EXPECT_TRUE(theScreen().cursorShown);
    EXPECT_EQ(fake.presents, 1);
}

// ---- Number format --------------------------------------------------------------------------

TEST(ScreenNumberFormat, SignDigitsBlank) {
    struct Case {
        std::int16_t value;
        const char* text;
    };
    // Zero takes the blank sign like a positive number. -32768 has no positive counterpart in 16
    // bits, so its digits cannot come from negating the value within std::int16_t.
    const Case cases[] = {
        {3, " 3 "}, {-3, "-3 "}, {0, " 0 "}, {-32768, "-32768 "}, {32767, " 32767 "}, {10, " 10 "},
    };
    for (const Case& c : cases) EXPECT_EQ(numberText(c.value), c.text) << c.value;
}

// ---- Templates ------------------------------------------------------------------------------

const char* const matchLine = R"(\            \ \       \  (\ \)-\       \)";

// What printUsing writes for the values without a line end, as redirected bytes.
std::string templateText(std::string_view printTemplate, const std::vector<std::string>& values) {
    // The detaching sits in a destructor so that it also happens when printUsing raises, as it
    // does for the template "abc". It replaces the device of a running fixture as well and leaves
    // the model redirected, so a fixture test should call this function last.
    struct Detach {
        ~Detach() { attachScreenDevice({}); }
    } detach;
    CapturedScreen captured;
    resetScreen(1, 1, true);
    attachCapturedScreen(captured);
    // The views point into values, which outlives the call; the vector of views is a temporary and
    // lasts until printUsing returns.
    printUsing(printTemplate, std::vector<std::string_view>(values.begin(), values.end()), false);
    return captured.bytes;
}

TEST(ScreenTemplate, FieldsCutPadAndRepeat) {
    using Values = std::vector<std::string>;
    struct Case {
        const char* what;
        const char* printTemplate;
        Values values;
        std::string text;
    };
    // A field is two backslashes with nothing or only blanks between them, and its width counts
    // both. A value is cut or padded to that width in characters before control codes act, so a
    // tab counts as one: in a field of 4, x, tab and y get one blank of padding, and the tab then
    // writes 5 blanks from column 4 to 9. After the last value, literal text runs on up to the
    // next field.
    const Case cases[] = {
        {"match line", matchLine, {"Smith", "John", "206", "555-1234"},
         "Smith          John       (206)-555-1234 "},
        {"long first value is cut, empty third is blanks", matchLine,
         {"Abcdefghijklmnopqrst", "J", "", "1"}, "Abcdefghijklmn J          (   )-1        "},
        {"literal up to the next field follows the last value", R"(A\\B\\C)", {"x"}, "Ax B"},
        {"all fields used: the trailing literal too", R"(A\\B\\C)", {"x", "y"}, "Ax By C"},
        {"values beyond the last field start again", R"(A\\B\\C)", {"x", "y", "z"},
         "Ax By CAz B"},
        {"backslash not closed after blanks only is literal", R"(\x\ \)", {"ab"}, "\\xab "},
        {"trailing lone backslash is literal", R"(\ \\  )", {"q"}, "q  \\  "},
        {"two backslashes make a field of width 2", R"(\\\)", {"abc"}, "ab\\"},
        {"no values write nothing", matchLine, {}, ""},
        // Control codes in a value keep their effect on the stream, wherever they stand.
        {"a tab expands by the stream's column", R"(AB\  \)", {"x\ty"}, "ABx     y "},
        {"a CR in a value ends the line", R"(<\ \>)", {"a\rb"}, "<a\r\nb>"},
        {"a tab past the first eight bytes", matchLine, {"Abcdefghij\t", "J", "1", "2"},
         "Abcdefghij" + std::string(9, ' ') + " J          (1  )-2        "},
        {"a tab in a literal expands too", "<\t\\ \\>", {"x"}, "<       x  >"},
    };
    for (const Case& c : cases) EXPECT_EQ(templateText(c.printTemplate, c.values), c.text) << c.what;
    // Fields of 14, 9, 3 and 9 make 35, and the literal characters between them add 6.
    EXPECT_EQ(templateText(matchLine, {"Smith", "John", "206", "555-1234"}).size(), 41u);
}

using ScreenPrintUsing = ScreenFixture;

// The 41 characters would not fit from column 70, yet the line is not ended first: 11 stay on row
// 1 and 30 wrap to row 2. The second template writes 5 characters without a line end, so the
// cursor rests at column 6.
TEST_F(ScreenPrintUsing, WritesByTheCharacterRuleWithoutFit) {
    placeCursor(1, 70);
    printUsing(matchLine, {"Smith", "John", "206", "555-1234"}, true);
    EXPECT_EQ(at(1, 70, 11), "Smith      ");
    EXPECT_EQ(at(2, 1, 30), "    John       (206)-555-1234 ");
    expectCursor(3, 1);
    printUsing(R"(<\ \>)", {"a"}, false);
    expectCursor(3, 6);
}

TEST_F(ScreenPrintUsing, EmptyTemplateRaisesBeforeWriting) {
    placeCursor(2, 3);
    EXPECT_EQ(errorOf([] { printUsing("", {"a"}, true); }), 5);
    EXPECT_EQ(rowText(2), blankRow);
    expectCursor(2, 3);
    EXPECT_EQ(fake.presents, 0);
}

// A backslash followed by a letter opens no field. The literal is written once although two values
// are given, and the error comes before the requested line end, which is why the cursor stays on
// row 1 at column 5.
TEST_F(ScreenPrintUsing, TemplateWithoutFieldIsWrittenOnceThenRaises) {
    std::string shown;
    fake.onPresent = [&](const TextScreen&) { shown = rowText(1).substr(0, 6); };
    EXPECT_EQ(errorOf([] { printUsing(R"(ab\c)", {"x", "y"}, true); }), 5);
    EXPECT_EQ(shown, "ab\\c  ");  // on the device before the error unwinds
    expectCursor(1, 5);
    EXPECT_EQ(errorOf([] { templateText("abc", {"x"}); }), 5);
}

// ---- locate and clearScreen -----------------------------------------------------------------

using ScreenLocate = ScreenFixture;

TEST_F(ScreenLocate, OmittedArgumentsKeepTheCurrentOne) {
    struct Case {
        int row, column, endRow, endColumn;
    };
    // Zero keeps the current row or column, so locate(0, 0) moves nothing; it still ends line
    // mode.
    const Case cases[] = {
        {0, 10, 3, 10}, {7, 0, 7, 5}, {0, 0, 3, 5}, {25, 80, 25, 80}, {1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        start();
        placeCursor(3, 5);
        locate(c.row, c.column);
        expectCursor(c.endRow, c.endColumn);
        EXPECT_FALSE(theScreen().lineMode);
    }
    // The kept row is the one the cursor has reached, here row 2 after the line end, not the row
    // of the last locate or the start.
    start();
    printLine("a");
    locate(0, 10);
    printText("b");
    EXPECT_EQ(at(2, 10, 1), "b");
}

TEST_F(ScreenLocate, OutOfRangeRaisesFiveAndLeavesTheCursor) {
    struct Case {
        int row, column;
    };
    // Values just past each edge, and two where one argument is omitted: the other is still
    // checked. Only 0 means omitted, so -1 raises.
    const Case cases[] = {{26, 1}, {1, 81}, {-1, 1}, {1, -1}, {100, 0}, {0, 200}};
    placeCursor(3, 5);
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { locate(c.row, c.column); }), 5) << c.row << "," << c.column;
        expectCursor(3, 5);
    }
    // A refused locate has no side effect at all: line mode goes on and the device is not called.
    EXPECT_TRUE(theScreen().lineMode);
    EXPECT_EQ(fake.presents, 0);
}

// Row 25 at pendingWrap is where ordinary output would scroll first. clearScreen simply drops the
// waiting wrap, and all its changes reach the device as one present.
TEST_F(ScreenLocate, ClearScreenBlanksAllRowsFromPendingWrapOnRow25) {
    for (int row = 1; row <= screenRows; ++row) markRow(row, '#');
    placeCursor(25, pendingWrap);
    clearScreen();
    for (int row = 1; row <= screenRows; ++row) EXPECT_EQ(rowText(row), blankRow) << row;
    expectCursor(1, 1);
    EXPECT_FALSE(theScreen().lineMode);
    EXPECT_EQ(fake.presents, 1);
}

// ---- The device: present, bell, line-mode transcript ----------------------------------------

using ScreenDeviceCalls = ScreenFixture;

// An empty text changes nothing and so is not shown, while a template with four fields and a line
// end counts as a single operation.
TEST_F(ScreenDeviceCalls, PresentOncePerChangingOperation) {
    printText("abc");
    EXPECT_EQ(fake.presents, 1);
    printText("");
    EXPECT_EQ(fake.presents, 1);
    printUsing(matchLine, {"a", "b", "c", "d"}, true);
    EXPECT_EQ(fake.presents, 2);
}

TEST_F(ScreenDeviceCalls, LineModeTranscriptUntilTheFirstLocate) {
    placeCursor(1, 80);
    writeCharacters("ab\a");
    lineEnd();
    using K = ScreenEvent::Kind;
    // The a fills column 80, so the b must wrap first. That wrap enters the transcript as a
    // lineEnd just before the b, in the same form as the explicit lineEnd at the close.
    const std::vector<std::pair<K, std::uint8_t>> expected = {
        {K::character, 'a'}, {K::lineEnd, 0}, {K::character, 'b'}, {K::bell, 0}, {K::lineEnd, 0}};
    // A hard assertion, because the loop below indexes fake.events up to the expected size.
    ASSERT_EQ(fake.events.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(fake.events[i].kind, expected[i].first) << i;
        EXPECT_EQ(fake.events[i].code, expected[i].second) << i;
    }
    EXPECT_EQ(fake.bells, 0);  // in line mode the bell is shown in its place in the stream

    locate(5, 5);
    int presentsBefore = fake.presents;
    writeCharacters("x\ay");
    EXPECT_EQ(fake.events.size(), expected.size());
    EXPECT_EQ(fake.bells, 1);
    // Outside line mode the bell goes through its own callback and not through the transcript.
    // Showing x first keeps the order of the text and the sound.
    EXPECT_EQ(fake.presents, presentsBefore + 2);  // x shown before the bell, y after
}

// Every scroll of rows 1 to 24 since the device last looked is counted for it, up to 24 (by
// then nothing of the text view is left), and spent when it has looked.
TEST_F(ScreenDeviceCalls, ScrollsAreCountedUntilTheDeviceLooks) {
    std::vector<int> seen;
    // The callback sees the count before it is spent, so the recorded values are what a device
    // could act on.
    fake.onPresent = [&](const TextScreen& s) { seen.push_back(s.textViewScrolls); };
    placeCursor(23, 1);
    printLine("no scroll");
    printLine("scrolls");
    printText("after");
    scrollTextView();
    {
        ScreenUpdate hold;
        for (int k = 0; k < 3; ++k) printLine("held");
    }
    {
        ScreenUpdate hold;
        for (int k = 0; k < 30; ++k) lineEnd();
    }
    // One entry for each present: the line from row 23 to 24 scrolls nothing, the next scrolls
    // once, the plain text not at all, and scrollTextView once. Each hold gives one entry however
    // many lines it covers: 3 for the first, and 30 line ends capped at 24 for the second.
    EXPECT_EQ(seen, (std::vector<int>{0, 1, 0, 1, 3, 24}));
    EXPECT_EQ(theScreen().textViewScrolls, 0);

    start(25, 7);
    seen.clear();
    fake.onPresent = [&](const TextScreen& s) { seen.push_back(s.textViewScrolls); };
    printText("x");  // the scroll owed by a start on row 25
    EXPECT_EQ(seen, std::vector<int>{1});
}

// ---- Redirected output ----------------------------------------------------------------------

using ScreenRedirected = ScreenFixture;

TEST_F(ScreenRedirected, PrintedCharactersBecomeBytes) {
    struct Case {
        const char* what;
        std::function<void()> print;
        std::string bytes;
        int streamColumn;
    };
    const std::string a75(75, 'a');
    const std::string a56(56, 'a');
    // The fit rule uses the stream's column: 75 characters leave it at 76, so 10 more start a new
    // line. A text longer than 80 is not broken, but leaves the column at 101, so the next x ends
    // the line first. The literal before b is split because b is a hex digit and would otherwise
    // join the escape \x0c.
    const Case cases[] = {
        {"line", [] { printLine("ab"); }, "ab\r\n", 1},
        {"LF and CR in a text", [] { writeCharacters("a\nb\rc"); }, "a\r\nb\r\nc", 2},
        {"fit counts the stream", [&] { printText(a75); printText(text10); },
         a75 + "\r\n" + text10, 11},
        {"long text is not broken", [] { printText(text100); printText("x"); },
         text100 + "\r\nx", 2},
        {"zone", [] { printZone("abc"); printText("d"); }, "abc           d", 16},
        {"zone at 57 ends the line", [&] { printText(a56); printZone(""); }, a56 + "\r\n", 1},
        {"tab by the stream column", [] { writeCharacters("ab\tc"); }, "ab      c", 10},
        {"bell and cursor codes take no column", [] { writeCharacters("a\a\x1c\x0c" "b"); },
         "a\a\x1c\x0c" "b", 3},
        {"other control codes take one", [] { writeCharacters("\x01\x1b"); }, "\x01\x1b", 3},
        {"number line", [] { printNumberLine(-5); }, "-5 \r\n", 1},
        {"template", [] { printUsing(R"(<\ \>)", {"x"}, true); }, "<x  >\r\n", 1},
        {"locate and clearScreen leave the count",
         [] { printText("abc"); locate(5, 5); clearScreen(); printText("d"); }, "abcd", 5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        start(1, 1, true);
        c.print();
        EXPECT_EQ(fake.bytes, c.bytes);
        EXPECT_EQ(theScreen().streamColumn, c.streamColumn);
        // Printed output must leave no trace elsewhere: the grid stays blank, the transcript
        // empty, and a bell is only a byte in the stream, not a call to the device.
        EXPECT_EQ(rowText(1), blankRow);
        EXPECT_TRUE(fake.events.empty());
        EXPECT_EQ(fake.bells, 0);
    }
}

// A control code is found wherever it stands in a text of any length, by printText and in a
// template's value alike.
TEST_F(ScreenRedirected, ALineEndAnywhereInATextEndsTheLine) {
    // The longest text is as wide as the field, so no value is cut and the expected bytes need
    // only padding.
    const std::string field = "\\" + std::string(18, ' ') + "\\";  // 20 wide
    for (std::size_t length = 1; length <= 20; ++length) {
        for (std::size_t at = 0; at < length; ++at) {
            SCOPED_TRACE(testing::Message() << "length " << length << ", CR at " << at);
            std::string text(length, 'a');
            text[at] = '\r';
            std::string lines = std::string(at, 'a') + "\r\n" + std::string(length - at - 1, 'a');
            start(1, 1, true);
            printText(text);
            EXPECT_EQ(fake.bytes, lines);
            start(1, 1, true);
            printUsing(field, {text}, false);
            // The CR counts as one character of the field though it becomes two bytes. For length
            // 3 with the CR at 1 the bytes are a, CR, LF, a, then 17 blanks.
            EXPECT_EQ(fake.bytes, lines + std::string(20 - length, ' '));
        }
    }
}

TEST_F(ScreenRedirected, LocateAndClearScreenStillActOnTheGrid) {
    start(1, 1, true);
    printText("abc");
    locate(5, 9);
    expectCursor(5, 9);
    putCell(5, 9, 'q');
    EXPECT_EQ(at(5, 9, 1), "q");
    clearScreen();
    expectCursor(1, 1);
    EXPECT_EQ(rowText(5), blankRow);
}

}  // namespace
}  // namespace console

namespace console {
namespace {

// A device that holds redirected output itself: every operation's bytes are in its hold when
// the operation returns, in order, whichever way they were printed, and the device is shown
// the model only once the hold has a block to write.
TEST(ScreenIntoADevicesHold, BytesAreThereAtOnceAndPresentWaitsForABlock) {
    constexpr std::size_t block = 32;
    std::string hold;
    int presents = 0;
    std::string presentedHold;
    resetScreen(1, 1, true);
    // The device refers to locals of this test, among them the address of hold, so it has to be
    // detached before they go out of scope.
    attachScreenDevice({[&](const TextScreen& model) {
                            ++presents;
                            presentedHold = hold;
                            EXPECT_TRUE(model.streamBytes.empty());
                            hold.clear();  // the device writes the block out
                        },
                        {}, &hold, block});
    struct Step {
        const char* what;
        std::function<void()> print;
        std::string held;
        int presents;
    };
    // The steps share one screen and one hold, so each expected text contains the earlier ones and
    // the order cannot change. The hold grows to 3, 5, 12, 22 and 24 bytes, below the block of 32;
    // the 12 bytes of the last long line make it 36 and bring the first present. The locate moves
    // the grid's cursor only, so the text after it follows the number directly.
    const Step steps[] = {
        {"a number", [] { printNumber(7); }, " 7 ", 0},
        {"a locate shows nothing", [] { locate(0, 15); }, " 7 ", 0},
        {"a text", [] { printText("- "); }, " 7 - ", 0},
        {"a template and its line end", [] { printUsing(R"(\  \|)", {"ab"}, true); },
         " 7 - ab  |\r\n", 0},
        {"control codes one by one", [] { writeCharacters("a\tb\a"); },
         " 7 - ab  |\r\na       b\a", 0},
        {"a hold of many operations", [] {
             // ScreenUpdate delays the present, not the bytes: x and y are in the hold already,
             // and when the update ends 24 bytes are still too few for a block.
             ScreenUpdate update;
             printText("x");
             printText("y");
         }, " 7 - ab  |\r\na       b\axy", 0},
        {"a block's worth is shown", [] { printLine("0123456789"); }, "", 1},
        {"and the hold fills again", [] { printText("z"); }, "z", 1},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.print();
        EXPECT_EQ(hold, step.held);
        EXPECT_EQ(presents, step.presents);
    }
    // The device gets the whole hold, 36 bytes, and not just the first 32.
    EXPECT_EQ(presentedHold, " 7 - ab  |\r\na       b\axy0123456789\r\n");
    attachScreenDevice({});
}

}  // namespace
}  // namespace console
