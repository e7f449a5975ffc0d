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
        // A missing file is an ordinary answer, empty records with exists still false; any other
        // failure to open goes to the caller.
        if (error.errorNumber == console::err::fileNotFound) return stored;
        throw;
    }
    stored.exists = true;
    ContactRecord record;
    try {
        while (!contacts::atContactsEnd()) {
            contacts::readRecord(record);
            // Reached only when readRecord has returned, so a half-filled record never joins the
            // list.
            stored.records.push_back(record);
        }
    } catch (const console::RunTimeError& error) {
        // Closing comes before both ways out, so neither the rethrow nor the return leaves the
        // file open.
        contacts::closeContacts();
        if (error.errorNumber != console::err::inputPastEndOfFile) throw;
        stored.incomplete = true;
        return stored;
    }
    contacts::closeContacts();
    return stored;
}

bool rewriteContacts(const RecordChange& change) {
    try {
        return contacts::rewriteContacts(change);
    } catch (const console::RunTimeError& error) {
        if (error.errorNumber == console::err::inputPastEndOfFile)
            say(contactsFileName + ": the file ends inside a record; it is left as it is until it is mended");
        // Thrown on even after the message, so that the caller cannot mistake a failure for false,
        // a rewrite that was not needed.
        throw;
    }
}

}  // namespace callbookcontacts
