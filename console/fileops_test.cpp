// fileops_test.cpp: deleteFile and renameFile on a temporary drive C: (and D:), with the
// error number of every refusal.
#include "console/fileops.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include "host/test_support.h"
#include <unistd.h>

#include "console/channels.h"
#include "console/test_support.h"

namespace {

namespace fs = std::filesystem;
using console::errorOf;

class FileOps : public ::testing::Test {
protected:
    host::TempDirectory top{"fileops"};
    const fs::path& root = top.path;
    void SetUp() override {
        fs::create_directories(root / "c" / "SUB");
        fs::create_directories(root / "d");
        setenv("DOS_DRIVE_C", (root / "c").c_str(), 1);
        setenv("DOS_DRIVE_D", (root / "d").c_str(), 1);
    }
    void TearDown() override {
        console::closeAllChannels();
    }
    void put(const std::string& name, const std::string& text = "x") {
        std::ofstream(root / "c" / name) << text;
    }
    bool there(const std::string& name) { return fs::exists(root / "c" / name); }
};

TEST_F(FileOps, DeletesEveryMatchingOrdinaryFile) {
    for (const char* name : {"A1.TXT", "ab.txt", "ABC.TXT", "A2.DOC", "SUB/A3.TXT"}) put(name);
    fs::create_directory(root / "c" / "AD.TXT");
    console::deleteFile("C:\\A?.TXT");
    EXPECT_FALSE(there("A1.TXT"));
    EXPECT_FALSE(there("ab.txt"));
    EXPECT_TRUE(there("ABC.TXT"));
    EXPECT_TRUE(there("A2.DOC"));
    EXPECT_TRUE(there("SUB/A3.TXT"));
    EXPECT_TRUE(there("AD.TXT"));  // directories never match
    console::deleteFile("c:\\sub\\*.*");
    EXPECT_FALSE(there("SUB/A3.TXT"));
    console::deleteFile("C:\\abc.txt");
    EXPECT_FALSE(there("ABC.TXT"));
    put("TARGET.DOC");
    fs::create_symlink(root / "c" / "TARGET.DOC", root / "c" / "LINK.TXT");
    console::deleteFile("C:\\LINK.TXT");  // a link to a file is deleted, not what it names
    EXPECT_FALSE(fs::is_symlink(root / "c" / "LINK.TXT"));
    EXPECT_TRUE(there("TARGET.DOC"));
}

TEST_F(FileOps, DeleteRefusals) {
    put("OPEN.TXT");
    console::openChannel(1, "C:\\OPEN.TXT", console::OpenMode::input);
    struct Case {
        const char* name;
        std::uint16_t error;
    } cases[] = {
        {"C:\\NONE.TXT", 53},   // nothing to delete
        {"C:\\Z*.*", 53},       // no match for a pattern
        {"C:\\NO\\X.TXT", 53},  // nor in a missing directory
        {"C:\\AD.TXT", 53},     // a directory is not deleted
        {"C:\\.HIDDEN", 53},    // nor a hidden file
        {"C:\\A+B.TXT", 64},
        {"C:\\OPEN.TXT", 55},
        {"C:\\OP*.*", 55},
    };
    fs::create_directory(root / "c" / "AD.TXT");
    put(".HIDDEN");
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { console::deleteFile(c.name); }), c.error) << c.name;
    }
    EXPECT_TRUE(there("OPEN.TXT"));
    EXPECT_TRUE(there(".HIDDEN"));
}

TEST_F(FileOps, RenamesAFile) {
    put("OLD.TXT", "old");
    console::renameFile("C:\\old.txt", "C:\\SUB\\NEW.TXT");
    EXPECT_FALSE(there("OLD.TXT"));
    std::ifstream in(root / "c" / "SUB" / "NEW.TXT");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "old");
}

TEST_F(FileOps, RenameRefusals) {
    put("OLD.TXT", "old");
    put("TAKEN.TXT", "taken");
    put("OPEN.TXT");
    console::openChannel(2, "C:\\OPEN.TXT", console::OpenMode::input);
    struct Case {
        const char* oldName;
        const char* newName;
        std::uint16_t error;
    } cases[] = {
        {"C:\\NONE.TXT", "C:\\X.TXT", 53},
        {"C:\\NO\\OLD.TXT", "C:\\X.TXT", 76},
        {"C:\\OLD.TXT", "C:\\NO\\X.TXT", 76},
        {"C:\\OLD.TXT", "C:\\TAKEN.TXT", 58},  // never replaced
        {"C:\\OLD.TXT", "C:\\OLD.TXT", 58},
        {"C:\\OLD.TXT", "D:\\X.TXT", 74},
        {"C:\\O*.TXT", "C:\\X.TXT", 64},
        {"C:\\OLD.TXT", "C:\\X?.TXT", 64},
        {"C:\\OLD|.TXT", "C:\\X.TXT", 64},
        {"C:\\OPEN.TXT", "C:\\X.TXT", 55},
        {"C:\\OLD.TXT", "C:\\open.txt", 55},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(errorOf([&] { console::renameFile(c.oldName, c.newName); }), c.error)
            << c.oldName << " " << c.newName;
    }
    EXPECT_TRUE(there("OLD.TXT"));
    std::ifstream in(root / "c" / "TAKEN.TXT");
    std::string text;
    in >> text;
    EXPECT_EQ(text, "taken");
}

}  // namespace
