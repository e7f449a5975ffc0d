// cells.h: what the terminal renderer draws, as plain values: the 25 x 80 grid of cell codes
// and attributes, the cursor, and the stream of characters written in line mode. The screen
// model above owns these; the renderer only ever reads them through a ScreenFrame.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace host {

constexpr int gridRows = 25;
constexpr int gridColumns = 80;
constexpr int textViewRows = 24;  // rows 1 to 24 scroll; row 25 never does
constexpr int pendingWrapColumn = gridColumns + 1;  // the cursor after a write in column 80
constexpr std::uint8_t defaultAttribute = 7;

struct Cell {
    std::uint8_t code = ' ';
    std::uint8_t attribute = defaultAttribute;
    bool operator==(const Cell&) const = default;
};

using Grid = std::array<std::array<Cell, gridColumns>, gridRows>;

enum class CursorShape : std::uint8_t { underline, block };

// One item of what was written since the device last looked, for a device that shows the
// output as a stream (line mode on a terminal) rather than as a grid.
struct ScreenEvent {
    enum Kind : std::uint8_t { character, lineEnd, bell } kind;
    std::uint8_t code = 0;  // for character: the cell code written
};

// A read-only view of the screen for one frame. Positions are 1-based; cursorColumn may be
// pendingWrapColumn.
struct ScreenFrame {
    const Grid& cells;
    int cursorRow;
    int cursorColumn;
    bool cursorShown;
    CursorShape cursorShape;
    bool lineMode;  // the transcript is shown at the terminal's own cursor
    const std::vector<ScreenEvent>& transcript;
    // How many times rows 1 to 24 scrolled up by one since the last frame (at most
    // textViewRows: by then none of what they showed is left).
    int textViewScrolls = 0;
};

}  // namespace host
