// writers.h: records of the contacts file (code page 437) written as vCard 4.0 or as CSV with
// a header row, in UTF-8 with CR LF line ends. Both are read back by this program's readers
// into the same records: the CSV columns are the four fields as they stand, and a vCard TEL
// whose text would not split back into the stored area code and number carries the two in
// the parameters X-CALLBOOK-AREA-CODE and X-CALLBOOK-NUMBER as well. Pure: text out.
#pragma once

#include <string>
#include <vector>

#include "callbook-contacts/records.h"

namespace callbookcontacts {

// Whether the two records are of one contact: the same last and first name.
bool sameName(const ContactRecord& a, const ContactRecord& b);

// One card for records that follow one another with the same last and first name: a TEL
// each, in their order, and the UID given
// (recordUrn of the first, for a card of this program's own).
std::string vcardOf(const std::vector<ContactRecord>& sameName, const std::string& uid);

std::string csvHeader();
std::string csvRowOf(const ContactRecord& record);

}  // namespace callbookcontacts
