// dialstring_fuzz.cpp: whatever a contacts file holds, the dial string carries no byte that a
// modem could take as a control code (low seven bits below 32, or 127), and it is the
// contact's own bytes in order behind the long-distance prefix.
// fuzz-links: callbook/dialstring.cpp
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "callbook/dialstring.h"
#include "fuzz/support.h"

namespace {

using fuzz::check;

bool isSubsequence(std::string_view part, std::string_view whole) {
    std::size_t at = 0;
    for (char c : whole)
        if (at < part.size() && part[at] == c) ++at;
    return at == part.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    std::size_t split = bytes.find('\x1f');
    callbook::ContactRecord contact;
    contact.areaCode = std::string(bytes.substr(0, split));
    if (split != std::string_view::npos) contact.phoneNumber = std::string(bytes.substr(split + 1));
    std::string dial = callbook::dialStringOf(contact);
    for (char c : dial) {
        auto low = static_cast<std::uint8_t>(c) & 0x7F;
        check(low >= 32 && low != 127);
    }
    bool longDistance = !contact.areaCode.empty() && contact.areaCode != callbook::localAreaCode();
    std::string_view rest = dial;
    if (longDistance) {
        check(rest.substr(0, 2) == "1,");
        rest.remove_prefix(2);
    }
    check(isSubsequence(rest, (longDistance ? contact.areaCode : "") + contact.phoneNumber));
    return 0;
}
