// dialrule.h: what the dial rule works from. A contact in the local area is dialled by its
// number alone; any other area code is dialled behind the long-distance prefix, whose comma
// has the modem pause for the outside line. The local area code is a setting,
// CALLBOOK_AREA_CODE (three digits), 206 when it is unset or not three digits. The same
// code is the area of a seven-digit number wherever a number is written in international
// form.
#pragma once

#include <string>
#include <string_view>

namespace contacts {

constexpr std::string_view defaultAreaCode = "206";
constexpr std::string_view longDistancePrefix = "1,";
constexpr std::string_view internationalPrefix = "011";  // dialled before a country code

// The local area code, read from the environment once.
std::string_view localAreaCode();

// The setting's value as the dial rule takes it: three digits, else the default.
std::string_view areaCodeSetting(const char* value);

// Digits as dialled from a North American line in international form (E.164): "+1", the
// local area code and the number for seven digits; "+" and the digits for 1 and ten digits;
// "+" and what follows for 011 and more; ten digits as "+1" and them. Anything else is given
// back as it is.
std::string internationalForm(std::string_view digits, std::string_view localArea);

}  // namespace contacts
