// about.cpp: --help and --version.
#include "console/about.h"

#include <cstdio>
#include <string>

namespace console {

std::string_view projectVersion() { return PROJECT_VERSION; }

bool answeredHelpOrVersion(int argc, const char* const* argv, std::string_view program,
                           std::string_view usage) {
    // argv[0] is the program's name, so 2 means exactly one argument; --help with a second word
    // makes argc 3 and is not answered.
    if (argc != 2) return false;
    std::string_view argument = argv[1];
    std::string answer;
    if (argument == "--help" || argument == "-h") {
        answer = std::string(usage);
    } else if (argument == "--version") {
        answer = std::string(program) + " " + std::string(projectVersion()) + "\n";
    } else {
        return false;
    }
    // Written by length, not as a format, so a percent sign would print as it is.
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return true;
}

}  // namespace console
