// Tests of the vCard 4.0 and CSV writers, above all that what they write reads back into the
// very records it was written from.
#include "callbook-contacts/writers.h"

#include <gtest/gtest.h>

#include "callbook-contacts/csvreader.h"
#include "callbook-contacts/vcardreader.h"
#include "host/text.h"

namespace callbookcontacts {
namespace {

using Records = std::vector<ContactRecord>;

TEST(Writers, VcardOfOneNameWithItsNumbers) {
    EXPECT_EQ(vcardOf({{"Smith", "John", "415", "5551234"}, {"Smith", "John", "206", "555-1234"}}, "urn:uuid:1"),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:John Smith\r\nN:Smith;John;;;\r\nUID:urn:uuid:1\r\n"
              "TEL;TYPE=voice:+1 415-555-1234\r\n"
              "TEL;TYPE=voice;X-CALLBOOK-AREA-CODE=\"206\";X-CALLBOOK-NUMBER=\"555-1234\":+1 2\r\n"
              " 06 555-1234\r\n"
              "END:VCARD\r\n");
    EXPECT_EQ(vcardOf({{"O;Neil, Jr.", "", "", "5551234"}}, "u"),
              "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:O\\;Neil\\, Jr.\r\nN:O\\;Neil\\, Jr.;;;;\r\nUID:u\r\n"
              "TEL;TYPE=voice;X-CALLBOOK-AREA-CODE=\"\";X-CALLBOOK-NUMBER=\"5551234\":+1 206-5\r\n"
              " 55-1234\r\nEND:VCARD\r\n");
}

// Lines are folded at 75 octets, and never inside a UTF-8 sequence.
TEST(Writers, LongLinesFoldBetweenCharacters) {
    std::string card = vcardOf({{std::string(100, '\x82'), "", "", "1"}}, "u");  // e acute, 2 octets each
    std::size_t start = card.find("N:");
    std::string nLine = card.substr(start, card.find("\r\nUID") - start);
    std::size_t lineStart = 0;
    while (lineStart < nLine.size()) {
        std::size_t end = nLine.find("\r\n", lineStart);
        std::string line = nLine.substr(lineStart, end == std::string::npos ? std::string::npos : end - lineStart);
        EXPECT_LE(line.size(), 75u);
        EXPECT_NE(static_cast<unsigned char>(line.back()), 0xC3) << "cut after a lead byte";
        lineStart = end == std::string::npos ? nLine.size() : end + 2;
    }
}

TEST(Writers, CsvHeaderAndQuoting) {
    EXPECT_EQ(csvHeader(), "Last Name,First Name,Area Code,Phone Number\r\n");
    EXPECT_EQ(csvRowOf({"Smith", "John", "206", "5551234"}), "Smith,John,206,5551234\r\n");
    EXPECT_EQ(csvRowOf({"Smith, Jr.", " Ann", "", "555\x1a"}),
              "\"Smith, Jr.\",\" Ann\",,555\xE2\x86\x92\r\n");
    EXPECT_EQ(csvRowOf({"", "", "", ""}), "\"\",\"\",\"\",\"\"\r\n");
    // A spreadsheet takes none of them for a formula.
    EXPECT_EQ(csvRowOf({"=1+2", "@SUM(A1)", "-", "+1 555"}), "'=1+2,'@SUM(A1),'-,'+1 555\r\n");
    EXPECT_EQ(csvRowOf({"'=x", "''@y", "'", "'plain"}), "''=x,'''@y,','plain\r\n");
}

// Records as typing can make them, and as a Unix tool may have written them.
const Records awkward = {
    {"Smith", "John", "206", "5551234"},
    {"Smith", "John", "415", "5559876"},       // a second number of the same name
    {"Dvor\xA0k", "Anton\xA1n", "", "420602123456"},
    {"Smith", "Mary, Ann", "206", "555-1234"},  // hyphens as typed
    {"O;Neil", "Back\\slash", "0206", "5551234"},
    {"^caret", "x", "206 ", "55 5"},
    {"  spaced  ", "", "", ""},
    {"", "", "", ""},
    {"", "Nameless", "", "2065551234"},         // ten digits stored without an area code
    {"Greek \xE0\xE1\xE2", "\xFF", "1", "+44 20"},
    {std::string(255, 'L'), std::string(255, '\xDB'), "415", "5551234"},
    {"=1+2", "@SUM(A1)", "-", "+1 555"},         // formulas to a spreadsheet
    {"'=x", "''@y", "'", "'plain"},              // apostrophes of their own
    {"Smith", "John", "206", "5551234"},        // a record met before in a later group
};

// What reading gives back: the records, their names trimmed as typed entry trims them.
Records readBack(Records records) {
    for (ContactRecord& r : records) {
        r.lastName = host::trimmed(r.lastName);
        r.firstName = host::trimmed(r.firstName);
    }
    return records;
}

Records recordsFrom(const std::vector<ReadItem>& items) {
    Records records;
    for (const ReadItem& item : items) {
        const auto* contact = std::get_if<ImportedContact>(&item);
        if (contact == nullptr) {
            ADD_FAILURE() << std::get<ReadProblem>(item).message;
            continue;
        }
        BuiltContact built = recordsOf(*contact);
        EXPECT_FALSE(built.refusal) << *built.refusal;
        EXPECT_TRUE(built.notes.empty()) << built.notes[0];
        records.insert(records.end(), built.records.begin(), built.records.end());
    }
    return records;
}

TEST(Writers, VcardReadsBackIntoTheSameRecords) {
    std::string text;
    Records group;
    for (const ContactRecord& r : awkward) {
        if (!group.empty() && (group[0].lastName != r.lastName || group[0].firstName != r.firstName)) {
            text += vcardOf(group, "u");
            group.clear();
        }
        group.push_back(r);
    }
    text += vcardOf(group, "u");
    EXPECT_EQ(recordsFrom(readVcardText(text)), readBack(awkward));
}

TEST(Writers, CsvReadsBackIntoTheSameRecords) {
    std::string text = csvHeader();
    for (const ContactRecord& r : awkward) text += csvRowOf(r);
    EXPECT_EQ(recordsFrom(readCsvText(text)), readBack(awkward));
}

}  // namespace
// A long value of one-octet characters fills each folded line to exactly 75 octets.
TEST(Writers, FoldedLinesAreSeventyFiveOctets) {
    std::string card = vcardOf({{std::string(200, 'L'), "", "", "1"}}, "u");
    std::size_t start = card.find("\r\nN:") + 2;
    std::size_t first = card.find("\r\n", start);
    EXPECT_EQ(first - start, 75u);
    std::size_t second = card.find("\r\n", first + 2);
    EXPECT_EQ(second - (first + 2), 75u);  // the blank that continues it counts
}

TEST(Writers, CsvDoublesAQuoteInsideAField) {
    EXPECT_EQ(csvRowOf({"Say \"hi\"", "x", "", "1"}), "\"Say \"\"hi\"\"\",x,,1\r\n");
}

}  // namespace callbookcontacts
