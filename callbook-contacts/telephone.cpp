// telephone.cpp: splitting and writing telephone numbers.
#include "callbook-contacts/telephone.h"

#include <array>
#include <string_view>

#include "contacts/dialrule.h"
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

// The keypad's digit of an ASCII letter (ABC 2, DEF 3 ... WXYZ 9), or 0 for any other
// character.
char keypadDigit(char32_t ch) {
    constexpr std::string_view keypad = "22233344455566677778889999";
    if (ch >= U'a' && ch <= U'z') ch -= U'a' - U'A';
    return ch >= U'A' && ch <= U'Z' ? keypad[ch - U'A'] : 0;
}

// Whether digits are a number that can be dialled as it stands: a North American one with
// or without its 1, a local one of seven digits, or one of seven digits or more after a
// country code other than 1.
bool isWhole(std::string_view digits, bool international) {
    if (!nationalNumber(digits, international).empty()) return true;
    if (international) return digits.size() >= 7 && digits[0] != '1';
    return digits.size() == 7 && digits[0] >= '2';
}

// Whether rest begins with an extension: a word ext, extn, extension or x, or a tel: URI's
// ";ext=", then its digits (blanks, dots, a colon or a # between them allowed).
bool startsExtension(std::string_view rest) {
    constexpr std::string_view markers[] = {";ext=", "extension", "extn", "ext", "x"};
    for (std::string_view marker : markers) {
        if (rest.size() < marker.size() || !host::sameIgnoringCase(rest.substr(0, marker.size()), marker))
            continue;
        std::size_t at = marker.size();
        while (at < rest.size() && std::string_view(" .:#").find(rest[at]) != std::string_view::npos) ++at;
        return at < rest.size() && isDigit(rest[at]);
    }
    return false;
}

}  // namespace

// A letter counts as a digit of the number unless it begins a word after a number that is
// whole already: "555-1234 home" is a number and a word, "312 555-CALL" one number.
SplitTelephone splitTelephone(std::string_view text) {
    text = host::trimmed(text);
    if (text.size() >= 4 && host::sameIgnoringCase(text.substr(0, 4), "tel:")) text.remove_prefix(4);
    SplitTelephone split;
    std::string digits;
    bool international = false;
    bool afterLetter = false;
    bool afterLayout = false;
    for (std::size_t at = 0; at < text.size();) {
        // Nearly every character of a number is ASCII, which is its own code.
        auto byte = static_cast<unsigned char>(text[at]);
        std::optional<host::Utf8Character> decoded =
            byte < 0x80 ? host::Utf8Character{byte, 1} : host::decodeUtf8(text.substr(at));
        char32_t ch = decoded ? decoded->ch : 0xFFFD;
        std::string_view rest = text.substr(at);
        char key = keypadDigit(ch);
        bool layout = false;
        if (ch == U'+' && digits.empty() && !international) {
            international = true;
        } else if (ch >= U'0' && ch <= U'9') {
            digits += static_cast<char>(ch);
        } else if (isLayout(ch)) {
            layout = true;  // says nothing of the number
        } else if (!digits.empty() && !afterLetter && startsExtension(rest)) {
            split.extension = host::trimmed(rest);
            break;
        } else if (key != 0 && !(afterLayout && isWhole(digits, international))) {
            digits += key;
            split.lettersTaken = true;
        } else {
            split.leftOver = host::trimmed(rest);
            split.cutShort = !isWhole(digits, international);
            break;
        }
        afterLetter = key != 0;
        afterLayout = layout;
        at += decoded ? decoded->length : 1;
    }
    std::string_view national = nationalNumber(digits, international);
    if (national.empty() && international && !digits.empty() && digits[0] != '1') {
        // Another country: dialled from a North American line behind the international prefix.
        split.number = std::string(contacts::internationalPrefix) + digits;
    } else if (national.empty()) {
        split.number = digits;
    } else {
        split.areaCode = national.substr(0, 3);
        split.number = national.substr(3);
    }
    return split;
}

std::string telephoneText(std::string_view areaCode, std::string_view number, std::string_view localArea) {
    bool sevenDigits = isDigits(number, 7);
    std::string local = sevenDigits ? std::string(number.substr(0, 3)) + "-" + std::string(number.substr(3))
                                    : std::string(number);
    std::string_view prefix = contacts::internationalPrefix;
    if (areaCode.empty() && number.size() > prefix.size() && number.starts_with(prefix) &&
        isDigits(number, number.size()))
        return "+" + std::string(number.substr(prefix.size()));
    if (areaCode.empty() && sevenDigits) areaCode = localArea;
    if (areaCode.empty()) return local;
    if (isDigits(areaCode, 3) && sevenDigits) return "+1 " + std::string(areaCode) + "-" + local;
    return "+1 " + std::string(areaCode) + " " + std::string(number);
}

}  // namespace callbookcontacts
