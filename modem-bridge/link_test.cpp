// link_test.cpp: the link path by default, and links made, refused, replaced and removed in
// a temporary directory.
#include "modem-bridge/link.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "host/test_support.h"
#include <optional>
#include <stdexcept>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;

using host::TempDirectory;

// Sets environment variables for one scope and puts the old values back.
struct ScopedEnvironment {
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
    void set(const std::string& name, const char* value) {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old ? std::optional<std::string>(old) : std::nullopt);
        if (value) setenv(name.c_str(), value, 1);
        else unsetenv(name.c_str());
    }
    ~ScopedEnvironment() {
        for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
            if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
            else unsetenv(it->first.c_str());
        }
    }
};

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
    for (const Case& c : cases) {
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
    EXPECT_FALSE(fs::exists(fs::symlink_status(path)));
}

TEST(Link, WhatIsNotOursIsRefusedAndLeftAlone) {
    TempDirectory dir;
    fs::path file = dir.path / "file";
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
    EXPECT_NE(refusal((dir.path / "missing" / "modem").string(), "/dev/pts/1").find("missing"),
              std::string::npos);
}

TEST(Link, OneBridgeAtATimeHoldsAPath) {
    TempDirectory dir;
    std::string path = (dir.path / "modem").string();
    modembridge::Link first = modembridge::makeLink(path, "/dev/pts/71", false);
    // Another spelling of the same path is the same link.
    std::string other = (dir.path / "." / "modem").string();
    EXPECT_NE(refusal(other, "/dev/pts/72").find("another modem-bridge that is running"),
              std::string::npos);
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/71");
    modembridge::removeLink(first);
    modembridge::Link second = modembridge::makeLink(path, "/dev/pts/72", false);
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/72");
    modembridge::removeLink(second);
}

TEST(Link, ALinkLeftByADeadBridgeIsReplaced) {
    TempDirectory dir;
    std::string path = (dir.path / "modem").string();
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
    fs::remove(path);
    fs::create_symlink("/dev/pts/75", path);
    modembridge::removeLink(link);
    EXPECT_EQ(fs::read_symlink(path), "/dev/pts/75");
}

}  // namespace
