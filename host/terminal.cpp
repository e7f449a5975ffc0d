// terminal.cpp: the renderer, a pure function from the screen model and the record of what the
// terminal shows to the bytes that close the gap; nothing here touches a file descriptor.
// Sequences used (ECMA-48 / VT100, understood by xterm, tmux, the Linux console and their
// kin): CUP, CUU, CUD, CUF, CUB, CHA, EL, ED, DECTCEM, and DECSCUSR for the cursor shape.
#include "host/terminal.h"

#include <algorithm>
#include <vector>

#include "host/cp437.h"

namespace host {
namespace {


const std::string csi = "\x1b[";
const std::string clearAll = csi + "H" + csi + "2J";  // home, then erase the whole display
const std::string eraseToRowEnd = csi + "K";
const std::string hideCursor = csi + "?25l";
const std::string showCursor = csi + "?25h";
const std::string defaultShape = csi + "0 q";

constexpr Cell blankCell{};

void appendUtf8(std::string& out, char32_t ch) {
    auto byte = [&](char32_t b) { out.push_back(static_cast<char>(b)); };
    if (ch < 0x80) {
        byte(ch);
    } else if (ch < 0x800) {
        byte(0xC0 | (ch >> 6));
        byte(0x80 | (ch & 0x3F));
    } else if (ch < 0x10000) {
        byte(0xE0 | (ch >> 12));
        byte(0x80 | ((ch >> 6) & 0x3F));
        byte(0x80 | (ch & 0x3F));
    } else {
        byte(0xF0 | (ch >> 18));
        byte(0x80 | ((ch >> 12) & 0x3F));
        byte(0x80 | ((ch >> 6) & 0x3F));
        byte(0x80 | (ch & 0x3F));
    }
}

// A code point that a terminal would take as a control: C0, DEL and C1.
bool isControl(char32_t ch) { return ch < 0x20 || (ch >= 0x7F && ch < 0xA0); }

std::string number(int n) { return std::to_string(n); }

// "CSI n X", with n left out where it is 1 (the default of every sequence used here).
std::string sequence(int n, char final) {
    return csi + (n == 1 ? std::string{} : number(n)) + final;
}

std::string cursorShapeSequence(CursorShape shape) {
    // Blinking, as the PC's hardware cursor is.
    return csi + (shape == CursorShape::underline ? "3" : "1") + " q";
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

// ---- Cursor moves -----------------------------------------------------------------------------

std::string absoluteMove(int row, int column) {
    if (column == 1) return csi + (row == 1 ? std::string{} : number(row)) + "H";
    return csi + number(row) + ";" + number(column) + "H";
}

// Rewriting the glyphs the terminal already shows between two columns of a row moves the
// cursor too, and is often shorter than a sequence.
std::string rewriteShown(const RendererState& s, int row, int from, int to) {
    std::string out;
    for (int column = from; column < to; ++column)
        out += glyphBytes(cellAt(s.shown, row, column).code, s.utf8);
    return out;
}

std::string shortest(const std::vector<std::string>& candidates) {
    return *std::min_element(candidates.begin(), candidates.end(),
                             [](const std::string& a, const std::string& b) {
                                 return a.size() < b.size();
                             });
}

std::string horizontalMove(const RendererState& s, int row, int from, int to) {
    if (to == from) return {};
    if (to == 1) return "\r";
    std::vector<std::string> candidates{sequence(to, 'G')};
    bool rewritable = row <= visibleRows(s) && to <= visibleColumns(s);
    if (to > from) {
        candidates.push_back(sequence(to - from, 'C'));
        if (rewritable) candidates.push_back(rewriteShown(s, row, from, to));
    } else {
        candidates.push_back(sequence(from - to, 'D'));
        candidates.push_back("\r" + sequence(to - 1, 'C'));
        if (rewritable) candidates.push_back("\r" + rewriteShown(s, row, 1, to));
    }
    return shortest(candidates);
}

// Moves within the rows the renderer owns never pass the terminal's last row, so a line feed
// here never scrolls. The CR before the line feeds makes the move the same whether or not
// the terminal driver adds a CR of its own.
std::string relativeMove(const RendererState& s, int row, int column) {
    int down = row - s.cursorRow;
    if (down > 0 && column == 1) return "\r" + std::string(static_cast<std::size_t>(down), '\n');
    std::string vertical = down > 0 ? sequence(down, 'B') : down < 0 ? sequence(-down, 'A') : "";
    return vertical + horizontalMove(s, row, s.cursorColumn, column);
}

void moveTo(RendererState& s, std::string& out, int row, int column) {
    if (s.cursorRow == row && s.cursorColumn == column) return;
    bool known = s.cursorRow != 0 && s.cursorColumn != 0;
    out += known ? shortest({absoluteMove(row, column), relativeMove(s, row, column)})
                 : absoluteMove(row, column);
    s.cursorRow = row;
    s.cursorColumn = column;
}

// ---- Cells ------------------------------------------------------------------------------------

void putGlyph(RendererState& s, std::string& out, int row, int column, const Cell& cell) {
    moveTo(s, out, row, column);
    out += glyphBytes(cell.code, s.utf8);
    cellAt(s.shown, row, column) = cell;
    // After the last column a terminal holds the cursor in a wrap state of its own; only an
    // absolute move is sure to land right from there.
    if (column == s.columns) s.cursorRow = s.cursorColumn = 0;
    else ++s.cursorColumn;
}

// The last column from column on where the terminal differs from a row of the model that is
// blank from there to the right, or 0 when the row is not blank there.
int lastStaleBlank(const RendererState& s, const ScreenFrame& model, int row, int column) {
    int last = 0;
    for (int c = column; c <= visibleColumns(s); ++c) {
        if (cellAt(model.cells, row, c) != blankCell) return 0;
        if (cellAt(s.shown, row, c) != blankCell) last = c;
    }
    return last;
}

// Returns true when the rest of the row was erased in one sequence.
bool eraseRestOfRow(RendererState& s, std::string& out, const ScreenFrame& model, int row,
                    int column) {
    int last = lastStaleBlank(s, model, row, column);
    if (last - column + 1 <= static_cast<int>(eraseToRowEnd.size())) return false;
    moveTo(s, out, row, column);
    out += eraseToRowEnd;
    for (int c = column; c <= visibleColumns(s); ++c) cellAt(s.shown, row, c) = blankCell;
    return true;
}

void drawChangedCells(RendererState& s, std::string& out, const ScreenFrame& model) {
    for (int row = 1; row <= visibleRows(s); ++row) {
        for (int column = 1; column <= visibleColumns(s); ++column) {
            const Cell& wanted = cellAt(model.cells, row, column);
            if (wanted == cellAt(s.shown, row, column)) continue;
            if (wanted == blankCell && eraseRestOfRow(s, out, model, row, column)) break;
            putGlyph(s, out, row, column, wanted);
        }
    }
}

// The notice goes out once after each clear; no row of the model is drawn over it, and the
// record of what the terminal shows never holds it.
void drawSizeNotice(RendererState& s, std::string& out) {
    int row = noticeRow(s);
    if (row == 0) return;
    out += absoluteMove(row, 1) + sizeNoticeText(s.rows, s.columns);
    s.cursorRow = s.cursorColumn = 0;  // perhaps held in the last column's wrap state
}

void takeOverTerminal(RendererState& s, std::string& out) {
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
        out += cursorShapeSequence(model.cursorShape);
        s.shapeSent = model.cursorShape;
    }
    setCursorVisible(s, out, true);
}

void renderTranscript(std::string& out, const ScreenFrame& model, bool utf8) {
    for (const ScreenEvent& event : model.transcript) {
        switch (event.kind) {
            case ScreenEvent::character: out += glyphBytes(event.code, utf8); break;
            case ScreenEvent::lineEnd: out += "\r\n"; break;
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
    appendUtf8(out, isControl(ch) ? U'?' : ch);
    return out;
}

std::string renderFrame(RendererState& state, const ScreenFrame& model) {
    std::string out;
    if (model.lineMode && !state.screenMode) {
        if (!model.cursorShown) setCursorVisible(state, out, false);
        renderTranscript(out, model, state.utf8);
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
    std::string text = "Needs a terminal of " + number(gridColumns) + " x " +
                       number(noticeMinimumRows) + " or more; this one is " + number(columns) +
                       " x " + number(rows);
    return text.substr(0, static_cast<std::size_t>(std::max(columns, 0)));
}

std::string renderEnd(RendererState& state, const ScreenFrame& model) {
    std::string out;
    if (int row = noticeRow(state); state.screenMode && row != 0) {
        out += absoluteMove(row, 1) + eraseToRowEnd;  // the shell's output is not mixed in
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
            out += "\r\n";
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
