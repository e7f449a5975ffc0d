// support.h: what the fuzz targets share: a check that stops the fuzzer where a property
// fails, and a private temporary directory as the current directory for targets on files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <string_view>

namespace fuzz {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Enters a fresh directory under /tmp once per process.
inline void enterTemporaryDirectory() {
    static bool entered = false;
    if (entered) return;
    char name[] = "/tmp/fuzz.XXXXXX";
    check(mkdtemp(name) != nullptr && chdir(name) == 0);
    entered = true;
}

inline void writeFile(const char* name, std::string_view bytes) {
    int fd = open(name, O_WRONLY | O_CREAT | O_TRUNC, 0600);
    check(fd >= 0);
    check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

}  // namespace fuzz
