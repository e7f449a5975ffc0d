// dialstring.h: what the modem is told to dial for a contact: the number alone for a local
// call, else the long-distance prefix, a pause and the area code before it. No byte that the
// modem could take as a control code ever gets into it.
#pragma once

#include <string>
#include <string_view>

#include "callbook/callbook.h"

namespace callbook {

// text without the bytes whose low seven bits are a control code (below 32, or 127).
std::string modemSafe(std::string_view text);

// The dial string of a contact ("1,4155551234", or "5551234" in the local area).
std::string dialStringOf(const ContactRecord& contact);

}  // namespace callbook
