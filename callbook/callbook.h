// callbook.h: the contacts program's shared state and its actions. The menu runs the actions;
// the search fills MatchTable and the dialler reads it.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "contacts/contactsfile.h"
#include "contacts/dialrule.h"
#include "contacts/record.h"

namespace callbook {

using contacts::ContactRecord;
using contacts::localAreaCode;

// One row of MatchTable: where its fields, in line order, stand in the table's bytes.
struct MatchRow {
    std::size_t start = 0;
    std::array<std::uint32_t, contacts::fieldCount> lengths{};
};

// The matches of the latest search, row 1 first (index 0). The rows' fields stand back to
// back in one text: a listing of thousands of matches fills two growing blocks rather than
// four strings a row. It grows to hold every listed match, so that every listed number can
// be dialled.
struct MatchRows {
    std::string bytes;
    std::vector<MatchRow> rows;
};

inline MatchRows MatchTable;
inline std::int16_t matchCount = 0;
constexpr std::int16_t matchCapacity = 19;  // rows the table holds before it first grows

// The table emptied for a new search; its memory is kept.
void clearMatches();
// fields (contacts::fieldCount of them, in line order) copied into a new last row.
void addMatch(const std::vector<std::string_view>& fields);
// Row (1 to the number of rows) as a record of its own.
ContactRecord matchRecord(std::int16_t row);

[[noreturn]] void mainMenu();
void addContacts();
void searchContacts();
void dialContact();

}  // namespace callbook
