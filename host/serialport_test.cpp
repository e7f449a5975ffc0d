// Tests of channels on serial ports: a pseudo-terminal standing in for COM1 receives exactly
// the bytes printed, and the port is held, restored and refused as it should be.
#include "console/channels.h"

#include <gtest/gtest.h>

#include "console/channelentry.h"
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
// A pseudo-terminal whose slave stands for COM1.
class SerialPortTest : public ::testing::Test {
protected:
    int master = -1;
    std::string slave;

    void SetUp() override {
        master = posix_openpt(O_RDWR | O_NOCTTY);
        ASSERT_GE(master, 0);
        ASSERT_EQ(grantpt(master), 0);
        ASSERT_EQ(unlockpt(master), 0);
        slave = ptsname(master);
        setenv("DOS_COM1", slave.c_str(), 1);
    }
    void TearDown() override {
        closeAllChannels();
        close(master);
        unsetenv("DOS_COM1");
        unsetenv("DOS_COM2");
    }
    // What the port sent, read until count bytes came or two seconds passed.
    std::string received(std::size_t count) const {
        std::string bytes;
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (bytes.size() < count && std::chrono::steady_clock::now() < deadline) {
            pollfd p{master, POLLIN, 0};
            if (poll(&p, 1, 50) <= 0) continue;
            char buffer[4096];
            ssize_t got = read(master, buffer, sizeof buffer);
            if (got > 0) bytes.append(buffer, static_cast<std::size_t>(got));
        }
        return bytes;
    }
    bool slaveLockFree() const {
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        bool free = fd >= 0 && flock(fd, LOCK_EX | LOCK_NB) == 0;
        if (fd >= 0) close(fd);
        return free;
    }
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
    std::string expected = "ATS7=9DT" + std::string(14, ' ') + "ATDT5551234;\r\r\x80\xFF\n";
    EXPECT_EQ(received(expected.size()), expected);
    closeChannel({2});
}

TEST_F(SerialPortTest, WithoutBinTheColumnIsCounted) {
    openChannel(1, "COM1:9600,N,8,1,CD0,CS0,DS0", OpenMode::output);
    printZone(1, "ATS7=9DT");
    printText(1, "\r");
    printZone(1, "X");
    std::string expected = "ATS7=9DT" + std::string(6, ' ') + "\rX" + std::string(13, ' ');
    EXPECT_EQ(received(expected.size()), expected);
}

TEST_F(SerialPortTest, ThePortIsHeldWhileOpenAndRestoredAtClose) {
    {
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
    for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + ",";
    std::string got;
    std::thread reader([&] { got = received(text.size()); });
    printText(2, text);
    closeChannel({2});
    reader.join();
    EXPECT_EQ(got, text);
}

TEST_F(SerialPortTest, RefusedOpensGiveTheirNumbersAndLeaveThePortFree) {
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
        EXPECT_TRUE(slaveLockFree()) << c.name;
        EXPECT_TRUE(openChannelCount() == 0) << c.name;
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
    close(holder);

    pid_t child = fork();
    if (child == 0) {
        bool nobody = setgroups(0, nullptr) == 0 && setresgid(65534, 65534, 65534) == 0 &&
                      setresuid(65534, 65534, 65534) == 0;
        if (!nobody) _exit(250);
        _exit(errorOf([] { openChannel(2, "COM1:1200,e,7,1,BIN,CD0,CS0,DS0,OP0", OpenMode::random); }));
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 250) GTEST_SKIP() << "cannot become an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 70);
}

}  // namespace
}  // namespace console
