// diskfile.h: the descriptor side of a disk file: opening it without hanging on a FIFO,
// finding the end mark near its end, cutting it, reading it and closing it. Results are
// descriptors, sizes and errno values; nothing here raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace host {

enum class DiskOpen : std::uint8_t {
    read,          // an existing file, for reading
    appendWrite,   // created when missing, every write at the end
    randomWrite,   // created when missing, written from its start
};

struct OpenedFile {
    int fd = -1;
    int error = 0;  // the errno of the refusal when fd is -1
};

// Opens path. A directory is refused with EISDIR; a file that may be written but not read is
// still opened for writing.
OpenedFile openDiskFile(const std::string& path, DiskOpen how);

// The position of the first byte mark among the last window bytes of the file, or -1.
std::int64_t markNearEnd(int fd, std::uint8_t mark, std::size_t window);

// Cuts a regular file to size; a device or FIFO is left as it is. 0 or the errno.
int cutRegularFile(int fd, std::int64_t size);

// Closes fd; 0 or the errno of a failure that may have lost written data.
int closeDiskFile(int fd);

}  // namespace host
