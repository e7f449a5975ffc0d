// input.cpp: the prompted entry of one line. applyKey is the editor's logic over an EntryLine
// and nothing else; the editor around it shows the entry on the screen model, keeping the
// prompt and the entry in view and the cursor on its character; inputText and inputInteger
// convert the finished entry (convert.cpp) and repeat the prompt with "Redo from start" until
// one is accepted.
#include "console/input.h"

#include <algorithm>
#include <array>
#include <cstdint>

#include "console/keyboard.h"
#include "console/program.h"
#include "console/screen.h"
#include "host/keycodes.h"

namespace console {
namespace {

// ---- What each key does ------------------------------------------------------------------

enum class KeyAction : std::uint8_t {
    ignore,    // taken from the buffer, nothing happens
    bell,      // sounds the bell, nothing else
    type,      // the key's character goes into the entry
    backspace,
    deleteCharacter,
    left,
    right,
    wordLeft,
    wordRight,
    home,
    end,
    deleteToEnd,
    clearEntry,
    toggleInsert,
    tab,
    enter,
    interrupt,
};

struct KeyRule {
    KeyAction action = KeyAction::ignore;
    bool resetsInsert = false;  // insertMode becomes false before the key acts
};

using KeyRules = std::array<KeyRule, 256>;

// Character keys, by code.
constexpr KeyRules characterRules = [] {
    using namespace host::code;
    KeyRules t{};
    for (std::size_t c = ' '; c < 256; ++c) t[c] = {KeyAction::type};
    for (std::size_t c :
         {ctrlA, ctrlD, ctrlO, ctrlP, ctrlQ, ctrlS, ctrlV, ctrlW, ctrlX, ctrlY, ctrlZ})
        t[c] = {KeyAction::type};
    t[ctrlB] = {KeyAction::wordLeft, true};
    t[ctrlC] = {KeyAction::interrupt, true};
    t[ctrlE] = {KeyAction::deleteToEnd, true};
    t[ctrlF] = {KeyAction::wordRight, true};
    t[ctrlG] = {KeyAction::bell};
    t[backspace] = {KeyAction::backspace};
    t[tab] = {KeyAction::tab};
    t[ctrlJ] = {KeyAction::ignore, true};
    t[ctrlK] = {KeyAction::home, true};
    t[ctrlL] = {KeyAction::bell};
    t[enter] = {KeyAction::enter, true};
    t[ctrlN] = {KeyAction::end, true};
    t[ctrlR] = {KeyAction::toggleInsert};
    t[ctrlT] = {KeyAction::ignore};  // the key-label line, which neither program uses
    t[ctrlU] = {KeyAction::clearEntry, true};
    t[escape] = {KeyAction::clearEntry, true};
    t[ctrlBackslash] = {KeyAction::right, true};
    t[ctrlRightBracket] = {KeyAction::left, true};
    t[ctrlCaret] = {KeyAction::bell};
    t[ctrlUnderscore] = {KeyAction::bell};
    return t;
}();

// Extended keys, by scan code.
constexpr KeyRules extendedRules = [] {
    using namespace host::scan;
    KeyRules t{};
    auto bells = [&t](std::size_t first, std::size_t last) {
        for (std::size_t s = first; s <= last; ++s) t[s] = {KeyAction::bell};
    };
    bells(altQ, altP);
    bells(altA, altL);
    bells(altZ, altM);
    bells(shiftF1, altF10);  // F1 to F10 with Shift, Ctrl, Alt
    bells(alt1, altEquals);  // Alt-1 to Alt-0, Alt--, Alt-=
    bells(shiftF11, altF12);
    for (std::size_t s : {ctrl2, shiftTab, up, pageUp, down, pageDown, ctrlPrintScreen,
                          ctrlPageDown, ctrlHome, ctrlPageUp})
        t[s] = {KeyAction::bell};
    // F1 to F10, F11 and F12 alone have no effect: the rule's default.
    t[home] = {KeyAction::home, true};
    t[left] = {KeyAction::left, true};
    t[right] = {KeyAction::right, true};
    t[end] = {KeyAction::end, true};
    t[insert] = {KeyAction::toggleInsert};
    t[del] = {KeyAction::deleteCharacter};
    t[ctrlLeft] = {KeyAction::wordLeft, true};
    t[ctrlRight] = {KeyAction::wordRight, true};
    t[ctrlEnd] = {KeyAction::deleteToEnd, true};
    return t;
}();

KeyRule ruleFor(const std::string& key) {
    auto code = [&key](std::size_t i) { return static_cast<std::uint8_t>(key[i]); };
    if (key.size() == 1) return characterRules[code(0)];
    if (key.size() == 2 && code(0) == 0) return extendedRules[code(1)];
    return {};
}

bool isWordCharacter(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9');
}

// Types one character as a character key does; false when the entry is full.
bool typeCharacter(EntryLine& line, char c) {
    if (!line.insertMode && line.cursor < line.text.size()) {
        line.text[line.cursor++] = c;
        return true;
    }
    if (line.text.size() >= maxEntryLength) return false;
    line.text.insert(line.cursor++, 1, c);
    return true;
}

void backspace(EntryLine& line) {
    if (line.cursor > 0) line.text.erase(--line.cursor, 1);
    else if (!line.text.empty()) line.text.erase(0, 1);
}

void wordLeft(EntryLine& line) {
    std::size_t i = line.cursor;
    while (i > 0 && !isWordCharacter(line.text[i - 1])) --i;
    while (i > 0 && isWordCharacter(line.text[i - 1])) --i;
    line.cursor = i;
}

void wordRight(EntryLine& line) {
    std::size_t i = line.cursor;
    while (i < line.text.size() && isWordCharacter(line.text[i])) ++i;
    while (i < line.text.size() && !isWordCharacter(line.text[i])) ++i;
    line.cursor = i;
}

// Carries out an editing action; false when it would lengthen a full entry.
bool act(EntryLine& line, KeyAction action, char c) {
    switch (action) {
        case KeyAction::type: return typeCharacter(line, c);
        case KeyAction::backspace: backspace(line); break;
        case KeyAction::deleteCharacter:
            if (line.cursor < line.text.size()) line.text.erase(line.cursor, 1);
            break;
        case KeyAction::left:
            if (line.cursor > 0) --line.cursor;
            break;
        case KeyAction::right:
            if (line.cursor < line.text.size()) ++line.cursor;
            else return typeCharacter(line, ' ');
            break;
        case KeyAction::wordLeft: wordLeft(line); break;
        case KeyAction::wordRight: wordRight(line); break;
        case KeyAction::home: line.cursor = 0; break;
        case KeyAction::end: line.cursor = line.text.size(); break;
        case KeyAction::deleteToEnd: line.text.erase(line.cursor); break;
        case KeyAction::clearEntry:
            line.text.clear();
            line.cursor = 0;
            break;
        case KeyAction::toggleInsert: line.insertMode = !line.insertMode; break;
        case KeyAction::tab:
            for (std::size_t n = 8 - line.cursor % 8; n > 0; --n) {
                if (!typeCharacter(line, ' ')) return false;
            }
            break;
        default: break;
    }
    return true;
}

// ---- The entry on the screen -------------------------------------------------------------

struct ScreenPlace {
    int row;
    int column;
};

// Where the entry stands on the grid, and what of it the grid shows now.
struct EntryView {
    int startRow = 1;
    int startColumn = 1;
    std::string shown;
};

ScreenPlace placeOf(const EntryView& view, std::size_t index) {
    std::size_t offset = static_cast<std::size_t>(view.startColumn - 1) + index;
    return {view.startRow + static_cast<int>(offset / screenColumns),
            static_cast<int>(offset % screenColumns) + 1};
}

// The entry begins where the cursor stands; after a character in column 80, on the next row.
EntryView viewAtCursor() {
    wrapPendingCursor();
    const TextScreen& screen = theScreen();
    return {screen.cursorRow, screen.cursorColumn, {}};
}

// Scrolls the text view until the place of index is on it; the prompt and the entry move up
// together. An entry on row 25 stays there: that row never scrolls.
void keepInView(EntryView& view, std::size_t index) {
    if (view.startRow > textViewRows) return;
    while (placeOf(view, index).row > textViewRows) {
        scrollTextView();
        --view.startRow;
    }
}

// Puts the changed part of the entry on the grid: from the first position that differs from
// what is shown to its end, blanking the places that a deletion emptied.
void redraw(EntryView& view, const std::string& text) {
    std::size_t common = std::min(view.shown.size(), text.size());
    std::size_t first = static_cast<std::size_t>(
        std::mismatch(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(common),
                      view.shown.begin())
            .first -
        text.begin());
    std::size_t last = std::max(view.shown.size(), text.size());
    for (std::size_t i = first; i < last; ++i) {
        ScreenPlace place = placeOf(view, i);
        putCell(place.row, place.column,
                static_cast<std::uint8_t>(i < text.size() ? text[i] : ' '));
    }
    view.shown = text;
}

// A place below row 25 (an entry that runs past the last row) shows at the end of row 25.
void placeEntryCursor(const EntryView& view, const EntryLine& line, bool shown) {
    ScreenPlace place = placeOf(view, line.cursor);
    bool below = place.row > screenRows;
    placeCursor(below ? screenRows : place.row, below ? screenColumns : place.column,
                line.insertMode ? CursorShape::block : CursorShape::underline, shown);
}

void soundBell() {
    // Redirected output is no console: the bell's code must not land among the bytes.
    if (!theScreen().redirected) writeCharacters("\a");
}

// The break of a prompt: the cursor goes to the end of the entry, then the program stops.
[[noreturn]] void breakAtEnd(EntryView& view, EntryLine& line) {
    line.cursor = line.text.size();
    line.insertMode = false;
    keepInView(view, line.cursor);
    placeEntryCursor(view, line, false);
    breakProgram();
}

void showLine(EntryView& view, const EntryLine& line) {
    ScreenUpdate update;  // one frame for the whole change, however many cells it touches
    std::size_t lastUsed = line.text.empty() ? 0 : line.text.size() - 1;
    keepInView(view, std::max(line.cursor, lastUsed));
    redraw(view, line.text);
    placeEntryCursor(view, line, true);
}

// Edits one entry from the cursor until Enter, and leaves the cursor at column 1 of the row
// below the place where it stood when Enter came.
std::string editEntry() {
    EntryLine line;
    EntryView view = viewAtCursor();
    placeEntryCursor(view, line, true);
    for (;;) {
        KeyEvent event = waitKeyEvent();
        if (event.kind == KeyEventKind::ctrlBreak || event.kind == KeyEventKind::endOfInput)
            breakAtEnd(view, line);
        if (event.kind != KeyEventKind::key) continue;
        EditOutcome outcome = applyKey(line, event.key);
        if (outcome == EditOutcome::interrupt) breakAtEnd(view, line);
        showLine(view, line);
        if (outcome == EditOutcome::bell) soundBell();
        if (outcome == EditOutcome::enter) {
            placeEntryCursor(view, line, false);
            lineEnd();
            return line.text;
        }
    }
}

std::string promptedEntry(std::string_view prompt, bool questionMark) {
    writeCharacters(prompt);
    if (questionMark) writeCharacters("? ");
    return editEntry();
}

}  // namespace

EditOutcome applyKey(EntryLine& line, const std::string& key) {
    line.cursor = std::min(line.cursor, line.text.size());
    KeyRule rule = ruleFor(key);
    EntryLine before = line;
    if (rule.resetsInsert) line.insertMode = false;
    switch (rule.action) {
        case KeyAction::bell: return EditOutcome::bell;
        case KeyAction::enter: return EditOutcome::enter;
        case KeyAction::interrupt:
            line.cursor = line.text.size();
            return EditOutcome::interrupt;
        default: break;
    }
    if (!act(line, rule.action, key.empty() ? '\0' : key[0])) return EditOutcome::bell;
    bool same = line.text == before.text && line.cursor == before.cursor &&
                line.insertMode == before.insertMode;
    return same ? EditOutcome::ignored : EditOutcome::changed;
}

void redoFromStart(std::string_view message) {
    lineEnd();
    if (!message.empty()) {
        writeCharacters(message);
        lineEnd();
    }
    writeCharacters("Redo from start");
    lineEnd();
}

std::string inputText(std::string_view prompt, bool questionMark, CallSite site) {
    StatementScope scope(site);
    for (;;) {
        TextConversion conversion = convertText(promptedEntry(prompt, questionMark));
        if (conversion.value) return *conversion.value;
        redoFromStart({});
    }
}

std::int16_t inputInteger(std::string_view prompt, bool questionMark, CallSite site) {
    StatementScope scope(site);
    for (;;) {
        IntegerConversion conversion = convertInteger(promptedEntry(prompt, questionMark));
        if (conversion.value) return *conversion.value;
        redoFromStart(conversion.message);
    }
}

}  // namespace console
