// renderer.cpp: the renderer, a pure function from the screen model and the record of what the
// terminal shows to the bytes that close the gap; nothing here touches a file descriptor.
// Sequences used (ECMA-48 / VT100, understood by xterm, tmux, the Linux console and their
// kin): CUP, CUU, CUD, CUF, CUB, CHA, EL, ED, DECTCEM, DECSTBM for the rows that scroll, and
// DECSCUSR for the cursor shape. A frame's bytes are appended to one buffer as they are
// chosen: a move is priced before anything of it is written.
#include "host/renderer.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <string_view>

#include "host/cp437.h"
#include "host/utf8.h"

namespace host {
namespace {

constexpr std::string_view csi = "\x1b[";
constexpr std::string_view clearAll = "\x1b[H\x1b[2J";  // home, then erase the whole display
constexpr std::string_view eraseToRowEnd = "\x1b[K";
constexpr std::string_view hideCursor = "\x1b[?25l";
constexpr std::string_view showCursor = "\x1b[?25h";
constexpr std::string_view defaultShape = "\x1b[0 q";
constexpr std::string_view wholeScreenScrolls = "\x1b[r";  // DECSTBM without rows: all of them

constexpr Cell blankCell{};
using GridRow = Grid::value_type;
constexpr GridRow blankRow{};

// The glyph of every cell code, made once for each of the two character sets.
struct Glyph {
    std::array<char, 4> bytes{};
    std::uint8_t size = 0;
};
using GlyphTable = std::array<Glyph, 256>;

GlyphTable makeGlyphTable(bool utf8) {
    GlyphTable table;
    for (int code = 0; code < 256; ++code) {
        std::string bytes = glyphBytes(static_cast<std::uint8_t>(code), utf8);
        Glyph& glyph = table[static_cast<std::size_t>(code)];
        std::copy(bytes.begin(), bytes.end(), glyph.bytes.begin());
        glyph.size = static_cast<std::uint8_t>(bytes.size());
    }
    return table;
}

const Glyph& glyphOf(std::uint8_t code, bool utf8) {
    static const GlyphTable unicode = makeGlyphTable(true);
    static const GlyphTable ascii = makeGlyphTable(false);
    return (utf8 ? unicode : ascii)[code];
}

void appendGlyph(std::string& out, std::uint8_t code, bool utf8) {
    const Glyph& glyph = glyphOf(code, utf8);
    out.append(glyph.bytes.data(), glyph.size);
}

int digitCount(int n) {
    int digits = 1;
    for (; n >= 10; n /= 10) ++digits;
    return digits;
}

void appendNumber(std::string& out, int n) {
    char digits[12];
    auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.append(digits, end);
}

// "CSI n X", with n left out where it is 1 (the default of every sequence used here).
int sequenceSize(int n) { return static_cast<int>(csi.size()) + 1 + (n == 1 ? 0 : digitCount(n)); }

void appendSequence(std::string& out, int n, char final) {
    out += csi;
    if (n != 1) appendNumber(out, n);
    out += final;
}

void appendCursorShape(std::string& out, CursorShape shape) {
    // Blinking, as the PC's hardware cursor is.
    out += csi;
    out += shape == CursorShape::underline ? "3 q" : "1 q";
}

// The terminal row that shows the size notice, or 0 when none does.
int noticeRow(const RendererState& s) {
    bool small = s.rows < noticeMinimumRows || s.columns < gridColumns;
    return s.sizeNotice && small ? s.rows : 0;
}

int visibleRows(const RendererState& s) {
    return std::min(gridRows, noticeRow(s) != 0 ? s.rows - 1 : s.rows);
}
int visibleColumns(const RendererState& s) { return std::min(gridColumns, s.columns); }

const Cell& cellAt(const Grid& grid, int row, int column) {
    return grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

Cell& cellAt(Grid& grid, int row, int column) {
    return grid[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)];
}

const GridRow& rowAt(const Grid& grid, int row) { return grid[static_cast<std::size_t>(row - 1)]; }
GridRow& rowAt(Grid& grid, int row) { return grid[static_cast<std::size_t>(row - 1)]; }

// ---- Cursor moves -----------------------------------------------------------------------------

int absoluteMoveSize(int row, int column) {
    int size = static_cast<int>(csi.size()) + 1 + (row == 1 && column == 1 ? 0 : digitCount(row));
    return column == 1 ? size : size + 1 + digitCount(column);
}

void appendAbsoluteMove(std::string& out, int row, int column) {
    out += csi;
    if (row != 1 || column != 1) appendNumber(out, row);
    if (column != 1) {
        out += ';';
        appendNumber(out, column);
    }
    out += 'H';
}

// Rewriting the glyphs the terminal already shows between two columns of a row moves the
// cursor too, and is often shorter than a sequence. Priced up to limit bytes.
int rewriteSize(const RendererState& s, int row, int from, int to, int limit) {
    int size = 0;
    for (int column = from; column < to && size < limit; ++column)
        size += glyphOf(cellAt(s.shown, row, column).code, s.utf8).size;
    return size;
}

void appendRewrite(const RendererState& s, std::string& out, int row, int from, int to) {
    for (int column = from; column < to; ++column)
        appendGlyph(out, cellAt(s.shown, row, column).code, s.utf8);
}

// The ways along a row; at the same price the one considered first is taken.
enum class Along : std::uint8_t {
    stay, carriageReturn, toColumn, forward, rewrite, backward, returnForward, returnRewrite
};

struct RowMove {
    Along how;
    int size;
};

RowMove alongRow(const RendererState& s, int row, int from, int to) {
    if (to == from) return {Along::stay, 0};
    if (to == 1) return {Along::carriageReturn, 1};
    RowMove best{Along::toColumn, sequenceSize(to)};
    auto consider = [&](Along how, int size) {
        if (size < best.size) best = {how, size};
    };
    bool rewritable = row <= visibleRows(s) && to <= visibleColumns(s);
    if (to > from) {
        consider(Along::forward, sequenceSize(to - from));
        if (rewritable) consider(Along::rewrite, rewriteSize(s, row, from, to, best.size));
    } else {
        consider(Along::backward, sequenceSize(from - to));
        consider(Along::returnForward, 1 + sequenceSize(to - 1));
        if (rewritable)
            consider(Along::returnRewrite, 1 + rewriteSize(s, row, 1, to, best.size - 1));
    }
    return best;
}

void appendAlongRow(const RendererState& s, std::string& out, int row, int from, int to,
                    Along how) {
    switch (how) {
        case Along::stay: return;
        case Along::carriageReturn: out += '\r'; return;
        case Along::toColumn: appendSequence(out, to, 'G'); return;
        case Along::forward: appendSequence(out, to - from, 'C'); return;
        case Along::rewrite: appendRewrite(s, out, row, from, to); return;
        case Along::backward: appendSequence(out, from - to, 'D'); return;
        case Along::returnForward:
            out += '\r';
            appendSequence(out, to - 1, 'C');
            return;
        case Along::returnRewrite:
            out += '\r';
            appendRewrite(s, out, row, 1, to);
            return;
    }
}

// With rows 1 to 24 set to scroll, a line feed at row 24 scrolls them and a cursor-down stops
// there: only an absolute move reaches row 25 from above.
bool crossesScrollRegion(const RendererState& s, int row) {
    return s.scrollRegionBottom != 0 && s.cursorRow <= s.scrollRegionBottom &&
           row > s.scrollRegionBottom;
}

// A line end as the terminal's driver wants it: a line feed alone where the driver adds the
// CR, else CR LF.
void appendLineEnd(const RendererState& s, std::string& out) {
    out += s.lineFeedReturns ? "\n" : "\r\n";
}

// Returns false when a relative move is no shorter than size bytes. Otherwise a line feed here
// never scrolls (it stays within the rows the renderer owns and never passes the bottom of a
// scroll region); without the driver's own CR, one CR before the line feeds goes to column 1.
bool moveRelatively(RendererState& s, std::string& out, int row, int column, int size) {
    if (crossesScrollRegion(s, row)) return false;
    int down = row - s.cursorRow;
    if (down > 0 && column == 1) {
        int carriageReturn = s.lineFeedReturns ? 0 : 1;
        if (carriageReturn + down >= size) return false;
        if (carriageReturn != 0) out += '\r';
        out.append(static_cast<std::size_t>(down), '\n');
        return true;
    }
    int vertical = down == 0 ? 0 : sequenceSize(std::abs(down));
    RowMove along = alongRow(s, row, s.cursorColumn, column);
    if (vertical + along.size >= size) return false;
    if (down != 0) appendSequence(out, std::abs(down), down > 0 ? 'B' : 'A');
    appendAlongRow(s, out, row, s.cursorColumn, column, along.how);
    return true;
}

void moveTo(RendererState& s, std::string& out, int row, int column) {
    if (s.cursorRow == row && s.cursorColumn == column) return;
    bool known = s.cursorRow != 0 && s.cursorColumn != 0;
    if (!known || !moveRelatively(s, out, row, column, absoluteMoveSize(row, column)))
        appendAbsoluteMove(out, row, column);
    s.cursorRow = row;
    s.cursorColumn = column;
}

// ---- Cells ------------------------------------------------------------------------------------
// A row of the model is drawn on a row of the terminal: the same one, or, before the terminal
// scrolls, the one it stands on until then.

void putGlyph(RendererState& s, std::string& out, int line, int column, const Cell& cell) {
    moveTo(s, out, line, column);
    appendGlyph(out, cell.code, s.utf8);
    cellAt(s.shown, line, column) = cell;
    // After the last column a terminal holds the cursor in a wrap state of its own; only an
    // absolute move is sure to land right from there.
    if (column == s.columns) s.cursorRow = s.cursorColumn = 0;
    else ++s.cursorColumn;
}

// The last column from column on where terminal row line differs from model row row, which is
// blank from there to the right, or 0 when the model's row is not blank there.
int lastStaleBlank(const RendererState& s, const ScreenFrame& model, int row, int line,
                   int column) {
    int last = 0;
    for (int c = column; c <= visibleColumns(s); ++c) {
        if (cellAt(model.cells, row, c) != blankCell) return 0;
        if (cellAt(s.shown, line, c) != blankCell) last = c;
    }
    return last;
}

// Returns true when the rest of the row was erased in one sequence.
bool eraseRestOfRow(RendererState& s, std::string& out, const ScreenFrame& model, int row,
                    int line, int column) {
    int last = lastStaleBlank(s, model, row, line, column);
    if (last - column + 1 <= static_cast<int>(eraseToRowEnd.size())) return false;
    moveTo(s, out, line, column);
    out += eraseToRowEnd;
    for (int c = column; c <= visibleColumns(s); ++c) cellAt(s.shown, line, c) = blankCell;
    return true;
}

void drawRow(RendererState& s, std::string& out, const ScreenFrame& model, int row, int line) {
    if (rowAt(model.cells, row) == rowAt(s.shown, line)) return;
    for (int column = 1; column <= visibleColumns(s); ++column) {
        const Cell& wanted = cellAt(model.cells, row, column);
        if (wanted == cellAt(s.shown, line, column)) continue;
        if (wanted == blankCell && eraseRestOfRow(s, out, model, row, line, column)) break;
        putGlyph(s, out, line, column, wanted);
    }
}

void drawRows(RendererState& s, std::string& out, const ScreenFrame& model, int from, int to) {
    for (int row = from; row <= to; ++row) drawRow(s, out, model, row, row);
}

// ---- Scrolling --------------------------------------------------------------------------------
// When the model's rows 1 to 24 scrolled, the terminal scrolls them too, in a scroll region
// that leaves row 25 alone, and only what then still differs is sent. The region is set at the
// first scroll and kept until the terminal is repainted or handed back. Only a terminal that
// shows the whole 80 x 24 text view (and so no size notice) scrolls this way; on a smaller one
// every change is drawn.

bool scrollsInPlace(const RendererState& s) {
    return s.rows >= textViewRows && s.columns >= gridColumns;
}

int differingCells(const RendererState& s, const GridRow& wanted, const GridRow& shown) {
    if (wanted == shown) return 0;
    int count = 0;
    for (std::size_t c = 0; c < static_cast<std::size_t>(visibleColumns(s)); ++c)
        count += wanted[c] != shown[c];
    return count;
}

// Whether scrolling the terminal n rows leaves fewer cells to send than drawing the text
// view's changes where they stand.
bool scrollingSaves(const RendererState& s, const ScreenFrame& model, int n) {
    int inPlace = 0;
    int scrolled = n;  // a line feed each
    for (int row = 1; row <= textViewRows; ++row) {
        const GridRow& wanted = rowAt(model.cells, row);
        inPlace += differingCells(s, wanted, rowAt(s.shown, row));
        scrolled += differingCells(s, wanted, row + n <= textViewRows ? rowAt(s.shown, row + n)
                                                                      : blankRow);
    }
    return scrolled < inPlace;
}

void scrollTerminal(RendererState& s, std::string& out, int n) {
    if (s.scrollRegionBottom != textViewRows) {
        out += csi;
        out += "1;";
        appendNumber(out, textViewRows);
        out += 'r';
        s.scrollRegionBottom = textViewRows;
        s.cursorRow = s.cursorColumn = 0;  // the terminal homes its cursor
    }
    // From anywhere on row 24 the driver's CR LF scrolls and lands in column 1 by itself.
    if (!(s.lineFeedReturns && s.cursorRow == textViewRows && s.cursorColumn != 0))
        moveTo(s, out, textViewRows, 1);
    out.append(static_cast<std::size_t>(n), '\n');
    s.cursorColumn = 1;
    for (int line = 1; line <= textViewRows; ++line)
        rowAt(s.shown, line) = line + n <= textViewRows ? rowAt(s.shown, line + n) : blankRow;
}

// The rows that stay in view are brought up to date on the terminal rows they stand on before
// it scrolls, where the cursor already is while a listing grows at the bottom; the rest after.
void drawScrolled(RendererState& s, std::string& out, const ScreenFrame& model, int n) {
    for (int row = 1; row + n <= textViewRows; ++row) drawRow(s, out, model, row, row + n);
    scrollTerminal(s, out, n);
    drawRows(s, out, model, textViewRows - n + 1, visibleRows(s));
}

void forgetScrollRegion(RendererState& s, std::string& out) {
    if (s.scrollRegionBottom == 0) return;
    out += wholeScreenScrolls;
    s.scrollRegionBottom = 0;
    s.cursorRow = s.cursorColumn = 0;
}

void drawChangedCells(RendererState& s, std::string& out, const ScreenFrame& model) {
    int n = model.textViewScrolls;
    if (n > 0 && n < textViewRows && scrollsInPlace(s) && scrollingSaves(s, model, n))
        drawScrolled(s, out, model, n);
    else
        drawRows(s, out, model, 1, visibleRows(s));
}

// The notice goes out once after each clear; no row of the model is drawn over it, and the
// record of what the terminal shows never holds it.
void drawSizeNotice(RendererState& s, std::string& out) {
    int row = noticeRow(s);
    if (row == 0) return;
    appendAbsoluteMove(out, row, 1);
    out += sizeNoticeText(s.rows, s.columns);
    s.cursorRow = s.cursorColumn = 0;  // perhaps held in the last column's wrap state
}

void takeOverTerminal(RendererState& s, std::string& out) {
    forgetScrollRegion(s, out);
    out += clearAll;
    for (auto& row : s.shown) row.fill(blankCell);
    s.cursorRow = s.cursorColumn = 1;
    s.screenMode = true;
    s.repaint = false;
    drawSizeNotice(s, out);
}

// ---- The cursor -------------------------------------------------------------------------------

void setCursorVisible(RendererState& s, std::string& out, bool visible) {
    if (s.cursorVisible == visible) return;
    out += visible ? showCursor : hideCursor;
    s.cursorVisible = visible;
}

// Where the program's cursor is drawn: pendingWrap shows in column 80; off a smaller
// terminal, at its nearest cell.
void placeCursor(RendererState& s, std::string& out, const ScreenFrame& model) {
    int row = std::max(1, std::min(model.cursorRow, visibleRows(s)));
    int column = std::min({model.cursorColumn, visibleColumns(s), gridColumns});
    moveTo(s, out, row, column);
}

void showModelCursor(RendererState& s, std::string& out, const ScreenFrame& model) {
    if (!model.cursorShown) {
        setCursorVisible(s, out, false);
        return;
    }
    if (s.shapeSent != model.cursorShape) {
        appendCursorShape(out, model.cursorShape);
        s.shapeSent = model.cursorShape;
    }
    setCursorVisible(s, out, true);
}

void renderTranscript(const RendererState& s, std::string& out, const ScreenFrame& model) {
    for (const ScreenEvent& event : model.transcript) {
        switch (event.kind) {
            case ScreenEvent::character: appendGlyph(out, event.code, s.utf8); break;
            case ScreenEvent::lineEnd: appendLineEnd(s, out); break;
            case ScreenEvent::bell: out += bellByte; break;
        }
    }
}

}  // namespace

std::string glyphBytes(std::uint8_t code, bool utf8) {
    if (!utf8) {
        char ascii = cp437ToAscii(code);
        return std::string(1, ascii >= 0x20 && ascii < 0x7F ? ascii : '?');
    }
    char32_t ch = cp437ToUnicode(code);
    std::string out;
    appendUtf8(out, isTerminalControl(ch) ? U'?' : ch);
    return out;
}

std::string renderFrame(RendererState& state, const ScreenFrame& model) {
    std::string out;
    if (model.lineMode && !state.screenMode) {
        if (!model.cursorShown) setCursorVisible(state, out, false);
        renderTranscript(state, out, model);
        showModelCursor(state, out, model);
        return out;
    }
    if (!state.screenMode || state.repaint) {
        setCursorVisible(state, out, false);
        takeOverTerminal(state, out);
    } else if (!model.cursorShown) {
        setCursorVisible(state, out, false);
    }
    drawChangedCells(state, out, model);
    if (model.cursorShown) placeCursor(state, out, model);
    showModelCursor(state, out, model);
    return out;
}

void resizeTerminal(RendererState& state, int rows, int columns) {
    if (rows <= 0 || columns <= 0) return;
    state.rows = rows;
    state.columns = columns;
    if (state.screenMode) state.repaint = true;
    state.cursorRow = state.cursorColumn = 0;
}

std::string sizeNoticeText(int rows, int columns) {
    std::string text = "Needs a terminal of " + std::to_string(gridColumns) + " x " +
                       std::to_string(noticeMinimumRows) + " or more; this one is " +
                       std::to_string(columns) + " x " + std::to_string(rows);
    return text.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
}

std::string renderEnd(RendererState& state, const ScreenFrame& model) {
    std::string out;
    if (state.screenMode) forgetScrollRegion(state, out);
    if (int row = noticeRow(state); state.screenMode && row != 0) {
        appendAbsoluteMove(out, row, 1);
        out += eraseToRowEnd;  // the shell's output is not mixed in
        state.cursorRow = row;
        state.cursorColumn = 1;
    }
    if (state.screenMode) {
        int row = model.cursorRow;
        int column = model.cursorColumn;
        if (column == pendingWrapColumn) {
            ++row;
            column = 1;
        }
        if (row <= state.rows) {
            moveTo(state, out, row, std::min(column, state.columns));
        } else {
            // Below the terminal's last row: a fresh line under everything shown.
            moveTo(state, out, state.rows, 1);
            appendLineEnd(state, out);
            state.cursorRow = state.cursorColumn = 0;
        }
    }
    if (state.shapeSent) out += defaultShape;
    state.shapeSent.reset();
    if (state.cursorVisible == false) {
        out += showCursor;
        state.cursorVisible = true;
    }
    return out;
}

}  // namespace host
