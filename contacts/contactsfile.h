// contactsfile.h: the contacts file, CONTACTS.TXT in the current directory, on its own
// channel, read and written one record line at a time by the record rules of
// console/fields. Both programs that keep contacts reach the file only through here.
#pragma once

#include <string>

#include "console/channels.h"
#include "console/fields.h"
#include "contacts/record.h"

namespace contacts {

inline const std::string contactsFileName = "CONTACTS.TXT";
// Apart from the modem's channel: the dialler has both open at once.
constexpr console::Channel contactsChannel = 1;

// Each operation raises as the channel operation under it does, at the caller's statement.

// Opens the contacts file on contactsChannel (53 when a file to be read is missing).
void openContacts(console::OpenMode mode, console::CallSite site = console::CallSite::current());
void closeContacts(console::CallSite site = console::CallSite::current());

bool atContactsEnd(console::CallSite site = console::CallSite::current());
// The next record; raises 62 when the file ends inside it.
void readRecord(ContactRecord& record, console::CallSite site = console::CallSite::current());
// The next record's fields where they stand (see console::readFieldViews).
void readRecordViews(console::FieldViews& record,
                     console::CallSite site = console::CallSite::current());

// Appends record as one line.
void writeRecord(const ContactRecord& record, console::CallSite site = console::CallSite::current());

}  // namespace contacts
