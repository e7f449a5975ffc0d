// entryvalues.cpp: the text and integer rules that turn a finished entry into a value or a
// refusal, and the upper-casing of the letters a to z. Pure functions over texts: no screen,
// no keyboard.
#include "console/entryvalues.h"

#include <algorithm>
#include <cstdint>

namespace console {
namespace {

// ---- The integer rule --------------------------------------------------------------------

constexpr std::string_view overflowMessage = "Overflow";
constexpr std::string_view typeMismatchMessage = "Type mismatch";

bool isBlank(char c) { return c == ' ' || c == '\t'; }
bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A decimal number as read: value = digits x 10^scale, digits without leading zeros.
struct DecimalNumber {
    bool negative = false;
    std::string digits;
    long scale = 0;
    bool pointOrExponent = false;
};

// The entry from a position on, with spaces and tabs skipped as the decimal form allows.
struct Scan {
    std::string_view text;
    std::size_t at = 0;

    char peekBlankless() {
        while (at < text.size() && isBlank(text[at])) ++at;
        return at < text.size() ? text[at] : '\0';
    }
    bool atEnd() const { return at >= text.size(); }
};

constexpr long exponentLimit = 100000;  // far beyond any value of 255 digits

// Leading zeros are not kept as digits; every digit after the point lowers the scale.
void readDigits(Scan& in, DecimalNumber& number, bool afterPoint) {
    while (in.peekBlankless() != '\0' && isDigit(in.text[in.at])) {
        char d = in.text[in.at++];
        if (d != '0' || !number.digits.empty()) number.digits.push_back(d);
        if (afterPoint) --number.scale;
    }
}

long readExponent(Scan& in) {
    bool negative = false;
    char c = in.peekBlankless();
    if (c == '+' || c == '-') {
        negative = c == '-';
        ++in.at;
    }
    long exponent = 0;
    while (in.peekBlankless() != '\0' && isDigit(in.text[in.at]))
        exponent = std::min(exponentLimit, exponent * 10 + (in.text[in.at++] - '0'));
    return negative ? -exponent : exponent;
}

DecimalNumber readDecimal(Scan& in) {
    DecimalNumber number;
    char c = in.peekBlankless();
    if (c == '+' || c == '-') {
        number.negative = c == '-';
        ++in.at;
    }
    readDigits(in, number, false);
    if (in.peekBlankless() == '.') {
        ++in.at;
        number.pointOrExponent = true;
        readDigits(in, number, true);
    }
    c = upperLetter(in.peekBlankless());
    if (c == 'E' || c == 'D') {
        ++in.at;
        number.pointOrExponent = true;
        number.scale += readExponent(in);
    }
    // Trailing zeros go into the scale, so that digits ends in a significant digit.
    while (!number.digits.empty() && number.digits.back() == '0') {
        number.digits.pop_back();
        ++number.scale;
    }
    return number;
}

// The value rounded half to even, or nothing when it lies outside the 16-bit range.
struct RoundedValue {
    std::optional<std::int16_t> value;
    bool whole = true;
};

RoundedValue roundDecimal(const DecimalNumber& number) {
    const std::string& digits = number.digits;
    if (digits.empty()) return {0, true};
    auto count = static_cast<long>(digits.size());
    long wholeDigits = count + number.scale;  // digits before the point
    if (wholeDigits > 6) return {std::nullopt, false};
    auto digitAt = [&digits](long i) { return digits[static_cast<std::size_t>(i)] - '0'; };
    long magnitude = 0;
    for (long i = 0; i < wholeDigits; ++i) magnitude = magnitude * 10 + (i < count ? digitAt(i) : 0);
    // digits ends in a significant digit, so a negative scale means a fraction.
    bool whole = number.scale >= 0;
    if (!whole && wholeDigits >= 0) {
        int dropped = digitAt(wholeDigits);
        bool beyondHalf = count > wholeDigits + 1;
        if (dropped > 5 || (dropped == 5 && (beyondHalf || magnitude % 2 == 1))) ++magnitude;
    }
    long value = number.negative ? -magnitude : magnitude;
    if (value < -32768 || value > 32767) return {std::nullopt, whole};
    return {static_cast<std::int16_t>(value), whole};
}

// "&H", "&O" or "&" with digits, as a 16-bit pattern; in is just after the "&".
struct PatternNumber {
    bool overflow = false;
    std::int16_t value = 0;
};

PatternNumber readPattern(Scan& in) {
    unsigned base = 8;
    if (!in.atEnd() && upperLetter(in.text[in.at]) == 'H') {
        base = 16;
        ++in.at;
    } else if (!in.atEnd() && upperLetter(in.text[in.at]) == 'O') {
        ++in.at;
    }
    std::uint32_t value = 0;
    PatternNumber number;
    for (; !in.atEnd(); ++in.at) {
        char c = upperLetter(in.text[in.at]);
        unsigned digit = isDigit(c) ? static_cast<unsigned>(c - '0')
                         : (c >= 'A' && c <= 'F') ? static_cast<unsigned>(c - 'A' + 10)
                                                  : base;
        if (digit >= base) break;
        value = value * base + digit;
        if (value > 0xFFFF) {
            number.overflow = true;
            value &= 0xFFFF;  // keeps reading the digits without growing
        }
    }
    number.value = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
    return number;
}

bool isTypeLetter(char c) { return c == '%' || c == '&' || c == '!' || c == '#'; }

bool onlySpacesFrom(std::string_view text, std::size_t at) {
    return text.find_first_not_of(' ', at) == std::string_view::npos;
}

IntegerConversion refused(std::string_view message = {}) { return {std::nullopt, message}; }

IntegerConversion convertPattern(Scan& in) {
    PatternNumber number = readPattern(in);
    char letter = in.atEnd() ? '\0' : in.text[in.at];
    if (isTypeLetter(letter)) ++in.at;
    if (!onlySpacesFrom(in.text, in.at)) return refused();
    if (number.overflow) return refused(overflowMessage);
    return {number.value, {}};
}

IntegerConversion convertDecimal(Scan& in) {
    DecimalNumber number = readDecimal(in);
    char letter = in.peekBlankless();
    if (isTypeLetter(letter)) ++in.at;
    if (!onlySpacesFrom(in.text, in.at)) return refused();
    RoundedValue rounded = roundDecimal(number);
    if (letter == '%' && !(rounded.whole && rounded.value)) return refused(typeMismatchMessage);
    if (letter == '&' && number.pointOrExponent) return refused(typeMismatchMessage);
    if (!rounded.value) return refused(overflowMessage);
    return {rounded.value, {}};
}

}  // namespace

TextConversion convertText(std::string_view entry) {
    std::size_t start = entry.find_first_not_of(' ');
    if (start == std::string_view::npos) return {std::string{}};
    entry.remove_prefix(start);
    if (entry.front() == '"') {
        std::size_t close = entry.find('"', 1);
        if (close == std::string_view::npos) return {std::string(entry.substr(1))};
        if (!onlySpacesFrom(entry, close + 1)) return {};
        return {std::string(entry.substr(1, close - 1))};
    }
    if (entry.find(',') != std::string_view::npos) return {};  // more than one item
    return {std::string(entry.substr(0, entry.find_last_not_of(' ') + 1))};
}

IntegerConversion convertInteger(std::string_view entry) {
    Scan in{entry, entry.find_first_not_of(' ')};
    if (in.at == std::string_view::npos) return {0, {}};
    if (entry[in.at] == '&') {
        ++in.at;
        return convertPattern(in);
    }
    return convertDecimal(in);
}

std::string upperCase(std::string_view text) {
    std::string result(text);
    for (char& c : result) c = upperLetter(c);
    return result;
}

}  // namespace console
