// test_support.h: what the tests of every layer stand on. The private directory a test works
// in, made fresh under $TMPDIR (or /tmp) and removed with all it holds when its owner goes,
// even where the test took away the permissions of what it made; and a pseudo-terminal that
// stands in for a serial device. Header only and free of GoogleTest, so that the fuzz targets
// use it too.
#pragma once

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/file.h>
#include <unistd.h>

#include "host/uucplock.h"

namespace host {

// The whole of a file's bytes; "" when it cannot be read.
inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct TempDirectory {
    std::filesystem::path path;

    explicit TempDirectory(std::string_view stem = "test")
        : TempDirectory(stem, std::filesystem::temp_directory_path()) {}
    // The same, made in base.
    TempDirectory(std::string_view stem, const std::filesystem::path& base) {
        std::string pattern = (base / (std::string(stem) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a directory like " + pattern);
        path = pattern;
    }
    ~TempDirectory() { removeAll(path); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The host path of name inside the directory.
    std::string at(std::string_view name) const { return (path / name).string(); }

    // Puts a file with exactly these bytes at name, and answers its path.
    std::string put(std::string_view name, std::string_view bytes) const {
        std::string file = at(name);
        std::ofstream(file, std::ios::binary).write(bytes.data(),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    // Puts a program that only its owner may run, with text as its whole content.
    std::string putProgram(std::string_view name, std::string_view text) const {
        std::string file = put(name, text);
        std::filesystem::permissions(file, std::filesystem::perms::owner_all);
        return file;
    }

    // Removes top and all below it; a directory the test made unreadable or unwritable gets
    // its owner's permissions back first.
    static void removeAll(const std::filesystem::path& top) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        if (fs::is_directory(fs::symlink_status(top, ignored))) {
            fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ignored);
            std::vector<fs::path> below;
            for (fs::directory_iterator it(top, ignored), end; it != end; it.increment(ignored))
                below.push_back(it->path());
            for (const fs::path& entry : below) removeAll(entry);
        }
        fs::remove(top, ignored);
    }
};

// Makes the calling process (a child of the test) the unprivileged user nobody; false where
// that is not possible, as for a test that is not run as root.
inline bool becomeNobody() {
    return setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
           setresuid(65534, 65534, 65534) == 0;
}

// A pseudo-terminal: its slave is the device a test opens, its master hears what was sent.
// Its UUCP lock files go into a private lock directory while it lives.
struct StandInPort {
    int master = -1;
    std::string slave;
    TempDirectory locks{"locks"};

    StandInPort() {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0)
            throw std::runtime_error("no pseudo-terminal here");
        slave = ptsname(master);
        setUucpLockDirectory(locks.path.string());
    }
    ~StandInPort() {
        setUucpLockDirectory("");
        close(master);
    }

    // The UUCP lock file of the slave.
    std::string lockFile() const { return uucpLockPath(slave); }
    StandInPort(const StandInPort&) = delete;
    StandInPort& operator=(const StandInPort&) = delete;

    // Whether no one holds the slave (by flock, as serial programs do).
    bool slaveFree() const {
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) close(fd);
        return free;
    }

    // What reached the master, read until count bytes came or two seconds passed.
    std::string received(std::size_t count) const {
        std::string bytes;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
};

}  // namespace host
