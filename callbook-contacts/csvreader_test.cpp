// Tests of the CSV reader: RFC 4180 fields, the headers of real exports, this program's own
// columns, and rows that cannot be read whole, with the line numbers a person looks for.
#include "callbook-contacts/csvreader.h"

#include <gtest/gtest.h>

#include "callbook-contacts/items_test_support.h"

namespace callbookcontacts {
namespace {

using Lines = std::vector<std::string>;

Lines read(std::string_view text) { return describe(readCsvText(text)); }

TEST(CsvReader, GoogleContactsExport) {
    const std::string text =
        "Name,Given Name,Additional Name,Family Name,Yomi Name,Phonetic First Name,Nickname,"
        "E-mail 1 - Type,E-mail 1 - Value,Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\r\n"
        "Jane Q Doe,Jane,Q,Doe,,,,* Home,jane@example.com,Mobile,+1 206-555-0147 ::: (415) 555-0150,Work,\r\n"
        "Acme Hardware,,,,,,,,,Work,1-800-555-0199,,\r\n"
        "Nobody Here,Nobody,,Here,,,,* Home,nobody@example.com,,,,\r\n";
    // The first row gives two numbers from one cell and nothing for its empty second phone column.
    // The second row has no given or family name, so its "Name" cell becomes the last name. The
    // types and the phonetic name add nothing.
    EXPECT_EQ(read(text), (Lines{"2: Doe|Jane [+1 206-555-0147] [(415) 555-0150]",
                                 "3: Acme Hardware| [1-800-555-0199]",
                                 "4: Here|Nobody"}));
}

TEST(CsvReader, OutlookExportEveryFieldQuoted) {
    const std::string text =
        "\xEF\xBB\xBF\"Title\",\"First Name\",\"Middle Name\",\"Last Name\",\"Suffix\",\"Company\","
        "\"Business Phone\",\"Home Phone\",\"Mobile Phone\",\"Business Fax\"\r\n"
        "\"\",\"Bob\",\"\",\"O'Reilly\",\"Jr.\",\"Contoso\",\"(425) 555-0100\",\"\",\"425.555.0101\",\"(425) 555-0102\"\r\n"
        "\"Ms.\",\"\",\"\",\"\",\"\",\"Fabrikam, Inc.\",\"+44 20 7946 0958\",\"\",\"\",\"\"\r\n";
    // The numbers follow the order of the columns, the fax last, and the empty home phone is left
    // out. The second row has neither name, so the company stands in, its quoted comma kept.
    EXPECT_EQ(read(text), (Lines{"2: O'Reilly|Bob [(425) 555-0100] [425.555.0101] [(425) 555-0102]",
                                 "3: Fabrikam, Inc.| [+44 20 7946 0958]"}));
}

TEST(CsvReader, Rfc4180FieldsAndLineNumbers) {
    const std::string text =
        "Last Name,First Name,Phone,Notes\r\n"
        "\"Smith, Jr.\",\"Ann \"\"Annie\"\"\",555-1234,\"two\r\nlines\"\r\n"
        "Jones,Bob,555-9999,\"three\nline\nnote\"\n"
        "Lee,\"Kim\"son,555-0000,\r"   // text after a closing quote is kept, CR alone ends a row
        "\r\n"
        ",,,\r\n"                       // a row of blanks is no contact
        "Short\n";                      // missing fields are empty
    EXPECT_EQ(read(text), (Lines{"2: Smith, Jr.|Ann \"Annie\" [555-1234]",
                                 "4: Jones|Bob [555-9999]",
                                 "7: Lee|Kimson [555-0000]",
                                 "10: Short|"}));
}

TEST(CsvReader, OwnColumnsAreTakenAsTheyStand) {
    const std::string text =
        "Last Name,First Name,Area Code,Phone Number\r\n"
        "Smith,John,206,555-1234\r\n"
        "\"\",\"\",\"\",\"\"\r\n";  // quoted empty fields are a record of empty fields
    EXPECT_EQ(read(text), (Lines{"2: Smith|John [area 206|555-1234]", "3: | [area |]"}));
    // Without an area code column a "Phone Number" is an ordinary telephone.
    EXPECT_EQ(read("Name,Phone Number\nAcme,(206) 555-1234\n"), (Lines{"2: Acme| [(206) 555-1234]"}));
}

// The apostrophe that keeps a spreadsheet from taking a cell as a formula is no part of the
// value; any other apostrophe is.
TEST(CsvReader, FormulaGuardsComeOff) {
    // Covers each character that starts a formula except the plain = without a guard. A lone ' and
    // '' stay, as no such character follows them, and x'= stays because it does not begin with an
    // apostrophe; '''- loses just one of its three.
    EXPECT_EQ(read("Last Name,First Name,Area Code,Phone Number\r\n"
                   "'=1+2,'@x,'-,'+1 555\r\n"
                   "''=y,'Tis,',''\r\n"
                   "\"'\tz\",\"'\rz\",x'=,'''-\r\n"),
              (Lines{"2: =1+2|@x [area -|+1 555]", "3: '=y|'Tis [area '|'']",
                     "4: \tz|\rz [area x'=|''-]"}));
}

TEST(CsvReader, SemicolonsAndTabsOfOtherSpreadsheets) {
    // Two columns have the last name role and two the first name role; the first of each is used,
    // so the names are not doubled.
    EXPECT_EQ(read("Nachname;Vorname;Last Name;First Name;Phone\r\nM\xC3\xBCller;Hans;M\xC3\xBCller;Hans;+49 30 1234567\r\n"),
              (Lines{"2: M\xC3\xBCller|Hans [+49 30 1234567]"}));
    // With two tabs and no comma in the header, the comma in "Jane, Q" is plain text.
    EXPECT_EQ(read("Last Name\tFirst Name\tMobile\nDoe\tJane, Q\t555-0147\n"),
              (Lines{"2: Doe|Jane, Q [555-0147]"}));
}

// Each text has a row or header that breaks one rule. What is checked is the message with its
// line, and that good rows before and after the fault still come through.
TEST(CsvReader, RowsThatCannotBeReadWholeCostNothingElse) {
    struct Case {
        const char* why;
        std::string text;
        Lines items;
    };
    const Case cases[] = {
        {"a quote never closed",
         "Last Name,Phone\nGood,5551234\n\"Open,5550000\nNext,5559999\n",
         {"2: Good| [5551234]",
          "3! the double quote that opens a field at line 3 is never closed; the row that begins at line 3 is not added"}},
        {"a row of ten megabytes, and the rows after it",
         "Last Name,Phone\nBig," + std::string(10 * 1024 * 1024, '5') + "\nAfter,5551234\n",
         {"2! the row holds more than 1048576 bytes; the row that begins at line 2 is not added",
          "3: After| [5551234]"}},
        {"a quoted field of ten megabytes over many lines",
         "Last Name,Phone\n\"" + std::string(5 * 1024 * 1024, '\n') + "\",1\nAfter,5551234\n",
         {"2! the row holds more than 1048576 bytes; the row that begins at line 2 is not added",
          "5242883: After| [5551234]"}},
        {"more fields than a row may have",
         "Last Name,Phone\n" + std::string(5000, ',') + "\nAfter,5551234\n",
         {"2! the row has more than 4096 fields; the row that begins at line 2 is not added",
          "3: After| [5551234]"}},
        {"a header that names nothing known",
         "Col1,Col2,Col3,Col4,Col5,Col6,Col7\nSmith,John,555\n",
         {"1! the header row names no column of names or telephone numbers (it has \"Col1\", "
          "\"Col2\", \"Col3\", \"Col4\", \"Col5\", \"Col6\", ...); nothing of this file is added"}},
        {"a header whose quote is never closed",
         "\"Last Name,Phone\nSmith,5551234\n",
         {"1! the header row cannot be read: the double quote that opens a field at line 1 is never "
          "closed; nothing of this file is added"}},
        {"an empty file", "", {}},
    };
    // The label is printed on a failure, as the texts themselves may run to megabytes.
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.items) << c.why;
}

TEST(CsvReader, PiecesOfAnySizeReadTheSame) {
    // Chosen for the places where a cut could do harm: inside the byte order mark, in the header
    // before the delimiter is known, between CR and LF inside and outside quotes, and right after
    // a closing quote. It ends in an open quote, so the problem that finishCsv gives is compared
    // too.
    const std::string text =
        "\xEF\xBB\xBF" "Last Name;First Name;Phone\r\n"
        "\"Sm;ith\";Jo\"hn;\"555\r\n1234\"\r\n"
        "Doe;Jane;555-0147\r"
        "\"open;1\n";
    Lines whole = read(text);
    // Two contacts and the problem of the open quote. Without this check, a reader that gave
    // nothing at all would agree with itself at every cut.
    ASSERT_EQ(whole.size(), 3u);
    for (const Lines& items : describedAtEveryCut<CsvReader>(text, readCsv, finishCsv))
        EXPECT_EQ(items, whole);
}

TEST(CsvReader, HeaderNamesOfTheUsualExports) {
    using R = ColumnRole;
    // "Phonetic First Name" must be neither a telephone nor a first name, and a number of two
    // digits in "Phone 12 - Value" must make no difference.
    EXPECT_EQ(columnRoles({"Given Name", "Family Name", "Phone 1 - Value", "Phone 1 - Type",
                           "Phone 12 - Value", "Phonetic First Name", "Organization 1 - Name"}),
              (std::vector<R>{R::firstName, R::lastName, R::telephone, R::other, R::telephone,
                              R::other, R::organization}));
    // Capitals and extra blanks do not matter. "Phone Number" has its own role whether or not an
    // area code column is there; the pairing is decided later, when a row becomes a contact.
    EXPECT_EQ(columnRoles({" first  NAME ", "LAST NAME", "Mobile Phone", "Home Phone 2",
                           "Business Fax", "E-mail Address", "Area Code", "Phone Number"}),
              (std::vector<R>{R::firstName, R::lastName, R::telephone, R::telephone,
                              R::fax, R::other, R::areaCode, R::phoneNumber}));
}

}  // namespace
// The delimiter of a header with as many commas as semicolons, line ends inside quotes, a row
// of one quoted empty field, and numbered phone columns past 9.
TEST(CsvReader, DelimiterLineEndsAndOneColumn) {
    // In the tie the comma splits the header into "Last Name;First Name", which has no known role,
    // and "Phone", so the contact has a number but no name. In the one-column file the quoted
    // empty field is a contact, where an empty line would be none.
    const struct {
        std::string text;
        Lines items;
    } cases[] = {
        {"Last Name;First Name,Phone\r\nDoe;Jane,555-1234\r\n", {"2: | [555-1234]"}},  // a tie: commas
        {"Last Name,First Name,Phone\r\nDoe,\"Ann\r\nMarie\",555-1234\r\n", {"2: Doe|Ann\r\nMarie [555-1234]"}},
        {"Name\r\n\"\"\r\nAcme\r\n", {"2: |", "3: Acme|"}},
        {"Name,Phone 10 - Type,Phone 10 - Value\r\nAcme,Work,555-1234\r\n", {"2: Acme| [555-1234]"}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.items) << c.text;
}

}  // namespace callbookcontacts
