// dosnames_fuzz.cpp: no DOS name reaches outside its drive's host directory. Any name either
// is refused with 64 (or 68 for an unknown drive) or completes to levels that are plain host
// names, placed below drive C's directory (names from the current directory, which lies
// inside it, included) or below drive D's.
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "console/dosnames.h"
#include "console/errors.h"
#include "fuzz/support.h"

namespace {

using fuzz::check;

std::string driveC;
std::string driveD;

void makeDrives() {
    if (!driveC.empty()) return;
    std::string top = fuzz::temporaryDirectory().path.string();
    driveC = top + "/c";
    driveD = top + "/d";
    for (const std::string& dir : {driveC, driveD, driveC + "/Sub", driveC + "/Sub/deeper"})
        check(mkdir(dir.c_str(), 0700) == 0);
    setenv("DOS_DRIVE_C", driveC.c_str(), 1);
    setenv("DOS_DRIVE_D", driveD.c_str(), 1);
    unsetenv("DOS_DRIVE_E");
    check(chdir((driveC + "/Sub/deeper").c_str()) == 0);
}

bool below(const std::string& path, const std::string& root) {
    return path == root || (path.compare(0, root.size(), root) == 0 && path[root.size()] == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    makeDrives();
    std::string_view name(reinterpret_cast<const char*>(data), size);
    console::CompletedName completed;
    try {
        completed = console::completeFileName(name);
    } catch (const console::RunTimeError& error) {
        check(error.errorNumber == console::err::badFileName ||
              error.errorNumber == console::err::deviceUnavailable);
        return 0;
    }
    for (const std::string& level : completed.levels) {
        check(!level.empty() && level != "." && level != "..");
        check(level.find('/') == std::string::npos && level.find('\0') == std::string::npos);
    }
    std::string path = console::hostPathOf(completed);
    check(below(path, completed.drive == 'D' ? driveD : driveC));
    check(completed.drive == 'C' || completed.drive == 'D');
    return 0;
}
