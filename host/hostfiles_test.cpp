// Tests of the host side of DOS names: case-insensitive lookup, wildcard matching and the
// table of refusals.
#include "host/hostfiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sys/stat.h>
#include <unistd.h>

namespace host {
namespace {

// Runs the lookup, pattern, drive and error-number functions against a real file system instead of
// a fake one. Each test gets a fresh directory under /tmp before it starts, fills it with touch,
// mkdir or symlink, and compares what the host functions return; the directory and its contents
// are removed afterwards. The environment is shared by the whole process, so the drive test sets
// and unsets its own variables.
class HostFileTest : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        // mkdtemp overwrites the X's in place, so this has to be a writable array and not a
        // pointer to a literal.
        char pattern[] = "/tmp/hostfiles-XXXXXX";
        dir = mkdtemp(pattern);
    }
    void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }
    // The temporary stream closes at the end of the statement, so the file exists on return.
    // Directories in the name must already be there: the stream creates none and a failed open
    // goes unreported.
    void touch(const std::string& name) const { std::ofstream(dir + "/" + name) << ""; }
    console::CompletedName named(std::vector<std::string> levels) const {
        console::CompletedName name;
        name.hostBase = dir;
        name.levels = std::move(levels);
        return name;
    }
};

TEST_F(HostFileTest, LevelsAreFoundIgnoringCase) {
    mkdir((dir + "/Sub").c_str(), 0777);
    touch("Sub/contacts.txt");
    touch("Both.txt");
    // Directory order is unspecified, so either spelling may be read first; the lookup stops early
    // only at the exact one, which makes the result independent of that order.
    touch("BOTH.TXT");
    EXPECT_EQ(hostPathOf(named({"SUB", "CONTACTS.TXT"})), dir + "/Sub/contacts.txt");
    EXPECT_EQ(hostPathOf(named({"BOTH.TXT"})), dir + "/BOTH.TXT");  // the exact spelling wins
    EXPECT_EQ(hostPathOf(named({"SUB", "NEW.TXT"})), dir + "/Sub/NEW.TXT");
    // Opening the absent NODIR fails and yields no entry, so the level below it keeps its spelling
    // too.
    EXPECT_EQ(hostPathOf(named({"NODIR", "NEW.TXT"})), dir + "/NODIR/NEW.TXT");
    EXPECT_EQ(hostPathOf(named({})), dir);
}

TEST_F(HostFileTest, DosPatternsMatchEightThreeNames) {
    struct Case {
        const char* name;
        const char* pattern;
        bool matches;
    };
    // DKMACS123 has nine characters before the dot, so the length limit of eight refuses it before
    // the pattern is compared. FOO has an empty extension, which "*" accepts; A.B.C is refused
    // because its extension, B.C, holds another dot.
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
    // The name fits the pattern, so only the file type check keeps this directory out.
    mkdir((dir + "/D.TMP").c_str(), 0777);
    symlink("a.tmp", (dir + "/E.TMP").c_str());  // a link to an ordinary file is one
    std::vector<std::string> found = matchingFiles(dir, "*.TMP");
    // Sorting removes the dependence on directory order; by byte value, capitals come before
    // "a.tmp".
    std::sort(found.begin(), found.end());
    EXPECT_EQ(found, (std::vector<std::string>{"B.TMP", "E.TMP", "a.tmp"}));
    EXPECT_TRUE(matchingFiles(dir + "/missing", "*.*").empty());
}

TEST_F(HostFileTest, DrivesComeFromTheEnvironment) {
    setenv("DOS_DRIVE_C", dir.c_str(), 1);
    setenv("DOS_DRIVE_E", "/somewhere", 1);
    // Clears any value inherited from outside; without a variable, only C falls back to HOME.
    unsetenv("DOS_DRIVE_F");
    EXPECT_EQ(driveDirectory('c'), dir);
    EXPECT_EQ(driveDirectory('E'), "/somewhere");
    EXPECT_EQ(driveDirectory('F'), "");
    unsetenv("DOS_DRIVE_C");
    // The check keeps a null pointer out of the string comparison when HOME is unset.
    EXPECT_EQ(driveDirectory('C'), std::getenv("HOME") ? std::getenv("HOME") : "");
    unsetenv("DOS_DRIVE_E");
}

TEST_F(HostFileTest, RefusalsMapToErrorNumbers) {
    using A = FileAction;
    struct Case {
        int err;
        A action;
        std::uint16_t number;
    };
    // No path is passed for these, so ENOENT counts as a missing file, never a missing directory.
    // EOVERFLOW has no row in the table and so exercises the fallback number of each action.
    const Case cases[] = {
        {ENOENT, A::openInput, 53},   {ENOENT, A::openOutput, 67}, {ENOENT, A::removeFile, 53},
        {ENOTDIR, A::openInput, 76},  {ENOTDIR, A::openAppend, 76},
        {EACCES, A::openInput, 75},   {EPERM, A::openOutput, 75},  {EACCES, A::renameFile, 58},
        {EISDIR, A::openInput, 75},   {EISDIR, A::openOutput, 75},
        {EROFS, A::openOutput, 70},   {EROFS, A::removeFile, 70},  {ETXTBSY, A::openOutput, 70},
        {ENOSPC, A::writeData, 61},   {ENOSPC, A::openOutput, 67}, {EDQUOT, A::writeData, 61},
        {EMFILE, A::openInput, 67},   {ENFILE, A::openAppend, 67},
        {EIO, A::openInput, 57},      {EIO, A::writeData, 57},
        {EXDEV, A::renameFile, 74},   {EEXIST, A::renameFile, 58},
        {ENOMEM, A::openInput, 7},
        {EOVERFLOW, A::openInput, 53}, {EOVERFLOW, A::openOutput, 67},
        {EOVERFLOW, A::openAppend, 75}, {EOVERFLOW, A::renameFile, 5},
    };
    for (const Case& c : cases)
        EXPECT_EQ(errorNumberFor(c.err, c.action), c.number)
            << c.err << " " << static_cast<int>(c.action);
    // A missing entry is a missing directory when the level above it is not there.
    EXPECT_EQ(errorNumberFor(ENOENT, A::openInput, dir + "/NOFILE"), 53);
    // Cutting off NOFILE leaves NODIR, which does not exist, hence 76 instead of 53.
    EXPECT_EQ(errorNumberFor(ENOENT, A::openInput, dir + "/NODIR/NOFILE"), 76);
    EXPECT_EQ(errorNumberFor(ENOENT, A::renameFile, dir + "/NODIR/NOFILE"), 76);
}

}  // namespace
}  // namespace host
