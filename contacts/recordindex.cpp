// recordindex.cpp: open addressing over the hashes, linear probing.
#include "contacts/recordindex.h"

namespace contacts {
namespace {

void placeAll(RecordIndex& index) {
    for (std::uint32_t& slot : index.slots) slot = 0;
    for (std::size_t position = 0; position < index.hashes.size(); ++position) {
        std::size_t at = firstSlot(index, index.hashes[position]);
        while (index.slots[at] != 0) at = nextSlot(index, at);
        index.slots[at] = static_cast<std::uint32_t>(position + 1);
    }
}

}  // namespace

std::uint64_t recordHash(const RecordFields& fields) {
    // FNV-1a over the fields, each ended by a byte no field holds (a double quote).
    std::uint64_t hash = 14695981039346656037u;
    for (std::string_view field : fields) {
        for (char c : field) hash = (hash ^ static_cast<std::uint8_t>(c)) * 1099511628211u;
        hash = (hash ^ '"') * 1099511628211u;
    }
    return hash ^ (hash >> 29);
}

void reserveRecords(RecordIndex& index, std::size_t count) {
    std::size_t wanted = 16;
    while (wanted < count * 2) wanted *= 2;
    index.hashes.reserve(count);
    if (index.slots.size() >= wanted) return;
    index.slots.assign(wanted, 0);
    placeAll(index);
}

void addRecord(RecordIndex& index, std::uint64_t hash) {
    if ((index.hashes.size() + 1) * 2 > index.slots.size())
        reserveRecords(index, (index.hashes.size() + 1) * 2);
    index.hashes.push_back(hash);
    std::size_t at = firstSlot(index, hash);
    while (index.slots[at] != 0) at = nextSlot(index, at);
    index.slots[at] = static_cast<std::uint32_t>(index.hashes.size());
}

}  // namespace contacts
