// fileerrors.h: what the host's refusals (errno values) mean as error numbers, by what the
// file operation was doing.
#pragma once

#include <cstdint>
#include <string>

#include "console/channels.h"

namespace console {

// What a file operation was doing when the host refused it, for the error number.
enum class FileAction : std::uint8_t {
    openInput,    // an existing file opened for reading
    openOutput,   // created or emptied for writing
    openAppend,   // created or opened to write after its data
    writeData,    // bytes handed to an open file
    removeFile,   // deleting
    renameFile,   // giving a new name
};

// The error number for errno error during action on path. A missing entry (ENOENT) is a
// missing directory (76) when the directory that path names for it does not exist; without
// a path it is taken as a missing file.
std::uint16_t errorNumberFor(int error, FileAction action, const std::string& path = {});

// Raises the error of bytes handed to the file at path that the host refused with error.
[[noreturn]] void failWrite(int error, const std::string& path);

// The open action of a channel mode (random counts as append: it creates a missing file).
FileAction openActionOf(OpenMode mode);

}  // namespace console
