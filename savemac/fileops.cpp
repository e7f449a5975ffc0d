// fileops.cpp: deleteFile and renameFile on the host. Names are completed by the channel
// rules and found on the host by host/files; console/fileerrors numbers the refusals.
// A rename never replaces a file: it is made with RENAME_NOREPLACE, or by link and unlink
// where the file system lacks that.
#include "savemac/fileops.h"

#include <cerrno>

#include "console/channels.h"
#include "console/fileerrors.h"
#include "host/files.h"

namespace savemac {
namespace {


void failIfOpenOnChannel(const std::string& path) {
    if (console::hostFileIsOpen(path)) console::fail(console::err::fileAlreadyOpen);
}

// The host files a name stands for: the one file it names, or those its last level matches.
std::vector<std::string> filesNamedBy(const console::CompletedName& name) {
    if (!name.hasWildcard) {
        std::string path = console::hostPathOf(name);
        if (host::isOrdinaryFile(path)) return {path};
        return {};
    }
    if (name.levels.empty()) return {};
    console::CompletedName directory = name;
    directory.levels.pop_back();
    std::string directoryPath = console::hostPathOf(directory);
    std::vector<std::string> files;
    for (const std::string& entry : host::matchingFiles(directoryPath, name.levels.back())) {
        files.push_back(directoryPath + "/" + entry);
    }
    return files;
}

// A missing old file is 53 only when its directory is there; otherwise a directory of
// either name is missing.
std::uint16_t missingNumber(const std::string& oldPath) {
    if (!host::entryExists(host::parentOf(oldPath))) return console::err::pathNotFound;
    if (!host::entryExists(oldPath)) return console::err::fileNotFound;
    return console::err::pathNotFound;
}

// A refused deletion is a lack of access (75) or else 53.
std::uint16_t deleteRefusal(int error) {
    std::uint16_t number = console::errorNumberFor(error, console::FileAction::removeFile);
    return number == console::err::pathFileAccessError || number == console::err::permissionDenied ? console::err::pathFileAccessError
                                                                        : console::err::fileNotFound;
}

// A refused rename is one of its own numbers, or else 5.
std::uint16_t renameRefusal(int error) {
    std::uint16_t number = console::errorNumberFor(error, console::FileAction::renameFile);
    switch (number) {
        case console::err::fileNotFound:
        case console::err::fileAlreadyExists:
        case console::err::renameAcrossDisks:
        case console::err::pathNotFound: return number;
        default: return console::err::illegalFunctionCall;
    }
}

}  // namespace

void deleteFile(std::string_view name, console::CallSite site) {
    console::StatementScope statement(site);
    console::CompletedName completed = console::completeFileName(name);
    std::vector<std::string> files = filesNamedBy(completed);
    if (files.empty()) console::fail(console::err::fileNotFound);
    for (const std::string& path : files) {
        failIfOpenOnChannel(path);
        if (int error = host::removeFile(path); error != 0)
            console::failOnHost(deleteRefusal(error), {"delete", path, error, {}});
    }
}

void renameFile(std::string_view oldName, std::string_view newName, console::CallSite site) {
    console::StatementScope statement(site);
    console::CompletedName oldFile = console::completeFileName(oldName);
    console::CompletedName newFile = console::completeFileName(newName);
    if (oldFile.hasWildcard || newFile.hasWildcard) console::fail(console::err::badFileName);
    std::string oldPath = console::hostPathOf(oldFile);
    std::string newPath = console::hostPathOf(newFile);
    failIfOpenOnChannel(oldPath);
    failIfOpenOnChannel(newPath);
    if (oldFile.drive != newFile.drive) console::fail(console::err::renameAcrossDisks);
    int error = host::renameNoReplace(oldPath, newPath);
    if (error == 0) return;
    if (error == ENOENT) console::fail(missingNumber(oldPath));
    console::failOnHost(renameRefusal(error), {"rename", oldPath + " to " + newPath, error, {}});
}

}  // namespace savemac
