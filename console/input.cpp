// input.cpp: placeholder (being written).
#include "console/input.h"
namespace console {
std::string inputText(std::string_view, bool, CallSite) { return {}; }
std::int16_t inputInteger(std::string_view, bool, CallSite) { return 0; }
TextConversion convertText(std::string_view) { return {}; }
IntegerConversion convertInteger(std::string_view) { return {}; }
EditOutcome applyKey(EntryLine&, const std::string&) { return EditOutcome::ignored; }
std::string upperCase(std::string_view text) { return std::string(text); }
}  // namespace console
