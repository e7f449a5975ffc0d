// fdio.cpp: the descriptor loops.
#include "host/fdio.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <poll.h>
#include <sys/uio.h>
#include <unistd.h>
#include <vector>

namespace host {

namespace {

// The wait for a descriptor that shares a non-blocking open file with another (standard
// input and output of one terminal) until it takes more.
void waitUntilWritable(int fd) {
    // The result of poll is not looked at: the caller just writes again, and that write reports a
    // real error or comes back here on another EAGAIN.
    pollfd out{fd, POLLOUT, 0};
    poll(&out, 1, -1);
}

}  // namespace

// The count in done is set on failure too; writeLocked relies on it to tell whether a torn piece
// has to be cut back.
int writeAll(int fd, std::string_view bytes, std::size_t* done) {
    std::size_t written = 0;
    int error = 0;
    while (written < bytes.size()) {
        ssize_t put = write(fd, bytes.data() + written, bytes.size() - written);
        if (put > 0) {
            written += static_cast<std::size_t>(put);
        } else if (put == 0) {
            // No progress on a non-empty rest counts as a full device; trying again could loop
            // forever.
            error = ENOSPC;
            break;
        } else if (errno == EINTR) {
            continue;
        } else if (errno == EAGAIN || errno == EWOULDBLOCK) {
            waitUntilWritable(fd);
        } else {
            error = errno;
            break;
        }
    }
    if (done != nullptr) *done = written;
    return error;
}

int writeAllOf(int fd, std::span<const std::string_view> pieces, std::size_t* done) {
    std::vector<iovec> left;
    for (std::string_view piece : pieces) {
        // Empty pieces are dropped, so a writev that returns 0 means no progress. The cast is only
        // for iovec's type: writev does not change the bytes.
        if (!piece.empty()) left.push_back({const_cast<char*>(piece.data()), piece.size()});
    }
    std::size_t written = 0;
    int error = 0;
    std::size_t first = 0;
    while (first < left.size()) {
        // writev refuses more than IOV_MAX pieces with EINVAL, so a longer list goes out over
        // several rounds.
        int count = static_cast<int>(std::min<std::size_t>(left.size() - first, IOV_MAX));
        ssize_t put = writev(fd, left.data() + first, count);
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            waitUntilWritable(fd);
            continue;
        }
        if (put <= 0) {
            error = put == 0 ? ENOSPC : errno;
            break;
        }
        written += static_cast<std::size_t>(put);
        // Steps over the pieces that went out whole, and into the one cut short.
        auto rest = static_cast<std::size_t>(put);
        while (first < left.size() && rest >= left[first].iov_len) rest -= left[first++].iov_len;
        if (rest > 0) {
            left[first].iov_base = static_cast<char*>(left[first].iov_base) + rest;
            left[first].iov_len -= rest;
        }
    }
    if (done != nullptr) *done = written;
    return error;
}

// Errors come back as the negated errno, so 0 is left to mean the end of input.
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
        // An error hides the count of bytes already placed in buffer.
        if (n < 0) return n;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

// Adds to what bytes already holds, and what was read before an error stays there.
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
        // EAGAIN ends the loop here instead of waiting as writeAll does; the caller learns only
        // how much went out.
        if (put <= 0) break;
        done += static_cast<std::size_t>(put);
    }
    return done;
}

int waitForInput(std::span<Watched> watched, int timeoutMs) {
    std::vector<pollfd> fds;
    for (const Watched& one : watched) fds.push_back({one.fd, POLLIN, 0});
    int ready = poll(fds.data(), fds.size(), timeoutMs);
    // A signal during the wait looks like a timeout: 0 is returned and every flag is cleared.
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

// EINVAL means the descriptor is of a kind that cannot be synced, such as a pipe, and counts as
// success.
int syncToDisk(int fd) { return fsync(fd) == 0 || errno == EINVAL ? 0 : errno; }

}  // namespace host
