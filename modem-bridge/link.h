// link.h: the symbolic link through which clients find the bridge's pseudo-terminal. The
// link is ours when it points into /dev/pts; one bridge at a time holds a link path (a lock
// named after the path, which the system drops when the bridge dies), so a link left by a
// bridge that died is replaced, one held by a running bridge is refused, and anything else
// at the path (a file, a directory, a link elsewhere) is never touched. Failures throw
// std::runtime_error with a message that names the path.
#pragma once

#include <string>

namespace modembridge {

// $XDG_RUNTIME_DIR/modem-bridge.tty, else ${XDG_STATE_HOME:-$HOME/.local/state}/
// modem-bridge.tty; "" when none of them is set to an absolute path.
std::string defaultLinkPath();

struct Link {
    std::string path;
    std::string target;
    int lockFd = -1;
};

// Makes path a symbolic link to target (creating the directories of a default path with
// createDirectories).
Link makeLink(const std::string& path, const std::string& target, bool createDirectories);

// Removes the link if it still points to our target, and lets the path go.
void removeLink(Link& link);

}  // namespace modembridge
