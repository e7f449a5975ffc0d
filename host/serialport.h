// serialport.h: a serial device (DOS_COM1, DOS_COM2; /dev/ttyS0, /dev/ttyS1 by default)
// standing for COM1 and COM2. Opening holds it exclusively (TIOCEXCL and flock), sets its
// termios to the line settings and raises DTR and RTS; closing drains what is queued,
// lowers the lines, puts the old settings back and lets it go. The kernel's output buffer
// and a small queue of our own carry the bytes while the program runs on. A device without
// modem lines (a pseudo-terminal) works as a port whose lines are always up. Nothing here
// raises: every operation answers with a SerialOutcome, and the errno of a refusal stays in
// the port for messages.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <termios.h>

#include "host/uucplock.h"

namespace host {

enum class Parity : std::uint8_t { none, odd, even, mark, space };
enum class StopBits : std::uint8_t { one, oneAndHalf, two };

// The line and its time-outs (milliseconds; 0: not waited for).
struct SerialSettings {
    int port = 1;  // 1 or 2
    std::uint16_t speed = 300;
    Parity parity = Parity::even;
    int dataBits = 7;
    StopBits stopBits = StopBits::one;
    bool binaryMode = false;
    std::uint16_t carrierTimeout = 0;
    std::uint16_t clearToSendTimeout = 1000;
    std::uint16_t dataSetReadyTimeout = 1000;
    std::uint16_t openTimeout = 0;
    bool operator==(const SerialSettings&) const = default;
};

struct SerialPort {
    std::string device;
    int fd = -1;
    termios saved{};         // the settings the device had before the open
    bool modemLines = true;  // false on a device that has none (its ioctls refuse)
    SerialSettings settings;
    std::string queue;  // bytes the device could not take yet, at most transmitQueueSize
    int systemError = 0;  // the errno of the latest refusal, for messages
    UucpLock lock;        // the lock file kept while open, or the live holder of one
};

enum class SerialOutcome : std::uint8_t {
    done,
    noDevice,       // no such device, or not a serial device
    busy,           // another program holds it
    accessRefused,  // the user may not open it
    badSettings,    // a speed the port lacks, or 8 data bits with parity
    timedOut,       // a line was not up within its time-out
    deviceFailed,   // the device refused its settings or a write
    interrupted,    // a terminating signal arrived while waiting
};

constexpr std::size_t transmitQueueSize = 512;

// The host device of port 1 or 2.
std::string serialDevicePath(int port);

// Whether a speed is one the ports offer.
bool supportedSpeed(std::uint16_t speed);

// The termios that a port gets for settings, from the settings it had: raw, local (no
// waiting on carrier), no flow control, reading enabled, lines lowered when the last
// descriptor closes. Expects a supported speed.
termios serialTermios(const termios& base, const SerialSettings& settings);

// Opens the device of settings.port into port. On any outcome but done the device is
// released again.
SerialOutcome openSerialPort(const SerialSettings& settings, SerialPort& port);

// Queues bytes for sending; waits only while the queue is full.
SerialOutcome sendSerial(SerialPort& port, std::string_view bytes);

// Waits for everything queued to leave, lowers DTR and RTS, restores the old settings and
// releases the device.
void closeSerialPort(SerialPort& port);

}  // namespace host
