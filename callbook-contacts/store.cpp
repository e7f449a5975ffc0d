// store.cpp: reading and rewriting CONTACTS.TXT.
#include "callbook-contacts/store.h"

#include "callbook-contacts/convert.h"
#include "console/errors.h"
#include "contacts/contactsfile.h"
#include "contacts/transaction.h"

namespace callbookcontacts {

StoredRecords readContactRecords() {
    StoredRecords stored;
    try {
        contacts::openContacts(console::OpenMode::input);
    } catch (const console::RunTimeError& error) {
        if (error.errorNumber == console::err::fileNotFound) return stored;
        throw;
    }
    stored.exists = true;
    ContactRecord record;
    try {
        while (!contacts::atContactsEnd()) {
            contacts::readRecord(record);
            stored.records.push_back(record);
        }
    } catch (const console::RunTimeError& error) {
        contacts::closeContacts();
        if (error.errorNumber != console::err::inputPastEndOfFile) throw;
        stored.incomplete = true;
        return stored;
    }
    contacts::closeContacts();
    return stored;
}

bool rewriteContacts(const RecordChange& change) {
    // The change runs under the lock; a change that changed nothing leaves the file alone
    // (it is written back as it was read).
    bool changed = false;
    std::vector<ContactRecord> before;
    contacts::rewriteContacts([&](std::vector<ContactRecord>& records) {
        before = records;
        changed = change(records);
        if (!changed) records = std::move(before);
    });
    return changed;
}

}  // namespace callbookcontacts
