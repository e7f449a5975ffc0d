// filelock.h: an exclusive advisory lock (flock) on a file or directory, held for a stretch of
// a program's work and given up when it ends, however it ends. Waiting for it gives way to
// SIGINT, SIGTERM and SIGHUP. Results are descriptors and errno values; nothing here raises.
#pragma once

#include <string>

namespace host {

struct HeldLock {
    int fd = -1;    // the descriptor that holds the lock; -1 when none is held
    int error = 0;  // why none is held: the errno of the refusal, EINTR when a signal came
};

// Waits until this process holds the exclusive lock of the file or directory at path,
// looking again every few milliseconds while another process holds it.
HeldLock lockExclusive(const std::string& path);

void releaseLock(HeldLock& lock);

}  // namespace host
