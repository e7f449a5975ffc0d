// uid.cpp: name-based UUIDs of records.
#include "callbook-contacts/uid.h"

#include "console/fields.h"
#include "host/sha1.h"

namespace callbookcontacts {
namespace {

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Hex digits are paired high half first, so "85" gives the byte 0x85. Characters that are no hex
// digit, such as the hyphens, are skipped, and an odd last digit adds no byte.
std::string uuidBytes(const std::string& text) {
    std::string bytes;
    int high = -1;
    for (char c : text) {
        int value = hexValue(c);
        if (value < 0) continue;
        if (high < 0) {
            high = value;
        } else {
            bytes += static_cast<char>(high << 4 | value);
            high = -1;
        }
    }
    return bytes;
}

}  // namespace

// recordUid hashes exactly this text, so a change in quoting or field order would change the UIDs
// of existing records.
std::string storedLine(const ContactRecord& record) {
    std::string line;
    console::appendQuotedFields(line, contacts::fieldsOf(record));
    return line;
}

std::string nameBasedUuid(const std::string& namespaceUuid, const std::string& name) {
    // The namespace is hashed as its 16 raw bytes, not as text; otherwise the UUIDs would differ
    // from those of other implementations.
    host::Sha1Digest digest = host::sha1(uuidBytes(namespaceUuid) + name);
    digest[6] = static_cast<std::uint8_t>((digest[6] & 0x0F) | 0x50);  // version 5
    // Keeps the low six bits and sets the top two to 10, so 0xFF becomes 0xBF and this group
    // begins with 8, 9, a or b.
    digest[8] = static_cast<std::uint8_t>((digest[8] & 0x3F) | 0x80);  // the RFC 4122 variant
    static constexpr char digits[] = "0123456789abcdef";
    std::string uuid;
    // A SHA-1 digest has 20 bytes; the last four are left out.
    for (int i = 0; i < 16; ++i) {
        if (i == 4 || i == 6 || i == 8 || i == 10) uuid += '-';
        uuid += digits[digest[i] >> 4];
        uuid += digits[digest[i] & 15];
    }
    return uuid;
}

std::string recordUid(const ContactRecord& record) { return nameBasedUuid(recordUidNamespace, storedLine(record)); }

std::string recordUrn(const ContactRecord& record) { return "urn:uuid:" + recordUid(record); }

}  // namespace callbookcontacts
