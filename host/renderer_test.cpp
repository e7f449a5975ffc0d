// Tests of the renderer: its bytes are fed to a small terminal that understands exactly the
// sequences the renderer may send, and what that terminal then shows is compared with the
// model. Anything else in the bytes (a stray control character, a move past the last row, a
// scroll of the whole screen) fails the test.
#include "host/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "host/cp437.h"

namespace host {
namespace {

// The model as the screen above keeps it; the renderer sees it through a ScreenFrame.
struct TextScreen {
    Grid cells{};
    int cursorRow = 1;
    int cursorColumn = 1;
    bool cursorShown = false;
    CursorShape cursorShape = CursorShape::underline;
    bool lineMode = true;
    std::vector<ScreenEvent> transcript;
    int textViewScrolls = 0;
};

ScreenFrame frameOf(const TextScreen& m) {
    return {m.cells,      m.cursorRow,  m.cursorColumn, m.cursorShown, m.cursorShape,
            m.lineMode,   m.transcript, m.textViewScrolls};
}

std::string renderFrame(RendererState& state, const TextScreen& model) {
    return host::renderFrame(state, frameOf(model));
}

std::string renderEnd(RendererState& state, const TextScreen& model) {
    return host::renderEnd(state, frameOf(model));
}

// A terminal with deferred wrap and a scroll region, as xterm, tmux and the Linux console
// have: a line feed at the region's last row scrolls the region, cursor-up and cursor-down stop
// at its edges when they start inside it, and setting it homes the cursor.
struct FakeTerminal {
    int rows, columns;
    std::vector<std::u32string> cells;
    int row = 1, column = 1;
    bool wrapPending = false;
    int top = 1, bottom;      // the scroll region
    bool regionSet = false;   // set by the renderer, not yet reset
    int regionScrolls = 0;    // line feeds that scrolled the region set
    bool scrolled = false;    // the whole screen scrolled, or a line feed went nowhere
    bool cursorVisible = true;
    bool lineFeedReturns = false;  // the driver sends a line feed as CR LF (ONLCR)
    int shape = 0;
    int bells = 0;
    std::string unknown;  // anything the renderer should never have sent

    FakeTerminal(int r, int c)
        : rows(r), columns(c), cells(r, std::u32string(c, U'.')), bottom(r) {}

    void scrollRegion() {
        for (int r = top; r < bottom; ++r) cells[r - 1] = cells[r];
        cells[bottom - 1].assign(columns, U' ');
    }

    void lineFeed() {
        if (row == bottom) {
            if (regionSet) ++regionScrolls;
            else scrolled = true;
            scrollRegion();
        } else if (row == rows) {
            scrolled = true;  // below the region: nothing moves
        } else {
            ++row;
        }
    }

    void setRegion(const std::string& params) {
        auto semi = params.find(';');
        int t = params.empty() ? 1 : std::stoi(params);
        int b = semi == std::string::npos ? rows : std::stoi(params.substr(semi + 1));
        if (t < 1 || b > rows || t >= b) {
            unknown += params + "r";
            return;
        }
        top = t;
        bottom = b;
        regionSet = !params.empty();
        moveTo(1, 1);
    }

    void put(char32_t ch) {
        if (wrapPending) {
            column = 1;
            lineFeed();
            wrapPending = false;
        }
        cells[row - 1][column - 1] = ch;
        if (column == columns) wrapPending = true;
        else ++column;
    }

    void moveTo(int r, int c) {
        row = std::clamp(r, 1, rows);
        column = std::clamp(c, 1, columns);
        wrapPending = false;
    }

    void control(const std::string& params, char final) {
        int n = params.empty() || params[0] == '?' ? 0 : std::stoi(params);
        int step = std::max(n, 1);
        switch (final) {
            case 'H': {
                auto semi = params.find(';');
                int c = semi == std::string::npos ? 1 : std::stoi(params.substr(semi + 1));
                moveTo(params.empty() ? 1 : std::max(n, 1), c);
                return;
            }
            case 'A': moveTo(std::max(row - step, row >= top ? top : 1), column); return;
            case 'B': moveTo(std::min(row + step, row <= bottom ? bottom : rows), column); return;
            case 'C': moveTo(row, column + step); return;
            case 'D': moveTo(row, column - step); return;
            case 'G': moveTo(row, step); return;
            case 'K':
                for (int c = column; c <= columns; ++c) cells[row - 1][c - 1] = U' ';
                return;
            case 'J':
                if (params == "2")
                    for (auto& r : cells) r.assign(columns, U' ');
                else unknown += "J" + params;
                return;
            case 'l':
            case 'h':
                if (params == "?25") cursorVisible = final == 'h';
                else unknown += params + final;
                return;
            case 'q': shape = n; return;
            case 'r': setRegion(params); return;
            default: unknown += params + final;
        }
    }

    void feed(const std::string& bytes) {
        for (std::size_t i = 0; i < bytes.size();) {
            auto b = static_cast<unsigned char>(bytes[i]);
            if (b == 0x1B) {
                ASSERT_LT(i + 1, bytes.size());
                ASSERT_EQ(bytes[i + 1], '[');
                std::size_t j = i + 2;
                std::string params;
                while (j < bytes.size() && (std::isdigit(bytes[j]) || bytes[j] == ';' ||
                                            bytes[j] == '?' || bytes[j] == ' '))
                    if (bytes[j++] != ' ') params += bytes[j - 1];
                ASSERT_LT(j, bytes.size());
                control(params, bytes[j]);
                i = j + 1;
            } else if (b == '\r') {
                column = 1, wrapPending = false, ++i;
            } else if (b == '\n') {
                lineFeed(), wrapPending = false, ++i;
                if (lineFeedReturns) column = 1;
            } else if (b == '\a') {
                ++bells, ++i;
            } else {
                char32_t ch = b;
                int more = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : b >= 0xC0 ? 1 : 0;
                if (more) ch = b & (0x3F >> more);
                for (int k = 1; k <= more; ++k)
                    ch = (ch << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
                ASSERT_FALSE(ch < 0x20 || (ch >= 0x7F && ch < 0xA0)) << "control " << static_cast<std::uint32_t>(ch);
                put(ch);
                i += 1 + more;
            }
        }
    }
};

TextScreen screenMode() {
    TextScreen model;
    model.lineMode = false;
    return model;
}

void setText(TextScreen& model, int row, int column, const std::string& text) {
    for (char c : text)
        model.cells[row - 1][column++ - 1] = Cell{static_cast<std::uint8_t>(c), 7};
}

// Scrolls rows 1 to 24 of the model up by n, as the screen above does and counts it.
void scrollModel(TextScreen& model, int n) {
    for (int k = 0; k < n; ++k) {
        for (int r = 0; r < textViewRows - 1; ++r) model.cells[r] = model.cells[r + 1];
        model.cells[textViewRows - 1].fill(Cell{});
        model.textViewScrolls = std::min(model.textViewScrolls + 1, textViewRows);
    }
}

// One frame shown: the device spends the model's scrolls.
std::string present(RendererState& state, TextScreen& model) {
    std::string bytes = renderFrame(state, model);
    model.textViewScrolls = 0;
    return bytes;
}

// What the terminal must show at a cell: the model's glyph inside the owned area.
void expectShows(const FakeTerminal& t, const TextScreen& model, bool utf8 = true) {
    for (int r = 1; r <= std::min(t.rows, 25); ++r)
        for (int c = 1; c <= std::min(t.columns, 80); ++c) {
            std::uint8_t code = model.cells[r - 1][c - 1].code;
            char32_t want = utf8 ? cp437ToUnicode(code) : char32_t(cp437ToAscii(code));
            ASSERT_EQ(static_cast<std::uint32_t>(t.cells[r - 1][c - 1]), static_cast<std::uint32_t>(want)) << "row " << r << " column " << c;
        }
    EXPECT_FALSE(t.scrolled);
    EXPECT_EQ(t.unknown, "");
}

TEST(TerminalRenderer, FirstFrameClearsOnceThenSendsOnlyWhatChanged) {
    RendererState state;
    FakeTerminal term(25, 80);
    TextScreen model = screenMode();
    setText(model, 7, 25, "BUSINESS CONTACTS DATABASE");
    std::string first = renderFrame(state, model);
    EXPECT_EQ(first.rfind("\x1b[?25l\x1b[H\x1b[2J", 0), 0u);
    term.feed(first);
    expectShows(term, model);
    EXPECT_FALSE(term.cursorVisible);

    EXPECT_EQ(renderFrame(state, model), "");  // nothing changed, nothing sent
    model.cells[6][26].code = 'X';
    EXPECT_EQ(renderFrame(state, model), "\x1b[27GX");  // same row: a column move
    model.cells[6][28].code = 'Y';  // one unchanged cell between: rewritten, not a move
    EXPECT_EQ(renderFrame(state, model), "IY");
}

// A row's old text blanked over a run of cells, with new text written to the right of the
// run in the same row, as a dialogue line scrolled under a new prompt leaves it.
void blankUnderNewText(TextScreen& model, std::mt19937& random) {
    auto& row = model.cells[random() % 25];
    std::size_t start = random() % 60;
    std::size_t blanks = 4 + random() % 16;
    std::size_t text = start + blanks + random() % 3;
    for (std::size_t c = start; c < start + blanks; ++c) row[c] = Cell{};
    for (std::size_t c = text; c < std::min<std::size_t>(text + 1 + random() % 8, 80); ++c)
        row[c] = Cell{static_cast<std::uint8_t>('a' + random() % 26), 7};
}

// Random changes and scrolls on terminals of several sizes: after each frame the terminal
// shows the model's owned part, and no frame scrolls more than rows 1 to 24 or sends a foreign
// sequence; at the end the whole screen scrolls again. The terminals that show all of rows 1
// to 24 scroll them in a region. A count of scrolls that did not happen costs bytes at worst.
TEST(TerminalRenderer, EveryFrameLeavesTheTerminalShowingTheModel) {
    const std::vector<std::pair<int, int>> sizes{{25, 80}, {24, 80}, {10, 40}, {30, 100},
                                                 {24, 79}, {23, 80}, {1, 1}};
    for (bool onlcr : {false, true})
    for (auto [rows, columns] : sizes) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns) +
                     (onlcr ? " ONLCR" : ""));
        std::mt19937 random(rows * 1000 + columns);
        RendererState state;
        state.rows = rows;
        state.columns = columns;
        state.lineFeedReturns = onlcr;
        FakeTerminal term(rows, columns);
        term.lineFeedReturns = onlcr;
        TextScreen model = screenMode();
        const std::vector<std::uint8_t> codes{' ', 'a', 'Z', 0, 7, 10, 13, 27, 127, 155, 205, 255};
        for (int frame = 0; frame < 300; ++frame) {
            int changes = static_cast<int>(random() % 40);
            for (int k = 0; k < changes; ++k)
                model.cells[random() % 25][random() % 80].code = codes[random() % codes.size()];
            if (random() % 10 == 0) model.cells[random() % 25].fill(Cell{});
            if (random() % 4 == 0) blankUnderNewText(model, random);
            if (random() % 3 == 0) {
                scrollModel(model, 1 + static_cast<int>(random() % (random() % 4 ? 3 : 30)));
                if (random() % 2) setText(model, 24, 1 + static_cast<int>(random() % 60), "new");
                if (random() % 2) setText(model, 23, 1 + static_cast<int>(random() % 60), "line");
            } else if (random() % 8 == 0) {
                model.textViewScrolls = 1 + static_cast<int>(random() % 24);  // but nothing moved
            }
            model.cursorShown = random() % 3 == 0;
            model.cursorRow = 1 + static_cast<int>(random() % 25);
            model.cursorColumn = 1 + static_cast<int>(random() % 81);
            term.feed(present(state, model));
            expectShows(term, model);
            ASSERT_EQ(term.cursorVisible, model.cursorShown);
            if (model.cursorShown) {
                EXPECT_EQ(term.row, std::min(model.cursorRow, rows));
                EXPECT_EQ(term.column, std::min({model.cursorColumn, 80, columns}));
            }
        }
        EXPECT_EQ(term.regionScrolls > 0, rows >= 24 && columns >= 80);
        term.feed(renderEnd(state, model));
        EXPECT_FALSE(term.regionSet);
        EXPECT_EQ(term.unknown, "");
    }
}

// A listing that grows at the bottom of rows 1 to 24, printed as callbook prints a match (the
// number at column 15, "- ", the rest and a line end, a frame each): once the screen is full,
// each line costs its text, a line end and a column move, and row 25 is never sent again. A
// driver that adds the CR itself gets the line feed alone, and so never CR CR LF.
TEST(TerminalRenderer, AListingScrollsInARegionAboveRow25) {
    for (bool onlcr : {false, true}) {
        SCOPED_TRACE(onlcr ? "ONLCR" : "no ONLCR");
        RendererState state;
        state.lineFeedReturns = onlcr;
        FakeTerminal term(25, 80);
        term.lineFeedReturns = onlcr;
        TextScreen model = screenMode();
        setText(model, 25, 1, "STATUS ROW");
        term.feed(present(state, model));
        model.cursorRow = 9;
        std::size_t bytesSent = 0, textSent = 0;
        for (int n = 1; n <= 100; ++n) {
            std::string number = " " + std::to_string(n) + " ";
            std::string rest = "Smith          John       (206)-5551234";
            std::string bytes;
            model.cursorColumn = 15;
            for (const std::string& piece : {number, std::string("- "), rest}) {
                setText(model, model.cursorRow, model.cursorColumn, piece);
                model.cursorColumn += static_cast<int>(piece.size());
                if (piece == rest) {
                    if (model.cursorRow == textViewRows) scrollModel(model, 1);
                    else ++model.cursorRow;
                    model.cursorColumn = 1;
                }
                bytes += present(state, model);
            }
            term.feed(bytes);
            expectShows(term, model);
            EXPECT_EQ(bytes.find("STATUS"), std::string::npos);
            if (n > 16) {
                EXPECT_EQ(bytes.find('\r') == std::string::npos, onlcr) << bytes;
            }
            if (n > 20) {
                bytesSent += bytes.size();
                textSent += number.size() + 2 + rest.size();
            }
        }
        EXPECT_EQ(term.regionScrolls, 100 - 15);  // lines 1 to 15 fill rows 9 to 23
        // A line end of one or two bytes and a move of at most 5 bytes.
        EXPECT_LE(bytesSent, textSent + 80 * (onlcr ? 6 : 7));
        std::string end = renderEnd(state, model);
        EXPECT_EQ(end.find("\x1b[r"), 0u);
        term.feed(end);
        EXPECT_FALSE(term.regionSet);
        EXPECT_EQ(term.row, 24);
        EXPECT_EQ(term.column, 1);
    }
}

// A scroll that would save nothing (rows 1 to 24 drawn again as they were) sends nothing, and
// a repaint after a resize resets the scroll region before it clears.
TEST(TerminalRenderer, TheScrollRegionIsResetOnRepaint) {
    RendererState state;
    FakeTerminal term(25, 80);
    TextScreen model = screenMode();
    for (int r = 1; r <= 24; ++r) setText(model, r, 1, "row " + std::to_string(r));
    term.feed(present(state, model));
    scrollModel(model, 2);
    std::string scrolled = present(state, model);
    EXPECT_NE(scrolled.find("\x1b[1;24r"), std::string::npos);
    term.feed(scrolled);
    expectShows(term, model);

    Grid before = model.cells;
    scrollModel(model, 1);
    model.cells = before;
    EXPECT_EQ(present(state, model), "");

    resizeTerminal(state, 30, 90);
    FakeTerminal bigger(30, 90);
    bigger.regionSet = true;  // as the old size left it
    bigger.bottom = 24;
    std::string repaint = present(state, model);
    EXPECT_LT(repaint.find("\x1b[r"), repaint.find("\x1b[2J"));
    bigger.feed(repaint);
    EXPECT_FALSE(bigger.regionSet);
    expectShows(bigger, model);
}

// The old text of a row blanked, and new text starting to the right of where it stood: an
// erase to the end of the row must not be the last thing sent for that row.
TEST(TerminalRenderer, NewTextRightOfABlankedRunIsDrawnInTheSameFrame) {
    struct Case {
        int oldColumn;
        std::string oldText;
        int newColumn;
        std::string newText;
    };
    const std::vector<Case> cases{
        {1, "Redo from start", 20, "Name:"},  // a gap of blanks the terminal already shows
        {1, "Redo from start", 16, "?"},      // new text just after the old
        {1, "Redo from start", 10, "start!"}, // new text over the old text's end
        {30, "ABCD", 40, "X"},                // the shortest run worth an erase
        {1, "Redo from start", 80, "Z"},      // new text in the last column
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.oldText + " -> " + c.newText + " at " + std::to_string(c.newColumn));
        RendererState state;
        FakeTerminal term(25, 80);
        TextScreen model = screenMode();
        setText(model, 12, c.oldColumn, c.oldText);
        term.feed(renderFrame(state, model));
        model.cells[11].fill(Cell{});
        setText(model, 12, c.newColumn, c.newText);
        term.feed(renderFrame(state, model));
        expectShows(term, model);
    }
}

// Codes that are controls in ASCII, in Unicode's C1 block, or a non-breaking blank: drawn as
// glyphs, in UTF-8 and in the ASCII fallback alike.
TEST(TerminalRenderer, CellCodesNeverBecomeControls) {
    std::vector<int> codes{127, 155, 255};
    for (int c = 0; c < 32; ++c) codes.push_back(c);
    for (bool utf8 : {true, false}) {
        for (int code : codes) {
            SCOPED_TRACE("code " + std::to_string(code) + (utf8 ? " utf8" : " ascii"));
            RendererState state;
            state.utf8 = utf8;
            FakeTerminal term(25, 80);
            TextScreen model = screenMode();
            model.cells[0].fill(Cell{static_cast<std::uint8_t>(code), 7});
            model.cells[24].fill(Cell{static_cast<std::uint8_t>(code), 7});
            std::string bytes = renderFrame(state, model);
            if (!utf8) {
                for (char b : bytes) ASSERT_LT(static_cast<unsigned char>(b), 0x80);
            }
            term.feed(bytes);
            expectShows(term, model, utf8);
        }
    }
    EXPECT_EQ(glyphBytes(155, true), "\u00A2");
    EXPECT_EQ(glyphBytes(155, false), "?");
    EXPECT_EQ(glyphBytes('A', false), "A");
}

TEST(TerminalRenderer, SmallerTerminalShowsThePartThatFits) {
    RendererState state;
    state.rows = 24;
    state.columns = 40;
    TextScreen model = screenMode();
    setText(model, 25, 1, "ROW25");
    setText(model, 3, 38, "ABCDEFG");
    std::string bytes = renderFrame(state, model);
    EXPECT_EQ(bytes.find("ROW25"), std::string::npos);
    EXPECT_NE(bytes.find("ABC"), std::string::npos);
    EXPECT_EQ(bytes.find('D'), std::string::npos);
}

// A terminal smaller than 80 x 24 with the size notice: its last row shows the notice, the
// rows above it the model; nothing of the model is ever drawn or scrolled over the notice.
void expectShowsWithNotice(const FakeTerminal& t, const TextScreen& model) {
    std::string text = sizeNoticeText(t.rows, t.columns);
    std::u32string notice(text.begin(), text.end());
    notice.resize(static_cast<std::size_t>(t.columns), U' ');
    ASSERT_EQ(t.cells[t.rows - 1], notice);
    for (int r = 1; r <= std::min(t.rows - 1, 25); ++r) {
        for (int c = 1; c <= std::min(t.columns, 80); ++c) {
            ASSERT_EQ(static_cast<std::uint32_t>(t.cells[r - 1][c - 1]),
                      static_cast<std::uint32_t>(cp437ToUnicode(model.cells[r - 1][c - 1].code)))
                << "row " << r << " column " << c;
        }
    }
    EXPECT_FALSE(t.scrolled);
    EXPECT_EQ(t.unknown, "");
}

TEST(TerminalRenderer, SizeNoticeTakesTheLastRowOfASmallTerminal) {
    const std::vector<std::pair<int, int>> sizes{{20, 60}, {23, 80}, {25, 79}, {30, 40}, {1, 10}};
    for (auto [rows, columns] : sizes) {
        SCOPED_TRACE(std::to_string(rows) + "x" + std::to_string(columns));
        std::mt19937 random(rows * 1000 + columns);
        RendererState state;
        state.sizeNotice = true;
        state.rows = rows;
        state.columns = columns;
        FakeTerminal term(rows, columns);
        TextScreen model = screenMode();
        for (int r = 1; r <= 25; ++r) setText(model, r, 1, std::string(80, static_cast<char>('@' + r)));
        for (int frame = 0; frame < 100; ++frame) {
            if (frame % 3 == 2) scrollModel(model, 1 + static_cast<int>(random() % 3));
            term.feed(present(state, model));
            expectShowsWithNotice(term, model);
            ASSERT_EQ(term.cursorVisible, model.cursorShown);
            if (model.cursorShown) {
                EXPECT_LT(term.row, std::max(rows, 2));  // above the notice, if there is room
            }
            for (int k = static_cast<int>(random() % 30); k > 0; --k)
                model.cells[random() % 25][random() % 80].code = static_cast<std::uint8_t>('a' + random() % 26);
            model.cursorShown = random() % 2 == 0;
            model.cursorRow = 1 + static_cast<int>(random() % 25);
            model.cursorColumn = 1 + static_cast<int>(random() % 81);
        }
        // Handed back, the notice is gone.
        term.feed(renderEnd(state, model));
        EXPECT_EQ(term.cells[rows - 1].find_first_not_of(U' '), std::u32string::npos);
    }
    EXPECT_EQ(sizeNoticeText(20, 60), "Needs a terminal of 80 x 24 or more; this one is 60 x 20");
    EXPECT_EQ(sizeNoticeText(20, 11), "Needs a ter");
}

TEST(TerminalRenderer, SizeNoticeGoesWithAResizeToEnoughRoom) {
    RendererState state;
    state.sizeNotice = true;
    state.rows = 20;
    state.columns = 60;
    TextScreen model = screenMode();
    for (int r = 1; r <= 25; ++r) setText(model, r, 1, std::string(80, static_cast<char>('@' + r)));
    FakeTerminal small(20, 60);
    small.feed(renderFrame(state, model));
    expectShowsWithNotice(small, model);
    setText(model, 20, 1, "UNDER THE NOTICE");  // a change on the row the notice covers
    small.feed(renderFrame(state, model));
    expectShowsWithNotice(small, model);
    for (auto [rows, columns] : {std::pair{25, 80}, std::pair{24, 80}}) {
        // The terminal grows around what it showed; the repaint leaves no trace of the notice.
        FakeTerminal big(rows, columns);
        for (int r = 0; r < 20; ++r) std::copy(small.cells[r].begin(), small.cells[r].end(), big.cells[r].begin());
        resizeTerminal(state, rows, columns);
        std::string bytes = renderFrame(state, model);
        EXPECT_EQ(bytes.find("Needs"), std::string::npos);
        big.feed(bytes);
        expectShows(big, model);
        EXPECT_EQ(renderFrame(state, model), "");
    }
    // Line mode never shows it: what goes out is the stream at the terminal's cursor.
    RendererState lineState;
    lineState.sizeNotice = true;
    lineState.rows = 10;
    lineState.columns = 40;
    TextScreen line;
    line.transcript = {{ScreenEvent::character, 'O'}, {ScreenEvent::character, 'K'}};
    EXPECT_EQ(renderFrame(lineState, line), "\x1b[?25lOK");
}

TEST(TerminalRenderer, ResizeRepaintsEverything) {
    RendererState state;
    TextScreen model = screenMode();
    setText(model, 1, 1, "HELLO");
    renderFrame(state, model);
    resizeTerminal(state, 30, 90);
    FakeTerminal term(30, 90);
    std::string bytes = renderFrame(state, model);
    EXPECT_NE(bytes.find("\x1b[2J"), std::string::npos);
    term.feed(bytes);
    expectShows(term, model);
}

TEST(TerminalRenderer, CursorShapeFollowsTheEntryMode) {
    struct Case {
        bool shown;
        CursorShape shape;
        std::string expected;
    };
    const std::vector<Case> cases{
        {true, CursorShape::underline, "\x1b[3 q\x1b[?25h"},
        {true, CursorShape::block, "\x1b[1 q"},  // already visible: only the shape
        {false, CursorShape::block, "\x1b[?25l"},
        {true, CursorShape::block, "\x1b[?25h"},  // shape already sent
    };
    RendererState state;
    TextScreen model = screenMode();
    renderFrame(state, model);
    for (const Case& c : cases) {
        model.cursorShown = c.shown;
        model.cursorShape = c.shape;
        std::string bytes = renderFrame(state, model);
        EXPECT_NE(bytes.find(c.expected), std::string::npos) << bytes;
    }
    EXPECT_EQ(renderEnd(state, model).find("\x1b[0 q"), 0u);
}

TEST(TerminalRenderer, LineModeSendsTheTranscriptAtTheTerminalsCursor) {
    RendererState state;
    TextScreen model;  // line mode
    model.transcript = {{ScreenEvent::character, 'O'}, {ScreenEvent::character, 'K'},
                        {ScreenEvent::lineEnd, 0},     {ScreenEvent::bell, 0},
                        {ScreenEvent::character, 27},  {ScreenEvent::character, 13}};
    EXPECT_EQ(renderFrame(state, model), "\x1b[?25lOK\r\n\a\u2190\u266A");
    EXPECT_FALSE(state.screenMode);
    EXPECT_EQ(renderEnd(state, model), "\x1b[?25h");  // the cursor stays after the output
    RendererState returning;  // a driver that adds the CR: a line feed alone
    returning.lineFeedReturns = true;
    EXPECT_EQ(renderFrame(returning, model), "\x1b[?25lOK\n\a\u2190\u266A");
}

// From a cursor the renderer knows to the next changed cell, over rows of blanks: the bytes
// of the cheapest move, and the first of the ways at one price (a column move before a
// relative one; an absolute move where only it is sure to land).
TEST(TerminalRenderer, CursorMovesTakeTheCheapestBytes) {
    struct Case {
        int fromRow, fromColumn, toRow, toColumn;
        int regionBottom;  // 0: no scroll region set
        const char* bytes;  // the move, before the X drawn there
    };
    const Case cases[] = {
        {5, 10, 5, 1, 0, "\r"},                 // a carriage return
        {5, 10, 5, 11, 0, " "},                 // one blank rewritten, cheaper than CSI C
        {5, 10, 5, 13, 0, "   "},               // three blanks: 3 bytes against 4
        {5, 10, 5, 14, 0, "\x1b[4C"},           // four: CSI 4 C at 4 bytes
        {5, 10, 5, 20, 0, "\x1b[20G"},          // CSI 20 G before CSI 10 C at one price
        {5, 10, 5, 9, 0, "\x1b[D"},             // one back
        {5, 50, 5, 3, 0, "\r  "},               // back to the row's start and rewrite
        {5, 50, 5, 12, 0, "\x1b[12G"},          // CSI 12 G against CSI 38 D or CR CSI 11 C
        {5, 10, 6, 10, 0, "\x1b[B"},            // straight down
        {5, 10, 7, 1, 0, "\r\n\n"},             // line feeds to a row's start
        {5, 10, 8, 1, 0, "\x1b[8H"},            // three line feeds cost what CSI 8 H does
        {7, 10, 5, 12, 0, "\x1b[2A  "},         // up, then along the row
        {5, 10, 4, 1, 0, "\x1b[4H"},            // CSI A CR costs what CSI 4 H does
        {10, 10, 1, 1, 0, "\x1b[H"},            // home
        {12, 30, 20, 60, 0, "\x1b[20;60H"},     // far: absolute
        {24, 5, 25, 5, 0, "\x1b[B"},            // down to row 25 without a region
        {24, 5, 25, 5, 24, "\x1b[25;5H"},       // only an absolute move leaves the region
        {0, 0, 5, 5, 0, "\x1b[5;5H"},           // a cursor not known: absolute
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.fromRow) + "," + std::to_string(c.fromColumn) + " to " +
                     std::to_string(c.toRow) + "," + std::to_string(c.toColumn));
        RendererState state;
        TextScreen model = screenMode();
        renderFrame(state, model);
        state.cursorRow = c.fromRow;
        state.cursorColumn = c.fromColumn;
        state.scrollRegionBottom = c.regionBottom;
        setText(model, c.toRow, c.toColumn, "X");
        EXPECT_EQ(renderFrame(state, model), std::string(c.bytes) + "X");
    }
}

TEST(TerminalRenderer, EndPutsTheCursorWhereTheProgramsCursorStood) {
    struct Case {
        int rows, cursorRow, cursorColumn;
        int endRow, endColumn;
        bool scrolled;
    };
    const std::vector<Case> cases{
        {25, 22, 1, 22, 1, false},             // after the menu's last line
        {25, 5, 30, 5, 30, false},             // mid-row
        {25, 5, pendingWrapColumn, 6, 1, false},  // pendingWrap: the next row
        {25, 25, pendingWrapColumn, 25, 1, true}, // below the last row: a fresh line
        {25, 25, 10, 25, 10, false},           // on the last row: a move, never a line feed
        {24, 25, 10, 24, 1, true},             // row 25 is off an 80 x 24 terminal
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.cursorRow) + "," + std::to_string(c.cursorColumn));
        RendererState state;
        state.rows = c.rows;
        FakeTerminal term(c.rows, 80);
        TextScreen model = screenMode();
        term.feed(renderFrame(state, model));
        model.cursorRow = c.cursorRow;
        model.cursorColumn = c.cursorColumn;
        term.feed(renderEnd(state, model));
        EXPECT_EQ(term.row, c.endRow);
        EXPECT_EQ(term.column, c.endColumn);
        EXPECT_EQ(term.scrolled, c.scrolled);
        EXPECT_TRUE(term.cursorVisible);
    }
}

}  // namespace
}  // namespace host
