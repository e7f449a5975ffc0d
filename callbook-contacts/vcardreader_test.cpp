// Tests of the vCard reader: the forms of real exports (3.0 of phones with groups and
// photos, 2.1 with QUOTED-PRINTABLE and CHARSET, 4.0 with tel: URIs), unfolding and escapes,
// and the cards that cannot be read whole, which must never cost the cards around them.
#include "callbook-contacts/vcardreader.h"

#include <gtest/gtest.h>

#include "callbook-contacts/items_test_support.h"

namespace callbookcontacts {
namespace {

using Lines = std::vector<std::string>;
using namespace std::string_literals;

Lines read(std::string_view text) { return describe(readVcardText(text)); }

// A phone's 3.0 export: groups, several TYPE parameters, a folded name, a folded photo.
const std::string phoneExport =
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "PRODID:-//Apple Inc.//iPhone OS 17.2//EN\r\n"
    "N:Appleseed;Johnny;;;\r\n"
    "FN:Johnny Appleseed\r\n"
    "ORG:Apple Inc.;\r\n"
    "item1.TEL;type=pref:+1 (408) 555-0123\r\n"
    "item1.X-ABLabel:_$!<Main>!$_\r\n"
    "TEL;type=CELL;type=VOICE:(415) 555-0198\r\n"
    "TEL;type=WORK;type=FAX:1-408-555-0111\r\n"
    "PHOTO;ENCODING=b;TYPE=JPEG:/9j/4AAQSkZJRgABAQAASABIAAD/4QBMRXhpZgAATU0AKgAAAAgAAYdpAAQAAAABAAAAGgAAAAAAA6\r\n"
    " ABAAMAAAABAAEAAKACAAQAAAABAAAAyKADAAQAAAABAAAAyAAAAAD/7QA4UGhvdG9zaG9wIDMu\r\n"
    " MAA4QklNBAQAAAAAAAA4QklNBCUAAAAAABDUHYzZjwCyBOmACZjs+EJ+/8AAEQgAyADIAwEiAA\r\n"
    "END:VCARD\r\n"
    "BEGIN:VCARD\r\n"
    "VERSION:3.0\r\n"
    "N:Gonz\xC3\xA1lez Ram\xC3\xAD\r\n"
    " rez;Mar\xC3\xAD\r\n"
    "\ta;;;\r\n"
    "FN:Mar\xC3\xAD" "a Gonz\xC3\xA1lez Ram\xC3\xADrez\r\n"
    "TEL;TYPE=HOME:+34 91 123 45 67\r\n"
    "EMAIL;type=INTERNET:maria@example.com\r\n"
    "END:VCARD\r\n";

TEST(VcardReader, PhoneExportThreeZero) {
    EXPECT_EQ(read(phoneExport),
              (Lines{"1: Appleseed|Johnny [+1 (408) 555-0123] [(415) 555-0198] [1-408-555-0111]",
                     "15: Gonz\xC3\xA1lez Ram\xC3\xADrez|Mar\xC3\xAD" "a [+34 91 123 45 67]"}));
}

// An Android 2.1 export: QUOTED-PRINTABLE with CHARSET and soft line breaks, bare parameters.
TEST(VcardReader, TwoOneQuotedPrintableAndCharsets) {
    const std::string text =
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C5=BBó=C5=82kiewicz;Ma=C5=82gorza=\r\n"
        "ta;;;\r\n"
        "FN;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Ma=C5=82gorzata =C5=BB=C3=B3=C5=82kiewicz\r\n"
        "TEL;CELL;PREF:+48 601 234 567\r\n"
        "TEL;HOME:0221234567\r\n"
        "NOTE;ENCODING=QUOTED-PRINTABLE:first line=0D=0A=\r\n"
        "second line=\r\n"
        "\r\n"
        "END:VCARD\r\n"
        "BEGIN:VCARD\r\n"
        "VERSION:2.1\r\n"
        "N;CHARSET=ISO-8859-1;QUOTED-PRINTABLE:M=FCller;J=F6rg\r\n"
        "TEL;WORK;VOICE:+49 30 1234567\r\n"
        "END:VCARD\r\n";
    EXPECT_EQ(read(text),
              (Lines{"1: \xC5\xBB\xC3\xB3\xC5\x82kiewicz|Ma\xC5\x82gorzata [+48 601 234 567] [0221234567]",
                     "12: M\xC3\xBCller|J\xC3\xB6rg [+49 30 1234567]"}));
}

TEST(VcardReader, FourZeroEscapesNamesAndParameters) {
    const std::string text =
        "\xEF\xBB\xBF"  // a byte order mark
        "BEGIN:VCARD\r\nVERSION:4.0\r\n"
        "N:O\\,Neil\\;Jr.;Ann\\\\Marie;;Dr.;\r\n"
        "TEL;VALUE=uri;TYPE=\"voice,home\":tel:+1-555-555-5555;ext=5555\r\n"
        "TEL;X-CALLBOOK-AREA-CODE=\"206\";X-CALLBOOK-NUMBER=\"555 12^^34\":+1 206 555 1234\r\n"
        "END:VCARD\r\n"
        "begin:vcard\nversion:4.0\nkind:org\nfn:Acme Plumbing\ntel:555-0100\nend:vcard\n"  // LF ends, a company by FN
        "BEGIN:VCARD\rVERSION:3.0\rORG:Widgets Ltd;Sales\rTEL:555-0101\rEND:VCARD\r"  // CR ends, ORG only
        "BEGIN:VCARD\r\nVERSION:3.0\r\nN:;;;;\r\nTEL:\r\nEND:VCARD\r\n";            // nameless, empty TEL
    EXPECT_EQ(read(text), (Lines{"1: O,Neil;Jr.|Ann\\Marie [tel:+1-555-555-5555;ext=5555] [area 206|555 12^34]",
                                 "7: Acme Plumbing| [555-0100]",
                                 "13: Widgets Ltd| [555-0101]",
                                 "18: | []"}));
}

TEST(VcardReader, CardsThatCannotBeReadWholeCostNothingElse) {
    struct Case {
        const char* why;
        std::string text;
        Lines items;
    };
    const std::string good = "BEGIN:VCARD\r\nN:Good;One\r\nTEL:5551234\r\nEND:VCARD\r\n";
    const Case cases[] = {
        {"a truncated card at the end",
         good + "BEGIN:VCARD\r\nN:Cut;Off\r\nTEL:555",
         {"1: Good|One [5551234]",
          "5! the card has no END:VCARD: the file ends at line 7; the card that begins at line 5 is not added"}},
        {"a card without its END before the next",
         "BEGIN:VCARD\r\nN:Lost;End\r\n" + good,
         {"1! the card has no END:VCARD before the next BEGIN:VCARD at line 3; the card that begins at line 1 is not added",
          "3: Good|One [5551234]"}},
        {"a line without a colon costs only itself",
         "BEGIN:VCARD\r\nN:Bad;Line\r\nthis is no property\r\nTEL:1\r\nEND:VCARD\r\n" + good,
         {"1: Bad|Line [1]", "6: Good|One [5551234]"}},
        {"a character set the system does not know",
         "BEGIN:VCARD\r\nN;CHARSET=X-NONE:Who\r\nEND:VCARD\r\n" + good,
         {"2! N is not text in the character set X-NONE; the card that begins at line 1 is not added",
          "4: Good|One [5551234]"}},
        {"a name line longer than a line may be",
         "BEGIN:VCARD\r\nN:" + std::string(10 * 1024 * 1024, 'x') + "\r\nEND:VCARD\r\n" + good,
         {"2! line 2 is longer than 65536 bytes; the card that begins at line 1 is not added",
          "4: Good|One [5551234]"}},
        {"a byte 0 in a kept line",
         "BEGIN:VCARD\r\nN:Nu\0l\r\nEND:VCARD\r\n"s + good,
         {"2! line 2 holds a byte 0: this is no text; the card that begins at line 1 is not added",
          "4: Good|One [5551234]"}},
        {"text outside any card is said once a stretch",
         "garbage\r\nmore garbage\r\n" + good + "END:VCARD\r\n",
         {"1! text outside any BEGIN:VCARD ... END:VCARD is not read", "3: Good|One [5551234]",
          "7! text outside any BEGIN:VCARD ... END:VCARD is not read"}},
        {"a photo of ten megabytes on one line is skipped, not refused",
         "BEGIN:VCARD\r\nN:Big;Photo\r\nPHOTO;ENCODING=b:" + std::string(10 * 1024 * 1024, 'A') +
             "\r\nTEL:5550000\r\nEND:VCARD\r\n",
         {"1: Big|Photo [5550000]"}},
    };
    for (const Case& c : cases) EXPECT_EQ(read(c.text), c.items) << c.why;
}

TEST(VcardReader, ACardOfEndlessNumbersIsRefusedNotHeld) {
    std::string text = "BEGIN:VCARD\r\nN:Many;Numbers\r\n";
    for (int i = 0; i < 80000; ++i) text += "TEL:+1 415 555 1234\r\n";
    text += "END:VCARD\r\n";
    Lines items = read(text);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_NE(items[0].find("! the card holds more than 1048576 bytes of names and numbers"), std::string::npos)
        << items[0];
}

// The same items whatever pieces the stream comes in: every place of a cut, inside a CR LF, a
// byte order mark, a UTF-8 sequence, a fold and a soft line break.
TEST(VcardReader, PiecesOfAnySizeReadTheSame) {
    const std::string text =
        "\xEF\xBB\xBF" "BEGIN:VCARD\r\nVERSION:2.1\r\n"
        "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:=C5=BB=\r\nab;c\r\n"
        "TEL;CELL:+1 415\r\n 555 1234\r\nEND:VCARD\r"
        "\nBEGIN:VCARD\nN:Cut\n";
    Lines whole = read(text);
    ASSERT_EQ(whole.size(), 2u);
    for (const Lines& items : describedAtEveryCut<VcardReader>(text, readVcard, finishVcard))
        EXPECT_EQ(items, whole);
}

// What a number reaches, from TYPE values (lists, repeats, any case) or 2.1's bare words; the
// value of any other parameter says nothing of it.
TEST(VcardReader, TypesSayWhatANumberReachesInAnyCase) {
    const struct {
        std::string parameters;
        TelephoneKind kind;
    } cases[] = {
        {"", TelephoneKind::voice},
        {";TYPE=FAX", TelephoneKind::fax},
        {";type=fax", TelephoneKind::fax},
        {";Type=\"Work, Fax\"", TelephoneKind::fax},
        {";type=fax;type=Voice", TelephoneKind::voice},
        {";TYPE=\"fax , cell\"", TelephoneKind::voice},
        {";type=TextPhone,fax", TelephoneKind::voice},
        {";pager", TelephoneKind::pager},
        {";FAX;Pager", TelephoneKind::fax},
        {";X-TYPE=fax", TelephoneKind::voice},
        {";type=faxes", TelephoneKind::voice},
    };
    for (const auto& c : cases) {
        std::vector<ReadItem> items =
            readVcardText("BEGIN:VCARD\r\nN:Doe;Jo\r\ntel" + c.parameters + ":5551234\r\nEND:VCARD\r\n");
        ASSERT_EQ(items.size(), 1u) << c.parameters;
        const auto* contact = std::get_if<ImportedContact>(&items[0]);
        ASSERT_TRUE(contact != nullptr && contact->telephones.size() == 1) << c.parameters;
        EXPECT_EQ(contact->telephones[0].kind, c.kind) << c.parameters;
    }
}

// The last and first name are the first two components of N, wherever its semicolons and
// backslashes stand.
TEST(VcardReader, NameComponentsAtTheEdges) {
    const struct {
        std::string value;
        std::string names;
    } cases[] = {
        {"Doe", "Doe|"},
        {";Jo", "|Jo"},
        {"Doe\\", "Doe\\|"},               // a lone backslash at the end stays
        {"Doe\\;Jo", "Doe;Jo|"},             // an escaped semicolon parts nothing
        {"Doe\\\\;Jo", "Doe\\|Jo"},       // an escaped backslash before a semicolon that parts
        {"Doe;Jo\\n;Middle;;", "Doe|Jo\n"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read("BEGIN:VCARD\r\nN:" + c.value + "\r\nTEL:1\r\nEND:VCARD\r\n"),
                  (Lines{"1: " + c.names + " [1]"}))
            << c.value;
}

TEST(VcardReader, TellsAVcardFromOtherText) {
    EXPECT_TRUE(looksLikeVcard("BEGIN:VCARD\r\n"));
    EXPECT_TRUE(looksLikeVcard("\xEF\xBB\xBF\r\n\r\n  begin:vcard\n"));
    EXPECT_FALSE(looksLikeVcard("First Name,Last Name\r\n"));
    EXPECT_FALSE(looksLikeVcard("BEGIN:VCALENDAR\r\n"));
    EXPECT_FALSE(looksLikeVcard(""));
}

}  // namespace
// Values decoded to their last byte, whatever the case of the encoding's name, and the first of
// two names; ^ is an escape of vCard 4.0's parameters only.
TEST(VcardReader, ValuesDecodedToTheirLastByte) {
    const std::string qp = "BEGIN:VCARD\r\nVERSION:2.1\r\n";
    const struct {
        std::string text;
        Lines items;
    } cases[] = {
        {qp + "N:Doe;Jane\r\nTEL:5551234\r\nNOTE;ENCODING=QUOTED-PRINTABLE:soft break=\r\nEND:VCARD\r\n",
         {"1: Doe|Jane [5551234]"}},  // a soft break before END does not take the END along
        {qp + "N;CHARSET=UTF-8;ENCODING=QUOTED-PRINTABLE:Garc=C3=ADa;Jos=C3=A9\r\nTEL:5551234\r\nEND:VCARD\r\n",
         {"1: Garc\xC3\xAD" "a|Jos\xC3\xA9 [5551234]"}},
        {qp + "N;charset=utf-8;encoding=quoted-printable:M=C3=BCller;J=C3=B6rg\r\nTEL:5551234\r\nEND:VCARD\r\n",
         {"1: M\xC3\xBCller|J\xC3\xB6rg [5551234]"}},
        {"BEGIN:VCARD\r\nVERSION:3.0\r\nN:First;One\r\nN:Second;Two\r\nTEL:5551234\r\nEND:VCARD\r\n",
         {"1: First|One [5551234]"}},
        {qp + "TEL;X-CALLBOOK-AREA-CODE=206;X-CALLBOOK-NUMBER=555^^1234:+1 206 5551234\r\nN:A^^b;C\r\nEND:VCARD\r\n",
         {"1: A^^b|C [area 206|555^^1234]"}},
        {"BEGIN:VCARD\r\nVERSION:4.0\r\nTEL;X-CALLBOOK-AREA-CODE=206;X-CALLBOOK-NUMBER=555^^1234:+1 206 5551234\r\n"
         "N:A^^b;C\r\nEND:VCARD\r\n",
         {"1: A^^b|C [area 206|555^1234]"}},
    };
    for (const auto& c : cases) EXPECT_EQ(read(c.text), c.items) << c.text;
}

}  // namespace callbookcontacts
