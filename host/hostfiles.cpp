// hostfiles.cpp: drive directories, case-insensitive lookup of DOS levels in host
// directories, DOS wildcard matching, and the table that turns a host refusal (errno) into
// an error number. Only looks at the file system; never creates or changes anything.
#include "host/hostfiles.h"

#include "console/input.h"

#include <cerrno>
#include <cstdlib>
#include <dirent.h>
#include <sys/stat.h>

namespace host {
namespace {


bool sameIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (console::upperLetter(a[i]) != console::upperLetter(b[i])) return false;
    return true;
}

// Turns DOS drive letters and name levels into host paths and answers what lies there. The
// directory from driveDirectory can serve as the base of hostPathOf, which resolves one level at a
// time through findEntryIgnoringCase; matchingFiles filters a directory through matchesDosPattern
// instead. Questions of sameness rest on device and inode, and on resolved paths where no file
// exists. No state is kept between calls: the file system or the environment is asked afresh.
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
        if (n >= name.size() || console::upperLetter(name[n]) != console::upperLetter(p)) return false;
        ++n;
    }
    return n == name.size();
}

// Both parts are views into the string that was split, which must outlive them.
struct SplitName {
    std::string_view base;
    std::string_view extension;
    bool valid = true;
};

// "A.B.C" splits into "A" and "B.C" and is not valid. A name without a dot has an empty extension,
// which is why "FOO" matches "*.*".
SplitName splitAtDot(std::string_view name) {
    std::size_t dot = name.find('.');
    if (dot == std::string_view::npos) return {name, {}, true};
    std::string_view extension = name.substr(dot + 1);
    return {name.substr(0, dot), extension, extension.find('.') == std::string_view::npos};
}

}  // namespace

std::string driveDirectory(char drive) {
    drive = console::upperLetter(drive);
    if (drive < 'C' || drive > 'Z') return {};
    std::string variable = std::string("DOS_DRIVE_") + drive;
    const char* value = std::getenv(variable.c_str());
    if (value != nullptr && *value != '\0') return value;
    if (drive != 'C') return {};
    const char* home = std::getenv("HOME");
    return home != nullptr && *home != '\0' ? std::string(home) : std::string();
}

std::string findEntryIgnoringCase(const std::string& dir, std::string_view level) {
    // opendir refuses an empty name, so an empty dir is read as the current directory, in step
    // with joined, which then gives the bare name.
    DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
    if (stream == nullptr) return {};
    std::string found;
    while (const dirent* entry = readdir(stream)) {
        std::string_view name = entry->d_name;
        if (!sameIgnoringCase(name, level)) continue;
        // A copy, since the next readdir may overwrite the entry. The scan goes on because the
        // exact spelling may still come; without it the last match in directory order stands.
        found = name;
        if (name == level) break;  // the exact spelling wins a tie
    }
    closedir(stream);
    return found;
}

std::string hostPathOf(const console::CompletedName& name) {
    std::string path = name.hostBase;
    for (const std::string& level : name.levels) {
        std::string entry = findEntryIgnoringCase(path, level);
        path = joined(path, entry.empty() ? std::string_view(level) : std::string_view(entry));
    }
    return path;
}

bool matchesDosPattern(std::string_view fileName, std::string_view pattern) {
    SplitName name = splitAtDot(fileName);
    SplitName wanted = splitAtDot(pattern);
    // The length is checked here because "*" would otherwise accept a base of any length.
    if (!name.valid || !wanted.valid || name.base.size() > 8) return false;
    return partMatches(name.base, wanted.base) && partMatches(name.extension, wanted.extension);
}

std::vector<std::string> matchingFiles(const std::string& dir, std::string_view pattern) {
    std::vector<std::string> names;
    DIR* stream = opendir(dir.empty() ? "." : dir.c_str());
    if (stream == nullptr) return names;
    while (const dirent* entry = readdir(stream)) {
        std::string_view name = entry->d_name;
        // Names that start with a dot are the host's hidden files.
        if (name.empty() || name[0] == '.' || !matchesDosPattern(name, pattern)) continue;
        struct stat info {};
        // The name is looked up relative to the open directory. Flag 0 follows links, so a link to
        // a regular file is listed and a dangling one is skipped.
        if (fstatat(dirfd(stream), entry->d_name, &info, 0) != 0 || !S_ISREG(info.st_mode))
            continue;
        names.emplace_back(name);
    }
    closedir(stream);
    return names;
}

bool parentDirectoryExists(const std::string& path) {
    std::size_t slash = path.find_last_of('/');
    // The root needs its own case: for "/x" the part before the slash is empty, which names no
    // directory.
    std::string dir = slash == std::string::npos ? std::string(".")
                      : slash == 0               ? std::string("/")
                                                 : path.substr(0, slash);
    struct stat info {};
    return stat(dir.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

FileAction openActionOf(console::OpenMode mode) {
    switch (mode) {
        case console::OpenMode::input: return FileAction::openInput;
        case console::OpenMode::output: return FileAction::openOutput;
        case console::OpenMode::random:
        case console::OpenMode::append: return FileAction::openAppend;
    }
    return FileAction::openAppend;
}

namespace {

// The number of a refusal that no row of the table names.
std::uint16_t otherFailure(FileAction action) {
    switch (action) {
        case FileAction::openInput: return 53;
        case FileAction::openOutput: return 67;
        case FileAction::openAppend: return 75;
        case FileAction::writeData: return 57;
        case FileAction::removeFile: return 53;
        case FileAction::renameFile: return 5;
    }
    return 57;
}

std::uint16_t missingEntry(FileAction action, const std::string& path) {
    bool directoryMissing = !path.empty() && !parentDirectoryExists(path);
    switch (action) {
        case FileAction::removeFile: return 53;
        case FileAction::writeData: return 57;
        case FileAction::openInput:
        case FileAction::renameFile: return directoryMissing ? 76 : 53;
        case FileAction::openOutput:
        case FileAction::openAppend: return directoryMissing ? 76 : otherFailure(action);
    }
    return 53;
}

// Refused for lack of access: 58 for a rename, whose refusals all read "already exists".
std::uint16_t accessRefused(FileAction action) {
    return action == FileAction::renameFile ? 58 : 75;
}

}  // namespace

std::uint16_t errorNumberFor(int err, FileAction action, const std::string& path) {
    switch (err) {
        case ENOENT: return missingEntry(action, path);
        case ENOTDIR:
        case ELOOP: return action == FileAction::writeData ? 57 : 76;
        case EACCES:
        case EPERM: return accessRefused(action);
        // A directory where a file was expected: access to that path is refused.
        case EISDIR: return accessRefused(action);
        // The file is held by another program (locked, busy, a running executable).
        case EAGAIN:
        case EBUSY:
        case ETXTBSY: return action == FileAction::renameFile ? 58 : 70;
        // The disk is write-protected.
        case EROFS: return 70;
        case EEXIST:
        case ENOTEMPTY: return action == FileAction::renameFile ? 58 : otherFailure(action);
        case EXDEV: return action == FileAction::renameFile ? 74 : otherFailure(action);
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            // Full at a write; at a create the directory (or the disk) has no room for it.
            return action == FileAction::writeData ? 61 : action == FileAction::openInput ? 53 : 67;
        case EMFILE:
        case ENFILE: return 67;
        case ENOMEM: return 7;
        case ENAMETOOLONG: return 64;
        case EIO: return 57;
        default: return otherFailure(action);
    }
}

}  // namespace host
