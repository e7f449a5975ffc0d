// fdio.cpp: the descriptor loops.
#include "host/fdio.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

namespace host {

int writeAll(int fd, std::string_view bytes, std::size_t* done) {
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
        } else if (put == 0) {
            error = ENOSPC;
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // The descriptor may share a non-blocking open file with another (standard
            // input and output of one terminal): wait until it takes more.
            pollfd out{fd, POLLOUT, 0};
            poll(&out, 1, -1);
        } else {
            error = errno;
            break;
        }
    }
    if (done != nullptr) *done = written;
    return error;
}

long readSome(int fd, char* buffer, std::size_t size) {
    for (;;) {
        ssize_t got = read(fd, buffer, size);
        if (got >= 0) return static_cast<long>(got);
        if (errno != EINTR) return -errno;
    }
}

}  // namespace host
