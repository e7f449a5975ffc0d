// Tests of UUCP lock files in a private lock directory: the file a taker leaves, a live
// holder kept, a stale file removed, and the release that removes only our own.
#include "host/uucplock.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

#include "host/test_support.h"

namespace host {
namespace {

// Runs the lock functions against a temporary directory instead of the system's. The fixture
// points them there before each test and restores the default afterwards, because the chosen
// directory is state shared by the whole process. Tests write lock files with chosen process ids,
// then compare what a take or a release leaves on disk with what the returned lock says.
class UucpLockTest : public ::testing::Test {
protected:
    TempDirectory locks{"uucp"};
    std::string device = "/dev/ttyS0";

    void SetUp() override { setUucpLockDirectory(locks.path.string()); }
    void TearDown() override { setUucpLockDirectory(""); }

    std::string lockFile() const { return locks.at("LCK..ttyS0"); }
    std::string contents() const { return readFile(lockFile()); }
    static std::string heldBy(int pid) {
        char text[16];
        std::snprintf(text, sizeof text, "%10d\n", pid);
        return text;
    }
    // The id of a process that has ended.
    static int endedProcess() {
        pid_t child = fork();
        if (child == 0) _exit(0);
        // Reaps the child: until then it remains a zombie, its id still answers kill with signal
        // 0, and it would count as a live holder.
        waitpid(child, nullptr, 0);
        return child;
    }
};

TEST_F(UucpLockTest, TheNameIsTheDevicesBelowDev) {
    EXPECT_EQ(uucpLockPath("/dev/ttyACM0"), locks.at("LCK..ttyACM0"));
    EXPECT_EQ(uucpLockPath("/dev/pts/7"), locks.at("LCK..pts_7"));
    std::string link = locks.at("modem");
    ASSERT_EQ(symlink("/dev/null", link.c_str()), 0);  // a by-id style link: its target counts
    EXPECT_EQ(uucpLockPath(link), locks.at("LCK..null"));
}

TEST_F(UucpLockTest, TakingLeavesOurIdAndReleasingRemovesIt) {
    UucpLock lock = takeUucpLock(device);
    EXPECT_EQ(lock.holder, 0);
    EXPECT_EQ(lock.path, lockFile());
    EXPECT_EQ(contents(), heldBy(getpid()));
    releaseUucpLock(lock);
    EXPECT_FALSE(std::ifstream(lockFile()).good());
}

TEST_F(UucpLockTest, ALiveHolderKeepsItAndAStaleFileIsReplaced) {
    struct Case {
        const char* what;
        std::string file;
        int holder;  // 0: taken by us
    };
    int parent = getppid();  // lives while the test runs
    int binary = parent;
    // An unpadded id of three digits is also four bytes long, the size of the binary form; the
    // line end as its fourth byte marks it as text.
    const Case cases[] = {
        {"a live holder", heldBy(parent), parent},
        {"a live holder without the padding", std::to_string(parent) + "\n", parent},
        {"a live holder in the old binary form", std::string(reinterpret_cast<char*>(&binary), 4), parent},
        {"a holder that has ended", heldBy(endedProcess()), 0},
        {"our own id, left by an earlier process", heldBy(getpid()), 0},
        {"no process id at all", "garbage\n", 0},
    };
    for (const Case& c : cases) {
        locks.put("LCK..ttyS0", c.file);
        UucpLock lock = takeUucpLock(device);
        EXPECT_EQ(lock.holder, c.holder) << c.what;
        EXPECT_EQ(contents(), c.holder != 0 ? c.file : heldBy(getpid())) << c.what;
        EXPECT_EQ(lock.path.empty(), c.holder != 0) << c.what;
        releaseUucpLock(lock);
        // Release does nothing for a lock that was refused, so the live holder's file is removed
        // here before the next case.
        std::remove(lockFile().c_str());
    }
}

TEST_F(UucpLockTest, ReleaseLeavesAFileThatIsNoLongerOurs) {
    UucpLock lock = takeUucpLock(device);
    // Stands for another program taking over the path: release compares the id in the file, not
    // just the path it remembers.
    locks.put("LCK..ttyS0", heldBy(getppid()));
    releaseUucpLock(lock);
    EXPECT_EQ(contents(), heldBy(getppid()));
}

TEST_F(UucpLockTest, WithoutALockDirectoryTheDeviceIsUsedWithoutOne) {
    setUucpLockDirectory(locks.at("missing"));
    UucpLock lock = takeUucpLock(device);
    EXPECT_EQ(lock.holder, 0);
    EXPECT_EQ(lock.path, "");
}

TEST_F(UucpLockTest, AProcessIsNamedByItsCommand) {
    EXPECT_FALSE(processName(getpid()).empty());
    // No /proc entry is left once the process has been reaped.
    EXPECT_EQ(processName(endedProcess()), "");
}

}  // namespace
}  // namespace host
