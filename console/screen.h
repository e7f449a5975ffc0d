// screen.h: the 25 x 80 text screen as the programs see it. Everything here changes the
// TextScreen model only; a ScreenDevice (the terminal renderer, or standard output when it is
// redirected) is told after each operation and shows the result. Positions are 1-based.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "console/errors.h"
#include "host/cells.h"

namespace console {

constexpr int screenRows = host::gridRows;
constexpr int screenColumns = host::gridColumns;
constexpr int textViewRows = host::textViewRows;  // rows 1 to 24 scroll; row 25 never does
constexpr int printZoneWidth = 14;
constexpr std::uint8_t defaultAttribute = host::defaultAttribute;
constexpr int pendingWrap = host::pendingWrapColumn;  // cursorColumn after a write in column 80

using Cell = host::Cell;
using CursorShape = host::CursorShape;
using ScreenEvent = host::ScreenEvent;

struct TextScreen {
    host::Grid cells{};
    int cursorRow = 1;     // 1 to 25
    int cursorColumn = 1;  // 1 to 81 (pendingWrap)
    bool cursorShown = false;
    CursorShape cursorShape = CursorShape::underline;
    bool scrollBeforeFirstOutput = false;  // started on row 25
    // Line mode lasts until the first clearScreen or locate; until then a terminal device
    // shows the transcript at its own cursor instead of owning the grid.
    bool lineMode = true;
    std::vector<ScreenEvent> transcript;  // emptied by the device when it has shown it
    // Scrolls of rows 1 to 24 since the device last looked (at most textViewRows), so that
    // a terminal can scroll them too instead of drawing them again; spent like the transcript.
    int textViewScrolls = 0;
    // Redirected output: printed characters go to standard output as bytes, with their own
    // column count; clearScreen and locate still act on the grid above.
    bool redirected = false;
    int streamColumn = 1;
    std::string streamBytes;  // written since the device last looked, unless it holds them
};

// The one screen of the process.
TextScreen& theScreen();

// Where the screen is shown. present runs at the end of every operation that changed
// something (redirected bytes included), with a read-only view: what it was shown of the
// transcript and the redirected bytes is spent when it returns. bell sounds the console bell.
// A device that holds redirected output itself gives its hold: printed bytes are appended
// there instead of to streamBytes and count as shown at once, so that a long listing costs no
// frame a line; for a redirected screen present then runs only once the hold has streamBlock
// bytes or more.
struct ScreenDevice {
    std::function<void(const TextScreen&)> present;
    std::function<void()> bell;
    std::string* streamHold = nullptr;
    std::size_t streamBlock = 0;
};
void attachScreenDevice(ScreenDevice device);
void presentScreen();  // hands the current state to the device now, unless held back

// Holds the device back while it lives: what the operations inside change is shown once, when
// the outermost hold ends. For a change made of many small operations, such as an entry
// redrawn cell by cell.
struct ScreenUpdate {
    ScreenUpdate();
    ~ScreenUpdate();
    ScreenUpdate(const ScreenUpdate&) = delete;
    ScreenUpdate& operator=(const ScreenUpdate&) = delete;
};

// Resets the model to its start state: blank cells, cursor at row, column (a start on row 25
// moves to row 24 and scrolls before the first output), line mode, not redirected.
void resetScreen(int startRow = 1, int startColumn = 1, bool redirected = false);

// Writes characters one by one by the character rule (control codes act, no fit rule), as
// prompts, messages and the stop report are written.
void writeCharacters(std::string_view text);
void lineEnd();

// For the entry editor: puts a code into a cell as a glyph (no control meaning) and scrolls
// rows 1 to 24 up by one.
void putCell(int row, int column, std::uint8_t code);
void scrollTextView();
// For the entry editor: a cursor waiting after column 80 goes to column 1 of the next row, the
// text view scrolling when it stands on row 24 or 25; and the cursor to row (1 to 25) and
// column (1 to 80) with its shape and whether it shows.
void wrapPendingCursor();
void placeCursor(int row, int column, CursorShape shape, bool shown);

void clearScreen();
// Omitted row or column: 0. Out of range raises 5 and leaves the cursor.
void locate(int row, int column = 0, CallSite site = CallSite::current());
void printText(std::string_view text);
void printLine(std::string_view text = {});
void printZone(std::string_view text);
void printNumber(std::int16_t value);
void printNumberLine(std::int16_t value);
// Writes values through the template; an empty template, or one without any field, raises 5.
void printUsing(std::string_view printTemplate, const std::vector<std::string_view>& values,
                bool endLine, CallSite site = CallSite::current());

// The number format: sign character (blank or hyphen), digits, one blank.
std::string numberText(std::int16_t value);

// The row of the grid as text (cell codes), for tests and golden screens.
std::string rowText(int row);

}  // namespace console
