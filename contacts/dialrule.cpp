// dialrule.cpp: the local area code setting and numbers in international form.
#include "contacts/dialrule.h"

#include <cstdlib>

namespace contacts {
namespace {

bool allDigits(std::string_view text) {
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return !text.empty();
}

}  // namespace

std::string_view areaCodeSetting(const char* value) {
    std::string_view setting = value != nullptr ? value : "";
    return setting.size() == 3 && allDigits(setting) ? setting : defaultAreaCode;
}

std::string_view localAreaCode() {
    static const std::string_view setting = areaCodeSetting(std::getenv("CALLBOOK_AREA_CODE"));
    return setting;
}

std::string internationalForm(std::string_view digits, std::string_view localArea) {
    if (!allDigits(digits)) return std::string(digits);
    if (digits.size() == 7) return "+1" + std::string(localArea) + std::string(digits);
    if (digits.size() == 10) return "+1" + std::string(digits);
    if (digits.size() == 11 && digits[0] == '1') return "+" + std::string(digits);
    if (digits.size() > internationalPrefix.size() && digits.starts_with(internationalPrefix))
        return "+" + std::string(digits.substr(internationalPrefix.size()));
    return std::string(digits);
}

}  // namespace contacts
