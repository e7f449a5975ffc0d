// records.h: contacts as read (UTF-8) made into records of the contacts file (code page 437),
// one per telephone number, by the rules of typed entry: the same transliteration, at most
// 255 characters a field, and no value that a record line cannot hold (a double quote, a
// byte 26). A contact with any such value is refused whole, with the reason; characters that
// have no code page 437 form are left out with a note. Pure: nothing here touches a file.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "callbook-contacts/contacts.h"
#include "contacts/record.h"
#include "host/text.h"

namespace callbookcontacts {

using contacts::ContactRecord;
using contacts::fileCanHold;
using contacts::longestField;

struct BuiltContact {
    std::vector<ContactRecord> records;  // empty when refused or without a number
    std::vector<std::string> notes;      // what was left out, in plain words
    std::optional<std::string> refusal;  // why nothing of the contact is added
};

BuiltContact recordsOf(const ImportedContact& contact);

// "Smith, John" (or the one name there is) for messages, control bytes shown visibly.
std::string shownName(const ImportedContact& contact);

// Text for a message on standard error, by the one rule of host::visibleText.
inline std::string visible(std::string_view text) { return host::visibleText(text); }

}  // namespace callbookcontacts
