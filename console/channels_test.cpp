// Tests of channels on disk files and serial ports: names as they reach the host, the four
// modes with their exact bytes, the channel table, the refusals of a real file system (as an
// unprivileged user, on a read-only mount, on a tiny tmpfs; each in a child process of its
// own), and a pseudo-terminal standing in for COM1.
#include "console/channels.h"
#include "console/channelentry.h"
#include "console/program.h"
#include "host/files.h"

#include <gtest/gtest.h>

#include <csignal>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <sched.h>
#include <sstream>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/keyboard.h"
#include "console/screen.h"
#include "console/test_support.h"
#include "host/test_support.h"
#include "host/signals.h"

namespace console {
namespace {

using host::readFile;

// Replaces what the file held. The temporary stream is closed at the end of the statement, so the
// bytes are in place before the caller's next line opens a channel. A failed write goes
// unreported, which the full-disk cases below rely on.
void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

// A private drive C (DOS_DRIVE_C) with the current directory in its subdirectory "work".
class ChannelTest : public ::testing::Test {
protected:
    // Under /tmp, not $TMPDIR: the refusals run as an unprivileged user, who must reach the
    // drive, and a private TMPDIR (such as /run/user/ID) would stop them at its door.
    host::TempDirectory top{"channels", "/tmp"};
    std::string drive = top.path.string();
    std::string work = top.at("work");
    std::string oldDirectory = std::filesystem::current_path().string();

    void SetUp() override {
        chmod(drive.c_str(), 0777);
        mkdir(work.c_str(), 0777);
        ASSERT_EQ(chdir(work.c_str()), 0);
        setenv("DOS_DRIVE_C", drive.c_str(), 1);
        unsetenv("DOS_DRIVE_D");
    }
    void TearDown() override {
        closeAllChannels();
        [[maybe_unused]] int ignored = chdir(oldDirectory.c_str());
    }
    std::string at(const std::string& name) const { return work + "/" + name; }
};

// ---- Names on the host -----------------------------------------------------------------

TEST_F(ChannelTest, AnyCurrentDirectoryIsUsedAsItIs) {
    // Long, lower case, with blanks: far past 129 characters, and never refused.
    std::string deep = work;
    // Each level adds 50 characters, so the four together put 200 after the work directory.
    for (int i = 0; i < 4; ++i) {
        deep += "/a directory with a long lower case name, number " + std::to_string(i);
        ASSERT_EQ(mkdir(deep.c_str(), 0777), 0);
    }
    ASSERT_EQ(chdir(deep.c_str()), 0);
    openChannel(1, "contacts.txt", OpenMode::append);
    printLine(1, "x");
    closeChannel({1});
    EXPECT_EQ(readFile(deep + "/CONTACTS.TXT"), "x\r\n");
}

// ---- The four modes ---------------------------------------------------------------------

TEST_F(ChannelTest, OutputHoldsExactlyThePrintedBytes) {
    writeFile(at("OUT.TXT"), "old contents that must go");
    openChannel(1, "out.txt", OpenMode::output);
    EXPECT_EQ(readFile(at("OUT.TXT")), "old contents that must go");  // not emptied yet
    // AB has no line end and waits in the buffer; the next call completes the line, and ABC with
    // its CR LF goes out in one write, which also throws the old contents away.
    printText(1, "AB");
    printLine(1, "C");
    printLine(1);
    // The line end before it set the column back to 0, so 8 characters are followed by 14 - 8 = 6
    // blanks. The next text brings the column to 27, and 14 - 27 % 14 leaves one blank.
    printZone(1, "ATS7=9DT");
    printZone(1, "1234567890123");  // column 14 + 13: one blank to column 28
    printLine(1, "\rX");
    closeChannel({1});
    EXPECT_EQ(readFile(at("OUT.TXT")),
              "ABC\r\n\r\nATS7=9DT      1234567890123 \rX\r\n");
}

TEST_F(ChannelTest, OutputClosedUnwrittenLeavesTheFileEmpty) {
    writeFile(at("OUT.TXT"), "old");
    openChannel(2, "OUT.TXT", OpenMode::output);
    // No write has happened, so truncatePending is still set and the close itself empties the
    // file.
    closeChannel({2});
    EXPECT_EQ(readFile(at("OUT.TXT")), "");
}

TEST_F(ChannelTest, FinishedLinesReachTheFileAtOnce) {
    openChannel(1, "LINES.TXT", OpenMode::output);
    printLine(1, "first");
    printText(1, "unfinished");
    EXPECT_EQ(readFile(at("LINES.TXT")), "first\r\n");
    printLine(1, std::string(600, 'x'));  // a long line goes out whole
    EXPECT_EQ(readFile(at("LINES.TXT")).size(), 7u + 10 + 600 + 2);
    printText(1, std::string(5000, 'y'));  // an unfinished line waits for its end
    EXPECT_EQ(readFile(at("LINES.TXT")).size(), 7u + 10 + 600 + 2);
    printText(1, std::string(510, 'z') + "\r\nnext");  // "next" unfinished
    EXPECT_EQ(readFile(at("LINES.TXT")).size(), 7u + 10 + 600 + 2 + 5000 + 512);
    printText(1, std::string(70 * 1024, 'w'));  // one that never ends goes out in large pieces
    EXPECT_GT(readFile(at("LINES.TXT")).size(), 7u + 10 + 600 + 2 + 5000 + 512);
    closeChannel();

    // Every finished line of one print goes out, not only the first.
    openChannel(1, "TWO.TXT", OpenMode::output);
    printText(1, "a\r\nb\r\nc");
    EXPECT_EQ(readFile(at("TWO.TXT")), "a\r\nb\r\n");
    closeChannel();
}

TEST_F(ChannelTest, AppendWritesOverAnEndMarkNearTheEnd) {
    struct Case {
        std::string before;
        std::string after;  // after printLine "NEW"
    };
    const std::string far(200, 'x');
    const Case cases[] = {
        {"", "NEW\r\n"},
        {"old\r\n", "old\r\nNEW\r\n"},
        {"old\r\n\x1A", "old\r\nNEW\r\n"},
        {"old\x1A" "tail", "oldNEW\r\n"},  // the bytes after the mark are cut off
        {"a\x1A" + far, "a\x1A" + far + "NEW\r\n"},  // a mark 128 bytes back or more stays
        {far + "\x1A" "b\x1A", far + "NEW\r\n"},    // the first mark among the last 128
        {"\x1A", "NEW\r\n"},                        // nothing but the mark
        {"\x1A" + std::string(127, 'y'), "NEW\r\n"},  // exactly 128 bytes back: found
        {"\x1A" + std::string(128, 'y'), "\x1A" + std::string(128, 'y') + "NEW\r\n"},
    };
    for (const Case& c : cases) {
        writeFile(at("APP.TXT"), c.before);
        openChannel(1, "APP.TXT", OpenMode::append);
        printLine(1, "NEW");
        closeChannel({1});
        EXPECT_EQ(readFile(at("APP.TXT")), c.after) << c.before.size();
    }
    // A missing file is made, with its name in capitals; an unwritten one keeps its mark.
    openChannel(1, "new.txt", OpenMode::append);
    closeChannel({1});
    EXPECT_EQ(readFile(at("NEW.TXT")), "");
    writeFile(at("MARK.TXT"), "m\x1A");
    openChannel(1, "MARK.TXT", OpenMode::append);
    closeChannel({1});
    EXPECT_EQ(readFile(at("MARK.TXT")), "m\x1A");
}

TEST_F(ChannelTest, TwoAppendingProcessesInterleaveWholeLines) {
    constexpr int lines = 300;
    // The fork comes before the open, so each process has its own descriptor and its own pending
    // mark cut; a descriptor shared across the fork would not test two independent writers.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    const std::string tag = child == 0 ? "child " : "parent ";
    openChannel(1, "SHARED.TXT", OpenMode::append);
    for (int i = 0; i < lines; ++i) printLine(1, tag + std::to_string(i) + std::string(40, '.'));
    closeChannel({1});
    // The child must leave here, or it would run the checks below and then TearDown, deleting the
    // drive while the parent still uses it.
    if (child == 0) _exit(0);
    int status = 0;
    waitpid(child, &status, 0);
    std::istringstream in(readFile(at("SHARED.TXT")));
    std::string line;
    int count = 0;
    while (std::getline(in, line)) {
        ++count;
        // getline takes off the LF only, so a whole line ends in 40 dots and a CR, 41 characters.
        // A line broken into by the other process would not end that way, or would change the
        // count.
        EXPECT_TRUE(line.size() > 42 && line.substr(line.size() - 41) == std::string(40, '.') + "\r")
            << line;
    }
    EXPECT_EQ(count, 2 * lines);
}

TEST_F(ChannelTest, AnAppendWaitsForTheWholeFileLock) {
    writeFile(at("HELD.TXT"), "");
    int holder = open(at("HELD.TXT").c_str(), O_RDWR);
    ASSERT_GE(holder, 0);
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(holder, F_OFD_SETLK, &whole), 0);
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        openChannel(1, "HELD.TXT", OpenMode::append);
        printLine(1, "written once the lock is free");
        closeChannel({1});
        _exit(0);
    }
    usleep(300 * 1000);
    EXPECT_EQ(readFile(at("HELD.TXT")), "");  // nothing lands while the lock is held elsewhere
    whole.l_type = F_UNLCK;
    fcntl(holder, F_OFD_SETLK, &whole);
    int status = 0;
    waitpid(child, &status, 0);
    close(holder);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    EXPECT_EQ(readFile(at("HELD.TXT")), "written once the lock is free\r\n");
}

TEST_F(ChannelTest, InputReadsUpToTheEndOfItsData) {
    std::string big(200000, 'z');
    // Every 997th byte becomes a letter that depends on its position, such as 'a' at 0 and 'j' at
    // 997, since 997 % 26 is 9. A chunk lost, repeated or out of order then shows up among the
    // equal letters.
    for (std::size_t i = 0; i < big.size(); i += 997) big[i] = static_cast<char>('a' + i % 26);
    writeFile(at("BIG.TXT"), big + "\x1A" "after the mark");
    openChannel(1, "big.txt", OpenMode::input);
    ChannelEntry& entry = lookupChannel(1);
    std::string got;
    // Peeking leaves readPos where it is, so the loop below still receives this first byte.
    EXPECT_EQ(peekByte(entry), 'a');
    for (int b = nextByte(entry); b >= 0; b = nextByte(entry)) got.push_back(static_cast<char>(b));
    EXPECT_EQ(got, big);
    EXPECT_EQ(peekByte(entry), -1);
    // A byte given back comes before the end of the data: peekByteSlow looks at pushedBack before
    // atDataEnd. Taking it clears pushedBack, and the end shows again.
    pushBackByte(entry, '"');
    EXPECT_EQ(peekByte(entry), '"');
    EXPECT_EQ(nextByte(entry), '"');
    EXPECT_EQ(nextByte(entry), -1);
    EXPECT_EQ(errorOf([] { printText(1, "x"); }), 54);
    closeChannel({1});
}

// A FIFO where a file was expected must not hang the open waiting for a writer or reader.
TEST_F(ChannelTest, AFifoNameDoesNotHangTheOpen) {
    ASSERT_EQ(mkfifo(at("PIPE.BAT").c_str(), 0666), 0);
    openChannel(1, "PIPE.BAT", OpenMode::input);
    EXPECT_EQ(nextByte(lookupChannel(1)), -1);  // no writer: nothing to read
    // The input channel has to go first, as opening the same file for output while it is open on a
    // channel raises 55.
    closeChannel({1});
    openChannel(2, "PIPE.BAT", OpenMode::output);  // nothing to truncate on a FIFO
    closeChannel({2});
}

TEST_F(ChannelTest, RandomOnADiskFileMakesItAndWritesFromItsStart) {
    openChannel(3, "R.DAT", OpenMode::random);
    printText(3, "abc");
    closeChannel({3});
    writeFile(at("R.DAT"), "123456");
    openChannel(3, "R.DAT", OpenMode::random);
    // Random mode neither truncates nor looks for a mark, so two bytes replace the first two and
    // the other four remain.
    printText(3, "ab");
    closeChannel({3});
    EXPECT_EQ(readFile(at("R.DAT")), "ab3456");
}

// ---- The channel table ------------------------------------------------------------------

TEST_F(ChannelTest, OpeningChecksNameNumberAndTableInOrder) {
    writeFile(at("IN.TXT"), "x");
    EXPECT_EQ(errorOf([] { openChannel(1, "", OpenMode::input); }), 52);
    // Both the name and the number are bad here; 64 shows that the name is judged before the
    // number.
    EXPECT_EQ(errorOf([] { openChannel(0, "FOO*.TXT", OpenMode::input); }), 64);  // name first
    EXPECT_EQ(errorOf([] { openChannel(0, "IN.TXT", OpenMode::input); }), 52);
    EXPECT_EQ(errorOf([] { openChannel(256, "IN.TXT", OpenMode::input); }), 52);
    EXPECT_EQ(errorOf([] { openChannel(1, "LONGFILENAME.TXT", OpenMode::output); }), 64);
    openChannel(1, "IN.TXT", OpenMode::input);
    // The number is found taken before any file is touched, so OTHER.TXT is not created.
    EXPECT_EQ(errorOf([] { openChannel(1, "OTHER.TXT", OpenMode::output); }), 55);
    // An entry joins the table only after its file has opened, which is why number 2 is still free
    // on the next line.
    EXPECT_EQ(errorOf([] { openChannel(2, "NOSUCH.TXT", OpenMode::input); }), 53);
    EXPECT_EQ(errorOf([] { lookupChannel(2); }), 52);  // a failed open leaves it free
    EXPECT_EQ(errorOf([] { lookupChannel(0); }), 52);
    EXPECT_EQ(errorOf([] { lookupChannel(300); }), 52);
    EXPECT_EQ(errorOf([] { printLine(9, "x"); }), 52);
    openChannel(2, "LONGFILENAME", OpenMode::output);
    EXPECT_EQ(lookupChannel(2).fileName, "C:\\work\\LONGFILE.NAME");
    EXPECT_EQ(openChannelCount(), 2u);
    closeChannel({7, 2, 200});  // channels not open are passed over
    EXPECT_EQ(openChannelCount(), 1u);
    EXPECT_TRUE(std::ifstream(at("LONGFILE.NAME")).good());
    closeChannel();
    EXPECT_TRUE(openChannelCount() == 0);
    openChannel(1, "IN.TXT", OpenMode::input);  // a closed number opens again
}

TEST_F(ChannelTest, TheSameHostFileIsRefusedHoweverSpelled) {
    writeFile(at("data.txt"), "x");
    // The link's target is relative to the directory holding the link, the drive's root, not to
    // the current directory.
    ASSERT_EQ(symlink("work/data.txt", (drive + "/LINK.TXT").c_str()), 0);
    openChannel(1, "DATA.TXT", OpenMode::input);
    // The refusal comes before the host file is opened, so data.txt keeps its contents through all
    // these attempts.
    for (const char* other : {"data.txt", "C:\\WORK\\DATA.TXT", "\\link.txt", "./Data.Txt"}) {
        EXPECT_EQ(errorOf([&] { openChannel(2, other, OpenMode::output); }), 55) << other;
        EXPECT_EQ(errorOf([&] { openChannel(2, other, OpenMode::append); }), 55) << other;
    }
    openChannel(2, "data.txt", OpenMode::input);  // two readers are fine
    EXPECT_TRUE(host::sameHostFile(at("data.txt"), drive + "/LINK.TXT"));
    EXPECT_TRUE(host::sameHostFile(at("NEW1"), work + "/../work/NEW1"));  // neither exists yet
    EXPECT_FALSE(host::sameHostFile(at("NEW1"), at("NEW2")));
    EXPECT_FALSE(host::sameHostFile(at("data.txt"), at("NEW1")));
}

TEST_F(ChannelTest, ClosingAllWritesWhatIsBuffered) {
    openChannel(1, "A.TXT", OpenMode::output);
    openChannel(2, "B.TXT", OpenMode::append);
    // Neither text ends its line, so both wait in their buffers until closeAllChannels writes
    // them.
    printText(1, "partial");
    printText(2, "line");
    closeAllChannels();
    EXPECT_EQ(readFile(at("A.TXT")), "partial");
    EXPECT_EQ(readFile(at("B.TXT")), "line");
    EXPECT_TRUE(openChannelCount() == 0);
}

TEST_F(ChannelTest, ATerminatingSignalEndsALongLoopOfPrintsOrReads) {
    writeFile(at("IN.TXT"), std::string(200000, 'r'));
    pid_t child = fork();
    if (child == 0) {
        // The handlers are installed in the child alone, so the test runner's own response to
        // signals does not change.
        host::installSignalHandlers();
        int ended = 0;
        openChannel(1, "OUT.TXT", OpenMode::output);
        openChannel(2, "IN.TXT", OpenMode::input);
        printLine(1, "finished");
        printText(1, "half");
        raise(SIGTERM);
        try {
            // printLine calls checkTerminate before it buffers anything, so the first pass throws
            // and "never" stays out of the file.
            for (int i = 0; i < 1000; ++i) printLine(1, "never");
        } catch (const ProgramEnd&) {
            ++ended;
        }
        try {
            // Nothing has been read yet, so the first nextByte must refill the read-ahead, and the
            // refill checks for termination. The status of 2 thus means that both loops were
            // ended.
            ChannelEntry& in = lookupChannel(2);
            while (nextByte(in) >= 0) {
            }
        } catch (const ProgramEnd&) {
            ++ended;
        }
        closeAllChannels();
        _exit(ended);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_EQ(WEXITSTATUS(status), 2);
    EXPECT_EQ(readFile(at("OUT.TXT")), "finished\r\nhalf");
}

TEST_F(ChannelTest, EveryEndOfAProgramWritesWhatIsBuffered) {
    const ModuleDescriptor module{"TEST", nullptr};
    struct Case {
        const char* what;
        std::function<void()> end;
    };
    const Case cases[] = {
        {"endProgram", [] { endProgram(); }},
        {"the stop report", [] { fail(err::fileNotFound); }},
        {"a break", [] { breakProgram(); }},
        {"SIGTERM", [] { raise(SIGTERM); printText(1, "never"); }},
        {"SIGHUP", [] { raise(SIGHUP); printText(1, "never"); }},
    };
    for (const Case& c : cases) {
        pid_t child = fork();
        if (child == 0) {
            host::installSignalHandlers();
            resetScreen(1, 1, true);
            attachScreenDevice({[](const TextScreen&) {}, {}});
            runMain(module, [&](int) {
                openChannel(1, "END.TXT", OpenMode::output);
                printLine(1, "whole");
                printText(1, "partial");
                c.end();
            });
            _exit(openChannelCount() == 0 ? 0 : 1);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << c.what;
        EXPECT_EQ(readFile(at("END.TXT")), "whole\r\npartial") << c.what;
        unlink(at("END.TXT").c_str());
    }
}

// ---- Refusals of the file system --------------------------------------------------------

constexpr int skipped = 250;

// Runs setup and then body in a child process; the error number that body raised, 0 when
// it raised none, or `skipped` when setup was not possible here.
int errorInChild(const std::function<bool()>& setup, const std::function<void()>& body) {
    pid_t child = fork();
    if (child == 0) {
        if (!setup()) _exit(skipped);
        // An exit status keeps 8 bits; the error numbers expected here, at most 76, fit and cannot
        // be mistaken for skipped.
        _exit(errorOf(body));
    }
    int status = 0;
    waitpid(child, &status, 0);
    // A child killed by a signal gives -1, which matches no expected number and so fails its case.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// A user whom file modes bind: the caller when it is not root, else nobody.
bool asNormalUser() { return geteuid() != 0 || host::becomeNobody(); }

// The user the refusal tests run as: nobody when started as root, which reads every file
// whatever its mode, else the user as it is. path is given to that user first.
bool asOwnerOf(const std::string& path) {
    if (geteuid() != 0) return true;
    return chown(path.c_str(), 65534, 65534) == 0 && host::becomeNobody();
}

bool writeText(const char* path, const std::string& text) {
    int fd = open(path, O_WRONLY);
    bool written = fd >= 0 && write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
    if (fd >= 0) close(fd);
    return written;
}

// A normal user may mount in a user namespace of its own, as root of that namespace.
bool ownUserNamespace() {
    std::string uid = std::to_string(geteuid());
    std::string gid = std::to_string(getegid());
    return unshare(CLONE_NEWUSER) == 0 && writeText("/proc/self/setgroups", "deny") &&
           writeText("/proc/self/uid_map", "0 " + uid + " 1") &&
           writeText("/proc/self/gid_map", "0 " + gid + " 1");
}

bool privateMounts() {
    if (geteuid() != 0 && !ownUserNamespace()) return false;
    return unshare(CLONE_NEWNS) == 0 && mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0;
}

// Binding the directory onto itself makes it a mount of its own, which can turn read-only without
// affecting the rest of the disk. That takes a second call, as the first bind ignores a read-only
// flag.
bool readOnly(const std::string& dir) {
    return privateMounts() && mount(dir.c_str(), dir.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
           mount(nullptr, dir.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) == 0;
}

// After the mount the process still stands in the covered directory, so it has to enter the path
// again; otherwise the relative names used by the bodies would miss the small file system.
bool tinyFileSystem(const std::string& dir, const char* options) {
    return privateMounts() && mount("tmpfs", dir.c_str(), "tmpfs", 0, options) == 0 &&
           chdir(dir.c_str()) == 0;
}

struct Refusal {
    const char* what;
    std::function<bool()> setup;
    std::function<void()> body;
    // 0 expects the body to raise nothing.
    int expected;
};

void expectRefusals(const std::vector<Refusal>& refusals) {
    for (const Refusal& r : refusals) {
        int got = errorInChild(r.setup, r.body);
        // A case whose setup was refused is reported and passed over, so the test can still
        // succeed for a user without the right to mount or change ids.
        if (got == skipped) {
            std::printf("[  SKIPPED ] %s: not possible here (mount or user change refused)\n",
                        r.what);
            continue;
        }
        EXPECT_EQ(got, r.expected) << r.what;
    }
}

// The lambda runs after this function has returned, so it copies its arguments; name is copied as
// a pointer and must outlive the lambda, as the literals passed here do. Closing is part of the
// body, so a failure at the close counts too.
std::function<void()> opening(const char* name, OpenMode mode) {
    return [=] {
        openChannel(1, name, mode);
        closeChannel({1});
    };
}

TEST_F(ChannelTest, RefusalsGiveTheirErrorNumbers) {
    auto none = [] { return true; };
    writeFile(at("LOCKED.TXT"), "x");
    chmod(at("LOCKED.TXT").c_str(), 0);
    mkdir(at("SHUT").c_str(), 0555);
    mkdir(at("DIR").c_str(), 0777);
    writeFile(at("HERE.TXT"), "x");
    writeFile(at("WONLY.TXT"), "x");
    chmod(at("WONLY.TXT").c_str(), 0200);
    std::string wonly = at("WONLY.TXT");
    std::string ro = work;
    std::vector<Refusal> refusals = {
        {"input of a missing file", none, opening("NOSUCH.TXT", OpenMode::input), 53},
        {"input in a missing directory", none, opening("NODIR\\X.TXT", OpenMode::input), 76},
        {"output in a missing directory", none, opening("NODIR\\X.TXT", OpenMode::output), 76},
        {"append in a missing directory", none, opening("NODIR\\X.TXT", OpenMode::append), 76},
        {"a file level used as a directory", none, opening("HERE.TXT\\X", OpenMode::input), 76},
        {"input of a directory", none, opening("DIR", OpenMode::input), 75},
        {"output on a directory", none, opening("DIR", OpenMode::output), 75},
        {"append on a directory", none, opening("DIR", OpenMode::append), 75},
        {"input of an unreadable file", asNormalUser, opening("LOCKED.TXT", OpenMode::input), 75},
        {"output on an unwritable file", asNormalUser, opening("LOCKED.TXT", OpenMode::output), 75},
        {"append on an unwritable file", asNormalUser, opening("LOCKED.TXT", OpenMode::append), 75},
        {"output in an unwritable directory", asNormalUser, opening("SHUT\\NEW.TXT", OpenMode::output), 75},
        {"output on a file that may be written, not read", [=] { return asOwnerOf(wonly); },
         opening("WONLY.TXT", OpenMode::output), 0},
        {"append on a file that may be written, not read", [=] { return asOwnerOf(wonly); },
         opening("WONLY.TXT", OpenMode::append), 0},
        {"input on a read-only disk", [=] { return readOnly(ro); }, opening("HERE.TXT", OpenMode::input), 0},
        {"output on a read-only disk", [=] { return readOnly(ro); }, opening("HERE.TXT", OpenMode::output), 70},
        {"append on a read-only disk", [=] { return readOnly(ro); }, opening("HERE.TXT", OpenMode::append), 70},
        {"new file on a read-only disk", [=] { return readOnly(ro); }, opening("NEW.TXT", OpenMode::append), 70},
        {"new file in a full directory", [=] { return tinyFileSystem(ro, "nr_inodes=2"); },
         [] {
             for (int i = 0; i < 4; ++i) writeFile("F" + std::to_string(i), "");  // use them up
             openChannel(1, "NEW.TXT", OpenMode::output);
         },
         67},
        {"disk full at a write", [=] { return tinyFileSystem(ro, "size=16k"); },
         [] {
             openChannel(1, "BIG.TXT", OpenMode::output);
             for (int i = 0; i < 100; ++i) printLine(1, std::string(1000, 'x'));
         },
         61},
        {"disk full at the close", [=] { return tinyFileSystem(ro, "size=16k"); },
         [] {
             writeFile("FILLER", std::string(32768, 'f'));  // stops at the limit
             openChannel(1, "LAST.TXT", OpenMode::output);
             printText(1, "unfinished");
             closeChannel({1});
         },
         61},
        {"too many files",
         [] {
             rlimit limit{};
             getrlimit(RLIMIT_NOFILE, &limit);
             int lowestFree = dup(0);  // every number below it is in use
             close(lowestFree);
             limit.rlim_cur = static_cast<rlim_t>(lowestFree);
             return setrlimit(RLIMIT_NOFILE, &limit) == 0;
         },
         opening("HERE.TXT", OpenMode::input), 67},
    };
    expectRefusals(refusals);
}

TEST_F(ChannelTest, AFileRunningAsAProgramIsHeldByIt) {
    // The name is in capitals and within eight characters, so the DOS name SLEEPER leads to this
    // very file.
    std::string copy = at("SLEEPER");
    ASSERT_EQ(std::system(("cp /bin/sleep '" + copy + "'").c_str()), 0);
    pid_t sleeper = fork();
    if (sleeper == 0) {
        // The program is told its name is sleep whatever the file is called, as multi-call
        // binaries choose their action by that name.
        execl(copy.c_str(), "sleep", "5", static_cast<char*>(nullptr));
        _exit(127);
    }
    // Gives the child 0.2 seconds to reach execl; before that the file is not yet running and
    // could be opened for writing.
    usleep(200000);
    // Asks the kernel directly whether it refuses such a write with ETXTBSY. Where it does not,
    // the test is skipped below, since the channel would have nothing to report.
    int fd = open(copy.c_str(), O_WRONLY);
    bool held = fd < 0 && errno == ETXTBSY;
    if (fd >= 0) close(fd);
    std::uint16_t got = errorOf([] { openChannel(1, "SLEEPER", OpenMode::output); });
    // The sleeper is ended and reaped before the skip or the check, because GTEST_SKIP returns
    // from the test at once and would leave it running.
    kill(sleeper, SIGKILL);
    waitpid(sleeper, nullptr, 0);
    if (!held) GTEST_SKIP() << "this kernel lets a running program's file be written";
    EXPECT_EQ(got, 70);
}

// ---- Serial ports -----------------------------------------------------------------------

// A pseudo-terminal whose slave stands for COM1.
class SerialChannelTest : public ::testing::Test {
protected:
    host::StandInPort terminal;

    void SetUp() override { setenv("DOS_COM1", terminal.slave.c_str(), 1); }
    void TearDown() override {
        closeAllChannels();
        unsetenv("DOS_COM1");
        unsetenv("DOS_COM2");
    }
};

TEST_F(SerialChannelTest, AStandInPortReceivesExactlyThePrintedBytes) {
    openChannel(2, "com1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random);
    printZone(2, "ATS7=9DT");
    printLine(2, "ATDT5551234;");
    printLine(2);
    printText(2, "\x80\xFF\n");
    EXPECT_EQ(lookupChannel(2).column, 0);  // BIN counts no columns
    std::string expected = "ATS7=9DT" + std::string(14, ' ') + "ATDT5551234;\r\r\x80\xFF\n";
    EXPECT_EQ(terminal.received(expected.size()), expected);
    closeChannel({2});
}

TEST_F(SerialChannelTest, WithoutBinTheColumnIsCounted) {
    openChannel(1, "COM1:9600,N,8,1,CD0,CS0,DS0", OpenMode::output);
    printZone(1, "ATS7=9DT");
    printText(1, "\r");
    printZone(1, "X");
    std::string expected = "ATS7=9DT" + std::string(6, ' ') + "\rX" + std::string(13, ' ');
    EXPECT_EQ(terminal.received(expected.size()), expected);
}

TEST_F(SerialChannelTest, AnOpenPortIsAlreadyOpenUntilItCloses) {
    openChannel(2, "COM1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random);
    EXPECT_EQ(errorOf([] { openChannel(3, "COM1:1200", OpenMode::random); }), 55);
    closeChannel({2});
    EXPECT_TRUE(terminal.slaveFree());
    openChannel(3, "COM1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random);
}

TEST_F(SerialChannelTest, RefusedOpensGiveTheirNumbersAndLeaveThePortFree) {
    struct Case {
        const char* name;
        std::uint16_t number;
    };
    const Case cases[] = {
        {"COM1:1201,n,8", 64},  {"COM1:38400,n,8", 64}, {"COM1:1200,e,8", 64},
        {"COM1:1200,e,9", 64},  {"COM1:1200,x", 64},    {"COM2:1200", 68},  // no such device
        // A missing device is found before the speed and the frame, after the list is read.
        {"COM2:1201", 68},      {"COM2:1200,e,8", 68},  {"COM2:1200,x", 64},
    };
    setenv("DOS_COM2", "/nonexistent/tty", 1);
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { openChannel(2, c.name, OpenMode::random); }), c.number) << c.name;
        EXPECT_TRUE(terminal.slaveFree()) << c.name;
        EXPECT_TRUE(openChannelCount() == 0) << c.name;
    }
    setenv("DOS_COM2", "/dev/null", 1);  // not a serial device
    EXPECT_EQ(errorOf([] { openChannel(2, "COM2:1200", OpenMode::random); }), 68);

    // A device without modem lines has them up: waiting for them does not fail.
    openChannel(2, "COM1:1200,n,8,1,DS50,CD50,CS50,OP100", OpenMode::random);
    printText(2, "ok");
    EXPECT_EQ(terminal.received(2), "ok");
    closeChannel();
}

TEST_F(SerialChannelTest, APortInALiveLockFileIsUnavailableAndTheHolderNamed) {
    std::string lock = terminal.lockFile();
    std::ofstream(lock) << getppid() << "\n";
    try {
        openChannel(2, "COM1:1200", OpenMode::random);
        ADD_FAILURE() << "opened a port that a lock file holds";
    } catch (const RunTimeError& error) {
        EXPECT_EQ(error.errorNumber, 68);
        ASSERT_TRUE(error.hostObject);
        EXPECT_EQ(error.hostObject->hint,
                  "process " + std::to_string(getppid()) + " (" + host::processName(getppid()) +
                      ") holds it by the lock file " + lock);
    }
    EXPECT_TRUE(openChannelCount() == 0);
}

TEST_F(SerialChannelTest, APortHeldElsewhereIsUnavailableAndARefusedOneDenied) {
    int holder = open(terminal.slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errorOf([] { openChannel(2, "COM1:1200", OpenMode::random); }), 68);
    close(holder);

    // Refused as a device of a group the user is not in: root tries as nobody, a normal user
    // its own pseudo-terminal made inaccessible to everyone.
    std::string slave = terminal.slave;
    int got = errorInChild(
        [&] { return geteuid() != 0 ? chmod(slave.c_str(), 0) == 0 : host::becomeNobody(); },
        [] { openChannel(2, "COM1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random); });
    chmod(slave.c_str(), 0620);
    if (got == skipped) GTEST_SKIP() << "cannot become an unprivileged user here";
    EXPECT_EQ(got, 70);
}

}  // namespace
}  // namespace console
