// convert_support.h: the properties that the fuzz targets of callbook-contacts' two readers
// share: fed whole or in pieces of any size a reader gives the same items, each at a line the
// input has; every contact becomes records that a record line can hold (or a refusal, with
// no records); and any records a record line can hold, written out, read back the same.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "callbook-contacts/records.h"
#include "callbook-contacts/writers.h"
#include "fuzz/support.h"
#include "host/text.h"

namespace fuzz {

using namespace callbookcontacts;

inline bool sameItems(const std::vector<ReadItem>& a, const std::vector<ReadItem>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].index() != b[i].index()) return false;
        if (const auto* p = std::get_if<ReadProblem>(&a[i])) {
            const auto& q = std::get<ReadProblem>(b[i]);
            if (p->line != q.line || p->message != q.message) return false;
            continue;
        }
        const auto& x = std::get<ImportedContact>(a[i]);
        const auto& y = std::get<ImportedContact>(b[i]);
        if (x.line != y.line || x.lastName != y.lastName || x.firstName != y.firstName ||
            x.telephones.size() != y.telephones.size())
            return false;
        for (std::size_t t = 0; t < x.telephones.size(); ++t)
            if (x.telephones[t].text != y.telephones[t].text ||
                x.telephones[t].areaCode != y.telephones[t].areaCode)
                return false;
    }
    return true;
}

inline std::uint64_t lineEnds(std::string_view text) {
    std::uint64_t count = 0;
    for (char c : text) count += c == '\n' || c == '\r';
    return count;
}

inline void checkRecords(const std::vector<ReadItem>& items) {
    for (const ReadItem& item : items) {
        const auto* contact = std::get_if<ImportedContact>(&item);
        if (contact == nullptr) continue;
        BuiltContact built = recordsOf(*contact);
        check(!built.refusal || built.records.empty());
        for (const ContactRecord& r : built.records)
            for (const std::string* field : {&r.lastName, &r.firstName, &r.areaCode, &r.phoneNumber})
                check(fileCanHold(*field) && field->size() <= longestField);
    }
}

// Records from the bytes: four fields a record, split at each byte 31, without what a record
// line cannot hold or a typed entry cannot make (controls, quotes, more than 255 characters,
// blanks around a name).
inline std::vector<ContactRecord> recordsFrom(std::string_view bytes) {
    std::vector<std::string> fields(1);
    for (char c : bytes) {
        auto code = static_cast<std::uint8_t>(c);
        if (c == '\x1f') fields.emplace_back();
        else if (code >= 32 && code != 127 && c != '"' && fields.back().size() < longestField)
            fields.back().push_back(c);
    }
    std::vector<ContactRecord> records;
    constexpr auto count = static_cast<std::size_t>(contacts::fieldCount);
    for (std::size_t i = 0; i + count <= fields.size(); i += count) {
        ContactRecord record = contacts::recordOf(std::vector<std::string>(fields.begin() + i, fields.begin() + i + count));
        record.lastName = host::trimmed(record.lastName);
        record.firstName = host::trimmed(record.firstName);
        records.push_back(std::move(record));
    }
    return records;
}

// Records written by writeText read back through readText as the very same records.
template <typename Write, typename Read>
void writeAndReadBack(std::string_view bytes, Write writeText, Read readText) {
    std::vector<ContactRecord> records = recordsFrom(bytes);
    std::string text = writeText(records);
    std::vector<ContactRecord> back;
    for (const ReadItem& item : readText(text)) {
        const auto* contact = std::get_if<ImportedContact>(&item);
        check(contact != nullptr);
        BuiltContact built = recordsOf(*contact);
        check(!built.refusal && built.notes.empty());
        back.insert(back.end(), built.records.begin(), built.records.end());
    }
    check(back == records);
}

// Runs every property on text; the first byte of data sets the size of the pieces. Reader
// is the reader's state, fed by read and ended by finish; readText reads a whole text and
// writeText writes records.
template <typename Reader, typename Feed, typename Finish, typename ReadText, typename WriteText>
void checkReader(const std::uint8_t* data, std::size_t size, Feed read, Finish finish,
                 ReadText readText, WriteText writeText) {
    if (size == 0) return;
    std::string_view text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<ReadItem> whole = readText(text);
    Reader reader;
    std::vector<ReadItem> pieces;
    std::size_t piece = data[0] % 16 + 1;
    for (std::size_t at = 0; at < text.size(); at += piece) read(reader, text.substr(at, piece), pieces);
    finish(reader, pieces);
    check(sameItems(pieces, whole));
    const std::uint64_t lastLine = lineEnds(text) + 1;
    for (const ReadItem& item : whole) {
        const auto* p = std::get_if<ReadProblem>(&item);
        std::uint64_t line = p != nullptr ? p->line : std::get<ImportedContact>(item).line;
        check(line >= 1 && line <= lastLine);
    }
    checkRecords(whole);
    writeAndReadBack(text, writeText, readText);
}

}  // namespace fuzz
