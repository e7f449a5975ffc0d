// filelock.cpp: flock with LOCK_NB and a short sleep between tries, since the signal handlers
// restart a blocking flock and a wait must still end on a signal. A directory opened for
// reading can carry the lock, so nothing is created to hold it.
#include "host/filelock.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <time.h>
#include <unistd.h>

#include "host/signals.h"

namespace host {

HeldLock lockExclusive(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {-1, errno};
    while (flock(fd, LOCK_EX | LOCK_NB) != 0) {
        int error = errno;
        if (error == EWOULDBLOCK && !terminateRequested() && !breakPending()) {
            timespec pause{0, 5'000'000};
            nanosleep(&pause, nullptr);  // a signal cuts it short
            continue;
        }
        if (error == EINTR) continue;
        close(fd);
        return {-1, error == EWOULDBLOCK ? EINTR : error};
    }
    return {fd, 0};
}

void releaseLock(HeldLock& lock) {
    if (lock.fd >= 0) close(lock.fd);
    lock.fd = -1;
}

}  // namespace host
