// callbook.h: the contacts program's shared state and its actions. The menu runs the actions;
// the search fills MatchTable and the dialler reads it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "console/channels.h"

namespace callbook {

inline const std::string contactsFileName = "CONTACTS.TXT";
constexpr console::Channel contactsChannel = 1;  // apart from the modem's: both are open at once
inline const std::string localAreaCode = "206";

struct ContactRecord {
    std::string lastName;
    std::string firstName;
    std::string areaCode;
    std::string phoneNumber;
};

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
