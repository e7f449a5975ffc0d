"""callbook-convert as a user meets it: phone and mail-program exports imported into
CONTACTS.TXT in a private directory (its exact bytes afterwards), exports read back into the
same bytes, duplicates, dry runs, the messages and exit status for bad input, and the
contacts found by callbook's own search."""

import os
import subprocess
import unittest
import hashlib
import uuid

from callbook_fixture import CONTACTS, callbook, match_line, record
from harness import TempDir, program, run

FIXTURES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "convert_fixtures")
VERSION_FILE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "VERSION")


def fixture(name):
    return os.path.join(FIXTURES, name)


def convert(d, *args, stdin=b"", env=None):
    """Runs callbook-convert in directory d; returns the CompletedProcess."""
    return run("callbook-convert", stdin, cwd=d, env=env, args=args)


# The namespace of the record UIDs, a fixed value of callbook-contacts.
UID_NAMESPACE = uuid.UUID("851081ca-7088-4447-8745-1fe0f48c8390")


def record_uid(*fields):
    """The UID of a record as the standard's name-based UUID of its stored line."""
    line = b",".join(b'"' + f + b'"' for f in fields)
    digest = hashlib.sha1(UID_NAMESPACE.bytes + line).digest()
    return str(uuid.UUID(bytes=digest[:16], version=5))


def contacts_of(d):
    path = os.path.join(d, CONTACTS)
    if not os.path.exists(path):
        return None
    with open(path, "rb") as f:
        return f.read()


def write(d, name, data):
    path = os.path.join(d, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def summary(result):
    return result.stderr.decode("utf-8", "replace").splitlines()[-1]


class ImportingExports(unittest.TestCase):
    """Real exports read as a person expects: one record per contact and number, North
    American numbers split as callbook dials them, names in code page 437."""

    def test_exports_of_phones_and_mail_programs(self):
        cases = [
            ("phone-3.0.vcf", [
                (b"Appleseed", b"Johnny", b"408", b"5550123"),
                (b"Appleseed", b"Johnny", b"415", b"5550198"),
                # The work fax (1-408-555-0111) is no contact to call.
                (b"Gonz\xa0lez Ram\xa1rez", b"Mar\xa1a Jos\x82", b"", b"01134612345678"),
                (b"Gonz\xa0lez Ram\xa1rez", b"Mar\xa1a Jos\x82", b"206", b"5550142"),
                (b"Blue Bottle Coffee", b"", b"510", b"6533394"),  # a company card
                (b"Dvor\xa0k", b"Anton\xa1n", b"", b"011420602123456"),  # r caron as r; +420 behind 011
                (b"Dvor\xa0k", b"Anton\xa1n", b"212", b"5550175"),
             ], "7 added, 0 skipped as duplicates, 0 refused, 1 without a telephone number, "
                "1 fax or pager number left out (--all adds them)"),
            ("phone-2.1.vcf", [
                (b"Z\xa2lkiewicz", b"Malgorzata", b"", b"01148601234567"),
                (b"Z\xa2lkiewicz", b"Malgorzata", b"425", b"5550100"),
                (b"Smith", b"John", b"206", b"5550147"),
                (b"Smith", b"John", b"206", b"5550148"),
                (b"M\x81ller", b"J\x81rgen", b"", b"01149301234567"),  # ISO-8859-1 in the card
             ], "5 added, 1 skipped as duplicates, 0 refused"),
            ("google.csv", [
                (b"Doe", b"Jane", b"206", b"5550199"),
                (b"Doe", b"Jane", b"415", b"5550100"),  # two numbers in one field
                (b"Doe", b"Jane", b"425", b"5550111"),
                (b"Fran\x87ois", b"Ren\x82e", b"", b"01133142685300"),
                (b"Acme Hardware", b"", b"800", b"5550199"),
             ], "5 added, 0 skipped as duplicates, 0 refused"),
            ("outlook.csv", [  # Bob's Business Fax, 425 555 0102, is left out
                (b"O'Reilly", b"Bob", b"425", b"5550100"),
                (b"O'Reilly", b"Bob", b"425", b"5550101"),
                (b"Lee", b"Sarah", b"206", b"5550123"),
                (b"Archer", b"Tom", b"206", b"5550188"),
             ], "4 added, 0 skipped as duplicates, 0 refused, 1 fax or pager number left out (--all adds them)"),
        ]
        for name, records, said in cases:
            with self.subTest(name), TempDir() as d:
                result = convert(d, "import", fixture(name))
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertEqual(contacts_of(d), b"".join(record(*r) for r in records))
                self.assertEqual(summary(result), "callbook-convert: " + said)

    def test_letters_and_extensions_in_numbers(self):
        card = (b"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Pizza;Joe;;;\r\n"
                b"TEL;TYPE=work:+1 (312) 555-CALL ext 99\r\nTEL;TYPE=cell:555 *86\r\n"
                b"TEL:1-800-FLOWERS\r\nTEL:415-555-1234x7\r\nEND:VCARD\r\n")
        with TempDir() as d:
            result = convert(d, "import", "-", stdin=card)
            self.assertEqual(result.returncode, 0, result.stderr)
            # No number is stored cut short at its letters or at what it cannot dial.
            self.assertEqual(contacts_of(d), record(b"Pizza", b"Joe", b"312", b"5552255") +
                             record(b"Pizza", b"Joe", b"800", b"3569377") +
                             record(b"Pizza", b"Joe", b"415", b"5551234"))
            said = result.stderr.decode()
            self.assertIn('left out the extension "ext 99" of the telephone number '
                          '"+1 (312) 555-CALL ext 99"', said)
            self.assertIn('left out the extension "x7"', said)
            self.assertIn('left out the telephone number "555 *86"', said)
            self.assertEqual(summary(result), "callbook-convert: 3 added, 0 skipped as duplicates, 0 refused")

    def test_the_same_whatever_the_locale(self):
        for locale in ("C", "POSIX", "C.UTF-8"):
            with self.subTest(locale), TempDir() as d:
                result = convert(d, "import", fixture("phone-3.0.vcf"),
                                 env={"LC_ALL": locale, "LANG": locale})
                self.assertEqual(result.returncode, 0, result.stderr)
                self.assertIn(record(b"Dvor\xa0k", b"Anton\xa1n", b"212", b"5550175"), contacts_of(d))

    def test_standard_input_and_a_file_found_whatever_its_case(self):
        with TempDir() as d:
            write(d, "contacts.txt", record(b"Old", b"One", b"", b"1"))
            result = convert(d, "import", "-", stdin=b"Last Name,Mobile\nNew,555-0100\n")
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(os.listdir(d), ["contacts.txt"])
            with open(os.path.join(d, "contacts.txt"), "rb") as f:
                self.assertEqual(f.read(), record(b"Old", b"One", b"", b"1") +
                                 record(b"New", b"", b"", b"5550100"))

    def test_imported_contacts_are_found_and_dialled_by_callbook(self):
        with TempDir() as d:
            convert(d, "import", fixture("google.csv"))
            contacts = contacts_of(d)
        out, after = callbook(b"2doe\r0\r3", contacts)
        self.assertEqual(after, contacts)
        self.assertIn(match_line(1, b"Doe", b"Jane", b"206", b"5550199") +
                      match_line(2, b"Doe", b"Jane", b"415", b"5550100") +
                      match_line(3, b"Doe", b"Jane", b"425", b"5550111"), out)


class Duplicates(unittest.TestCase):
    def test_records_already_there_are_not_added_twice(self):
        with TempDir() as d:
            first = convert(d, "import", fixture("google.csv"))
            before = contacts_of(d)
            again = convert(d, "import", fixture("google.csv"), fixture("google.csv"))
            self.assertEqual((first.returncode, again.returncode), (0, 0))
            self.assertEqual(contacts_of(d), before)
            self.assertEqual(summary(again), "callbook-convert: 0 added, 10 skipped as duplicates, 0 refused")

    def test_twice_in_one_import_is_added_once(self):
        with TempDir() as d:
            result = convert(d, "import", fixture("outlook.csv"), fixture("outlook.csv"))
            self.assertEqual(contacts_of(d).count(b"\r\n"), 4)
            self.assertEqual(summary(result), "callbook-convert: 4 added, 4 skipped as duplicates, 0 refused, "
                                              "2 fax or pager numbers left out (--all adds them)")


class DryRun(unittest.TestCase):
    def test_shows_what_would_be_added_and_writes_nothing(self):
        with TempDir() as d:
            existing = record(b"Doe", b"Jane", b"206", b"5550199")
            write(d, CONTACTS, existing)
            result = convert(d, "import", "--dry-run", fixture("google.csv"))
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(contacts_of(d), existing)
            self.assertEqual(result.stdout.decode("utf-8").splitlines(), [
                '"Doe","Jane","415","5550100"', '"Doe","Jane","425","5550111"',
                '"Fran\u00e7ois","Ren\u00e9e","","01133142685300"', '"Acme Hardware","","800","5550199"'])
            self.assertEqual(summary(result), "callbook-convert: 4 would be added, 1 skipped as "
                             "duplicates, 0 refused (dry run: CONTACTS.TXT is not changed)")
        with TempDir() as d:
            convert(d, "import", "--dry-run", fixture("phone-2.1.vcf"))
            self.assertEqual(os.listdir(d), [])  # not even created


GOOD_CARD = b"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Good;Gail\r\nTEL:(206) 555-0100\r\nEND:VCARD\r\n"
GOOD_ROWS = b"Last Name,First Name,Phone\r\nGood,Gail,(206) 555-0100\r\n"
GOOD_RECORD = record(b"Good", b"Gail", b"206", b"5550100")
TEN_MB = 10 * 1024 * 1024


class BadInput(unittest.TestCase):
    """Bad input gives a message with the file and line, exit status 1, never a crash, and
    nothing of the contact it could not read whole; everything else is still added."""

    def test_bad_input_table(self):
        cases = [
            # (what, file name, bytes, what stderr says, file afterwards)
            ("a truncated card", "cut.vcf", GOOD_CARD + b"BEGIN:VCARD\r\nN:Cut;Off\r\nTEL:555",
             "cut.vcf:6: the card has no END:VCARD: the file ends at line 8; the card that begins "
             "at line 6 is not added", GOOD_RECORD),
            ("a binary file", "photo.jpg", b"\xff\xd8\xff\xe0\x00\x10JFIF\x00" + os.urandom(4096),
             "photo.jpg: is no text file (a byte 0 at byte 5): nothing of it is added", None),
            ("an unterminated quote", "open.csv", GOOD_ROWS + b'Open,"Quote,555-0101\r\nNext,,1\r\n',
             "open.csv:3: the double quote that opens a field at line 3 is never closed; the row "
             "that begins at line 3 is not added", GOOD_RECORD),
            ("a 10 MB line of CSV", "long.csv", GOOD_ROWS + b"Long,Line," + b"5" * TEN_MB + b"\r\n",
             "long.csv:3: the row holds more than 1048576 bytes; the row that begins at line 3 is "
             "not added", GOOD_RECORD),
            ("a 10 MB line in a card", "long.vcf",
             b"BEGIN:VCARD\r\nN:" + b"x" * TEN_MB + b"\r\nEND:VCARD\r\n" + GOOD_CARD,
             "long.vcf:2: line 2 is longer than 65536 bytes; the card that begins at line 1 is not "
             "added", GOOD_RECORD),
            ("invalid UTF-8", "latin1.csv", GOOD_ROWS + b"M\xfcller,J\xfcrgen,555-0102\r\n",
             "latin1.csv:3: M\\xfcller, J\\xfcrgen: the last name is not UTF-8 text (byte 2 of it; "
             "is the file in another character set?); the contact is not added", GOOD_RECORD),
            ("a double quote", "quote.vcf",
             b'BEGIN:VCARD\r\nN:O"Brien;Pat\r\nTEL:555-0103\r\nEND:VCARD\r\n' + GOOD_CARD,
             'quote.vcf:1: O"Brien, Pat: the last name "O"Brien" holds a double quote, which '
             "CONTACTS.TXT cannot hold; the contact is not added", GOOD_RECORD),
            ("a header that names nothing known", "plain.csv", b"a,b,c\r\n1,2,3\r\n",
             'plain.csv:1: the header row names no column of names or telephone numbers (it has '
             '"a", "b", "c"); nothing of this file is added', None),
            ("no such file", "missing.vcf", None,
             "missing.vcf: cannot be opened: No such file or directory", None),
        ]
        for what, name, data, said, after in cases:
            with self.subTest(what), TempDir() as d:
                if data is not None:
                    write(d, name, data)
                result = convert(d, "import", name)
                self.assertEqual(result.returncode, 1, result.stderr)
                lines = result.stderr.decode("utf-8").splitlines()
                self.assertIn("callbook-convert: " + said, lines)
                self.assertEqual(contacts_of(d), after)

    def test_a_contacts_file_ending_inside_a_record(self):
        cut = record(b"Whole", b"One", b"206", b"5550100") + b'"Cut","Off"\r\n'
        with TempDir() as d:
            write(d, CONTACTS, cut)
            imported = convert(d, "import", fixture("google.csv"))
            exported = convert(d, "export", "--format", "csv")
            self.assertEqual(contacts_of(d), cut)  # appending would join the new record to it
        self.assertEqual(imported.returncode, 1)
        self.assertIn(b"CONTACTS.TXT: record 2 is incomplete (the file ends inside it), so a "
                      b"record added after it would not read back; nothing is added until the "
                      b"file is mended", imported.stderr)
        self.assertEqual(exported.returncode, 1)
        self.assertEqual(exported.stdout, b"Last Name,First Name,Area Code,Phone Number\r\n"
                                          b"Whole,One,206,5550100\r\n")
        self.assertEqual(exported.stderr, b"callbook-convert: CONTACTS.TXT: record 2 is incomplete "
                                          b"(the file ends inside it) and is not exported\n")


# Records as callbook's entry screen stores them (keys piped in the C locale, each byte a
# key), then some that only another tool writes.
TYPED_KEYS = (b"1Smith\rJohn\r206\r5551234\r"
              b"Smith\rJohn\r415\r555-1234\r"
              b'Jones\r"Mary, Ann"\r\r5559876\r'
              b"Dvor\xa0k\rAnton\xa1n\r\r420602123456\r"
              b"Nobody\r\r\r\r"
              b"END\r3")
WRITTEN_BY_HAND = (record(b"O;Neil", b"Back\\slash", b"0206", b"5551234") +
                   record(b"^caret \xc9\xcd\xbb", b"\xff", b"206 ", b"55 5") +
                   record(b"", b"", b"", b"") +
                   record(b"=1+2", b"@SUM(A1)", b"-", b"'=x"))  # formulas to a spreadsheet


class RoundTrip(unittest.TestCase):
    def test_export_then_import_gives_the_same_bytes(self):
        _, typed = callbook(TYPED_KEYS)
        self.assertEqual(typed.count(b"\r\n"), 5)
        contacts = typed + WRITTEN_BY_HAND
        for form in ("vcard", "csv"):
            with self.subTest(form), TempDir() as source, TempDir() as target:
                write(source, CONTACTS, contacts)
                exported = convert(source, "export", "--format", form)
                self.assertEqual(exported.returncode, 0, exported.stderr)
                if form == "csv":
                    self.assertIn(b"\r\n'=1+2,'@SUM(A1),'-,''=x\r\n", exported.stdout)
                write(target, "contacts." + form, exported.stdout)
                imported = convert(target, "import", "contacts." + form)
                self.assertEqual(imported.returncode, 0, imported.stderr)
                self.assertEqual(contacts_of(target), contacts)

    def test_vcard_export_as_a_phone_reads_it(self):
        with TempDir() as d:
            write(d, CONTACTS, record(b"Smith", b"John", b"415", b"5551234") +
                  record(b"Smith", b"John", b"", b"5559876") +
                  record(b"Dvor\xa0k", b"Anton\xa1n", b"206", b"555-1234"))
            result = convert(d, "export")
        self.assertEqual(result.returncode, 0, result.stderr)
        # Each card's UID is the name-based UUID of its first record's line as stored.
        smith = record_uid(b"Smith", b"John", b"415", b"5551234")
        dvorak = record_uid(b"Dvor\xa0k", b"Anton\xa1n", b"206", b"555-1234")
        self.assertEqual(result.stdout.decode("utf-8"), (
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:John Smith\r\nN:Smith;John;;;\r\n"
            f"UID:urn:uuid:{smith}\r\n"
            # Seven digits alone are in the local area: a phone gets them in +1 form.
            "TEL;TYPE=voice:+1 415-555-1234\r\n"
            "TEL;TYPE=voice;X-CALLBOOK-AREA-CODE=\"\";X-CALLBOOK-NUMBER=\"5559876\":+1 206-5\r\n"
            " 55-9876\r\nEND:VCARD\r\n"
            "BEGIN:VCARD\r\nVERSION:4.0\r\nFN:Anton\u00edn Dvor\u00e1k\r\nN:Dvor\u00e1k;Anton\u00edn;;;\r\n"
            f"UID:urn:uuid:{dvorak}\r\n"
            "TEL;TYPE=voice;X-CALLBOOK-AREA-CODE=\"206\";X-CALLBOOK-NUMBER=\"555-1234\":+1 2\r\n"
            " 06 555-1234\r\nEND:VCARD\r\n"))


class CommandLine(unittest.TestCase):
    def test_help_version_and_usage_errors(self):
        with open(VERSION_FILE) as f:
            version = f.read().strip()
        with TempDir() as d:
            helped = convert(d, "--help")
            versioned = convert(d, "--version")
            # Each wrong command line, and the help it points to.
            wrong = [(convert(d, *args), helped_by) for args, helped_by in (
                ([], "callbook-convert"), (["import"], "callbook-convert import"),
                (["import", "--fast", "x"], "callbook-convert import"),
                (["export", "--format", "ldif"], "callbook-convert export"),
                (["export", "--format"], "callbook-convert export"),
                (["frobnicate"], "callbook-convert"),
                # The subcommands of callbook-contacts that the old name never had.
                (["sync", "dir"], "callbook-convert"))]
            self.assertEqual(os.listdir(d), [])
        self.assertEqual(helped.returncode, 0)
        self.assertTrue(helped.stdout.startswith(b"Usage: callbook-convert COMMAND"))
        self.assertIn(b"  import ", helped.stdout)
        self.assertNotIn(b"  sync ", helped.stdout)
        self.assertEqual(versioned.stdout, f"callbook-convert {version}\n".encode())
        for result, helped_by in wrong:
            self.assertEqual(result.returncode, 2, result.args)
            self.assertTrue(result.stderr.endswith(f"Try '{helped_by} --help'.\n".encode()), result.stderr)
            self.assertEqual(result.stderr.count(b"\n"), 2, result.stderr)

    def test_export_without_a_contacts_file(self):
        with TempDir() as d:
            result = convert(d, "export")
            self.assertEqual(result.returncode, 1)
            self.assertEqual(result.stderr.decode(),
                             f"callbook-convert: there is no CONTACTS.TXT in {os.path.realpath(d)}\n")

    def test_installed_beside_callbook(self):
        with TempDir() as prefix:
            subprocess.run(["cmake", "--install", os.environ.get("BUILD_DIR", "../build"),
                            "--prefix", prefix], check=True, stdout=subprocess.DEVNULL)
            for name in ("callbook-contacts", "callbook-convert"):
                self.assertTrue(os.access(os.path.join(prefix, "bin", name), os.X_OK), name)
            self.assertEqual(os.readlink(os.path.join(prefix, "bin", "callbook-convert")), "callbook-contacts")


if __name__ == "__main__":
    unittest.main()
