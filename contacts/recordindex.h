// recordindex.h: a set of records kept elsewhere (in a caller's list), looked up by value.
// The index holds a fixed-size hash and a slot or two for each, 16 to 24 bytes a record;
// a hash that matches is only a candidate, which the caller's own comparison
// confirms or rejects. So the memory it takes grows by bytes per record, not by records.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "contacts/record.h"

namespace contacts {

std::uint64_t recordHash(const RecordFields& fields);

struct RecordIndex {
    std::vector<std::uint64_t> hashes;  // by position
    std::vector<std::uint32_t> slots;   // position + 1, 0 for a free slot; a power of two long
};

// Room for count records without growing.
void reserveRecords(RecordIndex& index, std::size_t count);

// The slot where the probe for hash begins, and the slot after at.
inline std::size_t firstSlot(const RecordIndex& index, std::uint64_t hash) {
    return static_cast<std::size_t>(hash >> 1) & (index.slots.size() - 1);
}
inline std::size_t nextSlot(const RecordIndex& index, std::size_t at) { return (at + 1) & (index.slots.size() - 1); }

// The first position whose record isEqual(position) finds equal, among those whose hash is
// hash; -1 when there is none. A template, so that the comparison is called directly and
// not through a std::function made for each lookup: an import looks up every record of
// the contacts file.
template <typename IsEqual>
std::int64_t findRecord(const RecordIndex& index, std::uint64_t hash, const IsEqual& isEqual) {
    if (index.slots.empty()) return -1;
    for (std::size_t at = firstSlot(index, hash); index.slots[at] != 0; at = nextSlot(index, at)) {
        std::uint32_t position = index.slots[at] - 1;
        if (index.hashes[position] == hash && isEqual(position)) return position;
    }
    return -1;
}

// Adds the record at position (the next position: 0, 1, 2, ...) with its hash.
void addRecord(RecordIndex& index, std::uint64_t hash);

}  // namespace contacts
