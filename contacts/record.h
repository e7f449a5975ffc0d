// record.h: one contact of the contacts file, the order and bounds of its fields, and which
// values a record line can hold. The record is four texts; everything that counts fields,
// bounds them or turns a record into its line's fields goes through this header.
#pragma once

#include <array>
#include <compare>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace contacts {

struct ContactRecord {
    std::string lastName;
    std::string firstName;
    std::string areaCode;
    std::string phoneNumber;
    auto operator<=>(const ContactRecord&) const = default;
};

// The fields of a record line, in the order above, and their names in that order as
// messages name them.
constexpr int fieldCount = 4;
constexpr std::array<std::string_view, fieldCount> fieldNames{"last name", "first name", "area code", "number"};
constexpr std::size_t longestField = 255;  // the longest entry that typing can make

// Whether a record line can hold value (the bytes as stored, code page 437): it has no way
// to quote a double quote, and a byte 26 would end the file's data for every reader.
bool fileCanHold(std::string_view value);
// Why it cannot, in words that follow a field's name ("holds a double quote, which ..."); none
// when it can.
std::optional<std::string_view> whyFileCannotHold(std::string_view value);

using RecordFields = std::array<std::string_view, fieldCount>;

// The record's texts in line order, and the record of texts in line order (fieldCount of
// them; views are copied).
RecordFields fieldsOf(const ContactRecord& record);
ContactRecord recordOf(const RecordFields& fields);
ContactRecord recordOf(const std::vector<std::string>& fields);
ContactRecord recordOf(const std::vector<std::string_view>& fields);
// Puts texts in line order into record, in the room its strings already have.
void assignRecord(ContactRecord& record, const std::vector<std::string>& fields);

}  // namespace contacts
