// store.h: CONTACTS.TXT in the current directory read whole as records, and rewritten whole.
// Reading goes through contacts/, as callbook's search reads. A rewrite is contacts/'s: under
// the file's exclusive lock, on the records as they are then, so a record that another
// program added before is part of what the change sees; a change that says it changed nothing
// has the records written back as they were.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "callbook-contacts/records.h"

namespace callbookcontacts {

struct StoredRecords {
    std::vector<ContactRecord> records;
    bool exists = false;      // false: there is no CONTACTS.TXT
    bool incomplete = false;  // the file ends inside a record, which is not among records
};

StoredRecords readContactRecords();

// The change gets the records as they are under the lock and says whether it changed them.
// Returns whether the file was rewritten. A failure raises RunTimeError.
using RecordChange = std::function<bool(std::vector<ContactRecord>&)>;
bool rewriteContacts(const RecordChange& change);

}  // namespace callbookcontacts
