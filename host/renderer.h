// renderer.h: the terminal view of the TextScreen. The renderer is pure: it turns the model
// into the bytes that bring the terminal up to date, keeping its own record of what the
// terminal shows; host/console writes the bytes. Until the program first clears or positions,
// the terminal is in line mode: the transcript goes out at the terminal's own cursor, a line
// end as CR LF. After that the terminal is cleared once and its top-left 25 x 80 cells are
// ours (clipped to a smaller terminal); each frame sends only the cells that changed, after
// letting the terminal scroll rows 1 to 24 when the model scrolled them. The only control
// sequences sent are the renderer's own: every cell code is drawn as a glyph.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "host/cells.h"

namespace host {

struct RendererState {
    bool utf8 = true;  // glyphs in UTF-8, else ASCII stand-ins
    // The terminal's driver sends a line feed as CR LF (OPOST and ONLCR, as terminals are
    // set by default): a line feed alone then ends a line, one byte less than CR LF, which
    // the driver would send as CR CR LF.
    bool lineFeedReturns = false;
    int rows = gridRows;  // the terminal's size
    int columns = gridColumns;
    bool screenMode = false;  // the terminal was cleared and its top-left cells are ours
    bool repaint = false;     // the next frame clears the terminal and draws everything
    Grid shown{};             // what the terminal shows, in screen mode
    int cursorRow = 0;        // the terminal's cursor, 1-based; 0 when not known
    int cursorColumn = 0;
    int scrollRegionBottom = 0;  // the last row of the scroll region set; 0: none set
    std::optional<bool> cursorVisible;     // nothing sent yet: as the shell left it
    std::optional<CursorShape> shapeSent;  // nothing sent yet: the terminal's default
    // In screen mode a terminal smaller than 80 x 24 shows, on its last row, a notice of the
    // size needed (sizeNoticeText) instead of the model's row there, until a resize repaints.
    bool sizeNotice = false;
};

inline constexpr int noticeMinimumRows = 24;  // an 80 x 24 terminal loses only row 25

// The notice for a terminal of rows x columns, cut to its width.
std::string sizeNoticeText(int rows, int columns);

// The bytes of the glyph of one cell code; never a control character.
std::string glyphBytes(std::uint8_t code, bool utf8);

// The bytes that bring the terminal from what state records to what model holds, and
// updates state to match. In line mode, the model's transcript is what is shown: the caller
// empties it afterwards.
std::string renderFrame(RendererState& state, const ScreenFrame& model);

// A new terminal size: in screen mode the next frame repaints everything.
void resizeTerminal(RendererState& state, int rows, int columns);

// The bytes that hand the terminal back at the end: every row scrolling again, the cursor
// where the program's cursor stood (at the start of the next row when the program's is in pendingWrap), visible, in the
// terminal's default shape.
std::string renderEnd(RendererState& state, const ScreenFrame& model);

inline constexpr char bellByte = '\a';

}  // namespace host
