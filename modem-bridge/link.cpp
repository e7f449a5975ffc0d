// link.cpp: the default path, the lock of a link path and the link itself. The lock is an
// abstract-namespace socket whose name carries the link's absolute path: no file is left
// behind, and the kernel frees the name the moment its holder ends, however it ends.
#include "modem-bridge/link.h"

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string_view>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "host/text.h"

namespace modembridge {
namespace {

constexpr std::string_view linkName = "modem-bridge.tty";
constexpr std::string_view ourTargets = "/dev/pts/";

[[noreturn]] void fail(const std::string& text) { throw std::runtime_error(text); }

std::string shown(const std::string& path) { return host::visibleText(path); }

std::string absoluteDirectory(const std::string& variable) {
    const char* value = std::getenv(variable.c_str());
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

void makeDirectories(const std::string& directory) {
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        std::string part = directory.substr(0, slash);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST)
            fail("cannot create the directory " + shown(part) + ": " + std::strerror(errno));
        if (slash == std::string::npos) return;
    }
}

// The directory and the name of a link path, the directory resolved to its real path.
struct PathParts {
    std::string directory;
    std::string name;
};

PathParts partsOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    PathParts parts{slash == std::string::npos ? "." : path.substr(0, slash),
                    slash == std::string::npos ? path : path.substr(slash + 1)};
    if (parts.directory.empty()) parts.directory = "/";
    if (parts.name.empty() || parts.name == "." || parts.name == "..")
        fail("the link path " + shown(path) + " does not name a file");
    char resolved[PATH_MAX];
    if (realpath(parts.directory.c_str(), resolved) == nullptr)
        fail("cannot make the link " + shown(path) + ": " + shown(parts.directory) + ": " +
             std::strerror(errno));
    parts.directory = resolved;
    return parts;
}

std::uint64_t fnv1a(std::string_view text) {
    std::uint64_t hash = 14695981039346656037ull;
    for (char c : text) {
        hash ^= static_cast<unsigned char>(c);
        hash *= 1099511628211ull;
    }
    return hash;
}

// Binds the abstract socket named for the path; -1 when another bridge holds the name.
int lockPath(const std::string& absolutePath) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string name = "modem-bridge " + absolutePath;
    if (name.size() >= sizeof address.sun_path - 1) {
        char hex[17];
        std::snprintf(hex, sizeof hex, "%016llx",
                      static_cast<unsigned long long>(fnv1a(absolutePath)));
        name = std::string("modem-bridge #") + hex;
    }
    std::memcpy(address.sun_path + 1, name.data(), name.size());
    int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) fail(std::string("cannot make a lock for the link: ") + std::strerror(errno));
    auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), length) == 0) return fd;
    int error = errno;
    close(fd);
    if (error == EADDRINUSE) return -1;
    fail(std::string("cannot make a lock for the link: ") + std::strerror(error));
}

// What stands at a link path now.
enum class Found { nothing, ourLink, other };

Found lookAt(const std::string& path) {
    struct stat info {};
    if (lstat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) return Found::nothing;
        fail("cannot look at " + shown(path) + ": " + std::strerror(errno));
    }
    if (!S_ISLNK(info.st_mode)) return Found::other;
    char target[PATH_MAX];
    ssize_t length = readlink(path.c_str(), target, sizeof target - 1);
    if (length < 0) return Found::other;
    std::string_view pointsTo(target, static_cast<std::size_t>(length));
    return pointsTo.starts_with(ourTargets) ? Found::ourLink : Found::other;
}

// Puts a new link over the one a dead bridge left, in one rename.
void replaceLink(const std::string& path, const std::string& target) {
    std::string fresh = path + ".new-" + std::to_string(getpid());
    unlink(fresh.c_str());
    if (symlink(target.c_str(), fresh.c_str()) != 0 || rename(fresh.c_str(), path.c_str()) != 0) {
        int error = errno;
        unlink(fresh.c_str());
        fail("cannot replace the old link " + shown(path) + ": " + std::strerror(error));
    }
}

}  // namespace

std::string defaultLinkPath() {
    std::string runtime = absoluteDirectory("XDG_RUNTIME_DIR");
    if (!runtime.empty()) return runtime + "/" + std::string(linkName);
    std::string state = absoluteDirectory("XDG_STATE_HOME");
    if (state.empty()) {
        std::string home = absoluteDirectory("HOME");
        if (home.empty()) return {};
        state = home + "/.local/state";
    }
    return state + "/" + std::string(linkName);
}

Link makeLink(const std::string& path, const std::string& target, bool createDirectories) {
    if (createDirectories && path.rfind('/') != std::string::npos && path.rfind('/') > 0)
        makeDirectories(path.substr(0, path.rfind('/')));
    PathParts parts = partsOf(path);
    Link link{path, target, lockPath(parts.directory + "/" + parts.name)};
    if (link.lockFd < 0)
        fail(shown(path) + " is the link of another modem-bridge that is running; stop it "
             "or give another --link");
    try {
        switch (lookAt(path)) {
            case Found::nothing:
                if (symlink(target.c_str(), path.c_str()) != 0)
                    fail("cannot make the link " + shown(path) + ": " + std::strerror(errno));
                break;
            case Found::ourLink: replaceLink(path, target); break;
            case Found::other:
                fail(shown(path) + " exists and is not a modem-bridge link; remove it or "
                     "give another --link");
        }
    } catch (...) {
        close(link.lockFd);
        throw;
    }
    return link;
}

void removeLink(Link& link) {
    if (link.lockFd < 0) return;
    char target[PATH_MAX];
    ssize_t length = readlink(link.path.c_str(), target, sizeof target - 1);
    if (length >= 0 && std::string_view(target, static_cast<std::size_t>(length)) == link.target)
        unlink(link.path.c_str());
    close(link.lockFd);
    link.lockFd = -1;
}

}  // namespace modembridge
