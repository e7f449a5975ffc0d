// store.h: CONTACTS.TXT in the current directory read whole as records, and rewritten whole.
// Reading goes through contacts/, as callbook's search reads.
// A rewrite is contacts::rewriteContacts: under the lock that callbook takes for each record
// it adds, it reads the records as they are then, lets the change decide, and replaces the
// file atomically (temporary file, rename) only when the change says it changed something;
// a record added by another program before the lock is therefore part of what the change
// sees, and one added after it lands in the new file.
#pragma once

#include <vector>

#include "callbook-contacts/records.h"
#include "contacts/transaction.h"

namespace callbookcontacts {

struct StoredRecords {
    std::vector<ContactRecord> records;
    bool exists = false;      // false: there is no CONTACTS.TXT
    bool incomplete = false;  // the file ends inside a record, which is not among records
};

StoredRecords readContactRecords();

// The change gets the records as they are under the lock and says whether it changed them.
// Returns whether the file was rewritten. A failure raises RunTimeError.
using contacts::RecordChange;
bool rewriteContacts(const RecordChange& change);

}  // namespace callbookcontacts
