// Tests of contacts made into records by the rules of typed entry: the transliteration, the
// values a record line cannot hold, the length of an entry, and numbers as dialled.
#include "callbook-contacts/records.h"

#include <gtest/gtest.h>

namespace callbookcontacts {
namespace {

// The braces fill ImportedContact by position, so a field added or moved there changes what these
// values mean; each test contact gets the same 7 and an empty last member.
ImportedContact contact(std::string last, std::string first, std::vector<Telephone> telephones) {
    return {std::move(last), std::move(first), std::move(telephones), 7, {}};
}

// With no area code given, recordsOf has to find it in the text itself. A case that needs one
// supplied writes the braces out, as {"555-1234", "206"} does.
Telephone tel(std::string text) { return {std::move(text), std::nullopt}; }

TEST(Records, OneRecordPerNumberInCodePage437) {
    BuiltContact built = recordsOf(contact("Dvo\xC5\x99\xC3\xA1k", "Anton\xC3\xADn",
                                           {tel("+1 415 555 1234"), tel("+420 602 123 456"),
                                            {"555-1234", "206"}}));
    EXPECT_FALSE(built.refusal);
    // The r with caron has no place in code page 437 and becomes a plain r; such a substitution is
    // not a loss, so no note is expected.
    EXPECT_TRUE(built.notes.empty());
    // One number for each route: +1 is dropped and 415 split off; +420 gets the prefix 011 and no
    // area code; a number that came with its area code keeps its text, hyphen included.
    EXPECT_EQ(built.records,
              (std::vector<ContactRecord>{{"Dvor\xA0k", "Anton\xA1n", "415", "5551234"},
                                          {"Dvor\xA0k", "Anton\xA1n", "", "011420602123456"},
                                          {"Dvor\xA0k", "Anton\xA1n", "206", "555-1234"}}));
}

TEST(Records, RefusalsNameTheValue) {
    struct Case {
        ImportedContact contact;
        std::optional<std::string> refusal;
    };
    // Literals are split after \x9C because the B of Brien would otherwise be read as another hex
    // digit. The typographic quote is refused only once transliterated, yet the message shows the
    // name as it came. The 256 letters are one over the limit and are shown cut to 60.
    const Case cases[] = {
        {contact("O\"Brien", "Pat", {tel("5551234")}),
         "the last name \"O\"Brien\" holds a double quote, which CONTACTS.TXT cannot hold"},
        {contact("O\xE2\x80\x9C" "Brien", "Pat", {tel("5551234")}),  // a typographic quote becomes one
         "the last name \"O\xE2\x80\x9C" "Brien\" holds a double quote, which CONTACTS.TXT cannot hold"},
        {contact("Smith", "Jo\x1b[2Jhn", {tel("5551234")}),  // the Escape is left out, then [2J stays
         std::nullopt},
        {contact("Smith", "John", {{"55\"5", "206"}}),
         "the telephone number \"55\"5\" holds a double quote, which CONTACTS.TXT cannot hold"},
        {contact(std::string(256, 'a'), "", {tel("1")}),
         "the last name \"" + std::string(60, 'a') + "...\" is longer than 255 characters, the "
         "longest an entry can be"},
        {contact("M\xFCller", "", {tel("1")}),
         "the last name is not UTF-8 text (byte 2 of it; is the file in another character set?)"},
        {contact("\xE6\x9D\x8E", "Wei", {tel("1")}),
         "the last name \"\xE6\x9D\x8E\" has no character that code page 437 can hold"},
    };
    for (const Case& c : cases) {
        BuiltContact built = recordsOf(c.contact);
        EXPECT_EQ(built.refusal, c.refusal);
        EXPECT_EQ(built.records.empty(), c.refusal.has_value());  // nothing of a refused contact
    }
}

TEST(Records, NotesForWhatIsLeftOut) {
    BuiltContact built = recordsOf(contact("Smith \xE2\x99\xA5", "Jo\r\nhn\tQ",
                                           {tel("1-800-FLOWERS"), tel("*86"), tel(""),
                                            tel("+1 (312) 555-CALL ext 99"), tel("555 *86"),
                                            tel("555-1234 home")}));
    EXPECT_FALSE(built.refusal);
    // Six numbers give four records: "*86" and "555 *86" are dropped, while the empty number still
    // makes a record. On the keypad FLOWERS is 3569377 and CALL is 2255. Line break and tab each
    // become one space in the first name.
    EXPECT_EQ(built.records, (std::vector<ContactRecord>{{"Smith", "Jo hn Q", "800", "3569377"},
                                                         {"Smith", "Jo hn Q", "", ""},
                                                         {"Smith", "Jo hn Q", "312", "5552255"},
                                                         {"Smith", "Jo hn Q", "", "5551234"}}));
    // The comparison includes order: the note on the name comes first, then those of each number
    // in turn, letters before extension. The empty number gets no note.
    EXPECT_EQ(built.notes,
              (std::vector<std::string>{
                  "left out \"\xE2\x99\xA5\" of the last name \"Smith \xE2\x99\xA5\": code page 437 has no such character",
                  "took the letters of the telephone number \"1-800-FLOWERS\" as the keypad's digits",
                  "left out the telephone number \"*86\": it does not begin with a number",
                  "took the letters of the telephone number \"+1 (312) 555-CALL ext 99\" as the keypad's digits",
                  "left out the extension \"ext 99\" of the telephone number \"+1 (312) 555-CALL ext 99\": "
                  "callbook dials no extension",
                  "left out the telephone number \"555 *86\": \"*86\" stands where its digits go on",
                  "left out \"home\" of the telephone number \"555-1234 home\""}));
}

TEST(Records, NamesInMessagesAreSafeOnATerminal) {
    EXPECT_EQ(shownName(contact("Smith", "John", {})), "Smith, John");
    EXPECT_EQ(shownName(contact("", "", {})), "(no name)");
    // Escape is shown as \e and other unsafe bytes in hex. C2 9B is valid UTF-8 but encodes a
    // control character that can start a terminal sequence, so it is escaped too; FF is not UTF-8
    // at all.
    EXPECT_EQ(shownName(contact("Evil\x1b]2;x\x07", "\xC2\x9B" "31m\xFF", {})),
              "Evil\\e]2;x\\x07, \\xc2\\x9b31m\\xff");
}

}  // namespace
}  // namespace callbookcontacts
