// uid.h: the identity of a record of the contacts file: a name-based (version 5, SHA-1)
// UUID of its line as the file stores it, so the same four fields give the same UID on every
// export and every machine, and any change of a field gives another. Pure.
#pragma once

#include <string>

#include "callbook-contacts/records.h"

namespace callbookcontacts {

// The namespace of these UUIDs: one fixed value of this program's own.
inline constexpr const char* recordUidNamespace = "851081ca-7088-4447-8745-1fe0f48c8390";

// The record's line as the file stores it, without the line end: "Doe","Jane","206","5551234"
// in code page 437.
std::string storedLine(const ContactRecord& record);

// "xxxxxxxx-xxxx-5xxx-yxxx-xxxxxxxxxxxx", lower case.
std::string recordUid(const ContactRecord& record);

// The UID as a vCard carries it: "urn:uuid:" and recordUid.
std::string recordUrn(const ContactRecord& record);

// The version 5 UUID of name in the namespace given as text.
std::string nameBasedUuid(const std::string& namespaceUuid, const std::string& name);

}  // namespace callbookcontacts
