// link.h: the symbolic link through which clients find the bridge's pseudo-terminal. The
// link is ours when it points into /dev/pts. One bridge at a time holds a link path: it
// holds the lock file LINK.lock beside it, which only the user who runs the bridge can hold
// and which the system lets go when the bridge dies. So a link left by a bridge that died is
// replaced, one held by a running bridge is refused, and anything else at the path (a file,
// a directory, a link elsewhere) is never touched. A link in a directory that other users
// may change is refused, since they could take its lock first. Failures throw
// std::runtime_error with a message that names the path.
#pragma once

#include <string>

#include "host/links.h"

namespace modembridge {

// $XDG_RUNTIME_DIR/modem-bridge.tty, else ${XDG_STATE_HOME:-$HOME/.local/state}/
// modem-bridge.tty; "" when none of them is set to an absolute path.
std::string defaultLinkPath();

struct Link {
    std::string path;
    std::string target;
    host::OwnLock lock;
};

// Makes path a symbolic link to target (creating the directories of a default path with
// createDirectories).
Link makeLink(const std::string& path, const std::string& target, bool createDirectories);

// Removes the link if it still points to our target, and lets the path go.
void removeLink(Link& link);

}  // namespace modembridge
