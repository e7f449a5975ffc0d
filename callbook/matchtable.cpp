// matchtable.cpp: the rows of MatchTable in their one text. A row is its four fields in line
// order, each as its length and then its bytes; a length takes seven bits a byte, the low bits
// first, with the top bit set on every byte but the last, so that the fields of a usual record
// take one byte each and a row about as many bytes as its line in the file. The dialler looks
// up one row once, by walking the rows from the first: an index would cost every listing more
// memory than the walk costs that one look-up.
#include <cstring>
#include <limits>

#include "callbook/callbook.h"

namespace callbook {
namespace {

constexpr unsigned lengthBits = 7;
constexpr std::uint8_t moreLength = 0x80;
// Room taken at once when a listing outgrows matchCapacity: bytes for the longest listing of
// usual records. Memory is touched only as rows are filled, and rows already filled are not
// copied while a long listing grows.
constexpr std::size_t rowsOfLongestListing = std::numeric_limits<std::int16_t>::max();
constexpr std::size_t usualRowBytes = 32;

std::size_t lengthBytes(std::size_t length) {
    std::size_t count = 1;
    for (; length >> lengthBits != 0; length >>= lengthBits) ++count;
    return count;
}

char* putLength(char* at, std::size_t length) {
    for (; length >> lengthBits != 0; length >>= lengthBits)
        *at++ = static_cast<char>((length & (moreLength - 1)) | moreLength);
    *at++ = static_cast<char>(length);
    return at;
}

// The field that starts at at, which moves past it.
std::string_view takeField(std::string_view bytes, std::size_t& at) {
    std::size_t length = 0;
    for (unsigned shift = 0;; shift += lengthBits) {
        auto byte = static_cast<std::uint8_t>(bytes[at++]);
        length |= static_cast<std::size_t>(byte & (moreLength - 1)) << shift;
        if ((byte & moreLength) == 0) break;
    }
    std::string_view field = bytes.substr(at, length);
    at += length;
    return field;
}

}  // namespace

void clearMatches() {
    MatchTable.bytes.clear();
    MatchTable.rows = 0;
}

void addMatch(const std::vector<std::string_view>& fields) {
    std::string& bytes = MatchTable.bytes;
    if (MatchTable.rows == static_cast<std::size_t>(matchCapacity))
        bytes.reserve(rowsOfLongestListing * usualRowBytes);
    std::size_t size = 0;
    for (std::string_view field : fields) size += lengthBytes(field.size()) + field.size();
    std::size_t start = bytes.size();
    bytes.resize(start + size);
    char* at = bytes.data() + start;
    for (std::string_view field : fields) {
        at = putLength(at, field.size());
        std::memcpy(at, field.data(), field.size());
        at += field.size();
    }
    ++MatchTable.rows;
}

ContactRecord matchRecord(std::int16_t row) {
    std::string_view bytes = MatchTable.bytes;
    std::size_t at = 0;
    for (std::int16_t skipped = 1; skipped < row; ++skipped)
        for (int field = 0; field < contacts::fieldCount; ++field) takeField(bytes, at);
    contacts::RecordFields fields;
    for (std::string_view& field : fields) field = takeField(bytes, at);
    return contacts::recordOf(fields);
}

}  // namespace callbook
