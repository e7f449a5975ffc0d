// about.h: the one pair of arguments every program answers: a single "--help" (or "-h") or
// "--version" prints the usage or the name and version on standard output, and the program
// ends at once with status 0, touching no screen and no file. Any other arguments are left to
// the program.
#pragma once

#include <string_view>

namespace console {

// Whether argv is exactly one "--help", "-h" or "--version"; when it is, prints the answer.
bool answeredHelpOrVersion(int argc, const char* const* argv, std::string_view program,
                           std::string_view usage);

// The project version, "1.0.0" and so on.
std::string_view projectVersion();

}  // namespace console
