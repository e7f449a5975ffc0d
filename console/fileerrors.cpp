// fileerrors.cpp: the table from errno to error number. A missing entry is told apart from
// a missing directory by looking at the directory, the one host question asked here.
#include "console/fileerrors.h"

#include <cerrno>

#include "console/errors.h"
#include "host/files.h"

namespace console {

void failWrite(int error, const std::string& path) {
    failOnHost(errorNumberFor(error, FileAction::writeData), {"write", path, error, {}});
}

FileAction openActionOf(OpenMode mode) {
    switch (mode) {
        case OpenMode::input: return FileAction::openInput;
        case OpenMode::output: return FileAction::openOutput;
        case OpenMode::random:
        case OpenMode::append: return FileAction::openAppend;
    }
    return FileAction::openAppend;
}

namespace {

// The number of a refusal that no row of the table names.
std::uint16_t otherFailure(FileAction action) {
    switch (action) {
        case FileAction::openInput: return err::fileNotFound;
        case FileAction::openOutput: return err::tooManyFiles;
        case FileAction::openAppend: return err::pathFileAccessError;
        case FileAction::writeData: return err::deviceIoError;
        case FileAction::removeFile: return err::fileNotFound;
        case FileAction::renameFile: return err::illegalFunctionCall;
    }
    return err::deviceIoError;
}

std::uint16_t missingEntry(FileAction action, const std::string& path) {
    bool directoryMissing = !path.empty() && !host::parentDirectoryExists(path);
    switch (action) {
        case FileAction::removeFile: return err::fileNotFound;
        case FileAction::writeData: return err::deviceIoError;
        case FileAction::openInput:
        case FileAction::renameFile: return directoryMissing ? err::pathNotFound : err::fileNotFound;
        case FileAction::openOutput:
        case FileAction::openAppend: return directoryMissing ? err::pathNotFound : otherFailure(action);
    }
    return err::fileNotFound;
}

// Refused for lack of access: 58 for a rename, whose refusals all read "already exists".
std::uint16_t accessRefused(FileAction action) {
    return action == FileAction::renameFile ? err::fileAlreadyExists : err::pathFileAccessError;
}

}  // namespace

std::uint16_t errorNumberFor(int error, FileAction action, const std::string& path) {
    switch (error) {
        case ENOENT: return missingEntry(action, path);
        case ENOTDIR:
        case ELOOP: return action == FileAction::writeData ? err::deviceIoError : err::pathNotFound;
        case EACCES:
        case EPERM: return accessRefused(action);
        // A directory where a file was expected: access to that path is refused.
        case EISDIR: return accessRefused(action);
        // The file is held by another program (locked, busy, a running executable).
        case EAGAIN:
        case EBUSY:
        case ETXTBSY: return action == FileAction::renameFile ? err::fileAlreadyExists : err::permissionDenied;
        // The disk is write-protected.
        case EROFS: return err::permissionDenied;
        case EEXIST:
        case ENOTEMPTY: return action == FileAction::renameFile ? err::fileAlreadyExists : otherFailure(action);
        case EXDEV: return action == FileAction::renameFile ? err::renameAcrossDisks : otherFailure(action);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            // Full at a write; at a create the directory (or the disk) has no room for it.
            return action == FileAction::writeData ? err::diskFull : action == FileAction::openInput ? err::fileNotFound : err::tooManyFiles;
        case EMFILE:
        case ENFILE: return err::tooManyFiles;
        case ENOMEM: return err::outOfMemory;
        case ENAMETOOLONG: return err::badFileName;
        case EIO: return err::deviceIoError;
        default: return otherFailure(action);
    }
}

}  // namespace console
