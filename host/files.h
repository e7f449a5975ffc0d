// files.h: where DOS names lie on the host, and the questions and changes of the host's
// directories that opening, deleting and renaming files need, with the one way a path is
// split into its directory and its name. Drives are host directories (DOS_DRIVE_C ..
// DOS_DRIVE_Z, C: defaulting to $HOME); each level of a name is looked up ignoring ASCII
// case, and a level that does not exist keeps its upper-case spelling, so new files get
// upper-case names. Refusals are answered as errno values.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>


namespace host {

// The host directory of a drive letter (in capitals); "" when the drive is unknown.
std::string driveDirectory(char drive);

// The host path of a name's levels below base: each level found case-insensitively in the
// directory above it (the exact upper-case spelling wins a tie), or kept as it is when no
// entry matches.
std::string hostPathOf(const std::string& base, const std::vector<std::string>& levels);

// The entry of directory dir whose name equals level ignoring ASCII case, preferring the
// exact spelling; "" when there is none (or dir cannot be read).
std::string findEntryIgnoringCase(const std::string& dir, std::string_view level);

// Whether a host file name matches a DOS pattern of "?" and "*" in 8.3 style: name and
// extension are matched apart, "*" matches the rest of its part, "?" one character or none
// at the end of its part; letters compare ignoring case. Names longer than 8.3 or with a
// second dot never match.
bool matchesDosPattern(std::string_view fileName, std::string_view pattern);

// The names of the ordinary files of directory dir that match pattern, in directory order.
std::vector<std::string> matchingFiles(const std::string& dir, std::string_view pattern);

// The names of the ordinary files of directory dir (see isOrdinaryFile) that wanted accepts, in
// directory order; none when dir cannot be read, with its errno in error when given.
std::vector<std::string> ordinaryFilesOf(const std::string& dir,
                                         const std::function<bool(std::string_view name)>& wanted,
                                         int* error = nullptr);

// Whether path is a directory (or a link to one).
bool isDirectory(const std::string& path);

// Whether the directory that holds path exists.
bool parentDirectoryExists(const std::string& path);

// An environment variable that names an absolute path; "" when it is unset, empty or
// relative (a relative one would move with the current directory).
std::string absolutePathSetting(const char* name);

// The directory of this user's state files: $XDG_STATE_HOME, else $HOME/.local/state, each
// variable only when it holds an absolute path; "" when neither does.
std::string userStateDirectory();

// The process's current directory; "" when it cannot be told (removed, or out of reach), with
// the errno of that in error when given.
std::string currentDirectory(int* error = nullptr);

// Whether this process may make a new file in directory dir: 0, or the errno of the refusal
// (EACCES, EROFS, ENOENT...).
int creationRefusal(const std::string& dir);

// Who may open a file: its owner's and group's names (numbers where they have none) and its
// permission bits.
struct Ownership {
    std::string owner;
    std::string group;
    unsigned mode = 0;
};
// The ownership of the file at path; false when there is no such file.
bool ownershipOf(const std::string& path, Ownership& found);

// path with every link and "." or ".." resolved; "" when it does not exist (the errno, when
// error is given).
std::string realPath(const std::string& path, int* error = nullptr);

// Makes one directory with mode (less the umask): 0, or the errno (EEXIST for one already
// there).
int makeDirectory(const std::string& path, unsigned mode = 0777);

// Makes directory and every missing directory above it, each with mode 0700 (less the umask).
struct MadeDirectories {
    int error = 0;       // 0, or the errno of the first directory that could not be made
    std::string failed;  // that directory
};
MadeDirectories makeDirectories(const std::string& directory);

// Whether two host paths are the same file: the same device and inode when both exist, the
// same resolved path when neither does.
bool sameHostFile(const std::string& a, const std::string& b);

// Whether the file open on fd is the one at path (device and inode); without a file at
// path, whether heldPath, the path fd was opened by, names the same place.
bool descriptorHoldsFile(int fd, const std::string& heldPath, const std::string& path);

// What deleteFile and renameFile need of a directory entry.
bool entryExists(const std::string& path);  // anything there, a dangling link included
// A regular file (or a link to one) whose name does not start with a dot, the host's mark
// of a hidden file: what a pattern of names may stand for.
bool isOrdinaryFile(const std::string& path);
// The directory part of a path ("." for a bare name, "/" at the root).
std::string parentOf(const std::string& path);
// The name after the last slash (the whole path when it has none).
std::string baseNameOf(const std::string& path);
// Removes a file; 0 or the errno of the refusal.
int removeFile(const std::string& path);
// Renames without ever replacing newPath; 0 or the errno of the refusal.
int renameNoReplace(const std::string& oldPath, const std::string& newPath);

}  // namespace host
