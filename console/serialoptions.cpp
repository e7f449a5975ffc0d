// serialoptions.cpp: reading the option list of a serial device name ("COM1:1200,E,7,1,...")
// into SerialSettings: speed, parity, data bits and stop bits by position, then option words
// in any order.
#include "console/serialoptions.h"

#include <algorithm>
#include <vector>

#include "console/errors.h"
#include "console/entryvalues.h"

namespace console {
namespace {

// Turns a serial option string into SerialSettings: the text is split at commas into upper-case
// fields with every blank dropped, so "12 00" reads as 1200. The first four fields are read by
// position and the rest as option words, where a repeated word overwrites the earlier one. Two
// defaults depend on what came before: the stop bits on speed and data bits, the open time-out on
// the option words, so each is worked out after them. Input that fits no rule ends in fail with
// err::badFileName.
std::vector<std::string> optionFields(std::string_view options) {
    std::vector<std::string> fields(1);
    for (char c : options) {
        if (c == ' ' || c == '\t') continue;
        if (c == ',') fields.emplace_back();
        else fields.back() += upperLetter(c);
    }
    return fields;
}

// A decimal number from 0 to 65535, digits only.
std::uint16_t optionNumber(std::string_view digits) {
    if (digits.empty()) fail(err::badFileName);
    unsigned long value = 0;
    for (char c : digits) {
        if (c < '0' || c > '9') fail(err::badFileName);
        value = value * 10 + static_cast<unsigned long>(c - '0');
        // Tested after every digit, so value is at most 65535 before the next step and 655359
        // after it; a digit string of any length cannot overflow.
        if (value > 65535) fail(err::badFileName);
    }
    return static_cast<std::uint16_t>(value);
}

struct ParityRow {
    char letter;
    Parity parity;
};

constexpr ParityRow parityTable[] = {
    {'N', Parity::none}, {'O', Parity::odd}, {'E', Parity::even},
    {'M', Parity::mark}, {'S', Parity::space},
};

Parity parityOf(const std::string& field) {
    if (field.size() == 1)
        for (const ParityRow& row : parityTable)
            if (row.letter == field[0]) return row.parity;
    fail(err::badFileName);
}

StopBits stopBitsOf(const std::string& field) {
    if (field == "1") return StopBits::one;
    if (field == "1.5") return StopBits::oneAndHalf;
    if (field == "2") return StopBits::two;
    fail(err::badFileName);
}

// Needs speed and dataBits in their final state. For example 300 gives one stop bit, 110 with 5
// data bits gives one and a half, and 110 with 8 gives two.
StopBits defaultStopBits(const SerialSettings& s) {
    if (s.speed > 110) return StopBits::one;
    return s.dataBits == 5 ? StopBits::oneAndHalf : StopBits::two;
}

// The time-out words and the field each sets.
struct TimeoutWord {
    std::string_view word;
    std::uint16_t SerialSettings::*field;
    // Stored when the word stands bare: "OP" means 10000, while "CD" means the same as "CD0".
    std::uint16_t withoutNumber;
};

constexpr TimeoutWord timeoutWords[] = {
    {"CD", &SerialSettings::carrierTimeout, 0},
    {"CS", &SerialSettings::clearToSendTimeout, 0},
    {"DS", &SerialSettings::dataSetReadyTimeout, 0},
    {"OP", &SerialSettings::openTimeout, 10000},
};

// Reads one option word; true when it was "OP".
bool readOptionWord(SerialSettings& s, const std::string& word) {
    if (word == "BIN") {
        s.binaryMode = true;
        return false;
    }
    for (const TimeoutWord& row : timeoutWords) {
        // Only the first two letters choose the row; what follows must be a number, so "CS500"
        // stores 500 and "CSX" fails in optionNumber. A one-letter word matches no row, which
        // keeps substr(2) within the word.
        if (word.compare(0, 2, row.word) != 0) continue;
        std::string_view number = std::string_view(word).substr(2);
        s.*row.field = number.empty() ? row.withoutNumber : optionNumber(number);
        return row.word == "OP";
    }
    fail(err::badFileName);
}

}  // namespace

SerialSettings parseSerialOptions(std::string_view options, CallSite site) {
    StatementScope scope(site);
    std::vector<std::string> fields = optionFields(options);
    // Positions left out become empty fields, so indexes 0 to 3 exist even for an empty option
    // list.
    fields.resize(std::max<std::size_t>(fields.size(), 4));
    SerialSettings s;
    if (!fields[0].empty()) s.speed = optionNumber(fields[0]);
    if (!fields[1].empty()) s.parity = parityOf(fields[1]);
    if (!fields[2].empty()) {
        s.dataBits = optionNumber(fields[2]);
        if (s.dataBits < 5 || s.dataBits > 8) fail(err::badFileName);
    }
    s.stopBits = fields[3].empty() ? defaultStopBits(s) : stopBitsOf(fields[3]);
    bool openTimeoutGiven = false;
    for (std::size_t i = 4; i < fields.size(); ++i)
        if (!fields[i].empty()) openTimeoutGiven |= readOptionWord(s, fields[i]);
    // "CD1000,DS3000" without an "OP" word gives 30000, and DS7000 would give 70000, which is held
    // at 65535. An explicit "OP0" counts as given and stays 0.
    if (!openTimeoutGiven)
        s.openTimeout = static_cast<std::uint16_t>(
            std::min(65535, 10 * std::max<int>(s.carrierTimeout, s.dataSetReadyTimeout)));
    return s;
}

}  // namespace console
