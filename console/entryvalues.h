// entryvalues.h: a finished entry to a text or an integer by the rules of prompted entry, and
// the upper-casing that the programs compare names by. Pure functions over texts.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "host/text.h"

namespace console {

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

// The letters a to z in capitals; every other byte as it is.
using host::upperLetter;
std::string upperCase(std::string_view text);

}  // namespace console
