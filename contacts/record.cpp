// record.cpp: the record's fields and what a line can hold.
#include "contacts/record.h"

namespace contacts {
namespace {

template <typename Texts>
ContactRecord recordOfTexts(const Texts& fields) {
    return {std::string(fields[0]), std::string(fields[1]), std::string(fields[2]),
            std::string(fields[3])};
}

}  // namespace

bool fileCanHold(std::string_view value) {
    return value.find_first_of(std::string_view("\"\x1a", 2)) == std::string_view::npos;
}

std::optional<std::string_view> whyFileCannotHold(std::string_view value) {
    if (value.find('"') != std::string_view::npos)
        return "holds a double quote, which CONTACTS.TXT cannot hold";
    if (value.find('\x1a') != std::string_view::npos)
        return "holds a byte 26, which would end CONTACTS.TXT's data";
    return std::nullopt;
}

RecordFields fieldsOf(const ContactRecord& record) {
    return {record.lastName, record.firstName, record.areaCode, record.phoneNumber};
}

ContactRecord recordOf(const RecordFields& fields) { return recordOfTexts(fields); }

ContactRecord recordOf(const std::vector<std::string>& fields) { return recordOfTexts(fields); }

ContactRecord recordOf(const std::vector<std::string_view>& fields) { return recordOfTexts(fields); }

void assignRecord(ContactRecord& record, const std::vector<std::string>& fields) {
    record.lastName.assign(fields[0]);
    record.firstName.assign(fields[1]);
    record.areaCode.assign(fields[2]);
    record.phoneNumber.assign(fields[3]);
}

}  // namespace contacts
