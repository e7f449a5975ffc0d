// screen.cpp: changes the 25 x 80 model only; nothing here writes bytes to a terminal or a
// file descriptor. Each public operation ends by handing the model to the attached device
// (presentScreen) when it changed something. With output redirected, printed characters
// become bytes in streamBytes, or in the device's own hold, instead of cells; clearScreen,
// locate and the entry editor's putCell, scrollTextView and cursor calls still act on the
// grid.
#include "console/screen.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <cstdlib>
#include <utility>

namespace console {
namespace {

TextScreen screen;
ScreenDevice device;
bool changed = false;  // something changed since the device last looked
int holdDepth = 0;     // live ScreenUpdates

constexpr Cell blankCell{};
constexpr int tabStop = 8;

void markChanged() { changed = true; }

// Where printed bytes of redirected output go: the device's own hold, or streamBytes.
std::string& streamOut() { return device.streamHold ? *device.streamHold : screen.streamBytes; }

// A redirected screen whose bytes went into the device's hold has shown them, unless the hold
// has a block to write; nothing else of the model reaches a stream.
bool shownInHold() {
    return screen.redirected && device.streamHold && device.streamHold->size() < device.streamBlock;
}

// Ends a public operation: the device sees the result once, and only if there is one.
void finishOperation() {
    if (!changed) return;
    if (shownInHold()) changed = false;
    else presentScreen();
}

void record(ScreenEvent event) {
    if (screen.lineMode && !screen.redirected) screen.transcript.push_back(event);
}

void blankRow(int row) {
    screen.cells[static_cast<std::size_t>(row - 1)].fill(blankCell);
}

void scrollRows() {
    for (int row = 1; row < textViewRows; ++row)
        screen.cells[static_cast<std::size_t>(row - 1)] = screen.cells[static_cast<std::size_t>(row)];
    blankRow(textViewRows);
    screen.textViewScrolls = std::min(screen.textViewScrolls + 1, textViewRows);
    markChanged();
}

// A start on row 25 owes the text view one scroll before anything reaches the grid.
void settleStartScroll() {
    if (!screen.scrollBeforeFirstOutput) return;
    screen.scrollBeforeFirstOutput = false;
    scrollRows();
}

void moveCursor(int row, int column) {
    screen.cursorRow = row;
    screen.cursorColumn = column;
    markChanged();
}

// ---- The grid -------------------------------------------------------------------------------

void gridLineEnd() {
    int row = screen.cursorRow;
    if (row >= textViewRows) {
        scrollRows();
        row = textViewRows;
    } else {
        ++row;
    }
    moveCursor(row, 1);
    record({ScreenEvent::lineEnd, 0});
}

void putGlyph(std::uint8_t code) {
    if (screen.cursorColumn == pendingWrap) gridLineEnd();
    screen.cells[static_cast<std::size_t>(screen.cursorRow - 1)]
                [static_cast<std::size_t>(screen.cursorColumn - 1)] = Cell{code, defaultAttribute};
    ++screen.cursorColumn;
    markChanged();
    record({ScreenEvent::character, code});
}

void gridTab(std::uint8_t) {
    do putGlyph(' ');
    while ((screen.cursorColumn - 1) % tabStop != 0);
}

// In line mode the bell keeps its place among the characters of the transcript; on the
// grid the characters written before it are shown first, then it sounds.
void gridBell(std::uint8_t) {
    if (screen.lineMode) {
        record({ScreenEvent::bell, 0});
        markChanged();
        return;
    }
    finishOperation();
    if (device.bell) device.bell();
}

void gridLineEndCode(std::uint8_t) { gridLineEnd(); }
void gridHome(std::uint8_t) { moveCursor(1, 1); }

void gridClearTextView(std::uint8_t) {
    for (int row = 1; row <= textViewRows; ++row) blankRow(row);
    moveCursor(1, 1);
}

void gridRight(std::uint8_t) {
    if (screen.cursorColumn < screenColumns) moveCursor(screen.cursorRow, screen.cursorColumn + 1);
    else if (screen.cursorRow <= textViewRows - 1) moveCursor(screen.cursorRow + 1, 1);
}

void gridLeft(std::uint8_t) {
    int row = screen.cursorRow;
    if (screen.cursorColumn > 1) moveCursor(row, screen.cursorColumn - 1);
    else if (row >= 2 && row <= textViewRows) moveCursor(row - 1, screenColumns);
}

void gridUp(std::uint8_t) {
    int row = screen.cursorRow;
    if (row >= 2 && row <= textViewRows) moveCursor(row - 1, screen.cursorColumn);
}

void gridDown(std::uint8_t) {
    if (screen.cursorRow <= textViewRows - 1) moveCursor(screen.cursorRow + 1, screen.cursorColumn);
}

void gridGlyph(std::uint8_t code) { putGlyph(code); }

using CodeAction = void (*)(std::uint8_t);

// What each code below 32 does on the grid; the codes not named are written as characters.
constexpr auto gridControlTable = [] {
    std::array<CodeAction, 32> table{};
    table.fill(gridGlyph);
    table[7] = gridBell;
    table[9] = gridTab;
    table[10] = gridLineEndCode;
    table[11] = gridHome;
    table[12] = gridClearTextView;
    table[13] = gridLineEndCode;
    table[28] = gridRight;
    table[29] = gridLeft;
    table[30] = gridUp;
    table[31] = gridDown;
    return table;
}();

void gridWrite(std::uint8_t code) {
    settleStartScroll();
    if (code >= 32) putGlyph(code);
    else gridControlTable[code](code);
}

// ---- The byte stream of redirected output ---------------------------------------------------

void streamAppend(char byte, int columns) {
    streamOut().push_back(byte);
    screen.streamColumn += columns;
    markChanged();
}

void streamLineEnd() {
    streamOut().append("\r\n", 2);
    screen.streamColumn = 1;
    markChanged();
}

// Codes that only move the display's cursor or sound its bell go out as their byte and take
// no column; a tab expands by the stream's own column; the rest count one column each.
void streamWrite(std::uint8_t code) {
    switch (code) {
        case 10:
        case 13: streamLineEnd(); return;
        case 9:
            do streamAppend(' ', 1);
            while ((screen.streamColumn - 1) % tabStop != 0);
            return;
        case 7:
        case 11:
        case 12:
        case 28:
        case 29:
        case 30:
        case 31: streamAppend(static_cast<char>(code), 0); return;
        default: streamAppend(static_cast<char>(code), 1);
    }
}

// ---- Printing, on whichever of the two is in use --------------------------------------------

void writeCode(std::uint8_t code) {
    if (screen.redirected) streamWrite(code);
    else gridWrite(code);
}

// Characters of 32 and above take a column each on the stream and nothing else: a run of them
// is appended whole, and only control codes go one by one.
// Whether any byte of a word is below 32: a byte b < 32 is one whose b - 32 borrows into its
// top bit while b's own top bit is clear.
template <typename Word>
bool wordHasControlCode(const char* bytes) {
    constexpr Word ones = static_cast<Word>(0x0101010101010101u);
    constexpr Word tops = static_cast<Word>(0x8080808080808080u);
    Word word;
    std::memcpy(&word, bytes, sizeof word);
    return ((word - 32 * ones) & ~word & tops) != 0;
}

// Whether any byte of text is below 32, looked at a word at a time; the last word of a text
// overlaps the one before it rather than leaving bytes to look at one by one.
bool hasControlCode(std::string_view text) {
    const char* bytes = text.data();
    const std::size_t size = text.size();
    if (size >= 8) {
        for (std::size_t i = 0; i + 8 <= size; i += 8)
            if (wordHasControlCode<std::uint64_t>(bytes + i)) return true;
        return wordHasControlCode<std::uint64_t>(bytes + size - 8);
    }
    if (size >= 4)
        return wordHasControlCode<std::uint32_t>(bytes) ||
               wordHasControlCode<std::uint32_t>(bytes + size - 4);
    for (std::size_t i = 0; i < size; ++i)
        if (static_cast<unsigned char>(bytes[i]) < 32) return true;
    return false;
}

void streamWriteText(std::string_view text) {
    // Nearly always there is no control code at all: one look over the bytes, one append.
    if (!hasControlCode(text)) {
        streamOut().append(text);
        screen.streamColumn += static_cast<int>(text.size());
        markChanged();
        return;
    }
    while (!text.empty()) {
        auto control = std::find_if(text.begin(), text.end(),
                                    [](char c) { return static_cast<std::uint8_t>(c) < 32; });
        auto plain = static_cast<std::size_t>(control - text.begin());
        if (plain > 0) {
            streamOut().append(text.substr(0, plain));
            screen.streamColumn += static_cast<int>(plain);
            markChanged();
        }
        if (plain == text.size()) return;
        streamWrite(static_cast<std::uint8_t>(text[plain]));
        text.remove_prefix(plain + 1);
    }
}

void writeText(std::string_view text) {
    if (screen.redirected) {
        streamWriteText(text);
        return;
    }
    for (char c : text) gridWrite(static_cast<std::uint8_t>(c));
}

void anyLineEnd() {
    if (screen.redirected) {
        streamLineEnd();
    } else {
        settleStartScroll();
        gridLineEnd();
    }
}

int printColumn() { return screen.redirected ? screen.streamColumn : screen.cursorColumn; }

void fitItem(std::size_t length) {
    int column = printColumn();
    auto left = static_cast<std::size_t>(std::max(0, screenColumns + 1 - column));
    if (column != 1 && length > left) anyLineEnd();
}

void writeItem(std::string_view item) {
    fitItem(item.size());
    writeText(item);
}

void advanceToZone() {
    int column = printColumn();
    int zone = ((column - 1) / printZoneWidth + 1) * printZoneWidth + 1;
    if (zone + printZoneWidth - 1 > screenColumns) {
        anyLineEnd();
        return;
    }
    for (; column < zone; ++column) writeCode(' ');
}

// ---- Templates -------------------------------------------------------------------------------

// A template read into its pieces: literal texts around the fields, literals.size() ==
// widths.size() + 1. One pass of the template over as many values as it has fields gives, in
// order, the first literal, then each field and the literal after it: fieldStarts[i] is where
// field i begins in that pass and fieldStarts[widths.size()] the length of the whole pass.
struct TemplateLayout {
    std::vector<std::string> literals{std::string{}};
    std::vector<std::size_t> widths;
    std::vector<std::size_t> fieldStarts;
    bool literalControlCode = false;  // some literal holds a code below 32
};

// The width of a field starting with the backslash at start, or 0 when it is no field.
std::size_t fieldWidthAt(std::string_view text, std::size_t start) {
    std::size_t end = text.find_first_not_of(' ', start + 1);
    if (end == std::string_view::npos || text[end] != '\\') return 0;
    return end - start + 1;
}

TemplateLayout readTemplate(std::string_view text) {
    TemplateLayout layout;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t width = text[i] == '\\' ? fieldWidthAt(text, i) : 0;
        if (width == 0) {
            layout.literals.back().push_back(text[i++]);
            continue;
        }
        layout.widths.push_back(width);
        layout.literals.emplace_back();
        i += width;
    }
    std::size_t at = layout.literals.front().size();
    for (std::size_t field = 0; field < layout.widths.size(); ++field) {
        layout.fieldStarts.push_back(at);
        at += layout.widths[field] + layout.literals[field + 1].size();
    }
    layout.fieldStarts.push_back(at);
    for (const std::string& literal : layout.literals)
        layout.literalControlCode = layout.literalControlCode || hasControlCode(literal);
    return layout;
}

// A value in its field: cut to the width, or followed by blanks up to it.
void writeFitted(std::string_view value, std::size_t width) {
    value = value.substr(0, width);
    writeText(value);
    std::size_t blanks = width - value.size();
    if (blanks == 0) return;
    if (!screen.redirected) {
        for (; blanks > 0; --blanks) gridWrite(' ');
        return;
    }
    streamOut().append(blanks, ' ');
    screen.streamColumn += static_cast<int>(blanks);
    markChanged();
}

// Redirected output of a template laid out in place at the end of the stream, in one go: the
// whole length in blanks, then each piece copied to its place, so that padding costs nothing.
// False (and nothing written) when a value or a literal holds a control code, which takes the
// character rule.
bool streamThroughLayout(const TemplateLayout& layout,
                         const std::vector<std::string_view>& values) {
    if (layout.literalControlCode) return false;
    const std::size_t fields = layout.widths.size();
    for (std::size_t v = 0; v < values.size(); ++v)
        if (hasControlCode(values[v].substr(0, layout.widths[v % fields]))) return false;
    const std::size_t pass = layout.fieldStarts[fields];
    const std::size_t rest = values.size() % fields;  // values of a last, partial pass
    const std::size_t length =
        values.size() / fields * pass + (rest == 0 ? 0 : layout.fieldStarts[rest]);
    std::string& out = streamOut();
    std::size_t start = out.size();
    out.append(length, ' ');
    char* line = out.data() + start;
    auto put = [](char* at, std::string_view piece) {
        std::memcpy(at, piece.data(), piece.size());
    };
    for (std::size_t v = 0; v < values.size(); ++v) {
        std::size_t field = v % fields;
        char* passStart = line + v / fields * pass;
        if (field == 0) put(passStart, layout.literals.front());
        char* at = passStart + layout.fieldStarts[field];
        put(at, values[v].substr(0, layout.widths[field]));
        put(at + layout.widths[field], layout.literals[field + 1]);
    }
    screen.streamColumn += static_cast<int>(length);
    markChanged();
    return true;
}

// The values through a layout with at least one field: each value fills the next field and
// brings the literal after it; more values than fields use the template again from its start.
void writeThroughLayout(const TemplateLayout& layout, const std::vector<std::string_view>& values) {
    std::size_t pending = layout.widths.size();  // no field pending
    for (std::string_view value : values) {
        if (pending == layout.widths.size()) {
            writeText(layout.literals.front());
            pending = 0;
        }
        writeFitted(value, layout.widths[pending]);
        ++pending;
        writeText(layout.literals[pending]);
    }
}

// The number format in a buffer of its own: printing a number allocates nothing.
struct NumberChars {
    char text[8];  // sign, at most 5 digits, blank

    std::string_view of(std::int16_t value) {
        text[0] = value < 0 ? '-' : ' ';
        int magnitude = std::abs(static_cast<int>(value));
        char* end = std::to_chars(text + 1, text + sizeof text, magnitude).ptr;
        *end++ = ' ';
        return std::string_view(text, static_cast<std::size_t>(end - text));
    }
};

}  // namespace

TextScreen& theScreen() { return screen; }

void attachScreenDevice(ScreenDevice newDevice) { device = std::move(newDevice); }

void presentScreen() {
    if (holdDepth > 0) {
        changed = true;  // shown when the hold ends
        return;
    }
    changed = false;
    if (!device.present) return;
    device.present(screen);
    screen.transcript.clear();
    screen.streamBytes.clear();
    screen.textViewScrolls = 0;
}

ScreenUpdate::ScreenUpdate() { ++holdDepth; }

ScreenUpdate::~ScreenUpdate() {
    if (--holdDepth == 0 && changed) presentScreen();
}

void resetScreen(int startRow, int startColumn, bool redirected) {
    screen = TextScreen{};
    changed = false;
    int row = std::clamp(startRow, 1, screenRows);
    screen.scrollBeforeFirstOutput = row == screenRows;
    screen.cursorRow = std::min(row, textViewRows);
    screen.cursorColumn = std::clamp(startColumn, 1, screenColumns);
    screen.redirected = redirected;
}

void writeCharacters(std::string_view text) {
    writeText(text);
    finishOperation();
}

void lineEnd() {
    anyLineEnd();
    finishOperation();
}

void putCell(int row, int column, std::uint8_t code) {
    if (row < 1 || row > screenRows || column < 1 || column > screenColumns) return;
    settleStartScroll();
    screen.cells[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(column - 1)] =
        Cell{code, defaultAttribute};
    markChanged();
    record({ScreenEvent::character, code});
    finishOperation();
}

void scrollTextView() {
    settleStartScroll();
    scrollRows();
    finishOperation();
}

void wrapPendingCursor() {
    if (screen.cursorColumn < pendingWrap) return;
    int row = screen.cursorRow;
    if (row >= textViewRows) {
        scrollTextView();
        row = textViewRows;
    } else {
        ++row;
    }
    moveCursor(row, 1);
    finishOperation();
}

void placeCursor(int row, int column, CursorShape shape, bool shown) {
    moveCursor(row, column);
    screen.cursorShape = shape;
    screen.cursorShown = shown;
    finishOperation();
}

void clearScreen() {
    for (int row = 1; row <= screenRows; ++row) blankRow(row);
    screen.scrollBeforeFirstOutput = false;
    screen.lineMode = false;
    moveCursor(1, 1);
    finishOperation();
}

void locate(int row, int column, CallSite site) {
    if (row < 0 || row > screenRows || column < 0 || column > screenColumns) fail(err::illegalFunctionCall, site);
    screen.lineMode = false;
    moveCursor(row == 0 ? screen.cursorRow : row, column == 0 ? screen.cursorColumn : column);
    finishOperation();
}

void printText(std::string_view text) {
    writeItem(text);
    finishOperation();
}

void printLine(std::string_view text) {
    writeItem(text);
    anyLineEnd();
    finishOperation();
}

void printZone(std::string_view text) {
    writeItem(text);
    advanceToZone();
    finishOperation();
}

void printNumber(std::int16_t value) {
    NumberChars number;
    writeItem(number.of(value));
    finishOperation();
}

void printNumberLine(std::int16_t value) {
    NumberChars number;
    writeItem(number.of(value));
    anyLineEnd();
    finishOperation();
}

void printUsing(std::string_view printTemplate, const std::vector<std::string_view>& values,
                bool endLine, CallSite site) {
    if (printTemplate.empty()) fail(err::illegalFunctionCall, site);
    // A listing prints every line through the same template: it is read once.
    static std::string lastTemplate;
    static TemplateLayout layout;
    if (printTemplate != lastTemplate) {
        layout = readTemplate(printTemplate);
        lastTemplate = printTemplate;
    }
    if (layout.widths.empty()) {
        writeText(printTemplate);  // every character of it is literal
        finishOperation();
        fail(err::illegalFunctionCall, site);
    }
    if (!screen.redirected || !streamThroughLayout(layout, values))
        writeThroughLayout(layout, values);
    if (endLine) anyLineEnd();
    finishOperation();
}

std::string numberText(std::int16_t value) {
    NumberChars number;
    return std::string(number.of(value));
}

std::string rowText(int row) {
    if (row < 1 || row > screenRows) return {};
    std::string text;
    for (const Cell& cell : screen.cells[static_cast<std::size_t>(row - 1)])
        text.push_back(static_cast<char>(cell.code));
    return text;
}

}  // namespace console
