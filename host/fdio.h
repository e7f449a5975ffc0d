// fdio.h: reading and writing file descriptors whole. Every loop that hands bytes to a
// descriptor lives here once: a write cut short by a signal or a full pipe goes on where it
// stopped. Results are errno values (0 for success); nothing here raises.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace host {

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

}  // namespace host
