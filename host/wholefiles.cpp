// wholefiles.cpp: reading, replacing and listing files whole.
#include "host/wholefiles.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

#include "host/fdio.h"
#include "host/files.h"
#include "host/sharedfile.h"

namespace host {
namespace {

// The temporary file of a replacement: beside the target, hidden from a listing of the
// directory's files, with this process's number so that two programs replacing the same file
// never write into one temporary.
constexpr std::string_view temporaryEnd = ".new";

// For cards/a.vcf and process 123 this gives cards/.a.vcf.123.new. It lies in the same directory
// because a rename works only within one file system.
std::string temporaryNameFor(const std::string& path) {
    return parentOf(path) + "/." + baseNameOf(path) + "." + std::to_string(getpid()) + std::string(temporaryEnd);
}

// The NAME of a temporary ".NAME.PID.new"; empty for any other name.
std::string_view replacedNameOf(std::string_view name) {
    // The length check comes first: for a bare ".new" the subtraction on the next line would wrap
    // below zero.
    if (name.size() < 1 + temporaryEnd.size() || name[0] != '.' || !name.ends_with(temporaryEnd)) return {};
    name = name.substr(1, name.size() - 1 - temporaryEnd.size());
    // The last dot splits name and number, since NAME may have dots of its own: b.1.vcf.4567 gives
    // b.1.vcf and 4567.
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == name.size()) return {};
    std::string_view pid = name.substr(dot + 1);
    if (pid.find_first_not_of("0123456789") != std::string_view::npos) return {};
    return name.substr(0, dot);
}

}  // namespace

ReadFile readWholeFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, errno};
    std::string bytes;
    int error = readToEnd(fd, bytes);
    close(fd);
    // A failure partway discards the bytes read so far, so a caller never takes part of a file for
    // the whole.
    if (error != 0) return {std::nullopt, error};
    return {std::move(bytes), 0};
}

int replaceFile(const std::string& path, std::string_view bytes, Durability durability) {
    struct stat old {};
    bool existed = stat(path.c_str(), &old) == 0;
    std::string temporary = temporaryNameFor(path);
    // A new file is made with the umask's permissions; an old one's are kept, and until the
    // rename only this user may read the text.
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, existed ? 0600 : 0666);
    if (fd < 0) return errno;
    std::optional<unsigned> mode;
    // Drops the file type bits and keeps the permission bits; for a new file mode stays empty.
    if (existed) mode = old.st_mode & 07777;
    std::string_view pieces[] = {bytes};
    return renameReplacementOver(fd, temporary, path, mode, pieces, durability == Durability::syncedNow);
}

void removeLeftReplacements(const std::string& dir, bool (*isReplaced)(std::string_view name)) {
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) return;
    std::vector<std::string> left;
    // Names are gathered first and removed after the scan, since POSIX leaves open what readdir
    // shows for entries that change meanwhile.
    while (dirent* entry = readdir(stream)) {
        std::string_view replaced = replacedNameOf(entry->d_name);
        if (replaced.empty() || !isReplaced(replaced)) continue;
        struct stat info {};
        std::string path = dir + "/" + entry->d_name;
        // lstat does not follow a link, so a symbolic link stays even if its target is a regular
        // file.
        if (lstat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode)) left.push_back(std::move(path));
    }
    closedir(stream);
    for (const std::string& path : left) unlink(path.c_str());
}

DirectoryNames filesEndingWith(const std::string& dir, std::string_view suffix) {
    DirectoryNames found;
    auto wanted = [suffix](std::string_view name) {
        return name.size() > suffix.size() && name.ends_with(suffix);
    };
    found.names = ordinaryFilesOf(dir, wanted, &found.error);
    std::sort(found.names.begin(), found.names.end());
    return found;
}

TemporaryFile makeTemporaryFile(std::string_view nameStart, std::string_view suffix, std::string_view bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/" + std::string(nameStart) +
                       "XXXXXX" + std::string(suffix);
    // mkstemps fills in the six X's in place, so path ends up as the real name; the suffix length
    // tells it where they end.
    int fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {"", errno};
    int error = writeAll(fd, bytes);
    // close can report a late write error, but an earlier error is the one kept.
    if (close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        unlink(path.c_str());
        return {"", error};
    }
    return {path, 0};
}

int syncFiles(const std::vector<std::string>& paths, const std::string& dir) {
    int first = 0;
    auto syncOne = [&](const std::string& path) {
        int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        int error = fd < 0 ? errno : syncToDisk(fd);
        if (fd >= 0) close(fd);
        // Later paths are still tried after a failure.
        if (first == 0) first = error;
    };
    for (const std::string& path : paths) syncOne(path);
    // The directory is synced as well because a file's name lives in it, not in the file.
    syncOne(dir);
    return first;
}

bool isTerminal(int fd) { return isatty(fd) == 1; }

}  // namespace host
