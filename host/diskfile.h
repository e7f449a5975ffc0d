// diskfile.h: the descriptor side of a disk file: opening it without hanging on a FIFO,
// finding the end mark near its end, cutting it, reading it and closing it. Results are
// descriptors, sizes and errno values; nothing here raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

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

// Opens path for writing as a command line's redirection does: created when missing (mode
// 0666 less the umask), emptied unless append, every write at the end when append.
OpenedFile openRedirection(const std::string& path, bool append);

// The position of the first byte mark among the last window bytes of the file, or -1.
std::int64_t markNearEnd(int fd, std::uint8_t mark, std::size_t window);

// Cuts a regular file to size; a device or FIFO is left as it is. 0 or the errno.
int cutRegularFile(int fd, std::int64_t size);

// How a locked write begins: with the file as it is, emptied first (an output file's old
// contents), or cut at the first mark among the last markWindow bytes (an append over an
// end mark).
enum class WriteStart : std::uint8_t { asItIs, emptied, cutAtMark };

struct LockedWrite {
    WriteStart start = WriteStart::asItIs;
    std::uint8_t mark = 0;
    std::size_t markWindow = 0;
    // A write that fails part-way cuts the file back to where these bytes began, so that no
    // torn piece remains (for a file written at its end).
    bool cutBackOnFailure = false;
};

// Writes every byte of bytes in one write where the file takes them, holding an exclusive
// open-file-description lock on the whole file, so that writers in other processes (and
// clients of a network file system that honours POSIX locks) interleave whole pieces. The
// start step happens under the same lock, in the file as it is then. 0 or the errno.
int writeLocked(int fd, std::string_view bytes, const LockedWrite& how);

// The size of the file of fd; -1 when it has none (a device, a FIFO) or fstat fails.
std::int64_t fileSizeOf(int fd);

// Reads size bytes of fd at offset into bytes (fewer at the end of the file). 0 or the errno.
int readAt(int fd, std::int64_t offset, std::size_t size, std::string& bytes);

// Adds bytes at the end of the file at path (made when missing) and syncs it to disk: for a
// side file that keeps what was taken out of another. 0 or the errno.
int appendToFileAt(const std::string& path, std::string_view bytes);

// Closes fd; 0 or the errno of a failure that may have lost written data.
int closeDiskFile(int fd);

}  // namespace host
