// store.cpp: reading the store, and changing it under flock with write-to-temporary and
// rename. The lock is taken on the store file itself; since a rename puts a new file at the
// path, a waiter that wakes on the old file sees that and locks the new one.
#include "doskey/store.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <stdexcept>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace doskey {
namespace {

// The reason comes from errno as it stands at the call, so this suits failed system calls only.
[[noreturn]] void failWith(const std::string& what, const std::string& path) {
    throw std::runtime_error(what + " " + path + ": " + std::strerror(errno));
}

// Creates every missing directory above path.
void makeParentDirectories(const std::string& path) {
    // The search starts at 1 to skip a leading slash, and the last component is never created:
    // "/a/b/macros" makes "/a", then "/a/b". EEXIST is accepted, so another run may create the
    // same directory meanwhile.
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        std::string directory = path.substr(0, slash);
        if (mkdir(directory.c_str(), 0700) != 0 && errno != EEXIST) {
            failWith("cannot create", directory);
        }
    }
}

std::string readAll(int fd, const std::string& path) {
    std::string bytes;
    char chunk[4096];
    while (true) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) failWith("cannot read", path);
        if (got == 0) return bytes;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

void writeAll(int fd, const std::string& bytes, const std::string& path) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        // write may take fewer bytes than asked, so each round continues from done.
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0) failWith("cannot write", path);
        done += static_cast<std::size_t>(put);
    }
}

// Opens and locks the file now at path, retrying while others replace it under us.
int lockCurrentStore(const std::string& path) {
    while (true) {
        // O_CREAT gives the first run a file to lock; being empty, it parses as no macros.
        int fd = open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd < 0) failWith("cannot open", path);
        while (flock(fd, LOCK_EX) != 0) {
            if (errno != EINTR) failWith("cannot lock", path);
        }
        // Comparing device and inode shows whether the locked file is still the one at path. A
        // failed stat, as when the file was removed, also leads to another try.
        struct stat locked {}, current {};
        if (fstat(fd, &locked) == 0 && stat(path.c_str(), &current) == 0 &&
            locked.st_dev == current.st_dev && locked.st_ino == current.st_ino) {
            return fd;
        }
        close(fd);
    }
}

void replaceStore(const std::string& path, const std::string& bytes) {
    // The temporary lies beside the store because rename cannot cross file systems. mkstemp
    // overwrites the X's in place, so the string then holds the real name for rename and unlink.
    std::string temporary = path + ".XXXXXX";
    int fd = mkstemp(temporary.data());
    if (fd < 0) failWith("cannot create", temporary);
    try {
        writeAll(fd, bytes, temporary);
        // The data is flushed before the rename, so the store's name is not given to contents
        // still unwritten.
        if (fsync(fd) != 0) failWith("cannot write", temporary);
    } catch (...) {
        close(fd);
        unlink(temporary.c_str());
        throw;
    }
    close(fd);
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        failWith("cannot replace", path);
    }
}

}  // namespace

std::string storePath() {
    const char* named = std::getenv("DOSKEY_MACROS");
    if (named != nullptr && *named != '\0') return named;
    const char* state = std::getenv("XDG_STATE_HOME");
    std::string base;
    // A relative XDG_STATE_HOME is ignored in favour of the directory under HOME.
    if (state != nullptr && *state == '/') {
        base = state;
    } else {
        const char* home = std::getenv("HOME");
        base = std::string(home != nullptr ? home : "") + "/.local/state";
    }
    return base + "/doskey/macros";
}

std::string storeBytes(const MacroList& macros) {
    std::string bytes;
    for (const Macro& macro : macros) bytes += macro.name + "=" + macro.text + "\r\n";
    return bytes;
}

MacroList parseStore(const std::string& bytes) {
    MacroList macros;
    std::size_t start = 0;
    while (start < bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string::npos) end = bytes.size();
        std::string line = bytes.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        std::size_t equals = line.find('=');
        // The first "=" splits the line: "a=b=c" gives name "a" and text "b=c", while "=x" has no
        // name and is dropped.
        if (equals != std::string::npos && equals > 0) {
            macros.push_back({line.substr(0, equals), line.substr(equals + 1)});
        }
        // For a last line without LF, end is the size, so start passes it and the loop stops.
        start = end + 1;
    }
    return macros;
}

MacroList readStore(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A missing store is left uncreated here; only a change creates it.
        if (errno == ENOENT) return {};
        failWith("cannot open", path);
    }
    std::string bytes;
    try {
        bytes = readAll(fd, path);
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);
    return parseStore(bytes);
}

// The lock is held while change runs, so change must not call changeStore on the same path: it
// would wait for itself. If change throws, the old contents stay.
void changeStore(const std::string& path, const std::function<void(MacroList&)>& change) {
    makeParentDirectories(path);
    int fd = lockCurrentStore(path);
    try {
        MacroList macros = parseStore(readAll(fd, path));
        change(macros);
        // Lines that parseStore passed over are lost in this rewrite.
        replaceStore(path, storeBytes(macros));
    } catch (...) {
        close(fd);
        throw;
    }
    close(fd);  // releases the lock, after the new store is in place
}

}  // namespace doskey
