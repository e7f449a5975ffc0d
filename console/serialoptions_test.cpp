// Tests of the serial option list and the termios it asks the port for.
#include "console/serialoptions.h"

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

// Checks the option list in two stages: first the SerialSettings that parseSerialOptions builds
// from a text, then the termios that host::serialTermios makes from those settings. Both tests run
// tables of cases, and each failure prints the option text it came from. This helper fills every
// setting the first table compares, so an expected row spells out defaults as well as the values
// given in the list. No device is opened; the termios structures are only built and inspected.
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
    // The rows pair given values with defaults. In the third, blanks vanish even inside a number,
    // and the open time-out is 10 * 1000 from the DS default, as CD is 0. "1200,,,,CS,DS" sets
    // both to 0 by leaving out their numbers, which brings the open time-out to 0 too.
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

    // Parity must be exactly one letter, stop bits are matched as text (so "1.0" fails though "1"
    // passes), and BIN takes no number.
    const char* refused[] = {
        "1200,x",   "1200,ee",     "1200,,9",   "1200,,4",    "1200,,,3",    "1200,,,1.0",
        "70000",    "12a0",        "-1200",     "1200,,,,XY", "1200,,,,ASC", "1200,,,,LF",
        "1200,,,,RS", "1200,,,,CD70000", "1200,,,,CDx", "1200,,,,BIN1", "1200,,,,OP-1",
    };
    // errorOf answers 0 when nothing is raised, so a list wrongly accepted fails here as well.
    for (const char* options : refused)
        EXPECT_EQ(errorOf([&] { parseSerialOptions(options); }), 64) << options;
}

TEST(SerialOptions, TermiosFollowsTheSettings) {
    // From a device with every mode on, the line of the dialler: 7 data bits, even parity,
    // one stop bit, 1200 bit/s, local, receiving, raw, no flow control of either kind.
    termios base{};
    // Starting with all flags set shows that the unwanted ones are really cleared, which a zeroed
    // base could not show.
    base.c_iflag = ~tcflag_t{0};
    base.c_oflag = ~tcflag_t{0};
    base.c_lflag = ~tcflag_t{0};
    // Frame, flow control and speed all differ from what the list asks for, so a value merely
    // carried over is caught.
    base.c_cflag = CS8 | PARODD | CSTOPB | CRTSCTS | CMSPAR | B38400;
    base.c_cc[VMIN] = 1;
    base.c_cc[VTIME] = 5;
    termios t = host::serialTermios(base, parseSerialOptions("1200,e,7,1,BIN,CD0,CS0,DS0,OP0"));
    // CSIZE is a field of several bits, so the whole mask is compared rather than single flags;
    // this catches CS8 left in place of CS7.
    EXPECT_EQ(t.c_cflag & (CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CLOCAL | CREAD),
              static_cast<tcflag_t>(CS7 | PARENB | CLOCAL | CREAD));
    EXPECT_EQ(t.c_iflag & (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON |
                           IXOFF | IXANY | INPCK),
              0u);
    EXPECT_EQ(t.c_oflag & OPOST, 0u);
    EXPECT_EQ(t.c_lflag & (ICANON | ECHO | ECHONL | ISIG | IEXTEN), 0u);
    // With both at 0 a read returns at once with whatever bytes are there.
    EXPECT_EQ(t.c_cc[VMIN], 0);
    EXPECT_EQ(t.c_cc[VTIME], 0);
    EXPECT_EQ(cfgetospeed(&t), static_cast<speed_t>(B1200));
    EXPECT_EQ(cfgetispeed(&t), static_cast<speed_t>(B1200));

    struct Case {
        const char* options;
        tcflag_t frame;  // size, parity and stop bits
        speed_t speed;
    };
    // Mark parity is PARODD with CMSPAR, space is CMSPAR alone. One and a half stop bits and two
    // share CSTOPB, as termios has a single flag for longer stops.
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

}  // namespace
}  // namespace console
