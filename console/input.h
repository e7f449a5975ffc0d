// input.h: prompted entry of one line and its conversion to a text or an integer, with the
// "Redo from start" dialogue. The editor runs on the screen model and takes its keys from
// the keyboard buffer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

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

// The outcome of converting an entry: a value, or a refusal with an optional message
// ("Overflow", "Type mismatch").
struct TextConversion {
    std::optional<std::string> value;
};
struct IntegerConversion {
    std::optional<std::int16_t> value;
    std::string_view message;  // empty when the refusal has no message
};
TextConversion convertText(std::string_view entry);
IntegerConversion convertInteger(std::string_view entry);

// What one key does to the entry line, without the screen: the editor applies this and
// redraws. Returns whether the bell sounds.
enum class EditOutcome { changed, bell, ignored, enter, interrupt };
EditOutcome applyKey(EntryLine& line, const std::string& key);

// The letters a to z in capitals; every other byte as it is.
constexpr char upperLetter(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }
std::string upperCase(std::string_view text);

}  // namespace console
