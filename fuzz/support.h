// support.h: what the fuzz targets share: a check that stops the fuzzer where a property
// fails, and a private temporary directory as the current directory for targets on files.
#pragma once

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace fuzz {

inline void check(bool condition) {
    if (!condition) __builtin_trap();
}

// Enters a fresh directory once per process, removed with what it holds when the process
// ends. It lies in memory (/dev/shm) where there is one: a run writes and reads a few small
// files, and on a disk file system each of them costs a journal entry and a flush.
inline void enterTemporaryDirectory() {
    static std::string entered;
    if (!entered.empty()) return;
    char inMemory[] = "/dev/shm/fuzz.XXXXXX";
    char onDisk[] = "/tmp/fuzz.XXXXXX";
    const char* name = mkdtemp(inMemory);
    if (name == nullptr) name = mkdtemp(onDisk);
    check(name != nullptr && chdir(name) == 0);
    entered = name;
    atexit([] {
        std::error_code ignored;
        std::filesystem::remove_all(entered, ignored);
    });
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
