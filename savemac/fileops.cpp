// fileops.cpp: deleteFile and renameFile on the host. Names are completed by the channel
// rules and found on the host by host/hostfiles, which also turns refusals into numbers.
// A rename never replaces a file: it is made with RENAME_NOREPLACE, or by link and unlink
// where the file system lacks that.
#include "savemac/fileops.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "console/channels.h"
#include "host/hostfiles.h"

namespace savemac {
namespace {


bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

// An ordinary file as a pattern finds it: a regular file (or a link to one) whose name does
// not start with a dot, the host's mark of a hidden file.
bool isOrdinaryFile(const std::string& path) {
    struct stat info {};
    std::size_t slash = path.rfind('/');
    std::size_t nameStart = slash == std::string::npos ? 0 : slash + 1;
    return nameStart < path.size() && path[nameStart] != '.' && stat(path.c_str(), &info) == 0 &&
           S_ISREG(info.st_mode);
}

std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

void failIfOpenOnChannel(const std::string& path) {
    for (const console::ChannelEntry* entry : console::openChannels()) {
        if (entry->kind == console::ChannelKind::diskFile &&
            console::sameHostFile(entry->hostPath, path)) {
            console::fail(console::err::fileAlreadyOpen);
        }
    }
}

// The host files a name stands for: the one file it names, or those its last level matches.
std::vector<std::string> filesNamedBy(const console::CompletedName& name) {
    if (!name.hasWildcard) {
        std::string path = host::hostPathOf(name);
        if (isOrdinaryFile(path)) return {path};
        return {};
    }
    if (name.levels.empty()) return {};
    console::CompletedName directory = name;
    directory.levels.pop_back();
    std::string directoryPath = host::hostPathOf(directory);
    std::vector<std::string> files;
    for (const std::string& entry : host::matchingFiles(directoryPath, name.levels.back())) {
        files.push_back(directoryPath + "/" + entry);
    }
    return files;
}

// Renames without ever replacing newPath; returns 0 or the errno of the refusal.
int renameNoReplace(const std::string& oldPath, const std::string& newPath) {
    if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    if (errno != EINVAL && errno != ENOSYS) return errno;
    if (link(oldPath.c_str(), newPath.c_str()) != 0) return errno;
    if (unlink(oldPath.c_str()) != 0) {
        int error = errno;
        unlink(newPath.c_str());
        return error;
    }
    return 0;
}

// A missing old file is 53 only when its directory is there; otherwise a directory of
// either name is missing.
std::uint16_t missingNumber(const std::string& oldPath) {
    if (!exists(parentOf(oldPath))) return console::err::pathNotFound;
    if (!exists(oldPath)) return console::err::fileNotFound;
    return console::err::pathNotFound;
}

// A refused deletion is a lack of access (75) or else 53.
std::uint16_t deleteRefusal(int error) {
    std::uint16_t number = host::errorNumberFor(error, host::FileAction::removeFile);
    return number == console::err::pathFileAccessError || number == console::err::permissionDenied ? console::err::pathFileAccessError
                                                                        : console::err::fileNotFound;
}

// A refused rename is one of its own numbers, or else 5.
std::uint16_t renameRefusal(int error) {
    std::uint16_t number = host::errorNumberFor(error, host::FileAction::renameFile);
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
        if (unlink(path.c_str()) != 0) console::fail(deleteRefusal(errno));
    }
}

void renameFile(std::string_view oldName, std::string_view newName, console::CallSite site) {
    console::StatementScope statement(site);
    console::CompletedName oldFile = console::completeFileName(oldName);
    console::CompletedName newFile = console::completeFileName(newName);
    if (oldFile.hasWildcard || newFile.hasWildcard) console::fail(console::err::badFileName);
    std::string oldPath = host::hostPathOf(oldFile);
    std::string newPath = host::hostPathOf(newFile);
    failIfOpenOnChannel(oldPath);
    failIfOpenOnChannel(newPath);
    if (oldFile.drive != newFile.drive) console::fail(console::err::renameAcrossDisks);
    int error = renameNoReplace(oldPath, newPath);
    if (error == 0) return;
    if (error == ENOENT) console::fail(missingNumber(oldPath));
    console::fail(renameRefusal(error));
}

}  // namespace savemac
