// callbook.h: the contacts program's shared state and its actions. The menu runs the actions;
// the search fills MatchTable and the dialler reads it.
#pragma once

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

// The matches of the latest search, row 1 first, packed into one text (see matchtable.cpp):
// a listing of thousands of matches fills one growing block rather than four strings a row.
// It grows to hold every listed match, so that every listed number can be dialled.
struct MatchRows {
    std::string bytes;
    std::size_t rows = 0;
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
