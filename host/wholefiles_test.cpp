// Tests of whole-file replacement: what a replaced file keeps, and that a replacement that
// succeeds or fails leaves nothing of itself beside the file.
#include "host/wholefiles.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

#include "host/fdio.h"
#include "host/test_support.h"

namespace host {
namespace {

namespace fs = std::filesystem;

// Checks replacement, clean-up, syncing and listing against real files in temporary directories.
// The sorted list of a directory's names, hidden ones included, is how the tests notice a
// temporary left behind. Permission checks read the mode back from disk, and failures are provoked
// with paths that cannot be replaced.
std::vector<std::string> namesIn(const TempDirectory& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(dir.path))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A missing file gives 0, which matches none of the modes expected here.
unsigned modeOf(const std::string& path) {
    struct stat info {};
    return stat(path.c_str(), &info) == 0 ? info.st_mode & 07777 : 0;
}

TEST(WholeFiles, AReplacedFileHoldsTheNewTextAndKeepsItsPermissions) {
    TempDirectory dir;
    std::string card = dir.put("a.vcf", "old text, longer than the new");
    // Set with chmod, which the umask does not affect; 0640 also differs from the 0600 the
    // temporary is created with.
    ASSERT_EQ(chmod(card.c_str(), 0640), 0);
    for (Durability durability : {Durability::syncedNow, Durability::syncedByCaller}) {
        ASSERT_EQ(replaceFile(card, "new", durability), 0);
        EXPECT_EQ(readWholeFile(card).bytes, "new");
        EXPECT_EQ(modeOf(card), 0640u);
        EXPECT_EQ(namesIn(dir), std::vector<std::string>{"a.vcf"});
    }
}

TEST(WholeFiles, ANewFileGetsTheUmasksPermissions) {
    TempDirectory dir;
    // 0666 without the bits of 027 is 0640.
    mode_t before = umask(027);
    int error = replaceFile(dir.at("status"), "s");
    // Put back before the assertion, which may leave the test; the umask belongs to the whole
    // process.
    umask(before);
    ASSERT_EQ(error, 0);
    EXPECT_EQ(modeOf(dir.at("status")), 0640u);
}

TEST(WholeFiles, AFailedReplacementLeavesTheOldFileAndNothingBesideIt) {
    TempDirectory dir;
    std::string card = dir.put("a.vcf", "old");
    // A directory where the file should be: the rename over it fails after the write.
    fs::create_directory(dir.at("b.vcf"));
    EXPECT_EQ(replaceFile(dir.at("b.vcf"), "new"), EISDIR);
    // Here the temporary itself cannot be created, as its directory is missing.
    EXPECT_EQ(replaceFile(dir.at("missing/c.vcf"), "new"), ENOENT);
    EXPECT_EQ(readWholeFile(card).bytes, "old");
    EXPECT_EQ(namesIn(dir), (std::vector<std::string>{"a.vcf", "b.vcf"}));
}

TEST(WholeFiles, OnlyTheTemporariesOfAcceptedNamesLeftByKilledReplacementsAreRemoved) {
    TempDirectory dir;
    const std::vector<std::string> left = {".a.vcf.123.new", ".status.9.new", ".b.1.vcf.4567.new"};
    // Not of the form, of a name not accepted, or not a regular file: they stay.
    const std::vector<std::string> kept = {
        ".a.vcf.new", ".a.vcf.12x.new", ".a.vcf..new", "a.vcf.123.new", ".a.vcf.123.new.bak",
        "..123.new", ".a.txt.123.new", ".a.vcf.123.NEW", "a.vcf", ".status"};
    for (const std::string& name : left) dir.put(name, "torn");
    for (const std::string& name : kept) dir.put(name, "mine");
    fs::create_directory(dir.at(".c.vcf.5.new"));
    // Its target is a regular file, so a check that followed links would remove this one.
    fs::create_symlink("a.vcf", dir.at(".d.vcf.6.new"));
    // The lambda captures nothing, which lets it convert to the plain function pointer the
    // parameter asks for.
    removeLeftReplacements(dir.path, [](std::string_view name) { return name.ends_with(".vcf") || name == "status"; });
    std::vector<std::string> expected = kept;
    expected.insert(expected.end(), {".c.vcf.5.new", ".d.vcf.6.new"});
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(dir), expected);
}

TEST(WholeFiles, WhatCannotBeSyncedCountsAsSynced) {
    int ends[2];
    ASSERT_EQ(pipe(ends), 0);
    // fsync refuses a pipe, and that refusal is taken as success.
    EXPECT_EQ(syncToDisk(ends[1]), 0);
    close(ends[0]);
    close(ends[1]);
    // A closed descriptor is a real error and must still come through.
    EXPECT_EQ(syncToDisk(ends[1]), EBADF);
}

TEST(WholeFiles, AListingByEndingHoldsTheOrdinaryFilesThatEndSoSorted) {
    TempDirectory dir;
    for (const char* name :
         {"b.vcf", "a.vcf", "notes.txt", "vcf", ".vcf", ".hidden.vcf", "a.vcf.bak"})
        dir.put(name, "x");
    fs::create_directory(dir.at("folder.vcf"));
    fs::create_symlink(dir.at("a.vcf"), dir.at("link.vcf"));
    fs::create_symlink(dir.at("gone"), dir.at("dangling.vcf"));
    DirectoryNames found = filesEndingWith(dir.path.string(), ".vcf");
    EXPECT_EQ(found.error, 0);
    // The link to a.vcf is listed because its target is a regular file; the dangling link and the
    // folder are not. The file named just .vcf is hidden and has nothing before the suffix.
    EXPECT_EQ(found.names, (std::vector<std::string>{"a.vcf", "b.vcf", "link.vcf"}));

    DirectoryNames missing = filesEndingWith(dir.at("missing"), ".vcf");
    EXPECT_EQ(missing.error, ENOENT);
    EXPECT_TRUE(missing.names.empty());
}

}  // namespace
}  // namespace host
