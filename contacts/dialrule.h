// dialrule.h: what the dial rule works from. A contact in the local area is dialled by its
// number alone; any other area code is dialled behind the long-distance prefix, whose comma
// has the modem pause for the outside line.
#pragma once

#include <string_view>

namespace contacts {

constexpr std::string_view localAreaCode = "206";
constexpr std::string_view longDistancePrefix = "1,";

}  // namespace contacts
