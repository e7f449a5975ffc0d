// Tests of serial ports on a pseudo-terminal standing in for COM1: the device receives exactly
// the bytes sent, gets the line's termios, is held while open and restored at close, and the
// refusals leave it free.
#include "host/serialport.h"

#include <gtest/gtest.h>

#include "host/test_support.h"

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace host {
namespace {
// A pseudo-terminal whose slave stands for COM1.
class SerialPortTest : public ::testing::Test {
protected:
    StandInPort terminal;
    const std::string& slave = terminal.slave;
    SerialPort port;

    void SetUp() override { setenv("DOS_COM1", slave.c_str(), 1); }
    void TearDown() override {
        if (port.fd >= 0) closeSerialPort(port);
        unsetenv("DOS_COM1");
        unsetenv("DOS_COM2");
    }
    // 1200 bit/s, even parity, 7 data bits, binary, nothing waited for.
    static SerialSettings line(int number = 1) {
        SerialSettings settings;
        settings.port = number;
        settings.speed = 1200;
        settings.binaryMode = true;
        settings.clearToSendTimeout = 0;
        settings.dataSetReadyTimeout = 0;
        return settings;
    }
    // Whether another opener is kept out of the slave, and how: a normal user's open is
    // refused (the exclusive mode), while root, whom that mode lets in, finds it locked.
    ::testing::AssertionResult otherOpenerKeptOut() const {
        int fd = open(slave.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0) {
            if (errno == EBUSY && geteuid() != 0) return ::testing::AssertionSuccess();
            return ::testing::AssertionFailure() << "open: " << std::strerror(errno);
        }
        bool locked = flock(fd, LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK;
        close(fd);
        if (locked && geteuid() == 0) return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << (locked ? "opened by a normal user" : "not locked");
    }
    // The slave's settings as the master sees them: no open of the slave is needed, so they
    // can be read while the port is held exclusively.
    termios slaveTermios() const {
        termios t{};
        EXPECT_EQ(tcgetattr(terminal.master, &t), 0);
        return t;
    }
};

TEST_F(SerialPortTest, AStandInPortReceivesExactlyTheSentBytes) {
    ASSERT_EQ(openSerialPort(line(), port), SerialOutcome::done);
    std::string bytes = "ATS7=9DT5551234;\r\r\x80\xFF\n";
    EXPECT_EQ(sendSerial(port, bytes), SerialOutcome::done);
    EXPECT_EQ(terminal.received(bytes.size()), bytes);
}

TEST_F(SerialPortTest, ThePortIsHeldWhileOpenAndRestoredAtClose) {
    termios cooked = slaveTermios();
    cooked.c_lflag |= ICANON | ECHO;
    cooked.c_oflag |= OPOST | ONLCR;
    cfsetspeed(&cooked, B38400);
    ASSERT_EQ(tcsetattr(terminal.master, TCSANOW, &cooked), 0);
    ASSERT_EQ(openSerialPort(line(), port), SerialOutcome::done);
    termios raw = slaveTermios();
    EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0u);
    EXPECT_EQ(raw.c_oflag & OPOST, 0u);
    EXPECT_NE(raw.c_cflag & CLOCAL, 0u);
    EXPECT_EQ(cfgetospeed(&raw), B1200);
    EXPECT_TRUE(otherOpenerKeptOut());
    SerialPort second;
    EXPECT_NE(openSerialPort(line(), second), SerialOutcome::done);
    EXPECT_EQ(second.fd, -1);
    closeSerialPort(port);
    EXPECT_TRUE(terminal.slaveFree());
    termios back = slaveTermios();
    EXPECT_EQ(back.c_lflag & (ICANON | ECHO), static_cast<tcflag_t>(ICANON | ECHO));
    EXPECT_NE(back.c_oflag & OPOST, 0u);
    EXPECT_EQ(cfgetospeed(&back), B38400);
    EXPECT_EQ(openSerialPort(line(), port), SerialOutcome::done);  // free again
}

TEST_F(SerialPortTest, AFullQueueMakesASendWaitUntilTheBytesLeave) {
    SerialSettings fast = line();
    fast.speed = 19200;
    ASSERT_EQ(openSerialPort(fast, port), SerialOutcome::done);
    std::string text;
    for (int i = 0; text.size() < 200000; ++i) text += std::to_string(i) + ",";
    std::string got;
    std::thread reader([&] { got = terminal.received(text.size()); });
    EXPECT_EQ(sendSerial(port, text), SerialOutcome::done);
    closeSerialPort(port);
    reader.join();
    EXPECT_EQ(got, text);
}

TEST_F(SerialPortTest, TheLineSettingsBecomeTheDevicesFrame) {
    struct Case {
        std::uint16_t speed;
        Parity parity;
        int dataBits;
        StopBits stopBits;
        speed_t baud;
        tcflag_t frame;  // the size, parity and stop bits of c_cflag
    };
    const Case cases[] = {
        {300, Parity::even, 7, StopBits::one, B300, CS7 | PARENB},
        {1200, Parity::odd, 7, StopBits::two, B1200, CS7 | PARENB | PARODD | CSTOPB},
        {9600, Parity::none, 8, StopBits::one, B9600, CS8},
        {19200, Parity::none, 5, StopBits::oneAndHalf, B19200, CS5 | CSTOPB},
        {2400, Parity::mark, 7, StopBits::one, B2400, CS7 | PARENB | CMSPAR | PARODD},
        {4800, Parity::space, 6, StopBits::one, B4800, CS6 | PARENB | CMSPAR},
    };
    termios base{};
    for (const Case& c : cases) {
        SerialSettings settings = line();
        settings.speed = c.speed;
        settings.parity = c.parity;
        settings.dataBits = c.dataBits;
        settings.stopBits = c.stopBits;
        termios t = serialTermios(base, settings);
        EXPECT_EQ(cfgetospeed(&t), c.baud) << c.speed;
        EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB), c.frame) << c.speed;
        EXPECT_NE(t.c_cflag & CREAD, 0u) << c.speed;
        EXPECT_NE(t.c_cflag & HUPCL, 0u) << c.speed;
        EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ISIG), 0u) << c.speed;
    }
}

TEST_F(SerialPortTest, RefusedOpensLeaveThePortFree) {
    struct Case {
        const char* what;
        std::uint16_t speed;
        Parity parity;
        int dataBits;
        int number;
        SerialOutcome outcome;
    };
    const Case cases[] = {
        {"a speed between the offered ones", 1201, Parity::none, 8, 1, SerialOutcome::badSettings},
        {"a speed above them", 38400, Parity::none, 8, 1, SerialOutcome::badSettings},
        {"eight data bits and parity", 1200, Parity::even, 8, 1, SerialOutcome::badSettings},
        {"no such device", 1200, Parity::even, 7, 2, SerialOutcome::noDevice},
    };
    setenv("DOS_COM2", "/nonexistent/tty", 1);
    for (const Case& c : cases) {
        SerialSettings settings = line(c.number);
        settings.speed = c.speed;
        settings.parity = c.parity;
        settings.dataBits = c.dataBits;
        EXPECT_EQ(openSerialPort(settings, port), c.outcome) << c.what;
        EXPECT_EQ(port.fd, -1) << c.what;
        EXPECT_TRUE(terminal.slaveFree()) << c.what;
    }
    setenv("DOS_COM2", "/dev/null", 1);  // not a serial device
    EXPECT_EQ(openSerialPort(line(2), port), SerialOutcome::noDevice);

    // A device without modem lines has them up: waiting for them does not fail.
    SerialSettings waiting = line();
    waiting.carrierTimeout = waiting.clearToSendTimeout = waiting.dataSetReadyTimeout = 50;
    waiting.openTimeout = 100;
    ASSERT_EQ(openSerialPort(waiting, port), SerialOutcome::done);
    EXPECT_EQ(sendSerial(port, "ok"), SerialOutcome::done);
    EXPECT_EQ(terminal.received(2), "ok");
}

// As minicom and cu keep it: a lock file of their own while they hold the port.
TEST_F(SerialPortTest, TheLockFileIsKeptWhileOpenAndALiveOneMakesThePortBusy) {
    ASSERT_EQ(openSerialPort(line(), port), SerialOutcome::done);
    std::ifstream held(terminal.lockFile());
    std::string pid;
    held >> pid;
    EXPECT_EQ(pid, std::to_string(getpid()));
    closeSerialPort(port);
    EXPECT_FALSE(std::ifstream(terminal.lockFile()).good());

    terminal.locks.put(terminal.lockFile().substr(terminal.locks.path.string().size() + 1),
                       std::to_string(getppid()) + "\n");
    EXPECT_EQ(openSerialPort(line(), port), SerialOutcome::busy);
    EXPECT_EQ(port.fd, -1);
    EXPECT_EQ(port.lock.holder, getppid());
    EXPECT_TRUE(terminal.slaveFree());  // let go again at once
}

TEST_F(SerialPortTest, APortHeldElsewhereIsBusyAndARefusedOneDenied) {
    int holder = open(slave.c_str(), O_RDWR | O_NOCTTY);
    ASSERT_EQ(flock(holder, LOCK_EX | LOCK_NB), 0);
    EXPECT_EQ(openSerialPort(line(), port), SerialOutcome::busy);
    EXPECT_EQ(port.fd, -1);
    close(holder);

    if (geteuid() != 0) {
        // The user's own pseudo-terminal with no access for anyone refuses this user as a
        // device of a group the user is not in would.
        ASSERT_EQ(chmod(slave.c_str(), 0), 0);
        SerialOutcome refused = openSerialPort(line(), port);
        chmod(slave.c_str(), 0620);
        EXPECT_EQ(refused, SerialOutcome::accessRefused);
        EXPECT_EQ(port.fd, -1);
        return;
    }
    pid_t child = fork();
    if (child == 0) {
        if (!becomeNobody()) _exit(250);
        SerialPort refused;
        _exit(openSerialPort(line(), refused) == SerialOutcome::accessRefused && refused.fd == -1
                  ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    if (WEXITSTATUS(status) == 250) GTEST_SKIP() << "cannot become an unprivileged user here";
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace host
