// recordindex.h: a set of records kept elsewhere (in a caller's list), looked up by value.
// The index holds a fixed-size hash and a slot or two for each, 16 to 24 bytes a record;
// a hash that matches is only a candidate, which the caller's own comparison
// confirms or rejects. So the memory it takes grows by bytes per record, not by records.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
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

// The first position whose record the comparison finds equal, among those whose hash is
// hash; -1 when there is none.
std::int64_t findRecord(const RecordIndex& index, std::uint64_t hash,
                        const std::function<bool(std::uint32_t position)>& isEqual);

// Adds the record at position (the next position: 0, 1, 2, ...) with its hash.
void addRecord(RecordIndex& index, std::uint64_t hash);

}  // namespace contacts
