// Tests of the host side of DOS names (case-insensitive lookup, wildcard matching), of the
// directories made for files and of how a path splits.
#include "host/files.h"

#include <gtest/gtest.h>

#include "host/test_support.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

#include "host/test_support.h"

namespace host {
namespace {

// Checks name lookup, pattern matching, path splitting and directory making against real
// directories and the process environment. Cases built on the fixture share its helpers for making
// empty files and for resolving a list of levels below a temporary directory; the plain tests make
// their own directory or need none. Environment variables belong to the whole process, so the
// tests that set them unset or restore them before they end.
class HostFileTest : public ::testing::Test {
protected:
    TempDirectory top{"hostfiles"};
    // Built from top, so it must stay declared after it: members are initialized in the order of
    // their declaration.
    std::string dir = top.path.string();
    // Opening the stream is what creates the file; one that already exists is emptied.
    void touch(const std::string& name) const { std::ofstream(dir + "/" + name) << ""; }
    struct Named {
        std::string base;
        std::vector<std::string> levels;
    };
    Named named(std::vector<std::string> levels) const { return {dir, std::move(levels)}; }
    // This hides the function under test inside the fixture, which is why the call in its body
    // needs the host:: qualifier.
    static std::string hostPathOf(const Named& name) {
        return host::hostPathOf(name.base, name.levels);
    }
};

TEST_F(HostFileTest, LevelsAreFoundIgnoringCase) {
    mkdir((dir + "/Sub").c_str(), 0777);
    touch("Sub/contacts.txt");
    touch("Both.txt");
    // The two spellings are separate files only on a case-sensitive file system, which the tie
    // below depends on.
    touch("BOTH.TXT");
    EXPECT_EQ(hostPathOf(named({"SUB", "CONTACTS.TXT"})), dir + "/Sub/contacts.txt");
    EXPECT_EQ(hostPathOf(named({"BOTH.TXT"})), dir + "/BOTH.TXT");  // the exact spelling wins
    EXPECT_EQ(hostPathOf(named({"SUB", "NEW.TXT"})), dir + "/Sub/NEW.TXT");
    // The missing directory keeps its spelling, and so does the level below it.
    EXPECT_EQ(hostPathOf(named({"NODIR", "NEW.TXT"})), dir + "/NODIR/NEW.TXT");
    EXPECT_EQ(hostPathOf(named({})), dir);
}

TEST_F(HostFileTest, DosPatternsMatchEightThreeNames) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // Each row is one name against one pattern. In DKMACSX.BAT the first question mark takes the X
    // and the second matches nothing; A.B.C fails on its second dot before the stars are tried.
    const Case cases[] = {
        {"MACROSIN.$$$", "MACROSIN.$$$", true},
        {"macrosin.$$$", "MACROSIN.$$$", true},
        {"DKMACS00.BAT", "DKMACS??.BAT", true},
        {"DKMACS.BAT", "DKMACS??.BAT", true},  // "?" at the end of a part may match nothing
        {"DKMACSX.BAT", "DKMACS??.BAT", true},
        {"DKMACS123.BAT", "DKMACS??.BAT", false},
        {"FOO.TXT", "*.*", true},
        {"FOO", "*.*", true},
        {"FOO", "*", true},
        {"FOO.TXT", "*", false},  // no extension in the pattern: none in the name
        {"FOO.TXT", "F*.T*", true},
        {"FOO.TXT", "?OO.TXT", true},
        {"FOO.TXT", "BAR.TXT", false},
        {"LONGFILENAME", "*", false},  // longer than eight before a dot
        {"A.B.C", "*.*", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(matchesDosPattern(c.name, c.pattern), c.matches) << c.name << " " << c.pattern;
}

TEST_F(HostFileTest, ListsOnlyOrdinaryVisibleFiles) {
    touch("a.tmp");
    touch("B.TMP");
    touch(".c.tmp");
    // The name fits the pattern, so only the check of the file type can keep this directory out of
    // the list.
    mkdir((dir + "/D.TMP").c_str(), 0777);
    ASSERT_EQ(symlink("a.tmp", (dir + "/E.TMP").c_str()), 0);  // a link to an ordinary file is one
    std::vector<std::string> found = matchingFiles(dir, "*.TMP");
    // Directory order is not fixed, so the names are sorted before comparing; capitals come before
    // small letters, which puts a.tmp last.
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"B.TMP", "E.TMP", "a.tmp"}));
    EXPECT_TRUE(matchingFiles(dir + "/missing", "*.*").empty());
}

TEST_F(HostFileTest, DrivesComeFromTheEnvironment) {
    setenv("DOS_DRIVE_C", dir.c_str(), 1);
    setenv("DOS_DRIVE_E", "/somewhere", 1);
    // Removes a value the test might inherit, so that the empty answer for F does not depend on
    // the caller's environment.
    unsetenv("DOS_DRIVE_F");
    EXPECT_EQ(driveDirectory('c'), dir);
    EXPECT_EQ(driveDirectory('E'), "/somewhere");
    EXPECT_EQ(driveDirectory('F'), "");
    unsetenv("DOS_DRIVE_C");
    // HOME may be unset where the test runs, and a null pointer must not reach the string
    // comparison.
    EXPECT_EQ(driveDirectory('C'), std::getenv("HOME") ? std::getenv("HOME") : "");
    unsetenv("DOS_DRIVE_E");
}

TEST(HostFiles, DirectoriesAreMadeLevelByLevelOrTheFailingOneNamed) {
    TempDirectory dir;
    EXPECT_EQ(makeDirectories(dir.at("a/b/c")).error, 0);
    EXPECT_TRUE(std::filesystem::is_directory(dir.at("a/b/c")));
    EXPECT_EQ(makeDirectories(dir.at("a/b")).error, 0);  // there already
    dir.put("plain", "");
    // plain answers EEXIST and is passed over, then plain/sub fails with ENOTDIR because its
    // parent is a file. The walk stops there, so the last level is never tried.
    MadeDirectories blocked = makeDirectories(dir.at("plain/sub/file"));
    EXPECT_EQ(blocked.error, ENOTDIR);
    EXPECT_EQ(blocked.failed, dir.at("plain/sub"));
}

// The store of doskey and the link of modem-bridge lie here by default.
TEST(HostFiles, TheStateDirectoryComesFromAbsoluteSettingsOnly) {
    struct Case {
        const char* state;  // XDG_STATE_HOME, nullptr for unset
        const char* home;
        std::string directory;
    };
    const char* savedState = std::getenv("XDG_STATE_HOME");
    const char* savedHome = std::getenv("HOME");
    // The values are copied because setenv and unsetenv may invalidate what getenv returned;
    // afterwards the old pointers serve only to tell whether a variable was set.
    std::string keptState = savedState ? savedState : "", keptHome = savedHome ? savedHome : "";
    // Unset, empty and relative state settings must all fall through to HOME, and a relative or
    // missing HOME leaves no directory at all.
    for (const Case& c : std::vector<Case>{{"/s", "/h", "/s"},
                                           {nullptr, "/h", "/h/.local/state"},
                                           {"", "/h", "/h/.local/state"},
                                           {"rel", "/h", "/h/.local/state"},
                                           {nullptr, "rel", ""},
                                           {nullptr, nullptr, ""}}) {
        c.state ? setenv("XDG_STATE_HOME", c.state, 1) : unsetenv("XDG_STATE_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        EXPECT_EQ(userStateDirectory(), c.directory) << (c.state ? c.state : "unset") << " " << (c.home ? c.home : "unset");
    }
    // A variable that was unset is unset again rather than left empty, so later tests find the
    // environment as it was.
    savedState ? setenv("XDG_STATE_HOME", keptState.c_str(), 1) : unsetenv("XDG_STATE_HOME");
    savedHome ? setenv("HOME", keptHome.c_str(), 1) : unsetenv("HOME");
}

// Every module splits paths through these two, so the edge cases of each are pinned here:
// a bare name, a file at the root, a directory's trailing slash.
TEST(HostFiles, APathSplitsIntoItsDirectoryAndItsName) {
    struct Case {
        std::string path, parent, base;
    };
    // In rel/dir/ the last slash is the trailing one, so the whole directory becomes the parent
    // and the name is empty.
    for (const Case& c : std::vector<Case>{{"CONTACTS.TXT", ".", "CONTACTS.TXT"},
                                           {"/x", "/", "x"},
                                           {"/home/u/cards/a.vcf", "/home/u/cards", "a.vcf"},
                                           {"rel/dir/", "rel/dir", ""},
                                           {"./b", ".", "b"}}) {
        EXPECT_EQ(parentOf(c.path), c.parent) << c.path;
        EXPECT_EQ(baseNameOf(c.path), c.base) << c.path;
    }
}

TEST(HostFiles, AnOrdinaryFileIsARegularOneWhoseNameHasNoLeadingDot) {
    TempDirectory dir;
    dir.put("seen.txt", "");
    dir.put(".hidden", "");
    std::filesystem::create_directory(dir.at("sub"));
    EXPECT_TRUE(isOrdinaryFile(dir.at("seen.txt")));
    EXPECT_FALSE(isOrdinaryFile(dir.at(".hidden")));
    EXPECT_FALSE(isOrdinaryFile(dir.at("sub")));
    // The trailing slash empties the base name, so this is refused by its name, whereas the line
    // before is refused by its file type.
    EXPECT_FALSE(isOrdinaryFile(dir.at("sub") + "/"));
    // Only the directory above has to exist; sub/new itself was never made.
    EXPECT_TRUE(parentDirectoryExists(dir.at("sub/new")));
    EXPECT_FALSE(parentDirectoryExists(dir.at("missing/new")));
}

}  // namespace
}  // namespace host
