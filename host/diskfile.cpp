// diskfile.cpp: opening, cutting and closing disk files.
#include "host/diskfile.h"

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

}  // namespace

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

std::int64_t markNearEnd(int fd, std::uint8_t mark, std::size_t window) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || info.st_size == 0) return -1;
    auto size = static_cast<std::int64_t>(info.st_size);
    std::int64_t from = std::max<std::int64_t>(0, size - static_cast<std::int64_t>(window));
    std::string tail(static_cast<std::size_t>(size - from), '\0');
    ssize_t got = pread(fd, tail.data(), tail.size(), from);
    for (ssize_t i = 0; i < got; ++i)
        if (static_cast<std::uint8_t>(tail[static_cast<std::size_t>(i)]) == mark) return from + i;
    return -1;
}

int cutRegularFile(int fd, std::int64_t size) {
    struct stat info {};
    if (fstat(fd, &info) == 0 && !S_ISREG(info.st_mode)) return 0;
    return ftruncate(fd, static_cast<off_t>(size)) == 0 ? 0 : errno;
}

int closeDiskFile(int fd) {
    if (close(fd) == 0 || errno == EINTR) return 0;
    return errno;
}

}  // namespace host
