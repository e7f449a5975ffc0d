// Tests of serial ports: the option list, the termios asked for, and a pseudo-terminal
// standing in for COM1 that receives exactly the bytes printed.
#include "host/serialport.h"

#include <gtest/gtest.h>

#include "console/test_support.h"

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

namespace console {
namespace {

// The four time-outs come in the order carrier, clear to send, data set ready, open, and share one
// type, so two swapped arguments compile without a word. The port is not set and stays 1. Because
// SerialSettings compares member by member, a field added there but not here is expected at its
// default in every row below.
SerialSettings settings(std::uint16_t speed, Parity parity, int dataBits, StopBits stopBits,
                        bool binary, std::uint16_t cd, std::uint16_t cs, std::uint16_t ds,
                        std::uint16_t op) {
    SerialSettings s;
    s.speed = speed;
    s.parity = parity;
    s.dataBits = dataBits;
    s.stopBits = stopBits;
    s.binaryMode = binary;
    s.carrierTimeout = cd;
    s.clearToSendTimeout = cs;
    s.dataSetReadyTimeout = ds;
    s.openTimeout = op;
    return s;
}

TEST(SerialOptions, ListsGiveSettingsWithTheirDefaults) {
    using P = Parity;
    using S = StopBits;
    struct Case {
        const char* options;
        SerialSettings expected;
    };
    // Rows without OP expect an open time-out that fits ten times the larger of CD and DS, held to
    // 16 bits: CD2000 gives 20000, DS7000 would give 70000 and becomes 65535, and bare CS,DS (both
    // 0) gives 0. A bare OP asks for that same default, while a bare CS or DS means 0.
    const Case cases[] = {
        {"1200,e,7,1,BIN,CD0,CS0,DS0,OP0", settings(1200, P::even, 7, S::one, true, 0, 0, 0, 0)},
        {"1200,E,7,1,BIN,CD0,CS0,DS0,OP0", settings(1200, P::even, 7, S::one, true, 0, 0, 0, 0)},
        {" 1 2 0 0 ,\te , 7,1 , bin , cd 0", settings(1200, P::even, 7, S::one, true, 0, 1000, 1000, 10000)},
        {"", settings(300, P::even, 7, S::one, false, 0, 1000, 1000, 10000)},
        {",,,", settings(300, P::even, 7, S::one, false, 0, 1000, 1000, 10000)},
        {"9600,n,8", settings(9600, P::none, 8, S::one, false, 0, 1000, 1000, 10000)},
        {"2400,o,6,2", settings(2400, P::odd, 6, S::two, false, 0, 1000, 1000, 10000)},
        {"300,m,5,1.5", settings(300, P::mark, 5, S::oneAndHalf, false, 0, 1000, 1000, 10000)},
        {"300,s", settings(300, P::space, 7, S::one, false, 0, 1000, 1000, 10000)},
        {"110", settings(110, P::even, 7, S::two, false, 0, 1000, 1000, 10000)},  // slow: 2
        {"75,,5", settings(75, P::even, 5, S::oneAndHalf, false, 0, 1000, 1000, 10000)},
        {"110,,,1", settings(110, P::even, 7, S::one, false, 0, 1000, 1000, 10000)},
        {"1200,,,,CS,DS", settings(1200, P::even, 7, S::one, false, 0, 0, 0, 0)},
        {"1200,,,,CD2000", settings(1200, P::even, 7, S::one, false, 2000, 1000, 1000, 20000)},
        {"1200,,,,DS7000", settings(1200, P::even, 7, S::one, false, 0, 1000, 7000, 65535)},
        {"1200,,,,OP", settings(1200, P::even, 7, S::one, false, 0, 1000, 1000, 10000)},
        {"1200,,,,OP65535,CS65535", settings(1200, P::even, 7, S::one, false, 0, 65535, 1000, 65535)},
        {"38400", settings(38400, P::even, 7, S::one, false, 0, 1000, 1000, 10000)},  // 64 at open
    };
    for (const Case& c : cases) EXPECT_EQ(parseSerialOptions(c.options), c.expected) << c.options;

    // Only what the list itself can get wrong stands here: bad letters, sizes outside 5 to 8,
    // numbers over 65535, unknown or malformed keywords. A speed the port lacks, such as 38400,
    // passes the list and is refused at open.
    const char* refused[] = {
        "1200,x",   "1200,ee",     "1200,,9",   "1200,,4",    "1200,,,3",    "1200,,,1.0",
        "70000",    "12a0",        "-1200",     "1200,,,,XY", "1200,,,,ASC", "1200,,,,LF",
        "1200,,,,RS", "1200,,,,CD70000", "1200,,,,CDx", "1200,,,,BIN1", "1200,,,,OP-1",
    };
    for (const char* options : refused)
        EXPECT_EQ(errorOf([&] { parseSerialOptions(options); }), 64) << options;
}

TEST(SerialOptions, TermiosFollowsTheSettings) {
    // From a device with every mode on, the line of the dialler: 7 data bits, even parity,
    // one stop bit, 1200 bit/s, local, receiving, raw, no flow control of either kind.
    termios base{};
    // Every bit starts set, so a zero under the masks below proves that the mode was cleared and
    // not merely absent.
    base.c_iflag = ~tcflag_t{0};
    base.c_oflag = ~tcflag_t{0};
    base.c_lflag = ~tcflag_t{0};
    // The frame starts as the opposite of what is asked: bits to be cleared are set, while PARENB,
    // CLOCAL and CREAD are missing and have to be added.
    base.c_cflag = CS8 | PARODD | CSTOPB | CRTSCTS | CMSPAR | B38400;
    base.c_cc[VMIN] = 1;
    base.c_cc[VTIME] = 5;
    termios t = host::serialTermios(base, parseSerialOptions("1200,e,7,1,BIN,CD0,CS0,DS0,OP0"));
    // The mask leaves the speed bits out, since Linux keeps them in c_cflag too; the speed is
    // compared through cfgetospeed and cfgetispeed instead.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD),
              static_cast<tcflag_t>(CS7 | PARENB | CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                           IXOFF | IXANY | INPCK),
              0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    // With both at 0 a read returns at once with whatever has arrived, even nothing.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B1200));

    struct Case {
        const char* options;
        tcflag_t frame;  // size, parity and stop bits
        speed_t speed;
    };
    // Mark and space are both PARENB with CMSPAR, and PARODD tells them apart: set for mark, clear
    // for space. Termios has no flag for one and a half stop bits, so 1.5 asks for CSTOPB just as
    // 2 does. The first row also shows that no parity clears the PARODD and CMSPAR of the base.
    const Case cases[] = {
        {"19200,n,8,1", CS8, B19200},
        {"75,o,5,1.5", CS5 | PARENB | PARODD | CSTOPB, B75},
        {"300,m,6,2", CS6 | PARENB | PARODD | CMSPAR | CSTOPB, B300},
        {"300,s,7,1", CS7 | PARENB | CMSPAR, B300},
    };
    for (const Case& c : cases) {
        termios u = host::serialTermios(base, parseSerialOptions(c.options));
        EXPECT_EQ(u.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.frame) << c.options;
        EXPECT_EQ(cfgetospeed(&u), c.speed) << c.options;
    }
}

// A pseudo-terminal whose slave stands for COM1.
class SerialPortTest : public ::testing::Test {
protected:
    int master = -1;
    std::string slave;

    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        // The slave cannot be opened until the master has been granted and unlocked, so both come
        // before its name is handed out.
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
        setenv("DOS_COM1", slave.c_str(), 1);
    }
    void TearDown() override {
        // Channels close while the master is still open, because closing a port drains its bytes
        // and restores the settings on a living device. The variables go last, as the environment
        // is shared by every test in the process.
        closeAllChannels();
        close(master);
        unsetenv("DOS_COM1");
        unsetenv("DOS_COM2");
    }
    // What the port sent, read until count bytes came or two seconds passed.
    std::string received(std::size_t count) const {
        std::string bytes;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        // Polling in slices of 50 ms lets the deadline be noticed when nothing arrives. A timeout
        // is not reported here: the short string fails the caller's comparison. A read may take
        // more than count asks for, so surplus bytes that came along show up as well.
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    // A flock belongs to the open file description, so this second open conflicts with the port's
    // lock even within one process. A refused open counts as held too, and closing the descriptor
    // gives up the lock the probe took.
    bool slaveLockFree() const {
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) close(fd);
        return free;
    }
    // Terminal settings belong to the device and not to a descriptor, so a fresh open sees what
    // the port has set.
    termios slaveTermios() const {
        termios t{};
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        tcgetattr(fd, &t);
        close(fd);
        return t;
    }
};

TEST_F(SerialPortTest, APseudoTerminalReceivesExactlyThePrintedBytes) {
    openChannel(2, "com1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random);
    printZone(2, "ATS7=9DT");
    printLine(2, "ATDT5551234;");
    printLine(2);
    printText(2, "\x80\xFF\n");
    EXPECT_EQ(lookupChannel(2).column, 0);  // BIN counts no columns
    // With the column stuck at 0 the zone is padded by a full 14 spaces after the 8 characters,
    // not by 6. Each printed line ends in a lone CR, and the bytes above 127 and the LF pass
    // unchanged.
    std::string expected = "ATS7=9DT" + std::string(14, ' ') + "ATDT5551234;\r\r\x80\xFF\n";
    EXPECT_EQ(received(expected.size()), expected);
    closeChannel({2});
}

TEST_F(SerialPortTest, WithoutBinTheColumnIsCounted) {
    openChannel(1, "COM1:9600,N,8,1,CD0,CS0,DS0", OpenMode::output);
    printZone(1, "ATS7=9DT");
    printText(1, "\r");
    printZone(1, "X");
    // Here the column counts: 8 characters leave 6 spaces to the zone's end at 14, the CR takes
    // the column back to 0, and X is then followed by 13.
    std::string expected = "ATS7=9DT" + std::string(6, ' ') + "\rX" + std::string(13, ' ');
    EXPECT_EQ(received(expected.size()), expected);
}

TEST_F(SerialPortTest, ThePortIsHeldWhileOpenAndRestoredAtClose) {
    {
        // The device is first given modes that the port must turn off, so that both the change at
        // open and the return at close can be seen.
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY);
        termios cooked{};
        tcgetattr(fd, &cooked);
        cooked.c_lflag |= ICANON | ECHO;
        cooked.c_oflag |= OPOST | ONLCR;
        tcsetattr(fd, TCSANOW, &cooked);
        close(fd);
    }
    openChannel(2, "COM1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random);
    termios raw = slaveTermios();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_NE(raw.c_cflag & CLOCAL, 0u);
    EXPECT_FALSE(slaveLockFree());
    // A port that this program itself has open answers 55; one held through a foreign lock answers
    // 68, as a later test shows.
    EXPECT_EQ(errorOf([] { openChannel(3, "COM1:1200", OpenMode::random); }), 55);
    closeChannel({2});
    EXPECT_TRUE(slaveLockFree());
    termios back = slaveTermios();
    EXPECT_EQ(back.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_NE(back.c_oflag & OPOST, 0u);
    openChannel(2, "COM1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random);  // free again
}

TEST_F(SerialPortTest, AFullQueueMakesAPrintWaitUntilTheBytesLeave) {
    openChannel(2, "COM1:19200,n,8,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random);
    std::string text;
    // Running numbers make a lost, doubled or misplaced stretch visible, which a repeated
    // character would hide. The length is far beyond the 512 bytes of the port's own queue.
    for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + ",";
    std::string got;
    // The reader has to run beside the print, which would otherwise wait on a full queue that
    // nobody empties. Its two seconds cover the whole text.
    std::thread reader([&] { got = received(text.size()); });
    printText(2, text);
    // Closing drains the rest while the reader still takes bytes; got may be looked at only after
    // the join.
    closeChannel({2});
    reader.join();
    EXPECT_EQ(got, text);
}

TEST_F(SerialPortTest, RefusedOpensGiveTheirNumbersAndLeaveThePortFree) {
    struct Case {
        const char* name;
        std::uint16_t number;
    };
    // The numbers show the order of the checks: the list is read first (64), then the device is
    // looked for (68), then speed and frame are judged (64). So COM2:1201 gives 68 but COM2:1200,x
    // gives 64.
    const Case cases[] = {
        {"COM1:1201,n,8", 64},  {"COM1:38400,n,8", 64}, {"COM1:1200,e,8", 64},
        {"COM1:1200,e,9", 64},  {"COM1:1200,x", 64},    {"COM2:1200", 68},  // no such device
        // A missing device is found before the speed and the frame, after the list is read.
        {"COM2:1201", 68},      {"COM2:1200,e,8", 68},  {"COM2:1200,x", 64},
    };
    setenv("DOS_COM2", "/nonexistent/tty", 1);
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { openChannel(2, c.name, OpenMode::random); }), c.number) << c.name;
        // A refusal must leave nothing behind: neither a lock on the device nor a channel in the
        // table.
        EXPECT_TRUE(slaveLockFree()) << c.name;
        EXPECT_TRUE(openChannels().empty()) << c.name;
    }
    setenv("DOS_COM2", "/dev/null", 1);  // not a serial device
    EXPECT_EQ(errorOf([] { openChannel(2, "COM2:1200", OpenMode::random); }), 68);

    // A device without modem lines has them up: waiting for them does not fail.
    openChannel(2, "COM1:1200,n,8,1,DS50,CD50,CS50,OP100", OpenMode::random);
    printText(2, "ok");
    EXPECT_EQ(received(2), "ok");
    closeChannel();
}

TEST_F(SerialPortTest, APortHeldElsewhereIsUnavailableAndARefusedOneDenied) {
    int holder = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(errorOf([] { openChannel(2, "COM1:1200", OpenMode::random); }), 68);
    // The lock has to be gone before the child tries the port, or the answer would be that of a
    // held device instead of a denied one.
    close(holder);

    pid_t child = fork();
    if (child == 0) {
        // Groups are dropped before the user, since a process that has given up its user id may no
        // longer change them. Clearing the supplementary groups also removes any that would still
        // open the device.
        bool nobody = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                      setresuid(65534, 65534, 65534) == 0;
        if (!nobody) _exit(250);
        // The error number travels as the exit status, which holds 8 bits; 250 is kept for a
        // failed change of user. _exit leaves out the exit handlers and buffered output that the
        // child inherited from the test runner.
        _exit(errorOf([] { openChannel(2, "COM1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random); }));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 250) GTEST_SKIP() << "cannot become an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 70);
}

}  // namespace
}  // namespace console
