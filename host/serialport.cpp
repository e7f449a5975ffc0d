// serialport.cpp: the serial device behind COM1 and COM2, through termios and the modem
// control ioctls. Bytes go to the device without blocking; what it cannot take waits in the
// port's queue, and only a full queue makes a print wait.
#include "host/serialport.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <thread>
#include <unistd.h>

#include "host/signals.h"

namespace host {
namespace {

using Clock = std::chrono::steady_clock;

struct SpeedRow {
    std::uint16_t bitsPerSecond;
    speed_t code;
};

constexpr SpeedRow speedTable[] = {
    {75, B75},     {110, B110},   {150, B150},   {300, B300},   {600, B600},   {1200, B1200},
    {1800, B1800}, {2400, B2400}, {4800, B4800}, {9600, B9600}, {19200, B19200},
};

speed_t speedCode(std::uint16_t speed) {
    for (const SpeedRow& row : speedTable)
        if (row.bitsPerSecond == speed) return row.code;
    return B300;
}

tcflag_t characterSize(int dataBits) {
    switch (dataBits) {
        case 5: return CS5;
        case 6: return CS6;
        case 7: return CS7;
        default: return CS8;
    }
}

tcflag_t parityFlags(Parity parity) {
    switch (parity) {
        case Parity::none: return 0;
        case Parity::odd: return PARENB | PARODD;
        case Parity::even: return PARENB;
        // Stick parity: the parity bit is always 1 (mark) or always 0 (space).
        case Parity::mark: return PARENB | CMSPAR | PARODD;
        case Parity::space: return PARENB | CMSPAR;
    }
    return 0;
}

// The lines an open waits for: data-set-ready and carrier, where their time-out is not 0.
// Clear-to-send is only waited for before a byte is sent.
int linesWantedAtOpen(const SerialSettings& settings) {
    int lines = 0;
    if (settings.dataSetReadyTimeout != 0) lines |= TIOCM_DSR;
    if (settings.carrierTimeout != 0) lines |= TIOCM_CAR;
    return lines;
}

// Whether the wanted lines are up; a device without modem lines has them always up.
bool linesUp(SerialPort& port, int wanted) {
    if (wanted == 0 || !port.modemLines) return true;
    int status = 0;
    if (ioctl(port.fd, TIOCMGET, &status) != 0) {
        if (errno == ENOTTY || errno == EINVAL) port.modemLines = false;
        return !port.modemLines;
    }
    return (status & wanted) == wanted;
}

// Waits up to timeout milliseconds for the wanted lines.
SerialOutcome waitForLines(SerialPort& port, int wanted, std::uint16_t timeout) {
    auto deadline = Clock::now() + std::chrono::milliseconds(timeout);
    while (!linesUp(port, wanted)) {
        if (Clock::now() >= deadline) return SerialOutcome::timedOut;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (terminateRequested()) return SerialOutcome::interrupted;
    }
    return SerialOutcome::done;
}

// The time-out of each line that is looked at before a byte is sent.
struct LineTimeout {
    int line;
    std::uint16_t SerialSettings::*timeout;
};

constexpr LineTimeout sendLines[] = {
    {TIOCM_CTS, &SerialSettings::clearToSendTimeout},
    {TIOCM_DSR, &SerialSettings::dataSetReadyTimeout},
    {TIOCM_CAR, &SerialSettings::carrierTimeout},
};

SerialOutcome awaitSendLines(SerialPort& port) {
    for (const LineTimeout& row : sendLines) {
        std::uint16_t timeout = port.settings.*row.timeout;
        if (timeout == 0) continue;
        SerialOutcome outcome = waitForLines(port, row.line, timeout);
        if (outcome != SerialOutcome::done) return outcome;
    }
    return SerialOutcome::done;
}

void setControlLines(SerialPort& port, bool raise) {
    if (!port.modemLines) return;
    int lines = TIOCM_DTR | TIOCM_RTS;
    if (ioctl(port.fd, raise ? TIOCMBIS : TIOCMBIC, &lines) != 0 &&
        (errno == ENOTTY || errno == EINVAL))
        port.modemLines = false;
}

// Hands the queue to the device as far as it takes it now; false when the device failed.
bool pushQueue(SerialPort& port) {
    while (!port.queue.empty()) {
        ssize_t put = write(port.fd, port.queue.data(), port.queue.size());
        if (put > 0) {
            port.queue.erase(0, static_cast<std::size_t>(put));
            continue;
        }
        if (put < 0 && errno == EINTR) continue;
        if (put < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
        port.systemError = put < 0 ? errno : EIO;
        return false;
    }
    return true;
}

void waitWritable(int fd, int milliseconds) {
    pollfd p{fd, POLLOUT, 0};
    poll(&p, 1, milliseconds);
}

// Lets go of a device without touching its lines or settings.
void releaseDevice(SerialPort& port) {
    if (port.fd < 0) return;
    releaseUucpLock(port.lock);
    flock(port.fd, LOCK_UN);
    ioctl(port.fd, TIOCNXCL);
    close(port.fd);
    port.fd = -1;
}

SerialOutcome refusedReleasing(SerialPort& port, SerialOutcome outcome) {
    port.systemError = errno;
    releaseDevice(port);
    return outcome;
}

SerialOutcome takeDevice(SerialPort& port) {
    port.fd = open(port.device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (port.fd < 0) {
        port.systemError = errno;
        if (errno == EBUSY) return SerialOutcome::busy;  // held exclusively by another
        return errno == EACCES || errno == EPERM ? SerialOutcome::accessRefused
                                                 : SerialOutcome::noDevice;
    }
    // Another program that holds the port (by flock, as serial programs do, or by a UUCP
    // lock file, as minicom and cu do) makes it busy.
    if (flock(port.fd, LOCK_EX | LOCK_NB) != 0) return refusedReleasing(port, SerialOutcome::busy);
    port.lock = takeUucpLock(port.device);
    if (port.lock.holder != 0) {
        errno = 0;
        return refusedReleasing(port, SerialOutcome::busy);
    }
    if (tcgetattr(port.fd, &port.saved) != 0) return refusedReleasing(port, SerialOutcome::noDevice);
    ioctl(port.fd, TIOCEXCL);
    return SerialOutcome::done;
}

SerialOutcome setLine(SerialPort& port) {
    termios wanted = serialTermios(port.saved, port.settings);
    // A pseudo-terminal may refuse what it cannot change (it keeps 8 bits, no parity).
    if (tcsetattr(port.fd, TCSANOW, &wanted) != 0 && errno != EINVAL)
        return refusedReleasing(port, SerialOutcome::deviceFailed);
    return SerialOutcome::done;
}

// Bytes that have not left the device yet, or -1 when it cannot tell.
int bytesPending(const SerialPort& port) {
    int pending = 0;
    return ioctl(port.fd, TIOCOUTQ, &pending) == 0 ? pending : -1;
}

// Waits until the queue and the device's buffer are empty, for about as long as sending
// them takes at the port's speed and two seconds more; a device that stalls longer (its
// reader gone) has the rest thrown away, so that a close never hangs.
void drain(SerialPort& port) {
    int pending = bytesPending(port);
    auto bytes = static_cast<long long>(port.queue.size()) + std::max(pending, 0);
    long long bitsPerSecond = std::max<long long>(port.settings.speed, 75);
    auto deadline = Clock::now() + std::chrono::milliseconds(2000 + bytes * 12000 / bitsPerSecond);
    while (Clock::now() < deadline) {
        if (!pushQueue(port)) break;
        pending = bytesPending(port);
        if (port.queue.empty() && pending <= 0) break;
        if (!port.queue.empty()) waitWritable(port.fd, 10);
        else std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (port.queue.empty() && bytesPending(port) <= 0) tcdrain(port.fd);
    else tcflush(port.fd, TCOFLUSH);
    port.queue.clear();
}

}  // namespace

std::string serialDevicePath(int port) {
    const char* variable = port == 2 ? "DOS_COM2" : "DOS_COM1";
    const char* value = std::getenv(variable);
    if (value != nullptr && *value != '\0') return value;
    return port == 2 ? "/dev/ttyS1" : "/dev/ttyS0";
}

bool supportedSpeed(std::uint16_t speed) {
    for (const SpeedRow& row : speedTable)
        if (row.bitsPerSecond == speed) return true;
    return false;
}

termios serialTermios(const termios& base, const SerialSettings& settings) {
    termios t = base;
    // Raw bytes both ways: no input translation, no software flow control, no output
    // processing, no echo, no line editing, no signals from received bytes.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR |
                                         ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // The frame: size, parity and stop bits (Linux has no 1.5: two stop bits stand for it,
    // which a UART sends as 1.5 with 5 data bits). Local mode: carrier is not waited for;
    // no hardware flow control; the lines drop if the program dies with the port open.
    t.c_cflag &= ~static_cast<tcflag_t>(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
    t.c_cflag |= characterSize(settings.dataBits) | parityFlags(settings.parity);
    if (settings.stopBits != StopBits::one) t.c_cflag |= CSTOPB;
    t.c_cflag |= CREAD | CLOCAL | HUPCL;
    t.c_cc[VMIN] = 0;
    t.c_cc[VTIME] = 0;
    cfsetispeed(&t, speedCode(settings.speed));
    cfsetospeed(&t, speedCode(settings.speed));
    return t;
}

SerialOutcome openSerialPort(const SerialSettings& settings, SerialPort& port) {
    port = SerialPort{};
    port.device = serialDevicePath(settings.port);
    port.settings = settings;
    SerialOutcome outcome = takeDevice(port);
    if (outcome != SerialOutcome::done) return outcome;
    if (!supportedSpeed(settings.speed) ||
        (settings.dataBits == 8 && settings.parity != Parity::none)) {
        releaseDevice(port);
        return SerialOutcome::badSettings;
    }
    outcome = setLine(port);
    if (outcome != SerialOutcome::done) return outcome;
    setControlLines(port, true);
    if (settings.openTimeout != 0)
        outcome = waitForLines(port, linesWantedAtOpen(settings), settings.openTimeout);
    if (outcome != SerialOutcome::done) closeSerialPort(port);
    return outcome;
}

SerialOutcome sendSerial(SerialPort& port, std::string_view bytes) {
    for (char byte : bytes) {
        SerialOutcome outcome = awaitSendLines(port);
        if (outcome != SerialOutcome::done) return outcome;
        while (port.queue.size() >= transmitQueueSize) {
            if (!pushQueue(port)) return SerialOutcome::deviceFailed;
            if (port.queue.size() < transmitQueueSize) break;
            waitWritable(port.fd, 100);
            if (terminateRequested()) return SerialOutcome::interrupted;
        }
        port.queue.push_back(byte);
    }
    return pushQueue(port) ? SerialOutcome::done : SerialOutcome::deviceFailed;
}

void closeSerialPort(SerialPort& port) {
    if (port.fd < 0) return;
    drain(port);
    setControlLines(port, false);
    tcsetattr(port.fd, TCSANOW, &port.saved);
    releaseDevice(port);
}

}  // namespace host
