// input.h: prompted entry of one line, with the "Redo from start" dialogue. The editor runs
// on the screen model and takes its keys from the keyboard buffer; a finished entry becomes a
// value by the rules of console/entryvalues.h, which comes with this header.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "console/entryvalues.h"
#include "console/errors.h"

namespace console {

constexpr std::size_t maxEntryLength = 255;

struct EntryLine {
    std::string text;
    std::size_t cursor = 0;
    bool insertMode = false;
};

std::string inputText(std::string_view prompt, bool questionMark,
                      CallSite site = CallSite::current());
std::int16_t inputInteger(std::string_view prompt, bool questionMark,
                          CallSite site = CallSite::current());

// The dialogue after a refused entry: the row below it is passed over, then the message if
// there is one, then "Redo from start"; the prompt follows at column 1 of the next row. For
// callers that refuse values of their own with the same dialogue.
void redoFromStart(std::string_view message = {});

// What one key does to the entry line, without the screen: the editor applies this and
// redraws. Returns whether the bell sounds.
enum class EditOutcome { changed, bell, ignored, enter, interrupt };
EditOutcome applyKey(EntryLine& line, const std::string& key);

}  // namespace console
