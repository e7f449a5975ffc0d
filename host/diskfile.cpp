// diskfile.cpp: opening, cutting and closing disk files.
#include "host/diskfile.h"

#include "host/fdio.h"
#include "host/sharedfile.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

int openFlags(DiskOpen how) {
    switch (how) {
        case DiskOpen::read: return O_RDONLY;
        case DiskOpen::appendWrite: return O_RDWR | O_CREAT | O_APPEND;
        case DiskOpen::randomWrite: return O_RDWR | O_CREAT;
    }
    return O_RDONLY;
}

int startWrite(int fd, const LockedWrite& how) {
    switch (how.start) {
        case WriteStart::asItIs: return 0;
        case WriteStart::emptied: return cutRegularFile(fd, 0);
        case WriteStart::cutAtMark: {
            std::int64_t mark = markNearEnd(fd, how.mark, how.markWindow);
            return mark < 0 ? 0 : cutRegularFile(fd, mark);
        }
    }
    return 0;
}

}  // namespace

// Only a regular file has a size here: a device or FIFO cannot be cut.
std::int64_t fileSizeOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) return -1;
    return static_cast<std::int64_t>(info.st_size);
}

int writeLocked(int fd, std::string_view bytes, const LockedWrite& how) {
    // A file system without such locks (some FUSE and old network mounts) is written
    // unlocked rather than not at all.
    lockWholeFile(fd, LockKind::exclusive);
    int error = startWrite(fd, how);
    if (error == 0 && !bytes.empty()) {
        std::int64_t lineStart = how.cutBackOnFailure ? fileSizeOf(fd) : -1;
        std::size_t done = 0;
        error = writeAll(fd, bytes, &done);
        // Whatever the error, nothing of a piece that did not go out whole stays behind.
        if (error != 0 && done > 0 && lineStart >= 0) cutRegularFile(fd, lineStart);
    }
    unlockWholeFile(fd);
    return error;
}

OpenedFile openDiskFile(const std::string& path, DiskOpen how) {
    // Not blocking while opening: a name that turns out to be a FIFO must not hang the open
    // waiting for its other end.
    int flags = openFlags(how) | O_CLOEXEC | O_NONBLOCK;
    int fd = open(path.c_str(), flags, 0666);
    int error = errno;
    // A file that may be written but not read is still good for writing.
    if (fd < 0 && error == EACCES && (flags & O_RDWR) != 0)
        fd = open(path.c_str(), (flags & ~O_RDWR) | O_WRONLY, 0666);
    if (fd < 0) return {-1, error};
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    struct stat info {};
    if (fstat(fd, &info) == 0 && S_ISDIR(info.st_mode)) {
        close(fd);
        return {-1, EISDIR};
    }
    return {fd, 0};
}

OpenedFile openRedirection(const std::string& path, bool append) {
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC);
    int fd = open(path.c_str(), flags, 0666);
    return fd < 0 ? OpenedFile{-1, errno} : OpenedFile{fd, 0};
}

std::int64_t markNearEnd(int fd, std::uint8_t mark, std::size_t window) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size == 0) return -1;
    auto size = static_cast<std::int64_t>(info.st_size);
    std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(window));
    std::string tail;
    if (readAt(fd, from, static_cast<std::size_t>(size - from), tail) != 0) return -1;
    std::size_t at = tail.find(static_cast<char>(mark));
    return at == std::string::npos ? -1 : from + static_cast<std::int64_t>(at);
}

int cutRegularFile(int fd, std::int64_t size) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) return 0;
    return ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int readAt(int fd, std::int64_t offset, std::size_t size, std::string& bytes) {
    bytes.resize(size);
    std::size_t got = 0;
    while (got < size) {
        ssize_t n = pread(fd, bytes.data() + got, size - got, static_cast<off_t>(offset) + static_cast<off_t>(got));
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return errno;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    return 0;
}

int appendToFileAt(const std::string& path, std::string_view bytes) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC | O_NOFOLLOW, 0666);
    if (fd < 0) return errno;
    int error = writeAll(fd, bytes);
    if (error == 0 && fsync(fd) != 0) error = errno;
    if (int closeError = closeDiskFile(fd); error == 0) error = closeError;
    return error;
}

int closeDiskFile(int fd) {
    if (close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

}  // namespace host
