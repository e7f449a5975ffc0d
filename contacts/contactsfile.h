// contactsfile.h: the contacts file, CONTACTS.TXT in the current directory, on its own
// channel, read and written one record line at a time by the record rules of
// console/fields. Both programs that keep contacts reach the file only through here (or
// through contacts/transaction): its channel is one of whole records, read under the
// shared lock and written under the exclusive one, each write after mending a last line
// that a killed writer left unfinished.
#pragma once

#include <functional>
#include <string>
#include <string_view>

#include "console/channels.h"
#include "console/fields.h"
#include "contacts/record.h"

namespace contacts {

inline const std::string contactsFileName = "CONTACTS.TXT";
// Apart from the modem's channel: the dialler has both open at once.
constexpr console::Channel contactsChannel = 1;

// How a program tells that the file's unfinished last line was moved out into a side file
// (see console/wholerecords): by default one line on standard error once the terminal is
// restored; a program with messages of its own sets its own way.
void setTornLineReporter(std::function<void(std::string_view message)> report);
void reportTornLine(const std::string& sidePath);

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
