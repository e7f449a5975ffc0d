// charset.h: text in a named character set (as files name them: "ISO-8859-1", "windows-1252",
// "Shift_JIS") turned into UTF-8 through iconv(3). Plain bytes in and out.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace host {

// bytes read in the character set called name, as UTF-8; none when the system does not know
// the name, or the bytes are not text in it. UTF-8 (any spelling) and US-ASCII come back as
// they are, checked by the caller. A name with anything but letters, digits and "-_.:" is
// not passed to iconv (a "//" would change what it does).
std::optional<std::string> toUtf8(std::string_view bytes, std::string_view name);

}  // namespace host
