// sharedfile.cpp: the locks, reads, appends and replacements of shared files. The lock is
// an open-file-description lock rather than flock: it is the one the disk channels take for
// every line they add, so the programs and the companions exclude each other, and network
// file systems that honour POSIX locks pass it on.
#include "host/sharedfile.h"

#include <algorithm>
#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "host/fdio.h"
#include "host/files.h"

namespace host {
namespace {

int setWholeLock(int fd, short type) {
    struct flock whole {};
    whole.l_type = type;
    whole.l_whence = SEEK_SET;
    whole.l_start = 0;
    whole.l_len = 0;
    while (fcntl(fd, F_OFD_SETLKW, &whole) != 0) {
        if (errno != EINTR) return errno;
    }
    return 0;
}

int cutTo(int fd, std::int64_t size) {
    return ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

// Writes the replacement's bytes into fd, gives it mode where one is given, and syncs it
// unless the caller syncs later; 0 or the errno.
int fillReplacement(int fd, std::optional<unsigned> mode, std::span<const std::string_view> pieces,
                    bool syncNow) {
    if (mode && fchmod(fd, static_cast<mode_t>(*mode)) != 0) return errno;
    if (int error = writeAllOf(fd, pieces); error != 0) return error;
    return syncNow ? syncToDisk(fd) : 0;
}

// The name a replacement of path is written under, before its random part.
std::string replacementPrefix(const std::string& path) { return path + ".rewrite-"; }

// Removes every replacement of path left by a rewrite that was killed; only while holding
// the exclusive lock of the file at path, when no rewrite of it can be running. A directory
// that cannot be listed keeps them: the replacement itself then fails or succeeds on its own.
void removeStaleReplacements(const std::string& path) {
    std::string directory = parentOf(path);
    std::string prefix = baseNameOf(replacementPrefix(path));
    DIR* listing = opendir(directory.c_str());
    if (listing == nullptr) return;
    std::vector<std::string> stale;
    while (dirent* entry = readdir(listing)) {
        std::string_view name(entry->d_name);
        if (name.size() > prefix.size() && name.starts_with(prefix)) stale.emplace_back(name);
    }
    closedir(listing);
    for (const std::string& name : stale) unlink((directory + "/" + name).c_str());
}

}  // namespace

bool stillAtPath(int fd, const std::string& path) {
    struct stat held {}, current {};
    return fstat(fd, &held) == 0 && stat(path.c_str(), &current) == 0 &&
           held.st_dev == current.st_dev && held.st_ino == current.st_ino;
}

int lockWholeFile(int fd, LockKind kind) {
    return setWholeLock(fd, kind == LockKind::shared ? F_RDLCK : F_WRLCK);
}

int unlockWholeFile(int fd) { return setWholeLock(fd, F_UNLCK); }

LockedFile lockAtPath(const std::string& path, LockKind kind, unsigned createMode) {
    int flags = (kind == LockKind::shared ? O_RDONLY : O_RDWR) | O_CLOEXEC;
    if (createMode != mustExist) flags |= O_CREAT;
    while (true) {
        int fd = open(path.c_str(), flags, createMode);
        if (fd < 0) return {-1, errno};
        if (int error = lockWholeFile(fd, kind); error != 0) {
            close(fd);
            return {-1, error, true};
        }
        if (stillAtPath(fd, path)) return {fd, 0};
        // A rewrite renamed another file over this one, or removed it, while we waited.
        close(fd);
    }
}

void releaseFile(LockedFile& file) {
    if (file.fd >= 0) close(file.fd);
    file.fd = -1;
}

FileBytes::~FileBytes() {
    if (mapped != nullptr) munmap(mapped, size);
}

std::string_view FileBytes::view() const {
    return mapped != nullptr ? std::string_view(static_cast<const char*>(mapped), size)
                             : std::string_view(copied);
}

void FileBytes::keepBeyondLock(std::size_t keep) {
    if (mapped == nullptr) {
        copied.resize(std::min(keep, copied.size()));
        return;
    }
    copied.assign(static_cast<const char*>(mapped), std::min(keep, size));
    munmap(mapped, size);
    mapped = nullptr;
    size = 0;
}

int readWhole(int fd, FileBytes& bytes) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return errno;
    if (S_ISREG(info.st_mode) && info.st_size > 0) {
        auto size = static_cast<std::size_t>(info.st_size);
        void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_POPULATE, fd, 0);
        if (mapped != MAP_FAILED) {
            bytes.mapped = mapped;
            bytes.size = size;
            return 0;
        }
    }
    if (S_ISREG(info.st_mode) && lseek(fd, 0, SEEK_SET) < 0) return errno;
    return readToEnd(fd, bytes.copied);
}

int appendAt(int fd, std::int64_t end, std::span<const std::string_view> pieces) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return errno;
    if (info.st_size > end) {
        if (int error = cutTo(fd, end); error != 0) return error;
    }
    if (lseek(fd, static_cast<off_t>(end), SEEK_SET) < 0) return errno;
    std::size_t done = 0;
    int error = writeAllOf(fd, pieces, &done);
    // Whatever the error, nothing of the lines that did not go out whole stays behind.
    if (error != 0 && done > 0) cutTo(fd, end);
    return error;
}

int renameReplacementOver(int fd, const std::string& replacement, const std::string& path,
                          std::optional<unsigned> mode, std::span<const std::string_view> pieces,
                          bool syncNow) {
    int error = fillReplacement(fd, mode, pieces, syncNow);
    if (close(fd) != 0 && error == 0) error = errno;
    if (error == 0 && rename(replacement.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(replacement.c_str());
    return error;
}

int replaceFile(const std::string& path, int lockedFd, std::span<const std::string_view> pieces) {
    removeStaleReplacements(path);
    std::string replacement = replacementPrefix(path) + "XXXXXX";
    int fd = mkostemp(replacement.data(), O_CLOEXEC);
    if (fd < 0) return errno;
    struct stat old {};
    std::optional<unsigned> mode;
    if (fstat(lockedFd, &old) == 0) mode = old.st_mode & 07777;
    return renameReplacementOver(fd, replacement, path, mode, pieces);
}

}  // namespace host
