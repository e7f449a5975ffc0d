// sharedfile_test.cpp: shared files on real files in a private directory. The locks are
// open-file-description locks, so two descriptors of one process exclude each other as two
// processes would: the races run in threads; the failing write and the held signals run in
// a child process, whose limits and signal state the other tests must not inherit.
#include "host/sharedfile.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <fstream>
#include <future>
#include <sstream>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "host/signals.h"
#include "host/test_support.h"

namespace host {
namespace {

using namespace std::chrono_literals;

std::string readBack(int fd) {
    FileBytes bytes;
    EXPECT_EQ(readWhole(fd, bytes), 0);
    return std::string(bytes.view());
}

ino_t inodeOf(int fd) {
    struct stat info {};
    fstat(fd, &info);
    return info.st_ino;
}

ino_t inodeAt(const std::string& path) {
    struct stat info {};
    stat(path.c_str(), &info);
    return info.st_ino;
}

std::vector<std::string> namesIn(const std::filesystem::path& directory) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(directory))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// Runs body in a child process; its exit status, 0 when body returned true.
int inChild(const std::function<bool()>& body) {
    pid_t child = fork();
    if (child == 0) _exit(body() ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

TEST(SharedFile, ExclusiveLockWaitsForEveryHolderSharedOnesForWriters) {
    TempDirectory dir;
    std::string path = dir.put("records", "a\r\n");
    struct Case {
        LockKind held;
        LockKind wanted;
        bool waits;
    };
    const Case cases[] = {
        {LockKind::shared, LockKind::shared, false},
        {LockKind::shared, LockKind::exclusive, true},
        {LockKind::exclusive, LockKind::shared, true},
        {LockKind::exclusive, LockKind::exclusive, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.held) << " then " << int(c.wanted));
        LockedFile holder = lockAtPath(path, c.held);
        ASSERT_GE(holder.fd, 0);
        auto other = std::async(std::launch::async, [&] { return lockAtPath(path, c.wanted); });
        bool waited = other.wait_for(100ms) == std::future_status::timeout;
        EXPECT_EQ(waited, c.waits);
        releaseFile(holder);
        LockedFile got = other.get();
        EXPECT_GE(got.fd, 0);
        releaseFile(got);
    }
}

TEST(SharedFile, MissingFileIsRefusedOrMadeWithItsMode) {
    TempDirectory dir;
    LockedFile none = lockAtPath(dir.at("absent"), LockKind::shared);
    EXPECT_EQ(none.fd, -1);
    EXPECT_EQ(none.error, ENOENT);
    EXPECT_FALSE(none.lockRefused);
    LockedFile made = lockAtPath(dir.at("made"), LockKind::exclusive, 0600);
    ASSERT_GE(made.fd, 0);
    struct stat info {};
    fstat(made.fd, &info);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    releaseFile(made);
}

// A writer that waits while the holder replaces the file must end up holding the new file,
// or what it adds is lost with the old one.
TEST(SharedFile, WaiterOnAReplacedFileLocksTheNewOne) {
    TempDirectory dir;
    std::string path = dir.put("records", "old\r\n");
    LockedFile holder = lockAtPath(path, LockKind::exclusive);
    ASSERT_GE(holder.fd, 0);
    // Open without a lock, as a channel's descriptor would stay on the old file.
    int oldFd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    auto waiter =
        std::async(std::launch::async, [&] { return lockAtPath(path, LockKind::exclusive); });
    ASSERT_EQ(waiter.wait_for(50ms), std::future_status::timeout);
    ASSERT_EQ(replaceFile(path, holder.fd, {"new", "\r\n"}), 0);
    releaseFile(holder);
    LockedFile got = waiter.get();
    ASSERT_GE(got.fd, 0);
    EXPECT_EQ(inodeOf(got.fd), inodeAt(path));
    EXPECT_TRUE(stillAtPath(got.fd, path));
    EXPECT_FALSE(stillAtPath(oldFd, path));
    EXPECT_EQ(readBack(got.fd), "new\r\n");
    ASSERT_EQ(appendAt(got.fd, 5, {"added\r\n"}), 0);
    releaseFile(got);
    close(oldFd);
    EXPECT_EQ(readFile(path), "new\r\nadded\r\n");
}

TEST(SharedFile, ReplacementKeepsModeAndLeavesNothingBeside) {
    TempDirectory dir;
    std::string path = dir.put("records", "old\r\n");
    chmod(path.c_str(), 0640);
    // What a rewrite killed before its rename leaves, and a neighbour that only looks alike.
    dir.put("records.rewrite-Ab12Cd", "half");
    dir.put("records.rewrite-", "not a replacement");
    dir.put("other.rewrite-Ab12Cd", "another file's");
    LockedFile locked = lockAtPath(path, LockKind::exclusive);
    ASSERT_GE(locked.fd, 0);
    std::string before = readBack(locked.fd);
    ASSERT_EQ(replaceFile(path, locked.fd, {"one\r\n", "", "two\r\n"}), 0);
    // The old descriptor still reads the old file, as a reader that mapped it does.
    EXPECT_EQ(readBack(locked.fd), before);
    releaseFile(locked);
    EXPECT_EQ(readFile(path), "one\r\ntwo\r\n");
    struct stat info {};
    stat(path.c_str(), &info);
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    EXPECT_EQ(namesIn(dir.path), (std::vector<std::string>{"other.rewrite-Ab12Cd", "records",
                                                           "records.rewrite-"}));
}

TEST(SharedFile, FailedReplacementKeepsTheOldFile) {
    TempDirectory dir;
    std::string path = dir.put("records", "old\r\n");
    LockedFile locked = lockAtPath(path, LockKind::exclusive);
    ASSERT_GE(locked.fd, 0);
    // The replacement outgrows the file size limit part-way through.
    int status = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{4096, 4096};
        setrlimit(RLIMIT_FSIZE, &limit);
        return replaceFile(path, locked.fd, {std::string(8192, 'n')}) == EFBIG;
    });
    EXPECT_EQ(status, 0);
    releaseFile(locked);
    EXPECT_EQ(readFile(path), "old\r\n");
    EXPECT_EQ(namesIn(dir.path), std::vector<std::string>{"records"});
}

TEST(SharedFile, AppendCutsAnUnfinishedTailAndATornWrite) {
    TempDirectory dir;
    std::string path = dir.put("records", "a\r\nhalf a li");
    LockedFile locked = lockAtPath(path, LockKind::exclusive);
    ASSERT_GE(locked.fd, 0);
    ASSERT_EQ(appendAt(locked.fd, 3, {"b\r\n", "c\r\n"}), 0);
    EXPECT_EQ(readFile(path), "a\r\nb\r\nc\r\n");
    // A write that the file takes only part of (here the file size limit) leaves nothing.
    int status = inChild([&] {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{12, 12};
        setrlimit(RLIMIT_FSIZE, &limit);
        return appendAt(locked.fd, 9, {std::string(20, 'x'), "\r\n"}) == EFBIG;
    });
    EXPECT_EQ(status, 0);
    EXPECT_EQ(readFile(path), "a\r\nb\r\nc\r\n");
    releaseFile(locked);
}

TEST(SharedFile, WholeReadOfFilesAndOfWhatCannotBeMapped) {
    TempDirectory dir;
    std::string large(3 * 4096 + 17, 'r');
    const std::string contents[] = {"", "x", large};
    for (const std::string& bytes : contents) {
        std::string path = dir.put("f", bytes);
        LockedFile locked = lockAtPath(path, LockKind::shared);
        ASSERT_GE(locked.fd, 0);
        FileBytes read;
        ASSERT_EQ(readWhole(locked.fd, read), 0);
        EXPECT_EQ(read.view(), bytes);
        read.keepBeyondLock(bytes.size() / 2);
        EXPECT_EQ(read.view(), bytes.substr(0, bytes.size() / 2));
        releaseFile(locked);
    }
    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(write(pipeEnds[1], "piped", 5), 5);
    close(pipeEnds[1]);
    FileBytes piped;
    ASSERT_EQ(readWhole(pipeEnds[0], piped), 0);
    EXPECT_EQ(piped.view(), "piped");
    close(pipeEnds[0]);
}

std::atomic<int> signalsSeen{0};
void countSignal(int) { ++signalsSeen; }

// A signal sent during a held write reaches its handler only after the hold, and one held
// further out stays held when an inner hold ends.
TEST(SharedFile, SignalsWaitForTheEndOfTheHold) {
    int status = inChild([] {
        struct sigaction action {};
        action.sa_handler = countSignal;
        sigaction(SIGTERM, &action, nullptr);
        sigaction(SIGHUP, &action, nullptr);
        bool ok = true;
        {
            SignalsHeld outer;
            {
                SignalsHeld inner;
                kill(getpid(), SIGTERM);
                ok = ok && signalsSeen == 0;
            }
            ok = ok && signalsSeen == 0;
        }
        ok = ok && signalsSeen == 1;
        {
            SignalsHeld hold;
            kill(getpid(), SIGHUP);
            ok = ok && signalsSeen == 1;
        }
        return ok && signalsSeen == 2;
    });
    EXPECT_EQ(status, 0);
    // Without a handler the held signal ends the process, but only once the hold is over.
    TempDirectory dir;
    std::string finished = dir.at("finished");
    status = inChild([&] {
        {
            SignalsHeld hold;
            kill(getpid(), SIGTERM);
            usleep(20'000);
            std::ofstream(finished) << "the write under the hold";
        }
        return true;
    });
    EXPECT_EQ(status, 128 + SIGTERM);
    EXPECT_EQ(readFile(finished), "the write under the hold");
}

}  // namespace
}  // namespace host
