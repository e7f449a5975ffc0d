// Tests of the contacts file on real files: the last line that a killed writer left is
// mended by the next write as the table says; an import adds each new record once, checked
// against the file under its lock; a rewrite replaces the file whole, and an adder in
// another process that keeps its channel open across rewrites loses no record.
#include "contacts/contactsfile.h"
#include "contacts/recordindex.h"
#include "contacts/transaction.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "console/program.h"
#include "host/test_support.h"

namespace contacts {
namespace {

using host::readFile;

// Checks writes, imports and rewrites of the contacts file byte for byte on a real CONTACTS.TXT in
// a temporary directory. The fixture makes that directory current, collects the messages about
// moved tails, and puts the old directory and the default reporter back afterwards. A file test
// puts exact starting bytes in place, acts through add, appendNewRecords or rewriteContacts, and
// compares the result with lines built here in the quoted form. The record index is tested alone
// without a file, and the last test forks a second process that shares the file.
std::string line(const ContactRecord& r) {
    return "\"" + r.lastName + "\",\"" + r.firstName + "\",\"" + r.areaCode + "\",\"" + r.phoneNumber + "\"\r\n";
}

const ContactRecord smith{"Smith", "John", "206", "5551234"};
// The comma inside the first name and the empty area code make each comparison with this record
// also a check of quoting and of empty fields.
const ContactRecord jones{"Jones", "Mary, Ann", "", "5559876"};

// A private drive C whose root is the current directory; moved-out tails are kept.
class ContactsFileTest : public ::testing::Test {
protected:
    host::TempDirectory directory{"contacts"};
    std::string oldDirectory;
    std::vector<std::string> reported;

    void SetUp() override {
        char buffer[PATH_MAX];
        oldDirectory = getcwd(buffer, sizeof buffer);
        ASSERT_EQ(chdir(directory.path.c_str()), 0);
        setenv("DOS_DRIVE_C", directory.path.c_str(), 1);
        // The reporter holds this fixture's address and outlives the test, so TearDown has to
        // replace it before the fixture is destroyed.
        setTornLineReporter([this](std::string_view message) { reported.emplace_back(message); });
    }
    void TearDown() override {
        // A test that stops early may leave the contacts channel open, and the next test opens the
        // same channel number.
        console::closeAllChannels();
        setTornLineReporter(console::noteAfterEnd);
        [[maybe_unused]] int ignored = chdir(oldDirectory.c_str());
    }
    std::string contacts() const { return readFile(directory.at("CONTACTS.TXT")); }
    // Also called when no side file exists; the tests count on that reading as an empty string.
    std::string torn() const { return readFile(directory.at("CONTACTS.TXT.torn")); }

    // Opens and closes the channel around a single record, so each call meets the file as a fresh
    // writer would.
    void add(const ContactRecord& record) {
        openContacts(console::OpenMode::append);
        writeRecord(record);
        closeContacts();
    }
};

// ---- The last line ----------------------------------------------------------------------

TEST_F(ContactsFileTest, TheNextWriteMendsTheLastLine) {
    const std::string whole = line(smith);
    struct Case {
        const char* what;
        std::string before;
        std::string tornBefore;  // the side file as it was
        std::string after;       // before the new record's line
        std::string tornAfter;
    };
    // The first six rows end in a whole record and gain at most a line end; the other seven lose
    // their tail to the side file, where CR LF is added to it. In "the side file exists", whole is
    // 32 bytes and the tail 3, so the file is cut from 35 back to 32 and the side file grows by 5.
    // In the last row the data ends before byte 26, so the mark does not reach the side file.
    const Case cases[] = {
        {"ends with its line", whole, "", whole, ""},
        {"empty", "", "", "", ""},
        {"a whole record without its line end", whole + "\"A\",\"B\",\"1\",\"2\"", "",
         whole + "\"A\",\"B\",\"1\",\"2\"\r\n", ""},
        {"a record written by hand without its line end", "Doe,Jane,206,5550100", "",
         "Doe,Jane,206,5550100\r\n", ""},
        {"killed between CR and LF", whole + "\"A\",\"B\",\"1\",\"2\"\r", "",
         whole + "\"A\",\"B\",\"1\",\"2\"\r\n", ""},
        {"lines ended by CR alone", "\"A\",\"B\",\"1\",\"2\"\r\"C\",\"D\",\"3\",\"4\"\r", "",
         "\"A\",\"B\",\"1\",\"2\"\r\"C\",\"D\",\"3\",\"4\"\r\n", ""},
        {"cut inside a field", whole + "\"K02\"Doe", "", whole, "\"K02\"Doe\r\n"},
        {"cut inside the last field", whole + "\"Doe\",\"Jane\",\"206\",\"55", "", whole,
         "\"Doe\",\"Jane\",\"206\",\"55\r\n"},
        {"cut after a field's comma", whole + "\"Doe\",\"Jane\",\"206\",", "", whole,
         "\"Doe\",\"Jane\",\"206\",\r\n"},
        {"three fields", whole + "\"Doe\",\"Jane\",\"206\"", "", whole, "\"Doe\",\"Jane\",\"206\"\r\n"},
        {"nothing whole before it", "\"Do", "", "", "\"Do\r\n"},
        {"the side file exists", whole + "\"Do", "\"Old\r\n", whole, "\"Old\r\n\"Do\r\n"},
        {"an end mark after the cut", whole + "\"Do\x1a", "", whole, "\"Do\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Tails are appended to a side file that exists already, so one left by the previous case
        // would show up in this one.
        std::filesystem::remove(directory.at("CONTACTS.TXT.torn"));
        directory.put("CONTACTS.TXT", c.before);
        if (!c.tornBefore.empty()) directory.put("CONTACTS.TXT.torn", c.tornBefore);
        reported.clear();
        add(jones);
        EXPECT_EQ(contacts(), c.after + line(jones));
        EXPECT_EQ(torn(), c.tornAfter);
        // A message is due only when the side file grew: from 6 to 11 bytes in the row that starts
        // with one, and not at all where the two texts are equal.
        EXPECT_EQ(reported.size(), c.tornAfter.size() > c.tornBefore.size() ? 1u : 0u);
        add(smith);  // mended once: the next write finds nothing to do
        EXPECT_EQ(contacts(), c.after + line(jones) + line(smith));
        EXPECT_EQ(torn(), c.tornAfter);
    }
}

TEST_F(ContactsFileTest, TheMessageNamesTheSideFile) {
    directory.put("CONTACTS.TXT", line(smith) + "\"Cut");
    add(jones);
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find(directory.at("CONTACTS.TXT.torn")), std::string::npos) << reported[0];
}

// ---- Adding many --------------------------------------------------------------------------

TEST_F(ContactsFileTest, AnImportAddsEachNewRecordOnceInItsOrder) {
    const ContactRecord brown{"Brown", "Bob", "415", "5550000"};
    directory.put("CONTACTS.TXT", line(smith) + "\"Jones\",\"Mary, Ann\",\"\",\"5559876\"");
    // Brown is new, smith and jones are in the file already (jones as a whole record that lacks
    // its line end), the second brown repeats the first, and the last differs from smith by one
    // missing digit. That leaves positions 0 and 4.
    std::vector<ContactRecord> records{brown, smith, jones, brown, {"Smith", "John", "206", "555123"}};
    NewRecords dry;
    appendNewRecords(records, false, dry);
    EXPECT_EQ(dry.added, (std::vector<std::size_t>{0, 4}));
    EXPECT_EQ(dry.written, 0u);
    EXPECT_EQ(contacts(), line(smith) + "\"Jones\",\"Mary, Ann\",\"\",\"5559876\"");  // untouched
    NewRecords done;
    appendNewRecords(records, true, done);
    EXPECT_EQ(done.added, dry.added);
    EXPECT_EQ(done.written, 2u);
    // The line end after jones comes from the mend, which has to happen before brown is written,
    // or the two would share a line.
    EXPECT_EQ(contacts(), line(smith) + line(jones) + line(brown) + line(records[4]));
    // The same result object is passed again, so the call must clear the positions of the earlier
    // import.
    appendNewRecords(records, true, done);
    EXPECT_TRUE(done.added.empty());
}

TEST_F(ContactsFileTest, ADryRunSeesTheFileAsTheImportWill) {
    const std::string torn = line(smith) + "\"Jones\",\"Ma";
    directory.put("CONTACTS.TXT", torn);
    NewRecords dry;
    // The torn jones is no record, so jones counts as new at position 0, while smith is found in
    // the file.
    appendNewRecords({jones, smith}, false, dry);
    EXPECT_FALSE(dry.incompleteRecord);
    EXPECT_EQ(dry.added, (std::vector<std::size_t>{0}));
    EXPECT_EQ(contacts(), torn);  // nothing moved, nothing written
    EXPECT_FALSE(std::filesystem::exists(directory.at("CONTACTS.TXT.torn")));
    NewRecords done;
    appendNewRecords({jones, smith}, true, done);
    EXPECT_EQ(done.added, dry.added);
    EXPECT_EQ(contacts(), line(smith) + line(jones));
}

TEST_F(ContactsFileTest, AnImportAddsNothingToAFileEndingInsideARecord) {
    // The last line has its CR LF but only two of four fields. mendLastLine looks only for an
    // unfinished line end here and leaves it, so the record reader is what runs into the end of
    // the file.
    const std::string cut = line(smith) + "\"Cut\",\"Off\"\r\n";
    directory.put("CONTACTS.TXT", cut);
    NewRecords result;
    appendNewRecords({jones}, true, result);
    EXPECT_EQ(result.incompleteRecord, std::optional<std::size_t>(2));
    EXPECT_TRUE(result.added.empty());
    EXPECT_EQ(contacts(), cut);
}

TEST(RecordIndex, AHashThatMatchesIsOnlyACandidate) {
    RecordIndex index;
    // Records are known by the order they were added, 0 to 39. The twenty even ones share hash 42,
    // and each odd one has its own number as hash.
    for (int i = 0; i < 40; ++i) addRecord(index, i % 2 == 0 ? 42 : static_cast<std::uint64_t>(i));
    EXPECT_EQ(findRecord(index, 42, [](std::uint32_t at) { return at == 6; }), 6);
    // Record 7 was added under hash 7, so it must not be offered as a candidate for 42, although
    // the callback would accept it.
    EXPECT_EQ(findRecord(index, 42, [](std::uint32_t at) { return at == 7; }), -1);  // another hash
    EXPECT_EQ(findRecord(index, 42, [](std::uint32_t) { return false; }), -1);
    EXPECT_EQ(findRecord(index, 7, [](std::uint32_t) { return true; }), 7);
    // A callback that accepts everything shows that the index compares the hashes itself before it
    // asks.
    EXPECT_EQ(findRecord(index, 1000, [](std::uint32_t) { return true; }), -1);
}

// ---- Rewriting ----------------------------------------------------------------------------

TEST_F(ContactsFileTest, ARewriteReplacesTheFileWhole) {
    directory.put("CONTACTS.TXT", line(smith) + line(jones) + "\"Cut");
    chmod(directory.at("CONTACTS.TXT").c_str(), 0640);
    // The name has the form of a rewrite's temporary file; the next rewrite is expected to delete
    // it.
    std::string stale = directory.put("CONTACTS.TXT.rewrite-Ab12Cd", "left by a killed rewrite");
    struct stat before {};
    stat(directory.at("CONTACTS.TXT").c_str(), &before);
    std::vector<ContactRecord> seen;
    EXPECT_TRUE(rewriteContacts([&](std::vector<ContactRecord>& records) {
        seen = records;
        records.erase(records.begin());
        records.push_back({"New", "One", "312", "5550001"});
        return true;
    }));
    EXPECT_EQ(seen, (std::vector<ContactRecord>{smith, jones}));
    EXPECT_EQ(contacts(), line(jones) + line({"New", "One", "312", "5550001"}));
    EXPECT_EQ(torn(), "\"Cut\r\n");
    EXPECT_FALSE(std::filesystem::exists(stale));
    struct stat after {};
    stat(directory.at("CONTACTS.TXT").c_str(), &after);
    // A new inode number shows that another file took the name, rather than the old one being
    // overwritten in place. The permission bits must be carried over to it, hence the 0640 set
    // above.
    EXPECT_NE(after.st_ino, before.st_ino);
    EXPECT_EQ(after.st_mode & 0777, 0640u);
    for (const auto& entry : std::filesystem::directory_iterator(directory.path))
        EXPECT_EQ(entry.path().filename().string().find(".rewrite-"), std::string::npos);
}

TEST_F(ContactsFileTest, ARewriteWithoutChangesLeavesTheFile) {
    directory.put("CONTACTS.TXT", line(smith) + "\"A\",\"B\",\"1\",\"2\"");
    struct stat before {};
    stat(directory.at("CONTACTS.TXT").c_str(), &before);
    EXPECT_FALSE(rewriteContacts([](std::vector<ContactRecord>& records) {
        records.clear();  // not kept: the change says it changed nothing
        return false;
    }));
    struct stat after {};
    stat(directory.at("CONTACTS.TXT").c_str(), &after);
    // The same inode although the bytes changed: the missing line end was added to the existing
    // file, and returning false prevented the replacement.
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(contacts(), line(smith) + line({"A", "B", "1", "2"}));  // the last line mended
}

TEST_F(ContactsFileTest, ARewriteRefusesAFileEndingInsideARecord) {
    const std::string cut = line(smith) + "\"Cut\",\"Off\"\r\n";
    directory.put("CONTACTS.TXT", cut);
    bool changed = false;
    try {
        // Sets changed only if the callback runs, so the check below shows that the error came
        // before any record was handed over.
        rewriteContacts([&](std::vector<ContactRecord>&) { return changed = true; });
        ADD_FAILURE() << "no error";
    } catch (const console::RunTimeError& error) {
        EXPECT_EQ(error.errorNumber, console::err::inputPastEndOfFile);
    }
    EXPECT_FALSE(changed);
    EXPECT_EQ(contacts(), cut);
}

TEST_F(ContactsFileTest, AnAdderKeepingItsChannelOpenAcrossRewritesLosesNothing) {
    constexpr int adds = 200;
    directory.put("CONTACTS.TXT", line(smith));
    // The adder and the rewriter take turns through two pipes, so that a rewrite replaces the
    // file between every two adds whatever the machine's load.
    int added[2];
    int rewritten[2];
    ASSERT_EQ(pipe(added), 0);
    ASSERT_EQ(pipe(rewritten), 0);
    pid_t adder = fork();
    if (adder == 0) {
        int status = 0;
        try {
            // Opened once, ahead of all the rewrites: after each one the file this channel opened
            // is no longer the one under the name, and writeRecord has to cope with that.
            openContacts(console::OpenMode::append);
            char turn = 0;
            for (int i = 0; i < adds; ++i) {
                writeRecord({"Adder", std::to_string(i), "206", "5550000"});
                // Reports the finished add, then blocks until the rewriter answers, which puts
                // exactly one rewrite after each add.
                if (write(added[1], "a", 1) != 1 || read(rewritten[0], &turn, 1) != 1) status = 2;
            }
            closeContacts();
        } catch (...) {
            status = 1;
        }
        // Leaves without running destructors or exit handlers, so the child does not go through
        // the test program's own cleanup or flush output buffers copied by fork.
        _exit(status);
    }
    // While the parent held this write end itself, the read below would never see the end of the
    // pipe after the child exits, and the loop would hang.
    close(added[1]);
    close(rewritten[0]);
    int rewrites = 0;
    char turn = 0;
    while (read(added[0], &turn, 1) == 1) {
        // Returning true without touching the records still forces a full replacement of the file.
        rewriteContacts([](std::vector<ContactRecord>&) { return true; });
        ++rewrites;
        if (write(rewritten[1], "r", 1) != 1) break;
    }
    close(added[0]);
    close(rewritten[1]);
    int status = 0;
    waitpid(adder, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(rewrites, adds);
    std::string text = contacts();
    EXPECT_EQ(text.substr(0, line(smith).size()), line(smith));
    for (int i = 0; i < adds; ++i) {
        // The quotes around the number keep record 1 from being found inside record 10.
        std::string record = line({"Adder", std::to_string(i), "206", "5550000"});
        EXPECT_NE(text.find(record), std::string::npos) << "lost: " << record;
    }
    // One line end for smith and one for each of the 200 adds; together with the search above this
    // also rules out a record written twice.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), adds + 1);
}

}  // namespace
}  // namespace contacts
