// fdio.h: reading and writing file descriptors whole. Every loop that hands bytes to a
// descriptor lives here once: a write cut short by a signal or a full pipe goes on where it
// stopped. Results are errno values (0 for success); nothing here raises.
#pragma once

#include <cstddef>
#include <span>
#include <string>
#include <string_view>

namespace host {

// The descriptors every process starts with.
constexpr int standardInput = 0;
constexpr int standardOutput = 1;
constexpr int standardError = 2;

// Writes every byte of bytes. Returns 0, or the errno of the failure; a descriptor that
// takes nothing at all (0 bytes written) counts as full, ENOSPC. done, when given, receives
// how many bytes went out, also on failure. A non-blocking descriptor is waited on.
int writeAll(int fd, std::string_view bytes, std::size_t* done = nullptr);

// Writes the pieces one after the other, as writeAll does one string: gathered (writev), so
// that bytes in several places go out without being copied together first.
int writeAllOf(int fd, std::span<const std::string_view> pieces, std::size_t* done = nullptr);

// One read of at most size bytes, restarted after a signal. Returns the count (0 at the end)
// or -errno.
long readSome(int fd, char* buffer, std::size_t size);

// Reads until size bytes are there or the end comes: fewer than size only at the end.
// Returns the count or -errno.
long readFull(int fd, char* buffer, std::size_t size);

// Appends everything up to the end to bytes. Returns 0 or the errno of the failure (what was
// read before it stays in bytes).
int readToEnd(int fd, std::string& bytes);

// Writes as much of bytes as the descriptor takes now, without waiting on a full one: for a
// line that, like a serial line without flow control, loses what nobody reads. Returns how
// many bytes went out.
std::size_t writeWhatFits(int fd, std::string_view bytes);

// One descriptor to wait for: fd -1 is left out. The results say what it has now.
struct Watched {
    int fd = -1;
    bool readable = false;  // data, or the end, can be read without waiting
    bool failed = false;    // an error condition, or not an open descriptor
};

// Waits until one of the descriptors is readable or has failed, or timeoutMs (-1: for ever)
// has passed, or a signal has come. Returns 0, or the errno of a failure of the wait.
int waitForInput(std::span<Watched> watched, int timeoutMs);

// Has what was written to fd reach the disk. 0, or the errno; a file that cannot be synced
// (EINVAL: a pipe, or a file system without it) counts as synced, there being nothing more
// to wait for.
int syncToDisk(int fd);

// Closes a descriptor this process owns; errors are of no use to anyone here.
void closeDescriptor(int fd);

}  // namespace host
