// links.cpp: lstat and readlink for a look, symlink and rename for links, and the lock file.
// A lock file is removed by its holder on the way out; whoever opened it just before then
// holds a lock on a file that is gone, which the check of the path after locking finds, and
// it opens the path afresh.
#include "host/links.h"

#include <cerrno>
#include <climits>
#include <optional>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "host/files.h"

namespace host {
namespace {

// Rounds of "the file went while we locked it" before giving up.
constexpr int lockAttempts = 5;

// Why a lock file in directory could be taken from us, if it could.
std::optional<LockOutcome> directoryRefusal(const std::string& directory, int& error) {
    struct stat info {};
    if (stat(directory.c_str(), &info) != 0) {
        error = errno;
        return LockOutcome::failed;
    }
    // In a sticky directory others cannot remove or rename what is ours; the file's own
    // owner is checked once it is open.
    if ((info.st_mode & S_ISVTX) != 0) return std::nullopt;
    if (info.st_uid != geteuid()) return LockOutcome::otherUsersDirectory;
    if ((info.st_mode & (S_IWGRP | S_IWOTH)) != 0) return LockOutcome::sharedDirectory;
    return std::nullopt;
}

bool isOwnPlainFile(const struct stat& info) {
    return S_ISREG(info.st_mode) && info.st_uid == geteuid() && info.st_nlink == 1;
}

bool lockWhole(int fd) {
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    return fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

bool pathStillNames(const std::string& path, const struct stat& held) {
    struct stat now {};
    return lstat(path.c_str(), &now) == 0 && now.st_dev == held.st_dev && now.st_ino == held.st_ino;
}

// One round: held, a refusal, or none when the file went meanwhile.
std::optional<LockOutcome> lockOnce(OwnLock& lock) {
    lock.fd = open(lock.path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0600);
    if (lock.fd < 0) {
        lock.error = errno;
        bool notAFile = lock.error == ELOOP || lock.error == EISDIR;  // a link, a directory
        return notAFile ? LockOutcome::notOurs : LockOutcome::failed;
    }
    struct stat info {};
    if (fstat(lock.fd, &info) != 0) {
        lock.error = errno;
        return LockOutcome::failed;
    }
    if (info.st_nlink == 0) return std::nullopt;  // its holder removed it as we opened it
    if (!isOwnPlainFile(info)) return LockOutcome::notOurs;
    if (!lockWhole(lock.fd)) {
        lock.error = errno;
        return lock.error == EAGAIN || lock.error == EACCES ? LockOutcome::heldElsewhere
                                                              : LockOutcome::failed;
    }
    if (pathStillNames(lock.path, info)) return LockOutcome::held;
    return std::nullopt;
}

}  // namespace

PathLook lookAtPath(const std::string& path) {
    PathLook look;
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT) look.error = errno;
        return look;
    }
    look.holds = S_ISLNK(info.st_mode) ? PathHolds::symbolicLink : PathHolds::other;
    if (look.holds == PathHolds::symbolicLink) {
        char target[PATH_MAX];
        ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
        if (length >= 0) look.target.assign(target, static_cast<std::size_t>(length));
    }
    return look;
}

int makeSymbolicLink(const std::string& target, const std::string& path) {
    return symlink(target.c_str(), path.c_str()) == 0 ? 0 : errno;
}

int replaceSymbolicLink(const std::string& target, const std::string& path) {
    std::string fresh = path + ".new-" + std::to_string(getpid());
    unlink(fresh.c_str());
    if (symlink(target.c_str(), fresh.c_str()) == 0 && rename(fresh.c_str(), path.c_str()) == 0)
        return 0;
    int error = errno;
    unlink(fresh.c_str());
    return error;
}

OwnLock takeOwnLock(const std::string& path) {
    OwnLock lock;
    lock.path = path;
    if (std::optional<LockOutcome> refusal = directoryRefusal(parentOf(path), lock.error)) {
        lock.outcome = *refusal;
        return lock;
    }
    for (int attempt = 0; attempt < lockAttempts; ++attempt) {
        lock.error = 0;
        std::optional<LockOutcome> outcome = lockOnce(lock);
        lock.outcome = outcome.value_or(LockOutcome::failed);
        if (lock.outcome == LockOutcome::held) return lock;
        if (lock.fd >= 0) close(lock.fd);
        lock.fd = -1;
        if (outcome) return lock;
    }
    lock.error = EAGAIN;
    return lock;
}

void releaseOwnLock(OwnLock& lock) {
    if (lock.fd < 0) return;
    unlink(lock.path.c_str());
    close(lock.fd);
    lock.fd = -1;
    lock.outcome = LockOutcome::failed;
}

}  // namespace host
