// pty_test.cpp: a served pseudo-terminal as its clients meet it: raw at first, the echo of
// a client that left it cooked seen and undone, stale answers thrown away, and the opens
// and closes of clients reported.
#include "host/pty.h"

#include <chrono>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <string>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace {

// What the fd has to read within a short wait.
std::string readSoon(int fd, int milliseconds = 200) {
    std::string bytes;
    pollfd p{fd, POLLIN, 0};
    while (poll(&p, 1, milliseconds) > 0) {
        char chunk[256];
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0) break;
        bytes.append(chunk, static_cast<std::size_t>(got));
        milliseconds = 50;
    }
    return bytes;
}

// Waits (boundedly) until count bytes wait to be read on fd.
bool bytesWaiting(int fd, int count) {
    for (int i = 0; i < 400; ++i) {
        int waiting = 0;
        if (ioctl(fd, FIONREAD, &waiting) == 0 && waiting >= count) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
}

struct Served {
    host::PseudoTerminal terminal = host::openPseudoTerminal();
    ~Served() { host::closePseudoTerminal(terminal); }
};

int openClient(const host::PseudoTerminal& terminal) {
    return open(terminal.slavePath.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
}

TEST(PseudoTerminal, OpensRawAndStaysOpenForClients) {
    Served served;
    ASSERT_EQ(served.terminal.error, 0);
    EXPECT_EQ(served.terminal.slavePath.rfind("/dev/pts/", 0), 0u);
    EXPECT_FALSE(host::lineEchoes(served.terminal.slave));
    int client = openClient(served.terminal);
    ASSERT_GE(client, 0);
    ASSERT_EQ(write(client, "AT\r", 3), 3);
    close(client);
    // The client is gone, the master still reads what it wrote: no hang-up.
    EXPECT_EQ(readSoon(served.terminal.master), "AT\r");
    // Bytes go through untranslated both ways.
    client = openClient(served.terminal);
    ASSERT_EQ(write(served.terminal.master, "\r\nOK\r\n", 6), 6);
    EXPECT_EQ(readSoon(client), "\r\nOK\r\n");
    close(client);
}

TEST(PseudoTerminal, ACookedLineIsSeenAndMadeRawAgain) {
    Served served;
    int client = openClient(served.terminal);
    termios cooked{};
    ASSERT_EQ(tcgetattr(client, &cooked), 0);
    cooked.c_lflag |= ECHO | ICANON;
    cooked.c_iflag |= ICRNL;
    ASSERT_EQ(tcsetattr(client, TCSANOW, &cooked), 0);
    close(client);
    ASSERT_TRUE(host::lineEchoes(served.terminal.slave));
    // This is the loop the server must never enter: its answer comes straight back.
    ASSERT_EQ(write(served.terminal.master, "AT\r", 3), 3);
    EXPECT_NE(readSoon(served.terminal.master).find("AT"), std::string::npos);
    host::rawLine(served.terminal.slave);
    EXPECT_FALSE(host::lineEchoes(served.terminal.slave));
    ASSERT_EQ(write(served.terminal.master, "AT\r", 3), 3);
    EXPECT_EQ(readSoon(served.terminal.master, 100), "");
}

TEST(PseudoTerminal, PendingBytesAreDiscarded) {
    Served served;
    int client = openClient(served.terminal);
    ASSERT_EQ(write(served.terminal.master, "stale", 5), 5);
    ASSERT_EQ(write(client, "unread", 6), 6);
    ASSERT_TRUE(bytesWaiting(client, 5));
    ASSERT_TRUE(bytesWaiting(served.terminal.master, 6));
    host::discardSlaveInput(served.terminal);
    EXPECT_EQ(readSoon(client, 50), "");
    EXPECT_EQ(readSoon(served.terminal.master), "unread");  // the other way is kept
    ASSERT_EQ(write(served.terminal.master, "stale", 5), 5);
    ASSERT_EQ(write(client, "unread", 6), 6);
    ASSERT_TRUE(bytesWaiting(client, 5));
    ASSERT_TRUE(bytesWaiting(served.terminal.master, 6));
    host::discardPending(served.terminal);
    EXPECT_EQ(readSoon(client, 50), "");
    EXPECT_EQ(readSoon(served.terminal.master, 50), "");
    close(client);
}

TEST(PseudoTerminal, ClientsOpeningAndClosingAreReported) {
    Served served;
    int watch = host::watchClients(served.terminal);
    ASSERT_GE(watch, 0);
    EXPECT_FALSE(host::takeClientEvents(watch).opened);
    int first = openClient(served.terminal);
    int second = openClient(served.terminal);
    close(first);
    pollfd p{watch, POLLIN, 0};
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    host::ClientEvents events = host::takeClientEvents(watch);
    EXPECT_TRUE(events.opened);
    EXPECT_TRUE(events.closed);
    close(second);
    ASSERT_EQ(poll(&p, 1, 1000), 1);
    events = host::takeClientEvents(watch);
    EXPECT_FALSE(events.opened);
    EXPECT_TRUE(events.closed);
    close(watch);
}

}  // namespace
