// uucplock.h: the lock files that serial programs (minicom, cu, uucp) keep for a device, in
// the UUCP form: LCK..NAME in the system's lock directory, holding the holder's process id
// as ten digits and a line end. A file whose process is gone is stale and removed; one whose
// process lives means the device is in use. Where no lock file can be made (no lock
// directory, or one this user may not write) the device is used without one. Nothing here
// raises.
#pragma once

#include <string>

namespace host {

struct UucpLock {
    std::string path;  // the lock file this process made, "" when it holds none
    int holder = 0;    // the live process that holds the device, 0 when none does
};

// The lock file's path for a device: its name below /dev ("/" as "_"), after resolving links,
// in the lock directory.
std::string uucpLockPath(const std::string& device);

// Takes the device's lock: the file made with this process's id, a stale one removed first.
// holder is set instead when a live process holds it.
UucpLock takeUucpLock(const std::string& device);

// Removes the lock file, if it still holds this process's id.
void releaseUucpLock(UucpLock& lock);

// The command name of a process (as /proc shows it), "" when it cannot be told.
std::string processName(int pid);

// The lock directory: /run/lock, else /var/lock. A test names its own ("" puts the
// system's back).
void setUucpLockDirectory(const std::string& directory);

}  // namespace host
