// store.cpp: reading and rewriting CONTACTS.TXT.
#include "callbook-contacts/store.h"

#include "callbook-contacts/convert.h"
#include "callbook-contacts/uid.h"
#include "console/errors.h"
#include "console/fileerrors.h"
#include "contacts/contactsfile.h"
#include "host/files.h"
#include "host/wholefiles.h"

namespace callbookcontacts {
namespace {

std::string contactsHostPath() {
    return host::hostPathOf(host::currentDirectory(), {contactsFileName});
}

// Raised as the library raises a refusal of the file system.
[[noreturn]] void failWith(int error, console::FileAction action, const std::string& path) {
    throw console::RunTimeError{console::errorNumberFor(error, action, path), console::CallSite::current()};
}

}  // namespace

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

std::string contactsFileText(const std::vector<ContactRecord>& records) {
    std::string text;
    for (const ContactRecord& record : records) text += storedLine(record) + "\r\n";
    return text;
}

bool rewriteContacts(const RecordChange& change) {
    std::string path = contactsHostPath();
    host::RewriteLock lock = host::holdRewriteLock(path);
    if (lock.fd < 0) failWith(lock.error, console::FileAction::openAppend, path);
    try {
        StoredRecords stored = readContactRecords();
        if (stored.incomplete) {
            say(contactsFileName + ": the file ends inside a record; it is left as it is until it is mended");
            throw console::RunTimeError{console::err::inputPastEndOfFile, console::CallSite::current()};
        }
        std::vector<ContactRecord> records = std::move(stored.records);
        bool changed = change(records);
        if (changed)
            if (int error = host::replaceFile(path, contactsFileText(records)); error != 0)
                failWith(error, console::FileAction::writeData, path);
        host::giveUpRewriteLock(lock);
        return changed;
    } catch (...) {
        host::giveUpRewriteLock(lock);
        throw;
    }
}

}  // namespace callbookcontacts
