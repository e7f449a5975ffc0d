// test_support.h: the private directory a test works in. It is made fresh under $TMPDIR (or
// /tmp) and removed with all it holds when its owner goes, even where the test took away
// the permissions of what it made. Header only and free of GoogleTest, so that the fuzz
// targets use it too.
#pragma once

#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include <stdlib.h>

namespace host {

struct TempDirectory {
    std::filesystem::path path;

    explicit TempDirectory(std::string_view stem = "test") {
        std::string pattern =
            (std::filesystem::temp_directory_path() / (std::string(stem) + "-XXXXXX")).string();
        if (mkdtemp(pattern.data()) == nullptr)
            throw std::runtime_error("cannot make a directory like " + pattern);
        path = pattern;
    }
    ~TempDirectory() { removeAll(path); }
    TempDirectory(const TempDirectory&) = delete;
    TempDirectory& operator=(const TempDirectory&) = delete;

    // The host path of name inside the directory.
    std::string at(std::string_view name) const { return (path / name).string(); }

    // Puts a file with exactly these bytes at name, and answers its path.
    std::string put(std::string_view name, std::string_view bytes) const {
        std::string file = at(name);
        std::ofstream(file, std::ios::binary).write(bytes.data(),
                                                    static_cast<std::streamsize>(bytes.size()));
        return file;
    }

    // Removes top and all below it; a directory the test made unreadable or unwritable gets
    // its owner's permissions back first.
    static void removeAll(const std::filesystem::path& top) {
        namespace fs = std::filesystem;
        std::error_code ignored;
        if (fs::is_directory(fs::symlink_status(top, ignored))) {
            fs::permissions(top, fs::perms::owner_all, fs::perm_options::add, ignored);
            std::vector<fs::path> below;
            for (fs::directory_iterator it(top, ignored), end; it != end; it.increment(ignored))
                below.push_back(it->path());
            for (const fs::path& entry : below) removeAll(entry);
        }
        fs::remove(top, ignored);
    }
};

}  // namespace host
