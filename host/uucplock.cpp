// uucplock.cpp: UUCP lock files. The file is written under a name of its own and linked to
// its lock name, so that it appears whole or not at all, and two takers never both win.
#include "host/uucplock.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fdio.h"
#include "host/files.h"

namespace host {
namespace {

std::string chosenDirectory;  // a test's; "" for the system's

std::string lockDirectory() {
    if (!chosenDirectory.empty()) return chosenDirectory;
    for (const char* directory : {"/run/lock", "/var/lock"})
        if (isDirectory(directory)) return directory;
    return {};
}

// The process id a lock file holds: ten digits and a line end, or (from old uucp) the four
// bytes of an int; 0 for anything else.
int holderIn(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 0;
    char text[32] = {};
    long got = readSome(fd, text, sizeof text - 1);
    close(fd);
    if (got == static_cast<long>(sizeof(int)) && text[3] != '\n') {
        int binary = 0;
        std::memcpy(&binary, text, sizeof binary);
        return binary > 0 ? binary : 0;
    }
    long pid = std::strtol(text, nullptr, 10);
    return pid > 0 && pid < (1L << 30) ? static_cast<int>(pid) : 0;
}

bool processLives(int pid) { return kill(pid, 0) == 0 || errno == EPERM; }

// Writes this process's lock file under lockPath, unless one is there; false otherwise.
bool linkOwnFile(const std::string& lockPath) {
    std::string own = lockPath + "." + std::to_string(getpid());
    int fd = open(own.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    char text[16];
    std::snprintf(text, sizeof text, "%10d\n", static_cast<int>(getpid()));
    bool written = writeAll(fd, text) == 0;
    close(fd);
    bool linked = written && link(own.c_str(), lockPath.c_str()) == 0;
    unlink(own.c_str());
    return linked;
}

}  // namespace

std::string uucpLockPath(const std::string& device) {
    std::string directory = lockDirectory();
    if (directory.empty()) return {};
    std::string real = realPath(device);
    if (real.empty()) real = device;
    std::string name = real.rfind("/dev/", 0) == 0 ? real.substr(5) : real.substr(real.rfind('/') + 1);
    for (char& c : name) c = c == '/' ? '_' : c;
    return directory + "/LCK.." + name;
}

UucpLock takeUucpLock(const std::string& device) {
    UucpLock lock;
    std::string path = uucpLockPath(device);
    if (path.empty()) return lock;
    for (int attempt = 0; attempt < 2; ++attempt) {
        if (linkOwnFile(path)) {
            lock.path = path;
            return lock;
        }
        if (!entryExists(path)) return lock;  // no file of ours can be made here: none is kept
        // Our own id in it is a file left by an earlier process that had the same id.
        int holder = holderIn(path);
        if (holder != 0 && holder != getpid() && processLives(holder)) {
            lock.holder = holder;
            return lock;
        }
        if (unlink(path.c_str()) != 0) return lock;  // stale, and not ours to remove
    }
    return lock;
}

void releaseUucpLock(UucpLock& lock) {
    if (!lock.path.empty() && holderIn(lock.path) == getpid()) unlink(lock.path.c_str());
    lock.path.clear();
}

std::string processName(int pid) {
    int fd = open(("/proc/" + std::to_string(pid) + "/comm").c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {};
    char text[64] = {};
    long got = readSome(fd, text, sizeof text - 1);
    close(fd);
    std::string name(text, got > 0 ? static_cast<std::size_t>(got) : 0);
    while (!name.empty() && name.back() == '\n') name.pop_back();
    return name;
}

void setUucpLockDirectory(const std::string& directory) { chosenDirectory = directory; }

}  // namespace host
