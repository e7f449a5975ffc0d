// sync.h: `callbook-contacts sync DIR`, two-way between CONTACTS.TXT in the current directory
// and a vdir: a directory of one vCard file per contact (the layout of vdirsyncer's
// filesystem storage and of khard). The records of one name that follow each other form one
// card; a card may hold several numbers, each a record. A status file in the vdir
// (.callbook-contacts.status, which the tools over the vdir ignore) keeps, per card file,
// the SHA-1 of its bytes and the UIDs of its records as of the last sync, so each side's
// additions, changes and removals since then are told apart and carried to the other side.
// Changed on both sides: both versions are kept, and said. A card that gives no record
// (no telephone number, a name with no code page 437 form) is left as it is, and counted.
// When one side has become empty while the other still has synchronised contacts, nothing
// is removed unless forceDelete is set. The vdir is locked for the sync, CONTACTS.TXT is
// rewritten under its lock.
#pragma once

#include <string>

namespace callbookcontacts {

struct SyncOptions {
    std::string directory;
    bool dryRun = false;
    bool forceDelete = false;
};

int syncContacts(const SyncOptions& options);

}  // namespace callbookcontacts
