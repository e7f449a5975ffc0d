// sharedfile.h: whole files that several processes read and change at once, one record a
// line (the contacts file, the macro store). Writers hold an exclusive open-file-description
// lock (fcntl, F_OFD_SETLKW) on the whole file, readers a shared one, so no reader sees a
// write in progress and no two writers mix. Such a file changes in two ways only: lines are
// added at its end (cut back when the write fails), or a replacement is written beside it
// in the same directory, synced and renamed over it. Since a rename puts another file at the
// path, locks are taken at the path: once locked, the descriptor must still name the file
// there (device and inode), else it is opened and locked again. A killed rewrite leaves its
// replacement behind; the next rewrite removes it, under the lock. Hold SIGINT, SIGTERM and
// SIGHUP off (host::SignalsHeld) around every change, so that a write completes or never
// starts. Results are descriptors, sizes and errno values; nothing here raises.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace host {

enum class LockKind : std::uint8_t { shared, exclusive };

// Waits for the whole-file lock of fd (a wait cut short by a signal goes on); shared needs
// fd open for reading, exclusive for writing. 0 or the errno (ENOLCK, EINVAL where the file
// system has no such locks).
int lockWholeFile(int fd, LockKind kind);
int unlockWholeFile(int fd);

// Whether fd still names the file at path (same device and inode): false once a rewrite
// renamed another file over it, or the file was removed. For a descriptor held open across
// locks (a channel), to be asked each time its lock is taken.
bool stillAtPath(int fd, const std::string& path);

// A descriptor of the file at a path, holding its whole-file lock.
struct LockedFile {
    int fd = -1;    // -1 when none is held
    int error = 0;  // why none is held: the errno of the open or the lock
    bool lockRefused = false;  // the file opened, but the lock was refused
};

// createMode 0: the file must exist (ENOENT otherwise); else a missing file is made with
// that mode (before the umask). A shared lock opens the file for reading only, an
// exclusive one for reading and writing.
inline constexpr unsigned mustExist = 0;
LockedFile lockAtPath(const std::string& path, LockKind kind, unsigned createMode = mustExist);

// Gives up the lock and the descriptor.
void releaseFile(LockedFile& file);

// The bytes of a whole file, mapped where it is a regular file and copied where it is not.
// A mapping stays readable after the lock is given up as long as nobody cuts the file below
// what was mapped: writers cut only bytes that no reader can have seen (a failed append),
// or a tail they found unfinished; a reader that keeps bytes beyond its lock and may have
// mapped such a tail copies them first (keepBeyondLock).
struct FileBytes {
    void* mapped = nullptr;
    std::size_t size = 0;
    std::string copied;

    FileBytes() = default;
    FileBytes(const FileBytes&) = delete;
    FileBytes& operator=(const FileBytes&) = delete;
    ~FileBytes();
    std::string_view view() const;
    // Trades the mapping for a copy of its first size bytes.
    void keepBeyondLock(std::size_t size);
};

// Reads all of fd from its start into bytes. 0 or the errno.
int readWhole(int fd, FileBytes& bytes);

// Writes the pieces, one after the other, at offset end of the locked file in one write
// where the file takes them. Whatever lies beyond end is cut off first (an unfinished tail
// the caller found), and a write that fails part-way is cut back to end, so no torn line
// stays. 0 or the errno.
int appendAt(int fd, std::int64_t end, std::span<const std::string_view> pieces);
inline int appendAt(int fd, std::int64_t end, std::initializer_list<std::string_view> pieces) {
    return appendAt(fd, end, std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

// Replaces the file at path, which lockedFd holds the exclusive lock of, by one made of the
// pieces: stale replacements are removed, the new file is written beside it with the old
// file's permissions, synced, and renamed over it. The caller then releases lockedFd; a
// waiter that wakes on the old file finds the new one at the path. 0 or the errno; on
// failure the old file stays as it was and nothing is left beside it.
int replaceFile(const std::string& path, int lockedFd, std::span<const std::string_view> pieces);
inline int replaceFile(const std::string& path, int lockedFd,
                       std::initializer_list<std::string_view> pieces) {
    return replaceFile(path, lockedFd,
                       std::span<const std::string_view>(pieces.begin(), pieces.size()));
}

// The last steps of every replacement, whoever made fd, a new file at replacement beside
// path: the pieces are written into it, it gets mode where one is given, reaches the disk
// (unless the caller syncs it later with others) and is renamed over path. fd is closed; on
// failure replacement is removed and the old file stays. 0 or the errno.
int renameReplacementOver(int fd, const std::string& replacement, const std::string& path,
                          std::optional<unsigned> mode, std::span<const std::string_view> pieces,
                          bool syncNow = true);

}  // namespace host
