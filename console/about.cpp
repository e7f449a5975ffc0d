// about.cpp: --help and --version.
#include "console/about.h"

#include <cstdio>
#include <string>

// The build defines the version from the VERSION file; a build by other means (the fuzz
// targets) says so instead of failing.
#ifndef PROJECT_VERSION
#define PROJECT_VERSION "unknown"
#endif

namespace console {

std::string_view projectVersion() { return PROJECT_VERSION; }

bool answeredHelpOrVersion(int argc, const char* const* argv, std::string_view program,
                           std::string_view usage) {
    if (argc != 2) return false;
    std::string_view argument = argv[1];
    std::string answer;
    if (argument == "--help") {
        answer = std::string(usage);
    } else if (argument == "--version") {
        answer = std::string(program) + " " + std::string(projectVersion()) + "\n";
    } else {
        return false;
    }
    std::fwrite(answer.data(), 1, answer.size(), stdout);
    std::fflush(stdout);
    return true;
}

}  // namespace console
