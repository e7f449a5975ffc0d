// dialstring.cpp: the dial string of a contact.
#include "callbook/dialstring.h"

#include <cstdint>

namespace callbook {

// A stored byte whose low seven bits are a control code (a CR from a crafted file would start
// a modem command of its own) never goes on the line; the port drops the top bit.
std::string modemSafe(std::string_view text) {
    std::string safe;
    for (char c : text) {
        auto low = static_cast<std::uint8_t>(static_cast<std::uint8_t>(c) & 0x7F);
        if (low >= 32 && low != 127) safe.push_back(c);
    }
    return safe;
}

std::string dialStringOf(const ContactRecord& contact) {
    std::string dialString;
    if (!contact.areaCode.empty() && contact.areaCode != localAreaCode())
        dialString = std::string(contacts::longDistancePrefix) + modemSafe(contact.areaCode);
    return dialString + modemSafe(contact.phoneNumber);
}

}  // namespace callbook
