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

namespace host {
namespace {

// The temporary file of a replacement: beside the target, with this process's number so
// that two programs replacing the same file never write into one temporary.
std::string temporaryNameFor(const std::string& path) {
    std::string::size_type slash = path.rfind('/');
    std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
    std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
    return dir + "." + base + "." + std::to_string(getpid()) + ".new";
}

int syncedAndClosed(int fd, Durability durability) {
    int error = durability == Durability::syncedByCaller || fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
    if (close(fd) != 0 && error == 0) error = errno;
    return error;
}

}  // namespace

ReadFile readWholeFile(const std::string& path) {
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return {std::nullopt, errno};
    std::string bytes;
    int error = readToEnd(fd, bytes);
    close(fd);
    if (error != 0) return {std::nullopt, error};
    return {std::move(bytes), 0};
}

int replaceFile(const std::string& path, std::string_view bytes, Durability durability) {
    mode_t mode = 0666;
    struct stat old {};
    bool existed = stat(path.c_str(), &old) == 0;
    if (existed) mode = old.st_mode & 07777;
    std::string temporary = temporaryNameFor(path);
    int fd = open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, existed ? 0600 : mode);
    if (fd < 0) return errno;
    int error = writeAll(fd, bytes);
    if (error == 0 && existed && fchmod(fd, mode) != 0) error = errno;
    int closing = syncedAndClosed(fd, durability);
    if (error == 0) error = closing;
    if (error == 0 && rename(temporary.c_str(), path.c_str()) != 0) error = errno;
    if (error != 0) unlink(temporary.c_str());
    return error;
}

DirectoryNames filesEndingWith(const std::string& dir, std::string_view suffix) {
    DirectoryNames found;
    DIR* stream = opendir(dir.c_str());
    if (stream == nullptr) {
        found.error = errno;
        return found;
    }
    while (dirent* entry = readdir(stream)) {
        std::string_view name = entry->d_name;
        if (name.empty() || name[0] == '.' || name.size() <= suffix.size() ||
            name.substr(name.size() - suffix.size()) != suffix)
            continue;
        struct stat info {};
        if (stat((dir + "/" + std::string(name)).c_str(), &info) == 0 && S_ISREG(info.st_mode))
            found.names.emplace_back(name);
    }
    closedir(stream);
    std::sort(found.names.begin(), found.names.end());
    return found;
}

TemporaryFile makeTemporaryFile(std::string_view nameStart, std::string_view suffix, std::string_view bytes) {
    const char* tmp = std::getenv("TMPDIR");
    std::string path = std::string(tmp != nullptr && tmp[0] == '/' ? tmp : "/tmp") + "/" + std::string(nameStart) +
                       "XXXXXX" + std::string(suffix);
    int fd = mkstemps(path.data(), static_cast<int>(suffix.size()));
    if (fd < 0) return {"", errno};
    int error = writeAll(fd, bytes);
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
        int error = fd < 0 ? errno : fsync(fd) == 0 || errno == EINVAL ? 0 : errno;
        if (fd >= 0) close(fd);
        if (first == 0) first = error;
    };
    for (const std::string& path : paths) syncOne(path);
    syncOne(dir);
    return first;
}

bool isDirectory(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

int makeDirectory(const std::string& path) { return mkdir(path.c_str(), 0777) == 0 ? 0 : errno; }

bool isTerminal(int fd) { return isatty(fd) == 1; }

}  // namespace host
