// callbook.h: the contacts program's shared state and its actions. The menu runs the actions;
// the search fills MatchTable and the dialler reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "contacts/contactsfile.h"
#include "contacts/dialrule.h"
#include "contacts/record.h"

namespace callbook {

using contacts::ContactRecord;
using contacts::localAreaCode;

// The matches of the latest search, row 1 first (index 0); it grows to hold every listed
// match, so that every listed number can be dialled.
inline std::vector<ContactRecord> MatchTable;
inline std::int16_t matchCount = 0;
constexpr std::int16_t matchCapacity = 19;  // rows the table starts with

[[noreturn]] void mainMenu();
void addContacts();
void searchContacts();
void dialContact();

}  // namespace callbook
