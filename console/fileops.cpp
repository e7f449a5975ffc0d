// fileops.cpp: deleteFile and renameFile on the host. Names are completed by the channel
// rules and found on the host by host/files; console/fileerrors numbers the refusals.
// A rename never replaces a file: it is made with RENAME_NOREPLACE, or by link and unlink
// where the file system lacks that.
#include "console/fileops.h"

#include <cerrno>

#include "console/channels.h"
#include "console/fileerrors.h"
#include "host/files.h"

namespace console {
namespace {


void failIfOpenOnChannel(const std::string& path) {
    if (hostFileIsOpen(path)) fail(err::fileAlreadyOpen);
}

// The host files a name stands for: the one file it names, or those its last level matches.
std::vector<std::string> filesNamedBy(const CompletedName& name) {
    if (!name.hasWildcard) {
        std::string path = hostPathOf(name);
        if (host::isOrdinaryFile(path)) return {path};
        return {};
    }
    if (name.levels.empty()) return {};
    CompletedName directory = name;
    directory.levels.pop_back();
    std::string directoryPath = hostPathOf(directory);
    std::vector<std::string> files;
    for (const std::string& entry : host::matchingFiles(directoryPath, name.levels.back())) {
        files.push_back(directoryPath + "/" + entry);
    }
    return files;
}

// A missing old file is 53 only when its directory is there; otherwise a directory of
// either name is missing.
std::uint16_t missingNumber(const std::string& oldPath) {
    if (!host::entryExists(host::parentOf(oldPath))) return err::pathNotFound;
    if (!host::entryExists(oldPath)) return err::fileNotFound;
    return err::pathNotFound;
}

// A refused deletion is a lack of access (75) or else 53.
std::uint16_t deleteRefusal(int error) {
    std::uint16_t number = errorNumberFor(error, FileAction::removeFile);
    return number == err::pathFileAccessError || number == err::permissionDenied ? err::pathFileAccessError
                                                                        : err::fileNotFound;
}

// A refused rename is one of its own numbers, or else 5.
std::uint16_t renameRefusal(int error) {
    std::uint16_t number = errorNumberFor(error, FileAction::renameFile);
    switch (number) {
        case err::fileNotFound:
        case err::fileAlreadyExists:
        case err::renameAcrossDisks:
        case err::pathNotFound: return number;
        default: return err::illegalFunctionCall;
    }
}

}  // namespace

void deleteFile(std::string_view name, CallSite site) {
    StatementScope statement(site);
    CompletedName completed = completeFileName(name);
    std::vector<std::string> files = filesNamedBy(completed);
    if (files.empty()) fail(err::fileNotFound);
    for (const std::string& path : files) {
        failIfOpenOnChannel(path);
        if (int error = host::removeFile(path); error != 0)
            failOnHost(deleteRefusal(error), {"delete", path, error, {}});
    }
}

void renameFile(std::string_view oldName, std::string_view newName, CallSite site) {
    StatementScope statement(site);
    CompletedName oldFile = completeFileName(oldName);
    CompletedName newFile = completeFileName(newName);
    if (oldFile.hasWildcard || newFile.hasWildcard) fail(err::badFileName);
    std::string oldPath = hostPathOf(oldFile);
    std::string newPath = hostPathOf(newFile);
    failIfOpenOnChannel(oldPath);
    failIfOpenOnChannel(newPath);
    if (oldFile.drive != newFile.drive) fail(err::renameAcrossDisks);
    int error = host::renameNoReplace(oldPath, newPath);
    if (error == 0) return;
    if (error == ENOENT) fail(missingNumber(oldPath));
    failOnHost(renameRefusal(error), {"rename", oldPath + " to " + newPath, error, {}});
}

}  // namespace console
