// telephone.cpp: splitting and writing telephone numbers.
#include "callbook-contacts/telephone.h"

#include <array>

#include "host/text.h"
#include "host/transliterate.h"
#include "host/utf8.h"

namespace callbookcontacts {
namespace {

// Characters that lay a number out and say nothing of it.
constexpr std::array<char32_t, 16> layoutCharacters = {
    U' ',      U'\t',     U'-',      U'.',      U'(',      U')',      U'/',      U'\u00A0',
    U'\u2010', U'\u2011', U'\u2012', U'\u2013', U'\u2014', U'\u2212', U'\u202F', U'\u2009'};

bool isLayout(char32_t ch) {
    for (char32_t layout : layoutCharacters)
        if (layout == ch) return true;
    return false;
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

bool isDigits(std::string_view text, std::size_t length) {
    if (text.size() != length) return false;
    for (char c : text)
        if (!isDigit(c)) return false;
    return true;
}

// A ten-digit North American number: an area code and an exchange that begin with 2 to 9.
bool isNorthAmerican(std::string_view tenDigits) {
    return isDigits(tenDigits, 10) && tenDigits[0] >= '2' && tenDigits[3] >= '2';
}

// The ten digits after the country code 1, or the ten digits alone; "" for other numbers.
std::string_view nationalNumber(std::string_view digits, bool international) {
    if (digits.size() == 11 && digits[0] == '1') digits.remove_prefix(1);
    else if (international || digits.size() != 10) return {};
    return isNorthAmerican(digits) ? digits : std::string_view();
}

}  // namespace

SplitTelephone splitTelephone(std::string_view text) {
    text = host::trimmed(text);
    if (text.size() >= 4 && host::sameIgnoringCase(text.substr(0, 4), "tel:")) text.remove_prefix(4);
    SplitTelephone split;
    std::string digits;
    bool international = false;
    std::size_t at = 0;
    while (at < text.size()) {
        std::optional<host::Utf8Character> decoded = host::decodeUtf8(text.substr(at));
        char32_t ch = decoded ? decoded->ch : 0xFFFD;
        if (ch == U'+' && digits.empty() && !international) {
            international = true;
        } else if (ch >= U'0' && ch <= U'9') {
            digits += static_cast<char>(ch);
        } else if (!isLayout(ch)) {
            split.leftOver = host::trimmed(text.substr(at));
            break;
        }
        at += decoded ? decoded->length : 1;
    }
    std::string_view national = nationalNumber(digits, international);
    if (national.empty()) {
        split.number = digits;
    } else {
        split.areaCode = national.substr(0, 3);
        split.number = national.substr(3);
    }
    return split;
}

std::string telephoneText(std::string_view areaCode, std::string_view number) {
    bool sevenDigits = isDigits(number, 7);
    std::string local = sevenDigits ? std::string(number.substr(0, 3)) + "-" + std::string(number.substr(3))
                                    : std::string(number);
    if (areaCode.empty()) return local;
    if (isDigits(areaCode, 3) && sevenDigits) return "+1 " + std::string(areaCode) + "-" + local;
    return "+1 " + std::string(areaCode) + " " + std::string(number);
}

}  // namespace callbookcontacts
