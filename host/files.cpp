// files.cpp: drive directories, case-insensitive lookup of DOS levels in host
// directories, DOS wildcard matching, file identities, and the removal and renaming of
// files.
#include "host/files.h"

#include "host/text.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>

namespace host {
namespace {


// Turns DOS-style names into host paths and answers errno-style questions about the files there. A
// directory such as the one driveDirectory returns serves as the base for hostPathOf, which looks
// each level up with findEntryIgnoringCase and appends it through joined, adding a slash only
// where one is missing. Listing goes from matchingFiles through ordinaryFilesOf, with
// matchesDosPattern as its filter. Failures come back as an empty result, false or an errno, and
// nothing is remembered between calls: the environment and the file system are asked afresh each
// time.
std::string joined(const std::string& dir, std::string_view name) {
    if (dir.empty()) return std::string(name);
    std::string path = dir;
    if (path.back() != '/') path += '/';
    path += name;
    return path;
}

// One part of an 8.3 name against one part of a pattern: "*" takes the rest, "?" one
// character or none at the end of the name part.
bool partMatches(std::string_view name, std::string_view pattern) {
    std::size_t n = 0;
    for (char p : pattern) {
        if (p == '*') return true;
        if (p == '?') {
            if (n < name.size()) ++n;
            continue;
        }
        if (n >= name.size() || upperLetter(name[n]) != upperLetter(p)) return false;
        ++n;
    }
    // Without a star the name part must be used up: FOO against FO ends with n at 2 of 3 and
    // fails. An empty pattern part therefore matches only an empty name part.
    return n == name.size();
}

// Both parts are views into the string that was split, so that string must outlive them.
struct SplitName {
    std::string_view base;
    std::string_view extension;
    bool valid = true;
};

// Splits at the first dot: A.B.C becomes A and B.C, and the dot left in the extension makes it
// invalid. FOO and FOO. both give an empty extension and so match alike.
SplitName splitAtDot(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {name, {}, true};
    std::string_view extension = name.substr(dot + 1);
    return {name.substr(0, dot), extension, extension.find('.') == std::string_view::npos};
}

}  // namespace

std::string driveDirectory(char drive) {
    drive = upperLetter(drive);
    // The letter is already in capitals here, so c passes as C, while A, B and anything that is
    // not a letter get no directory.
    if (drive < 'C' || drive > 'Z') return {};
    std::string variable = std::string("DOS_DRIVE_") + drive;
    const char* value = std::getenv(variable.c_str());
    // A variable set to nothing counts as unset, so C still falls back to HOME and the other
    // drives stay unknown.
    if (value != nullptr && *value != '\0') return value;
    if (drive != 'C') return {};
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) : std::string();
}

std::string findEntryIgnoringCase(const std::string& dir, std::string_view level) {
    DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
    if (stream == nullptr) return {};
    std::string found;
    while (const dirent* entry = readdir(stream)) {
        std::string_view name = entry->d_name;
        if (!sameIgnoringCase(name, level)) continue;
        // The name is copied because the next readdir may overwrite the entry. The search goes on
        // after an inexact match, so without an exact spelling the last match in directory order
        // is returned.
        found = name;
        if (name == level) break;  // the exact spelling wins a tie
    }
    closedir(stream);
    return found;
}

std::string hostPathOf(const std::string& base, const std::vector<std::string>& levels) {
    std::string path = base;
    for (const std::string& level : levels) {
        std::string entry = findEntryIgnoringCase(path, level);
        // Once a level is missing, the lookups below it cannot open their directory either, so the
        // remaining levels keep their spelling too.
        path = joined(path, entry.empty() ? std::string_view(level) : std::string_view(entry));
    }
    return path;
}

bool matchesDosPattern(std::string_view fileName, std::string_view pattern) {
    SplitName name = splitAtDot(fileName);
    SplitName wanted = splitAtDot(pattern);
    // The length is checked before the parts are compared, since a star would otherwise accept a
    // base of more than eight characters.
    if (!name.valid || !wanted.valid || name.base.size() > 8) return false;
    return partMatches(name.base, wanted.base) && partMatches(name.extension, wanted.extension);
}

std::vector<std::string> ordinaryFilesOf(const std::string& dir,
                                         const std::function<bool(std::string_view name)>& wanted,
                                         int* error) {
    std::vector<std::string> names;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) {
        // error is written only on failure, so a caller that wants to tell an empty directory from
        // an unreadable one must set it to 0 first.
        if (error != nullptr) *error = errno;
        return names;
    }
    while (const dirent* entry = readdir(stream)) {
        std::string_view name = entry->d_name;
        // Names that start with a dot are the host's hidden files.
        if (name.empty() || name[0] == '.' || !wanted(name)) continue;
        struct stat info {};
        // The entry is looked up relative to the open directory, and with flags 0 links are
        // followed: a link to a regular file is listed, a dangling one is skipped.
        if (fstatat(dirfd(stream), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        names.emplace_back(name);
    }
    closedir(stream);
    return names;
}

std::vector<std::string> matchingFiles(const std::string& dir, std::string_view pattern) {
    auto wanted = [pattern](std::string_view name) { return matchesDosPattern(name, pattern); };
    // No error pointer is passed, so a directory that cannot be read looks the same as one without
    // matches.
    return ordinaryFilesOf(dir.empty() ? "." : dir, wanted);
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool parentDirectoryExists(const std::string& path) { return isDirectory(parentOf(path)); }

std::string absolutePathSetting(const char* name) {
    const char* value = std::getenv(name);
    // Testing the first character also rejects an empty value, whose first character is the
    // terminator.
    return value != nullptr && value[0] == '/' ? std::string(value) : std::string();
}

std::string userStateDirectory() {
    if (std::string state = absolutePathSetting("XDG_STATE_HOME"); !state.empty()) return state;
    std::string home = absolutePathSetting("HOME");
    // An empty home is returned as it is; appending to it would give /.local/state at the root of
    // the file system.
    return home.empty() ? home : home + "/.local/state";
}

std::string currentDirectory(int* error) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) != nullptr) return buffer;
    if (error != nullptr) *error = errno;
    return {};
}

int creationRefusal(const std::string& dir) {
    // Making an entry needs write permission on the directory and search permission to reach names
    // in it. access judges by the real user and group ids, not the effective ones.
    return access(dir.c_str(), W_OK | X_OK) == 0 ? 0 : errno;
}

bool ownershipOf(const std::string& path, Ownership& found) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    const passwd* user = getpwuid(info.st_uid);
    const group* team = getgrgid(info.st_gid);
    // The user and group records lie in static storage that later lookups may overwrite, so the
    // names are copied out at once. An id without a record is written as its number.
    found.owner = user != nullptr ? user->pw_name : std::to_string(info.st_uid);
    found.group = team != nullptr ? team->gr_name : std::to_string(info.st_gid);
    // The mask drops the file type and keeps the permissions with the set-id and sticky bits.
    found.mode = info.st_mode & 07777;
    return true;
}

std::string realPath(const std::string& path, int* error) {
    char buffer[PATH_MAX];
    if (realpath(path.c_str(), buffer) != nullptr) return buffer;
    if (error != nullptr) *error = errno;
    return {};
}

int makeDirectory(const std::string& path, unsigned mode) {
    return mkdir(path.c_str(), static_cast<mode_t>(mode)) == 0 ? 0 : errno;
}

MadeDirectories makeDirectories(const std::string& directory) {
    // The search starts at 1 so that the leading slash of an absolute path does not yield an empty
    // part: /a/b is made as /a, then /a/b.
    for (std::size_t slash = directory.find('/', 1);; slash = directory.find('/', slash + 1)) {
        std::string part = directory.substr(0, slash);
        // EEXIST is passed over at each level, also where a plain file has the name; the next
        // level down then fails with ENOTDIR and is the one reported.
        if (int error = makeDirectory(part, 0700); error != 0 && error != EEXIST) return {error, part};
        if (slash == std::string::npos) return {};
    }
}

namespace {

// Inode numbers are unique only within one file system, so the device has to be compared as well.
struct FileIdentity {
    dev_t device;
    ino_t inode;
    bool operator==(const FileIdentity&) const = default;
};

bool identityOfPath(const std::string& path, FileIdentity& identity) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) return false;
    identity = {info.st_dev, info.st_ino};
    return true;
}

// A path with its directory resolved, for files that do not exist yet.
std::string resolvedPath(const std::string& path) {
    std::string resolved = realPath(parentOf(path));
    // When the directory cannot be resolved either, the path is compared as it was spelled.
    return resolved.empty() ? path : resolved + "/" + baseNameOf(path);
}

}  // namespace

bool sameHostFile(const std::string& a, const std::string& b) {
    FileIdentity first{};
    FileIdentity second{};
    bool firstExists = identityOfPath(a, first);
    bool secondExists = identityOfPath(b, second);
    if (firstExists && secondExists) return first == second;
    // If just one of the two exists they cannot be the same file, and the paths are not compared.
    return !firstExists && !secondExists && resolvedPath(a) == resolvedPath(b);
}

bool descriptorHoldsFile(int fd, const std::string& heldPath, const std::string& path) {
    FileIdentity wanted{};
    struct stat info {};
    // The descriptor still identifies its file after a rename, when heldPath may no longer lead to
    // it, so identity is tried before the paths.
    if (identityOfPath(path, wanted) && fstat(fd, &info) == 0)
        return FileIdentity{info.st_dev, info.st_ino} == wanted;
    return sameHostFile(heldPath, path);
}

bool entryExists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

bool isOrdinaryFile(const std::string& path) {
    struct stat info {};
    std::string name = baseNameOf(path);
    // A path ending in a slash has an empty base name and is refused before name[0] is looked at.
    return !name.empty() && name[0] != '.' && stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

std::string parentOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    // For /x the part before the slash is empty, so the root is named explicitly.
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path) {
    std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

int removeFile(const std::string& path) { return unlink(path.c_str()) == 0 ? 0 : errno; }

// RENAME_NOREPLACE, or link and unlink where the file system lacks it.
int renameNoReplace(const std::string& oldPath, const std::string& newPath) {
    if (renameat2(AT_FDCWD, oldPath.c_str(), AT_FDCWD, newPath.c_str(), RENAME_NOREPLACE) == 0) {
        return 0;
    }
    // Only these two errors lead to the fallback; another one, such as EEXIST for a taken name, is
    // the final answer.
    if (errno != EINVAL && errno != ENOSYS) return errno;
    // link also refuses an existing newPath, which keeps the promise not to replace it.
    if (link(oldPath.c_str(), newPath.c_str()) != 0) return errno;
    if (unlink(oldPath.c_str()) != 0) {
        // errno is saved before the second unlink can change it. Taking the new name away again
        // leaves the file under its old name alone.
        int error = errno;
        unlink(newPath.c_str());
        return error;
    }
    return 0;
}

}  // namespace host
