// link_test.cpp: the link path by default, and links made, refused, replaced and removed in
// a temporary directory.
#include "modem-bridge/link.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "host/test_support.h"
#include <optional>
#include <pwd.h>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using host::TempDirectory;

// Sets environment variables for one scope and puts the old values back.
struct ScopedEnvironment {
    // Each entry pairs a name with its old value. nullopt means the variable was unset, which is
    // kept apart from one that was set to "".
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        // The old value is copied into the list before setenv or unsetenv runs, since the pointer
        // from getenv may not outlive the change.
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }
    ~ScopedEnvironment() {
        // Undone from the newest entry back, so a name set twice ends with the value it had before
        // the first set.
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
};

// Returns the message makeLink threw, or "" when the link could be made. A link that was made is
// removed again at once, so success leaves the path free for the next call. Directories are not
// created here, so a missing parent is a refusal too.
std::string refusal(const std::string& path, const std::string& target) {
    try {
        modembridge::Link link = modembridge::makeLink(path, target, false);
        modembridge::removeLink(link);
    } catch (const std::runtime_error& error) {
        return error.what();
    }
    return "";
}

TEST(Link, DefaultPath) {
    struct Case {
        const char* runtime;
        const char* state;
        const char* home;
        std::string path;
    } cases[] = {
        {"/run/user/7", "/s", "/h", "/run/user/7/modem-bridge.tty"},
        {nullptr, "/s", "/h", "/s/modem-bridge.tty"},
        {"relative", "", "/h", "/h/.local/state/modem-bridge.tty"},
        {nullptr, nullptr, "/h", "/h/.local/state/modem-bridge.tty"},
        {nullptr, nullptr, nullptr, ""},
        {"", "", "", ""},
    };
    // In the third row "relative" is not absolute and "" counts as unset, so both are passed over
    // and /h gives /h/.local/state/modem-bridge.tty.
    for (const Case& c : cases) {
        // Made anew for each row, so its destructor restores the three variables before the next
        // row sets them.
        ScopedEnvironment environment;
        environment.set("XDG_RUNTIME_DIR", c.runtime);
        environment.set("XDG_STATE_HOME", c.state);
        environment.set("HOME", c.home);
        EXPECT_EQ(modembridge::defaultLinkPath(), c.path);
    }
}

TEST(Link, MadeAndRemoved) {
    TempDirectory dir;
    std::string path = (dir.path / "a" / "b" / "modem").string();
    modembridge::Link link = modembridge::makeLink(path, "/dev/pts/77", true);  // directories made
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/77");
    modembridge::removeLink(link);
    // symlink_status looks at the link itself. Following it would ask about /dev/pts/77, and a
    // link left behind could then pass as gone.
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(Link, WhatIsNotOursIsRefusedAndLeftAlone) {
    TempDirectory dir;
    fs::path file = dir.path / "file";
    // The unnamed stream closes at the end of the statement, so "keep" is in the file before
    // makeLink sees it.
    std::ofstream(file) << "keep";
    fs::create_directory(dir.path / "directory");
    fs::create_symlink("/etc/passwd", dir.path / "elsewhere");
    for (const char* name : {"file", "directory", "elsewhere"}) {
        std::string path = (dir.path / name).string();
        EXPECT_NE(refusal(path, "/dev/pts/1").find(path + " exists and is not a modem-bridge link"),
                  std::string::npos)
            << name;
    }
    std::ifstream kept(file);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(kept), {}), "keep");
    EXPECT_TRUE(fs::is_directory(dir.path / "directory"));
    EXPECT_EQ(fs::read_symlink(dir.path / "elsewhere"), "/etc/passwd");
    // The parent directory is absent and refusal does not ask for it to be made, so the call must
    // fail with a message that names the path.
    EXPECT_NE(refusal((dir.path / "missing" / "modem").string(), "/dev/pts/1").find("missing"),
              std::string::npos);
}

TEST(Link, OneBridgeAtATimeHoldsAPath) {
    TempDirectory dir;
    std::string path = (dir.path / "modem").string();
    modembridge::Link first = modembridge::makeLink(path, "/dev/pts/71", false);
    // Another spelling of the same path is the same link.
    std::string other = (dir.path / "." / "modem").string();
    // Both calls come from this one process, so the lock must also conflict with itself inside a
    // process, which fcntl's per-process record locks would not do.
    EXPECT_NE(refusal(other, "/dev/pts/72").find("another modem-bridge that is running"),
              std::string::npos);
    // The refused call must leave the holder's link as it was, not point it at 72 first and fail
    // afterwards.
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/71");
    modembridge::removeLink(first);
    // Works only if removeLink has let the lock go as well as removed the link.
    modembridge::Link second = modembridge::makeLink(path, "/dev/pts/72", false);
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/72");
    modembridge::removeLink(second);
}

TEST(Link, TheLockFileBesideTheLinkGoesWithIt) {
    TempDirectory dir;
    std::string path = (dir.path / "modem").string();
    modembridge::Link link = modembridge::makeLink(path, "/dev/pts/76", false);
    struct stat info {};
    // lstat does not follow links, so a symbolic link at the lock's path would fail the regular
    // file check below.
    ASSERT_EQ(lstat((path + ".lock").c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    // The mask drops the file type bits; 0600 leaves reading and writing to the owner alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    modembridge::removeLink(link);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path + ".lock")));
}

TEST(Link, ALockPathThatIsNotAPlainFileOfOursIsRefusedAndLeftAlone) {
    TempDirectory dir;
    std::string path = (dir.path / "modem").string();
    // A link at the lock's path would have the bridge lock, or create, a file elsewhere.
    std::string target = (dir.path / "target").string();
    fs::create_symlink(target, path + ".lock");
    EXPECT_NE(refusal(path, "/dev/pts/1").find(path + ".lock is not a lock file of yours"),
              std::string::npos);
    // The target did not exist before, so finding it now would mean that makeLink had followed the
    // link and created it.
    EXPECT_FALSE(fs::exists(fs::symlink_status(target)));
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
    // Removes the symbolic link, not its target, and so frees the name for the directory tried
    // next.
    fs::remove(path + ".lock");
    fs::create_directory(path + ".lock");
    EXPECT_NE(refusal(path, "/dev/pts/1").find("is not a lock file of yours"), std::string::npos);
    EXPECT_TRUE(fs::is_directory(path + ".lock"));
}

TEST(Link, ADirectoryThatOthersMayChangeIsRefused) {
    struct Case {
        fs::perms mode;
        const char* refusal;  // "" when the link may be there
    } cases[] = {
        {fs::perms::owner_all, ""},
        {fs::perms::owner_all | fs::perms::group_all, "which other users may write"},
        {fs::perms::owner_all | fs::perms::others_all, "which other users may write"},
        // Sticky: nobody else can remove or rename the lock file that is ours.
        {fs::perms::all | fs::perms::sticky_bit, ""},
    };
    for (const Case& c : cases) {
        TempDirectory dir;
        // Set explicitly because permissions are not filtered by the umask here, as they would be
        // when a directory is created.
        fs::permissions(dir.path, c.mode);
        std::string path = (dir.path / "modem").string();
        std::string refused = refusal(path, "/dev/pts/1");
        if (c.refusal[0] == '\0') {
            // The cast prints the mode as a decimal number: owner_all, 0700, shows as 448.
            EXPECT_EQ(refused, "") << unsigned(c.mode);
        } else {
            EXPECT_NE(refused.find(c.refusal), std::string::npos) << refused;
            EXPECT_NE(refused.find("give --link a path in a directory of your own"), std::string::npos);
        }
        // Holds for both outcomes: a refusal creates nothing, and a link made and removed takes
        // its lock file with it.
        EXPECT_TRUE(fs::is_empty(dir.path)) << unsigned(c.mode);
    }
}

TEST(Link, ADirectoryOfAnotherUserIsRefused) {
    const passwd* nobody = getpwnam("nobody");
    // Only root may give a directory away, and the user's ids are read through the pointer below,
    // so both are checked first.
    if (geteuid() != 0 || nobody == nullptr)
        GTEST_SKIP() << "giving a directory to another user takes root and a user nobody";
    TempDirectory dir;
    // Root can still write here, so the refusal must come from looking at the owner and not from a
    // failed attempt to create the lock.
    ASSERT_EQ(chown(dir.path.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    std::string refused = refusal((dir.path / "modem").string(), "/dev/pts/1");
    EXPECT_NE(refused.find("a directory of another user"), std::string::npos) << refused;
    // A sticky one is shared on purpose, as /tmp is; a lock file in it must be ours.
    fs::permissions(dir.path, fs::perms::all | fs::perms::sticky_bit);
    std::string lock = (dir.path / "modem.lock").string();
    std::ofstream(lock) << "";
    ASSERT_EQ(chown(lock.c_str(), nobody->pw_uid, nobody->pw_gid), 0);
    EXPECT_NE(refusal((dir.path / "modem").string(), "/dev/pts/1").find("is not a lock file of yours"),
              std::string::npos);
    // The lock belongs to one link path, so the foreign modem.lock does not stop a link named
    // "other" in the same directory.
    EXPECT_EQ(refusal((dir.path / "other").string(), "/dev/pts/1"), "");
}

TEST(Link, ALinkLeftByADeadBridgeIsReplaced) {
    TempDirectory dir;
    std::string path = (dir.path / "modem").string();
    // The link points into /dev/pts but has no lock file beside it, so no running bridge holds the
    // path.
    fs::create_symlink("/dev/pts/999", path);
    modembridge::Link link = modembridge::makeLink(path, "/dev/pts/73", false);
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/73");
    modembridge::removeLink(link);
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(Link, RemovingLeavesWhatSomeoneElsePutThere) {
    TempDirectory dir;
    std::string path = (dir.path / "modem").string();
    modembridge::Link link = modembridge::makeLink(path, "/dev/pts/74", false);
    // The lock is still held while the link is swapped. removeLink must therefore compare the
    // target, 75 against its own 74, before it removes anything.
    fs::remove(path);
    fs::create_symlink("/dev/pts/75", path);
    modembridge::removeLink(link);
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/75");
}

}  // namespace
