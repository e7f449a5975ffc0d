// Tests of DOS file names: completing them by the rules of the current drive and directory,
// and where a completed name lies on the host.
#include "console/dosnames.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

#include "console/test_support.h"
#include "host/test_support.h"

namespace console {
namespace {

// A private drive C (DOS_DRIVE_C) with the current directory in its subdirectory "work".
class DosNameTest : public ::testing::Test {
protected:
    host::TempDirectory top{"dosnames"};
    std::string drive = top.path.string();
    std::string work = top.at("work");
    std::filesystem::path oldDirectory = std::filesystem::current_path();

    void SetUp() override {
        std::filesystem::create_directory(work);
        std::filesystem::current_path(work);
        setenv("DOS_DRIVE_C", drive.c_str(), 1);
        unsetenv("DOS_DRIVE_D");
    }
    void TearDown() override {
        std::filesystem::current_path(oldDirectory);
        unsetenv("DOS_DRIVE_D");
    }
};

TEST_F(DosNameTest, CompletesNamesByTheDosRules) {
    struct Case {
        const char* given;
        const char* full;  // the completed name, or nullptr when 64 is raised
    };
    std::string fits = "\\";  // completed to exactly 129 characters
    for (int i = 0; i < 13; ++i) fits += "AAAAAAAA\\";
    fits += "AAAAAAA.A";
    const std::string over = fits + "A";
    const Case cases[] = {
        {"CONTACTS.TXT", "C:\\work\\CONTACTS.TXT"},  // the current directory as it is
        {"contacts.txt", "C:\\work\\CONTACTS.TXT"},
        {"C:\\MACROSIN.$$$", "C:\\MACROSIN.$$$"},
        {"c:/dir\\sub/file.txt", "C:\\DIR\\SUB\\FILE.TXT"},
        {"\\A\\.\\B\\..\\C.TXT", "C:\\A\\C.TXT"},
        {"LONGFILENAME", "C:\\work\\LONGFILE.NAME"},
        {"\\ABCDEFGH.TXT", "C:\\ABCDEFGH.TXT"},  // the ninth character is the dot
        {"\\.PROFILE", "C:\\.PROFILE"},
        {"\\", "C:\\"},
        {"LONGFILENAME.TXT", nullptr},  // the dot put in makes the given one a second
        {"A.B.C", nullptr},
        {"\\..\\X", nullptr},  // above the root
        {"..\\X", "C:\\X"},     // up from the current directory
        {"A\\..\\..\\work\\..\\Y", "C:\\Y"},
        {"..\\..\\X", nullptr},  // above the root from the current directory
        {"\\A\\...\\X", nullptr},
        {"A\\\\B", nullptr},
        {"DIR\\", nullptr},
        {"", nullptr},
        {"C:", nullptr},
        {"1:X", nullptr},
        {"A:B:C", nullptr},
        {"A\"B", nullptr}, {"A+B", nullptr}, {"A,B", nullptr}, {"A;B", nullptr},
        {"A<B", nullptr},  {"A=B", nullptr}, {"A>B", nullptr}, {"A[B", nullptr},
        {"A]B", nullptr},  {"A|B", nullptr}, {"A\x1F" "B", nullptr},
        {"A\x7F" "B", nullptr}, {"A\x82" "B", nullptr},
    };
    for (const Case& c : cases) {
        std::string given = c.given;
        if (c.full == nullptr) {
            EXPECT_EQ(errorOf([&] { completeFileName(given); }), 64) << given;
        } else {
            EXPECT_EQ(completeFileName(given).fullName, c.full) << given;
        }
    }
    EXPECT_EQ(completeFileName(fits).fullName.size(), 129u);
    EXPECT_EQ(errorOf([&] { completeFileName(over); }), 64);
}

TEST_F(DosNameTest, NamesMapOntoDrivesAndTheCurrentDirectory) {
    CompletedName relative = completeFileName("contacts.txt");
    EXPECT_EQ(relative.hostBase, work);
    EXPECT_EQ(relative.levels, std::vector<std::string>{"CONTACTS.TXT"});
    EXPECT_FALSE(relative.hasWildcard);

    CompletedName rooted = completeFileName("\\sub\\x");
    EXPECT_EQ(rooted.hostBase, drive);
    EXPECT_EQ(rooted.levels, (std::vector<std::string>{"SUB", "X"}));

    EXPECT_TRUE(completeFileName("FOO*.TXT").hasWildcard);
    EXPECT_TRUE(completeFileName("FO?").hasWildcard);

    CompletedName up = completeFileName("..\\x");
    EXPECT_EQ(up.hostBase, drive);
    EXPECT_EQ(up.levels, std::vector<std::string>{"X"});
    ASSERT_EQ(chdir("/"), 0);  // outside drive C: nothing above the current directory
    EXPECT_EQ(errorOf([] { completeFileName("..\\X"); }), 64);
    EXPECT_EQ(completeFileName("x").hostBase, "/");
    ASSERT_EQ(chdir(work.c_str()), 0);

    EXPECT_EQ(errorOf([] { completeFileName("D:\\X"); }), 68);  // an unknown drive
    setenv("DOS_DRIVE_D", work.c_str(), 1);
    CompletedName onD = completeFileName("d:x.txt");
    EXPECT_EQ(onD.fullName, "D:\\X.TXT");
    EXPECT_EQ(onD.hostBase, work);
}

}  // namespace
}  // namespace console
