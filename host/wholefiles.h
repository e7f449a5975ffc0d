// wholefiles.h: files read and replaced whole, for the companions that keep small files of
// their own (a directory of cards, a status file). A file is replaced atomically: the new
// text goes to a temporary file beside it, reaches the disk, and is renamed over the old
// one, so a reader or a crash sees the old text or the new, never a torn one (the last steps
// are host/sharedfile's, the directories' questions host/files's). Results are values and
// errno numbers; nothing here raises.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace host {

struct ReadFile {
    std::optional<std::string> bytes;  // none when the file could not be read
    int error = 0;                     // the errno then (ENOENT for a missing file)
};

ReadFile readWholeFile(const std::string& path);

// Writes bytes to path through a temporary file in the same directory and a rename; an
// existing file's permissions are kept. 0 or the errno of the failure (the old file stays).
// The new text reaches the disk before the rename, unless the caller writes many files and
// syncs them all at once afterwards (syncFileSystemOf): the rename still replaces whole.
enum class Durability { syncedNow, syncedByCaller };
int replaceFile(const std::string& path, std::string_view bytes, Durability durability = Durability::syncedNow);

// Removes the temporaries that replacements in dir left when they were killed before their
// rename: regular files named ".NAME.PID.new" for a NAME that isReplaced accepts; any other
// name stays. For a caller that holds the lock under which every replacement in dir is made,
// so that none of them is still being written.
void removeLeftReplacements(const std::string& dir, bool (*isReplaced)(std::string_view name));

// Has the files at paths, and the directory dir that holds them, reach the disk; 0 or the
// errno of the first failure.
int syncFiles(const std::vector<std::string>& paths, const std::string& dir);

// The names of the regular files of dir whose names end with suffix and do not start with a
// dot, sorted; none when dir cannot be read (error says why).
struct DirectoryNames {
    std::vector<std::string> names;
    int error = 0;
};
DirectoryNames filesEndingWith(const std::string& dir, std::string_view suffix);

// A new file of this user's only, holding bytes, in $TMPDIR (or /tmp), its name starting
// with nameStart and ending with suffix; path is empty (and error the errno) on failure.
struct TemporaryFile {
    std::string path;
    int error = 0;
};
TemporaryFile makeTemporaryFile(std::string_view nameStart, std::string_view suffix, std::string_view bytes);


// Whether the descriptor is a terminal (standard input 0, output 1).
bool isTerminal(int fd);

}  // namespace host
