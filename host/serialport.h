// serialport.h: a serial device (DOS_COM1, DOS_COM2; /dev/ttyS0, /dev/ttyS1 by default)
// standing for COM1 and COM2. Opening holds it exclusively (TIOCEXCL and flock), sets its
// termios to the channel's settings and raises DTR and RTS; closing drains what is queued,
// lowers the lines, puts the old settings back and lets it go. The kernel's output buffer
// and a small queue of our own carry the bytes while the program runs on. A device without
// modem lines (a pseudo-terminal) works as a port whose lines are always up.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <termios.h>

#include "console/channels.h"

namespace console {

struct SerialPortState {
    std::string device;
    int fd = -1;
    termios saved{};         // the settings the device had before the open
    bool modemLines = true;  // false on a device that has none (its ioctls refuse)
    SerialSettings settings;
    std::string queue;  // bytes the device could not take yet, at most transmitQueueSize
};

}  // namespace console

namespace host {

constexpr std::size_t transmitQueueSize = 512;

// The host device of port 1 or 2.
std::string serialDevicePath(int port);

// Whether a speed is one the ports offer.
bool supportedSpeed(std::uint16_t speed);

// The termios that a port gets for settings, from the settings it had: raw, local (no
// waiting on carrier), no flow control, reading enabled, lines lowered when the last
// descriptor closes. Expects a supported speed.
termios serialTermios(const termios& base, const console::SerialSettings& settings);

// Opens the port of settings.port. Raises 68 (no such device, not a serial device, or held
// by another program), 70 (access refused), 64 (speed, or 8 data bits with parity), 24 (a
// line not up within openTimeout).
std::shared_ptr<console::SerialPortState> openSerialPort(const console::SerialSettings& settings);

// Queues bytes for sending; waits only while the queue is full. Raises 24 when a line with
// a time-out is not up in time, 57 when the device fails.
void sendSerial(console::SerialPortState& port, std::string_view bytes);

// Waits for everything queued to leave, lowers DTR and RTS, restores the old settings and
// releases the device. Never raises.
void closeSerialPort(console::SerialPortState& port);

}  // namespace host
