// link.cpp: the default path, the lock of a link path and the link itself. The lock file is
// named after the link in the link's real directory, so that two spellings of one path
// (through "." or a linked directory) meet at one lock.
#include "modem-bridge/link.h"

#include <stdexcept>
#include <string_view>

#include "host/files.h"
#include "host/text.h"

namespace modembridge {
namespace {

// The file name that both default directories share.
constexpr std::string_view linkName = "modem-bridge.tty";
// An existing symbolic link counts as replaceable when its target starts with this; putLink leaves
// links to other places alone.
constexpr std::string_view ourTargets = "/dev/pts/";
constexpr std::string_view lockSuffix = ".lock";

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

std::string shown(const std::string& path) { return host::visibleText(path); }

std::string because(int error) { return host::systemErrorText(error); }

// Turns the error code of the host call into an exception that names the directory at which
// creation stopped.
void makeDirectories(const std::string& directory) {
    host::MadeDirectories made = host::makeDirectories(directory);
    if (made.error != 0)
        fail("cannot create the directory " + shown(made.failed) + ": " + because(made.error));
}

// The directory and the name of a link path, the directory resolved to its real path.
struct PathParts {
    std::string directory;
    std::string name;
};

// Throws when the last part cannot name a file or the directory does not resolve, so the directory
// must exist by the time this runs.
PathParts partsOf(const std::string& path) {
    PathParts parts{host::parentOf(path), host::baseNameOf(path)};
    if (parts.name.empty() || parts.name == "." || parts.name == "..")
        fail("the link path " + shown(path) + " does not name a file");
    int error = 0;
    std::string resolved = host::realPath(parts.directory, &error);
    if (resolved.empty())
        fail("cannot make the link " + shown(path) + ": " + shown(parts.directory) + ": " +
             because(error));
    parts.directory = resolved;
    return parts;
}

// The lock of the link path, or a message that says why there is none.
host::OwnLock lockFor(const std::string& path, const PathParts& parts) {
    // The root directory is turned into an empty string so that the path does not start with two
    // slashes: "/" and "tty" give "/tty.lock", "/run/x" and "tty" give "/run/x/tty.lock".
    std::string lockPath = (parts.directory == "/" ? "" : parts.directory) + "/" + parts.name +
                           std::string(lockSuffix);
    host::OwnLock lock = host::takeOwnLock(lockPath);
    std::string elsewhere = "; give --link a path in a directory of your own";
    // fail never returns, so a lock that leaves this function is held; each other outcome ends in
    // an exception.
    switch (lock.outcome) {
        case host::LockOutcome::held: return lock;
        case host::LockOutcome::heldElsewhere:
            fail(shown(path) + " is the link of another modem-bridge that is running; stop it "
                 "or give another --link");
        case host::LockOutcome::notOurs:
            fail(shown(lockPath) + " is not a lock file of yours; remove it or give another --link");
        case host::LockOutcome::otherUsersDirectory:
            fail("the link " + shown(path) + " would be in " + shown(parts.directory) +
                 ", a directory of another user, who could keep the bridge from starting" + elsewhere);
        case host::LockOutcome::sharedDirectory:
            fail("the link " + shown(path) + " would be in " + shown(parts.directory) +
                 ", which other users may write, so they could keep the bridge from starting" + elsewhere);
        // The one outcome explained by a system error code, which the message after the switch
        // adds.
        case host::LockOutcome::failed: break;
    }
    fail("cannot take the lock " + shown(lockPath) + ": " + because(lock.error));
}

// Expects the lock of the path to be held, so that a link found here is not one that another
// bridge holding that lock still uses.
void putLink(const std::string& path, const std::string& target) {
    host::PathLook look = host::lookAtPath(path);
    if (look.error != 0) fail("cannot look at " + shown(path) + ": " + because(look.error));
    switch (look.holds) {
        case host::PathHolds::nothing:
            if (int error = host::makeSymbolicLink(target, path); error != 0)
                fail("cannot make the link " + shown(path) + ": " + because(error));
            return;
        case host::PathHolds::symbolicLink:
            // Just the start of the target is compared: a link to /dev/pts/7 is replaced, one to
            // /dev/ttyS0 is refused below.
            if (!std::string_view(look.target).starts_with(ourTargets)) break;
            // A link that a dead bridge left, replaced in one rename.
            if (int error = host::replaceSymbolicLink(target, path); error != 0)
                fail("cannot replace the old link " + shown(path) + ": " + because(error));
            return;
        case host::PathHolds::other: break;
    }
    fail(shown(path) + " exists and is not a modem-bridge link; remove it or give another --link");
}

}  // namespace

// Prefers the runtime directory, so /run/user/1000 gives /run/user/1000/modem-bridge.tty, then the
// state directory; empty when neither is known.
std::string defaultLinkPath() {
    std::string runtime = host::absolutePathSetting("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/" + std::string(linkName);
    std::string state = host::userStateDirectory();
    return state.empty() ? state : state + "/" + std::string(linkName);
}

// The order matters: the directory must exist before it can be resolved, and the lock is named
// after the resolved directory and taken before the link is touched.
Link makeLink(const std::string& path, const std::string& target, bool createDirectories) {
    if (std::string directory = host::parentOf(path); createDirectories && directory != "." && directory != "/")
        makeDirectories(directory);
    PathParts parts = partsOf(path);
    Link link{path, target, lockFor(path, parts)};
    try {
        putLink(path, target);
    } catch (...) {
        // The caller gets no Link when this throws, so the lock has to be given back here.
        host::releaseOwnLock(link.lock);
        throw;
    }
    return link;
}

// Does nothing for a Link without an open lock descriptor.
void removeLink(Link& link) {
    if (link.lock.fd < 0) return;
    host::PathLook look = host::lookAtPath(link.path);
    // The target must match in full, so a link that has since been pointed elsewhere stays.
    if (look.holds == host::PathHolds::symbolicLink && look.target == link.target)
        host::removeFile(link.path);
    // Released last, so that another bridge cannot take the lock and put its own link here while
    // this one is being removed.
    host::releaseOwnLock(link.lock);
}

}  // namespace modembridge
