// fdio.cpp: the descriptor loops.
#include "host/fdio.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>
#include <vector>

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

long readFull(int fd, char* buffer, std::size_t size) {
    std::size_t got = 0;
    while (got < size) {
        long n = readSome(fd, buffer + got, size - got);
        if (n < 0) return n;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

int readToEnd(int fd, std::string& bytes) {
    char chunk[1 << 16];
    while (true) {
        long got = readSome(fd, chunk, sizeof chunk);
        if (got < 0) return static_cast<int>(-got);
        if (got == 0) return 0;
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
}

std::size_t writeWhatFits(int fd, std::string_view bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

int waitForInput(std::span<Watched> watched, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const Watched& one : watched) fds.push_back({one.fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    int error = ready < 0 && errno != EINTR ? errno : 0;
    for (std::size_t i = 0; i < fds.size(); ++i) {
        watched[i].readable = ready > 0 && (fds[i].revents & POLLIN) != 0;
        watched[i].failed = ready > 0 && (fds[i].revents & (POLLERR | POLLNVAL)) != 0;
    }
    return error;
}

void closeDescriptor(int fd) {
    if (fd >= 0) close(fd);
}

}  // namespace host
