// pty.cpp: posix_openpt and termios for the pair, inotify for the clients of the slave.
#include "host/pty.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/inotify.h>
#include <termios.h>
#include <unistd.h>

namespace host {
namespace {

// A pair is opened master first, because the slave's path exists only through it and the slave
// cannot be opened until it is unlocked. A descriptor of -1 means not open, which lets one close
// function undo a half-finished open as well as end a complete one. Line settings belong to the
// terminal, not to a descriptor, so what is set through the server's slave holds for clients too,
// and the reverse.
int lastError() { return errno != 0 ? errno : EIO; }

bool setCloseOnExec(int fd) {
    int flags = fcntl(fd, F_GETFD);
    return flags >= 0 && fcntl(fd, F_SETFD, flags | FD_CLOEXEC) == 0;
}

bool setNonBlocking(int fd) {
    int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

bool openMaster(PseudoTerminal& terminal) {
    terminal.master = posix_openpt(O_RDWR | O_NOCTTY);
    if (terminal.master < 0) return false;
    // posix_openpt is specified only for O_RDWR and O_NOCTTY, so these flags are set afterwards.
    if (!setCloseOnExec(terminal.master) || !setNonBlocking(terminal.master)) return false;
    if (grantpt(terminal.master) != 0 || unlockpt(terminal.master) != 0) return false;
    const char* name = ptsname(terminal.master);
    if (name == nullptr) return false;
    // ptsname returns a static buffer that a later call overwrites, hence the copy.
    terminal.slavePath = name;
    return true;
}

}  // namespace

PseudoTerminal openPseudoTerminal() {
    PseudoTerminal terminal;
    errno = 0;
    bool opened = openMaster(terminal);
    if (opened) {
        terminal.slave = open(terminal.slavePath.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
        opened = terminal.slave >= 0;
    }
    if (!opened) {
        // Read before the close, which may change errno.
        terminal.error = lastError();
        closePseudoTerminal(terminal);
        return terminal;
    }
    rawLine(terminal.slave);
    return terminal;
}

void closePseudoTerminal(PseudoTerminal& terminal) {
    if (terminal.slave >= 0) close(terminal.slave);
    if (terminal.master >= 0) close(terminal.master);
    terminal.slave = -1;
    terminal.master = -1;
}

void rawLine(int fd) {
    termios line{};
    if (tcgetattr(fd, &line) != 0) return;
    cfmakeraw(&line);
    // Clients read with their own timing; a read of the slave returns what is there.
    line.c_cflag |= CREAD | CLOCAL;
    // A blocking read waits for the first byte, then returns without waiting for more.
    line.c_cc[VMIN] = 1;
    line.c_cc[VTIME] = 0;
    tcsetattr(fd, TCSANOW, &line);
}

bool lineEchoes(int fd) {
    termios line{};
    return tcgetattr(fd, &line) == 0 && (line.c_lflag & ECHO) != 0;
}

void discardSlaveInput(const PseudoTerminal& terminal) {
    if (terminal.slave >= 0) tcflush(terminal.slave, TCIFLUSH);
}

void discardPending(const PseudoTerminal& terminal) {
    discardSlaveInput(terminal);
    // Input of one side is output of the other, so two input flushes empty both directions.
    if (terminal.master >= 0) tcflush(terminal.master, TCIFLUSH);
}

// The server's own slave was opened before the watch exists, so that open is not reported.
int watchClients(const PseudoTerminal& terminal) {
    int fd = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (fd < 0) return -1;
    if (inotify_add_watch(fd, terminal.slavePath.c_str(),
                          IN_OPEN | IN_CLOSE_WRITE | IN_CLOSE_NOWRITE) < 0) {
        close(fd);
        return -1;
    }
    return fd;
}

ClientEvents takeClientEvents(int watchFd) {
    ClientEvents events;
    alignas(inotify_event) char buffer[4096];
    while (true) {
        ssize_t got = read(watchFd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        // The descriptor is non-blocking: EAGAIN, once all events are taken, ends the loop here.
        if (got <= 0) return events;
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            if ((event->mask & IN_OPEN) != 0) events.opened = true;
            if ((event->mask & (IN_CLOSE_WRITE | IN_CLOSE_NOWRITE)) != 0) events.closed = true;
            // Records vary in length by their name field; a watch on the node itself carries no
            // name, so the step is 16 bytes.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
}

}  // namespace host
