// support.h: what the fuzz targets share: a check that stops the fuzzer where a property
// fails, and a private temporary directory as the current directory for targets on files,
// removed when the target ends.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "host/test_support.h"

namespace fuzz {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The target's own temporary directory, made at the first call and removed at its exit. It
// lies in memory (/dev/shm) where there is one and TMPDIR names no other place: a run writes
// and reads a few small files, and on a disk file system each of them costs a journal entry
// and a flush.
inline const host::TempDirectory& temporaryDirectory() {
    static const host::TempDirectory directory{
        "fuzz", std::getenv("TMPDIR") == nullptr && access("/dev/shm", W_OK) == 0
                    ? std::filesystem::path("/dev/shm")
                    : std::filesystem::temp_directory_path()};
    return directory;
}

// Enters the target's temporary directory, once per process.
inline void enterTemporaryDirectory() {
    static bool entered = false;
    if (entered) return;
    check(chdir(temporaryDirectory().path.c_str()) == 0);
    entered = true;
}

// A new file each time rather than the old one cut to nothing: a file system such as ext4
// starts writing a truncated file out to disk when it is closed.
inline void writeFile(const char* name, std::string_view bytes) {
    unlink(name);
    int fd = open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    check(fd >= 0);
    check(write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()));
    close(fd);
}

}  // namespace fuzz
