// transaction.h: changes of the contacts file that take more than one line, each under one
// exclusive lock of the file at the path (after its unfinished last line is mended): adding
// the new ones of many records, and rewriting the file as a whole. Other programs' adds,
// searches and imports wait meanwhile and then see the file before or after, never between.
// Failures raise RunTimeError with the file's error number.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "contacts/record.h"

namespace contacts {

// Where the contacts file lies on the host (an existing contacts.txt in any case is it).
std::string contactsHostPath();

struct NewRecords {
    std::vector<std::size_t> added;  // positions in the list given, in its order
    std::size_t written = 0;         // of those, the ones in the file (all, unless a write failed)
    // When the file ends inside a record, so that a record added after it would not read
    // back as written: that record's number (from 1), and nothing is added.
    std::optional<std::size_t> incompleteRecord;
};

// Adds, at the end of the contacts file (made when missing), each of records that neither
// the file nor an earlier one of the list holds, in large writes; with write false only
// tells which. The duplicate check and all the writes are one transaction. result is filled
// as the work goes on, so that it also tells how far a write that raised got.
void appendNewRecords(const std::vector<ContactRecord>& records, bool write, NewRecords& result);

// Rewrites the contacts file (made when missing): its records, in the order of the file, are
// given to change, and when change answers that it changed them, what it left in the list
// becomes the new file, written beside the old one, synced and renamed over it (replacements
// left by a killed rewrite are removed first). Answers whether the file was rewritten. A
// file that ends inside a record is refused with error 62 and stays as it is.
using RecordChange = std::function<bool(std::vector<ContactRecord>& records)>;
bool rewriteContacts(const RecordChange& change);

}  // namespace contacts
