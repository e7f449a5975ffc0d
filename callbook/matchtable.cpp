// matchtable.cpp: the rows of MatchTable in their one text.
#include <limits>

#include "callbook/callbook.h"
#include "console/errors.h"

namespace callbook {
namespace {

// Room taken at once when a listing outgrows matchCapacity: the longest listing's rows, and
// bytes for about as many usual records. Memory is touched only as rows are filled, and
// rows already filled are not copied while a long listing grows.
constexpr std::size_t rowsOfLongestListing = std::numeric_limits<std::int16_t>::max();
constexpr std::size_t usualRowBytes = 32;

const MatchRow& rowAt(std::int16_t row) {
    return MatchTable.rows.at(static_cast<std::size_t>(row - 1));
}

std::string_view fieldOf(const MatchRow& row, std::size_t field) {
    std::size_t start = row.start;
    for (std::size_t before = 0; before < field; ++before) start += row.lengths[before];
    return std::string_view(MatchTable.bytes).substr(start, row.lengths[field]);
}

}  // namespace

void clearMatches() {
    MatchTable.bytes.clear();
    MatchTable.rows.clear();
}

void addMatch(const std::vector<std::string_view>& fields) {
    std::vector<MatchRow>& rows = MatchTable.rows;
    std::string& bytes = MatchTable.bytes;
    if (rows.size() == static_cast<std::size_t>(matchCapacity)) {
        rows.reserve(rowsOfLongestListing);
        bytes.reserve(rowsOfLongestListing * usualRowBytes);
    }
    MatchRow row{bytes.size(), {}};
    for (std::size_t field = 0; field < row.lengths.size(); ++field) {
        // A text that long cannot be held in a row; no file of contacts has one.
        if (fields[field].size() > std::numeric_limits<std::uint32_t>::max())
            console::fail(console::err::outOfStringSpace);
        row.lengths[field] = static_cast<std::uint32_t>(fields[field].size());
        bytes.append(fields[field]);
    }
    rows.push_back(row);
}

ContactRecord matchRecord(std::int16_t row) {
    const MatchRow& stored = rowAt(row);
    return {std::string(fieldOf(stored, 0)), std::string(fieldOf(stored, 1)),
            std::string(fieldOf(stored, 2)), std::string(fieldOf(stored, 3))};
}

}  // namespace callbook
