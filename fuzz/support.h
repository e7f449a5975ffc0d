// support.h: what the fuzz targets share: a check that stops the fuzzer where a property
// fails, and a private temporary directory as the current directory for targets on files,
// removed when the target ends.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>

#include "host/test_support.h"

namespace fuzz {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The target's own temporary directory, made at the first call and removed at its exit.
inline const host::TempDirectory& temporaryDirectory() {
    static const host::TempDirectory directory{"fuzz"};
    return directory;
}

// Enters the target's temporary directory, once per process.
inline void enterTemporaryDirectory() {
    static bool entered = false;
    if (entered) return;
    check(chdir(temporaryDirectory().path.c_str()) == 0);
    entered = true;
}

inline void writeFile(const char* name, std::string_view bytes) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

}  // namespace fuzz
