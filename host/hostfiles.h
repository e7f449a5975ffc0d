// hostfiles.h: where DOS names lie on the host, and what the host's refusals mean as error
// numbers. Drives are host directories (DOS_DRIVE_C .. DOS_DRIVE_Z, C: defaulting to $HOME);
// each level of a name is looked up ignoring ASCII case, and a level that does not exist
// keeps its upper-case spelling, so new files get upper-case names. Nothing here opens a
// channel; console/channels builds on it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "console/channels.h"

namespace host {

// The host directory of a drive letter (in capitals); "" when the drive is unknown.
std::string driveDirectory(char drive);

// The host path of a completed name: hostBase, then each level found case-insensitively in
// the directory above it (the exact upper-case spelling wins a tie), or kept as it is when
// no entry matches.
std::string hostPathOf(const console::CompletedName& name);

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

// What a file operation was doing when the host refused it, for the error number.
enum class FileAction : std::uint8_t {
    openInput,    // an existing file opened for reading
    openOutput,   // created or emptied for writing
    openAppend,   // created or opened to write after its data
    writeData,    // bytes handed to an open file
    removeFile,   // deleting
    renameFile,   // giving a new name
};

// The error number for errno err during action on path. A missing entry (ENOENT) is a
// missing directory (76) when the directory that path names for it does not exist; without
// a path it is taken as a missing file.
std::uint16_t errorNumberFor(int err, FileAction action, const std::string& path = {});

// Whether the directory that holds path exists.
bool parentDirectoryExists(const std::string& path);

// The open action of a channel mode (random counts as append: it creates a missing file).
FileAction openActionOf(console::OpenMode mode);

}  // namespace host
