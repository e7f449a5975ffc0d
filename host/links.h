// links.h: symbolic links that point a fixed path at something that changes (a
// pseudo-terminal), and the lock file that says which process holds such a path. Only the
// user who runs the process can hold its lock: the file is opened without following links,
// must be a plain file of that user's, and sits in a directory that no other user may
// change, or in a sticky one where others cannot remove what is ours. Nothing here raises:
// outcomes and errno values come back.
#pragma once

#include <string>

namespace host {

enum class PathHolds { nothing, symbolicLink, other };

struct PathLook {
    PathHolds holds = PathHolds::nothing;
    std::string target;  // where a symbolic link points
    int error = 0;       // the errno when the path could not be looked at
};

// What stands at path now, links not followed.
PathLook lookAtPath(const std::string& path);

// Makes path a symbolic link to target; 0 or the errno.
int makeSymbolicLink(const std::string& target, const std::string& path);

// Puts a symbolic link to target over what is at path in one rename, so that nobody ever
// finds the path missing; 0 or the errno.
int replaceSymbolicLink(const std::string& target, const std::string& path);

enum class LockOutcome {
    held,             // ours now
    heldElsewhere,    // another process holds it
    notOurs,          // something other than a plain file of ours is at the lock's path
    otherUsersDirectory,  // the directory belongs to another user
    sharedDirectory,  // other users may write the directory
    failed,           // the system refused; see error
};

struct OwnLock {
    LockOutcome outcome = LockOutcome::failed;
    int fd = -1;
    std::string path;
    int error = 0;
};

// Takes the lock file at path (created with mode 0600 when missing) with an exclusive
// open-file-description lock, which the system lets go when the process ends, however it
// ends.
OwnLock takeOwnLock(const std::string& path);

// Removes the lock file while still holding it, then lets it go.
void releaseOwnLock(OwnLock& lock);

}  // namespace host
