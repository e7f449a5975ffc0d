"""callbook-contacts as a user meets it: its subcommands' command lines, list and remove as
callbook's search matches, edit through an editor that a script plays, and sync between
CONTACTS.TXT and a vdir, every side's additions, changes and removals, in real temporary
directories."""

import fcntl
import os
import re
import shutil
import stat
import subprocess
import time
import unittest

from callbook_fixture import CONTACTS, record
from harness import TempDir, Tmux, program, run

STATUS = ".callbook-contacts.status"


def contacts(d, *args, stdin=b"", env=None):
    return run("callbook-contacts", stdin, cwd=d, env=env, args=args)


def read(path):
    with open(path, "rb") as f:
        return f.read()


def write(path, data):
    with open(path, "wb") as f:
        f.write(data)


def card(uid, last, first, *numbers, extra=b""):
    return (b"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:" + uid + b"\r\nN:" + last + b";" + first + b";;;\r\n" +
            b"".join(b"TEL;TYPE=CELL:" + n + b"\r\n" for n in numbers) + extra + b"END:VCARD\r\n")


class CommandLines(unittest.TestCase):
    SUBCOMMANDS = ("import", "export", "list", "edit", "remove", "sync")

    def test_help_of_every_subcommand_fits_80_columns(self):
        with TempDir() as d:
            for args in [["--help"], ["-h"]] + [[sub, flag] for sub in self.SUBCOMMANDS for flag in ("--help", "-h")]:
                with self.subTest(args):
                    result = contacts(d, *args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertTrue(result.stdout.startswith(b"Usage: callbook-contacts"), result.stdout)
                    for line in result.stdout.decode().splitlines():
                        self.assertLessEqual(len(line), 80, line)
            for sub in self.SUBCOMMANDS:
                version = contacts(d, sub, "--version")
                self.assertRegex(version.stdout.decode(), rf"^callbook-contacts {sub} \S+\n$")
            self.assertEqual(os.listdir(d), [])

    def test_usage_errors_say_why_and_where_help_is(self):
        cases = (
            ([], "callbook-contacts", "no command given"),
            (["frob"], "callbook-contacts", "unknown command 'frob'"),
            (["export", "--format"], "callbook-contacts export", "option --format needs a value"),
            (["export", "--format=ldif"], "callbook-contacts export", "unknown FORMAT 'ldif' for --format (vcard or csv)"),
            (["export", "extra"], "callbook-contacts export", "unexpected operand 'extra'"),
            (["import"], "callbook-contacts import", "missing FILE"),
            (["remove", "--fast", "x"], "callbook-contacts remove", "unknown option '--fast'"),
            (["sync"], "callbook-contacts sync", "missing DIR"),
            (["remove", "--dry-run"], "callbook-contacts remove", "missing NAME"),
            (["sync", "a", "b"], "callbook-contacts sync", "unexpected operand 'b'"),
            (["list", "--dry-run=yes"], "callbook-contacts list", "unknown option '--dry-run=yes'"),
        )
        with TempDir() as d:
            for args, command, why in cases:
                with self.subTest(args):
                    result = contacts(d, *args)
                    self.assertEqual(result.returncode, 2)
                    self.assertEqual(result.stderr.decode(), f"{command}: {why}\nTry '{command} --help'.\n")
            self.assertEqual(os.listdir(d), [])


FILE = (record(b"Doe", b"Jane", b"206", b"5551234") + record(b"Roe", b"Rich", b"415", b"5552222") +
        record(b"Doe", b"John", b"", b"5559999") + record(b"M\x81ller", b"J\x81rgen", b"", b"01149301234"))


class ListAndRemove(unittest.TestCase):
    def test_list_matches_as_the_search_does(self):
        cases = ((["list"], FILE.replace(b"\r\n", b"\n").replace(b"\x81", "ü".encode())),
                 (["list", "doe"], record(b"Doe", b"Jane", b"206", b"5551234") + record(b"Doe", b"John", b"", b"5559999")),
                 (["list", " RICH "], record(b"Roe", b"Rich", b"415", b"5552222")),
                 (["list", "müller"], record("Müller".encode(), "Jürgen".encode(), b"", b"01149301234")),
                 (["list", "Do"], b""))
        with TempDir() as d:
            write(os.path.join(d, CONTACTS), FILE)
            for args, expected in cases:
                with self.subTest(args):
                    result = contacts(d, *args)
                    self.assertEqual(result.returncode, 0, result.stderr)
                    self.assertEqual(result.stdout, expected.replace(b"\r\n", b"\n"))

    def test_remove_prints_what_it_removed_and_dry_run_changes_nothing(self):
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            write(path, FILE)
            dry = contacts(d, "remove", "--dry-run", "doe")
            self.assertEqual(dry.returncode, 0, dry.stderr)
            self.assertEqual(read(path), FILE)
            self.assertEqual(dry.stdout.count(b"\n"), 2)
            removed = contacts(d, "remove", "doe", "jürgen")
            self.assertEqual(removed.returncode, 0, removed.stderr)
            self.assertEqual(removed.stdout, (record(b"Doe", b"Jane", b"206", b"5551234") +
                                              record(b"Doe", b"John", b"", b"5559999") +
                                              record("Müller".encode(), "Jürgen".encode(), b"", b"01149301234")
                                              ).replace(b"\r\n", b"\n"))
            self.assertEqual(read(path), record(b"Roe", b"Rich", b"415", b"5552222"))
            nothing = contacts(d, "remove", "nobody")
            self.assertEqual(nothing.returncode, 1)
            self.assertEqual(read(path), record(b"Roe", b"Rich", b"415", b"5552222"))


def editor_script(d, body):
    """An editor that a shell script plays: body runs with the file to edit as $1."""
    path = os.path.join(d, "editor.sh")
    write(path, b"#!/bin/sh\n" + body + b"\n")
    os.chmod(path, stat.S_IRWXU)
    return path


class Edit(unittest.TestCase):
    def edit(self, d, body, env=None):
        return contacts(d, "edit", env={"VISUAL": editor_script(d, body), **(env or {})})

    def test_the_view_is_utf8_one_contact_a_line_with_a_comment(self):
        with TempDir() as d:
            write(os.path.join(d, CONTACTS), FILE)
            result = self.edit(d, b'cp "$1" ' + os.path.join(d, "seen").encode())
            self.assertEqual(result.returncode, 0, result.stderr)
            seen = read(os.path.join(d, "seen")).decode("utf-8").splitlines()
            self.assertTrue(seen[0].startswith("# "), seen)
            self.assertEqual([line for line in seen if not line.startswith("#")],
                             ["Doe | Jane | 206 | 5551234", "Roe | Rich | 415 | 5552222",
                              "Doe | John |  | 5559999", "Müller | Jürgen |  | 01149301234"])
            self.assertEqual(read(os.path.join(d, CONTACTS)), FILE)

    def test_changes_are_written_in_the_users_order(self):
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            write(path, FILE)
            # The first line goes last with a corrected number; Rich goes; a new one comes.
            script = (b'sed -i -e "/^Roe/d" -e "s/^Doe | Jane | 206 | 5551234$/Doe | Jane | 206 | 5554321/" "$1"\n'
                      b'first=$(grep "^Doe | Jane" "$1"); sed -i "/^Doe | Jane/d" "$1"\n'
                      b'echo "$first" >> "$1"; echo "  Lee |  Ann  |  | 5550000 " >> "$1"\n'
                      b'echo "Z\\\\|pipe | Ren\xc3\xa9 | | 1" >> "$1"')
            result = self.edit(d, script)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read(path), record(b"Doe", b"John", b"", b"5559999") +
                             record(b"M\x81ller", b"J\x81rgen", b"", b"01149301234") +
                             record(b"Doe", b"Jane", b"206", b"5554321") + record(b"Lee", b"Ann", b"", b"5550000") +
                             record(b"Z|pipe", b"Ren\x82", b"", b"1"))

    def test_unchanged_text_writes_nothing(self):
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            # Control codes show as glyphs that would not read back: an untouched line keeps them.
            odd = FILE + record(b"Tab\x09", b"\x01", b"", b"1")
            write(path, odd)
            os.utime(path, (1000000000, 1000000000))
            result = self.edit(d, b'echo "# a comment of the user" >> "$1"')
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read(path), odd)
            self.assertEqual(os.stat(path).st_mtime, 1000000000)

    def test_a_refused_line_is_named_and_nothing_changes(self):
        cases = ((b'echo \'Bad | "quoted" | 206 | 1\' >> "$1"', "the first name holds a double quote"),
                 # Typographic quotes are stored as the double quote of code page 437.
                 (b'echo "Curly | \xe2\x80\x9cJim\xe2\x80\x9d | 206 | 1" >> "$1"', "the first name holds a double quote"),
                 (b'printf "Sub | \\032 | 1 | 1\\n" >> "$1"', "byte 26"),
                 (b'echo "Greek | \xce\xa9mega\xce\xbb | 1 | 1" >> "$1"', "no code page 437 form"),
                 (b'echo "Long | ' + b"x" * 256 + b' | 1 | 1" >> "$1"', "longer than 255 characters"),
                 # Each field is named by its place in the line.
                 (b'echo \'Bad | Q | 2"06 | 1\' >> "$1"', "the area code holds a double quote"),
                 (b'echo \'Bad | Q | 206 | 55"5\' >> "$1"', "the number holds a double quote"),
                 (b'echo \'B"ad | Q | 206 | 1\' >> "$1"', "the last name holds a double quote"),
                 (b'echo "Only | two" >> "$1"',
                  "2 fields; a contact has four: last name | first name | area code | number"))
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            write(path, FILE)
            lines = len(FILE.splitlines()) + 4  # three comment lines before the records
            for script, why in cases:
                with self.subTest(why):
                    result = self.edit(d, script)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(f"edit: line {lines}: ".encode(), result.stderr)
                    self.assertIn(why.encode(), result.stderr)
                    self.assertEqual(read(path), FILE)

    def test_a_contact_added_while_the_editor_is_open_is_kept(self):
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            write(path, FILE)
            added = record(b"New", b"Nina", b"", b"5551111")
            # While the editor runs, another program appends a record the editor never saw.
            script = (b'sed -i "/^Roe/d" "$1"\nprintf \'%s\' \'' + added.replace(b"\r\n", b"") +
                      b'\' >> ' + path.encode() + b'\nprintf "\\r\\n" >> ' + path.encode())
            result = self.edit(d, script)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read(path), FILE.replace(record(b"Roe", b"Rich", b"415", b"5552222"), b"") + added)

    def test_a_contact_typed_into_callbook_while_the_editor_is_open_is_kept(self):
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            write(path, FILE)
            # callbook itself adds a contact in the same directory while the editor runs.
            script = (b'sed -i "s/| 5552222$/| 5552223/" "$1"\n'
                      b"printf '1New\\rNina\\r\\r5551111\\rEND\\r3' | LC_ALL=C " + program("callbook").encode() +
                      b" > /dev/null")
            result = self.edit(d, script)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(read(path), FILE.replace(b"5552222", b"5552223") + record(b"New", b"Nina", b"", b"5551111"))

    def test_the_editor_is_found_in_the_usual_order(self):
        with TempDir() as d:
            write(os.path.join(d, CONTACTS), FILE)
            visual = editor_script(d, b"echo visual > " + os.path.join(d, "who").encode())
            cases = (({"VISUAL": visual, "EDITOR": "false"}, b"visual\n", 0),
                     ({"VISUAL": "", "EDITOR": visual}, b"visual\n", 0),
                     # An editor that fails leaves the file alone.
                     ({"VISUAL": "false"}, None, 1))
            for env, who, status in cases:
                with self.subTest(env):
                    if os.path.exists(os.path.join(d, "who")):
                        os.remove(os.path.join(d, "who"))
                    result = contacts(d, "edit", env=env)
                    self.assertEqual(result.returncode, status, result.stderr)
                    if who:
                        self.assertEqual(read(os.path.join(d, "who")), who)
                    self.assertEqual(read(os.path.join(d, CONTACTS)), FILE)


class NumbersAsAPhoneHoldsThem(unittest.TestCase):
    def test_international_and_local_numbers_in_and_out(self):
        with TempDir() as d:
            write(os.path.join(d, "in.vcf"), card(b"x", b"Smith", b"Ann", b"+44 20 7946 0958", b"555 1234"))
            imported = contacts(d, "import", "in.vcf")
            self.assertEqual(imported.returncode, 0, imported.stderr)
            # Dialled from a North American line: 011 and the digits after the +.
            self.assertEqual(read(os.path.join(d, CONTACTS)), record(b"Smith", b"Ann", b"", b"011442079460958") +
                             record(b"Smith", b"Ann", b"", b"5551234"))
            for setting, local in (("", b"206"), ("303", b"303")):
                with self.subTest(setting=setting):
                    exported = contacts(d, "export", env={"CALLBOOK_AREA_CODE": setting})
                    text = exported.stdout.replace(b"\r\n ", b"")
                    self.assertIn(b"TEL;TYPE=voice:+442079460958\r\n", text)
                    self.assertIn(b":+1 " + local + b"-555-1234\r\n", text)
                    # And back into the same records.
                    with TempDir() as again:
                        write(os.path.join(again, "out.vcf"), exported.stdout)
                        contacts(again, "import", "out.vcf")
                        self.assertEqual(read(os.path.join(again, CONTACTS)), read(os.path.join(d, CONTACTS)))


class ImportAsPhonesExport(unittest.TestCase):
    """Files as phones and address books write them, each with the records it gives and what
    the messages must say."""

    def test_real_world_exports(self):
        g = b"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Good;Gail;;;\r\nTEL:206 555 0100\r\nEND:VCARD\r\n"
        cases = (
            ("CR CR LF line ends, a folded name",
             [], b"BEGIN:VCARD\r\r\nVERSION:3.0\r\r\nN:Appleseed;Joh\r\r\n nny;;;\r\r\nTEL:415 555 0123\r\r\nEND:VCARD\r\r\n",
             [(b"Appleseed", b"Johnny", b"415", b"5550123")], []),
            ("a QUOTED-PRINTABLE name ending in =20",
             [], b"BEGIN:VCARD\r\nVERSION:2.1\r\nN;ENCODING=QUOTED-PRINTABLE:Doe=20;Jane=20\r\nTEL:5551234\r\nEND:VCARD\r\n",
             [(b"Doe", b"Jane", b"", b"5551234")], []),
            ("phone columns by their header words, in four languages",
             [], "Vorname,Nachname,Telefon (privat),Home Mobile,Phone Video,Téléphone portable,Teléfono móvil,"
                 "Phone 1 - Type,Hotel\r\nAnna,Berg,206 555 0001,206 555 0002,206 555 0003,206 555 0004,"
                 "206 555 0005,Mobile,7\r\n".encode(),
             [(b"Berg", b"Anna", b"206", b"555000%d" % i) for i in range(1, 6)], []),
            ("fax and pager numbers are left out and counted",
             [], b"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Fax;Fred;;;\r\nTEL;TYPE=WORK,FAX:206 555 0101\r\n"
                 b"TEL;TYPE=pager:206 555 0102\r\nTEL;TYPE=CELL:206 555 0103\r\nEND:VCARD\r\n",
             [(b"Fax", b"Fred", b"206", b"5550103")], ["2 fax or pager numbers left out (--all adds them)"]),
            ("and added with --all",
             ["--all"], b"Last Name,First Name,Business Fax,Pager\r\nFax,Fred,206 555 0101,206 555 0102\r\n",
             [(b"Fax", b"Fred", b"206", b"5550101"), (b"Fax", b"Fred", b"206", b"5550102")], []),
            ("a malformed line costs only itself",
             [], b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN\r\n# a comment\r\nN:Roe;Rich;;;\r\n"
                 b"ADR:;;1 Main St\\\r\nSpringfield;;;\r\nTEL:415 555 2222\r\nEND:VCARD\r\n" + g,
             [(b"Roe", b"Rich", b"415", b"5552222"), (b"Good", b"Gail", b"206", b"5550100")],
             ["left out line 3", "left out line 4", "left out line 7"]),
            ("UTF-16 with a byte order mark",
             [], "\ufeffBEGIN:VCARD\r\nVERSION:3.0\r\nN:Müller;Jürgen;;;\r\nTEL:+49 30 1234567\r\nEND:VCARD\r\n"
                 .encode("utf-16-le"),
             [(b"M\x81ller", b"J\x81rgen", b"", b"011493012345 67".replace(b" ", b""))], []),
            ("Windows-1252 with --charset",
             ["--charset", "WINDOWS-1252"], "Last Name,First Name,Phone\r\nFrançois,Renée,555 0199\r\n".encode("cp1252"),
             [(b"Fran\x87ois", b"Ren\x82e", b"", b"5550199")], []),
            ("a card with FN only is split as people write names",
             [], b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Jane Doe\r\nTEL:5551234\r\nEND:VCARD\r\n"
                 b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Doe, John\r\nTEL:5551235\r\nEND:VCARD\r\n"
                 b"BEGIN:VCARD\r\nVERSION:3.0\r\nFN:Mary Ann van Dyke\r\nTEL:5551236\r\nEND:VCARD\r\n",
             [(b"Doe", b"Jane", b"", b"5551234"), (b"Doe", b"John", b"", b"5551235"),
              (b"Dyke", b"Mary Ann van", b"", b"5551236")], []),
            ("a number that does not begin with digits is not said to have none",
             [], b"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Star;Sam;;;\r\nTEL:*86\r\nTEL:?\r\nEND:VCARD\r\n",
             [], ['"*86": it does not begin with a number', '"?": it has no digits']),
        )
        for title, options, data, records, said in cases:
            with self.subTest(title), TempDir() as d:
                write(os.path.join(d, "in"), data)
                result = contacts(d, "import", *options, "in")
                path = os.path.join(d, CONTACTS)
                self.assertEqual(read(path) if os.path.exists(path) else b"", b"".join(record(*r) for r in records),
                                 result.stderr)
                for words in said:
                    self.assertIn(words, result.stderr.decode())
                self.assertNotIn("not added", result.stderr.decode())


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class OnATerminal(unittest.TestCase):
    """What edit and remove ask on a terminal, in an 80 x 25 tmux terminal."""

    def session(self, d, args, env=None):
        command = f"{program('callbook-contacts')} {args}; echo status $?"
        return Tmux(command, cwd=d, env={"LC_ALL": "C.UTF-8", **(env or {})})

    def test_a_refused_edit_may_be_edited_again_or_given_up(self):
        # The first edit adds a line the file cannot hold; the second mends it.
        script = (b'if [ -e "$1.once" ]; then sed -i \'/Bad/d\' "$1"; echo "Good | Gail | 206 | 5550100" >> "$1"\n'
                  b'else echo \'Bad | "quoted" | 1 | 1\' >> "$1"; touch "$1.once"; fi')
        for answer, status, after in (("y", 0, FILE + record(b"Good", b"Gail", b"206", b"5550100")), ("n", 1, FILE)):
            with self.subTest(answer=answer), TempDir() as d:
                write(os.path.join(d, CONTACTS), FILE)
                with self.session(d, "edit", {"VISUAL": editor_script(d, script)}) as t:
                    t.wait_for(lambda rows: any("Edit again? [Y/n]" in r for r in rows))
                    self.assertTrue(any("line 8: the first name holds a double quote" in r for r in t.screen()))
                    t.send(answer, "Enter")
                    t.wait_for(lambda rows: any(f"status {status}" in r for r in rows))
                self.assertEqual(read(os.path.join(d, CONTACTS)), after)

    def test_remove_asks_first(self):
        for answer, after in (("n", FILE), ("y", FILE.replace(record(b"Roe", b"Rich", b"415", b"5552222"), b""))):
            with self.subTest(answer=answer), TempDir() as d:
                write(os.path.join(d, CONTACTS), FILE)
                with self.session(d, "remove rich") as t:
                    t.wait_for(lambda rows: any("Remove 1 record? [y/N]" in r for r in rows))
                    t.send(answer, "Enter")
                    t.wait_for(lambda rows: any("status " in r for r in rows))
                self.assertEqual(read(os.path.join(d, CONTACTS)), after)


class Sync(unittest.TestCase):
    """sync between a vdir and CONTACTS.TXT, every step checked on both sides."""

    def setUp(self):
        self.tmp = TempDir()
        self.d = self.tmp.__enter__()
        self.vdir = os.path.join(self.d, "vdir")
        self.file = os.path.join(self.d, CONTACTS)

    def tearDown(self):
        self.tmp.__exit__(None, None, None)

    def sync(self, *args, status=0):
        result = contacts(self.d, "sync", *args, self.vdir)
        self.assertEqual(result.returncode, status, result.stderr)
        return result.stderr.decode()

    def cards(self):
        """The card files, their folded lines unfolded."""
        return {name: read(os.path.join(self.vdir, name)).replace(b"\r\n ", b"")
                for name in os.listdir(self.vdir) if name.endswith(".vcf")}

    def test_a_first_sync_fills_both_sides_and_a_second_changes_nothing(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234") + record(b"Doe", b"Jane", b"", b"5559999"))
        os.mkdir(self.vdir)
        write(os.path.join(self.vdir, "roe.vcf"), card(b"roe", b"Roe", b"Rich", b"+1 415 555 2222"))
        # No telephone, and a name with nothing code page 437 holds: left alone, counted.
        unheld = {"mail.vcf": card(b"m", b"Mail", b"Only", extra=b"EMAIL:a@b.c\r\n"),
                  "tab\tin name.vcf": card(b"t", b"Tab", b"Tim", b"5550001"),
                  "kanji.vcf": card(b"k", "山田".encode(), "太郎".encode(), b"5550000")}
        for name, text in unheld.items():
            write(os.path.join(self.vdir, name), text)
        said = self.sync()
        self.assertIn("1 added here, 1 added there", said)
        self.assertIn("3 cards left as they are", said)
        self.assertEqual(read(self.file), record(b"Doe", b"Jane", b"206", b"5551234") +
                         record(b"Doe", b"Jane", b"", b"5559999") + record(b"Roe", b"Rich", b"415", b"5552222"))
        cards = self.cards()
        self.assertEqual(len(cards), 5)
        new = [text for name, text in cards.items() if name not in ("roe.vcf", *unheld)][0]
        self.assertIn(b"TEL;TYPE=voice:+1 206-555-1234\r\n", new)
        self.assertIn(b":+1 206-555-9999\r\n", new)
        self.assertRegex(new, rb"UID:urn:uuid:[0-9a-f-]{36}\r\n")
        for name, text in unheld.items():
            self.assertEqual(read(os.path.join(self.vdir, name)), text)
        before = (read(self.file), cards, os.stat(self.file).st_mtime_ns)
        said = self.sync()
        self.assertIn("0 added here, 0 added there, 0 changed here, 0 changed there, 0 removed here, 0 removed there",
                      said)
        self.assertEqual((read(self.file), self.cards(), os.stat(self.file).st_mtime_ns), before)

    def test_changes_and_removals_on_either_side_reach_the_other(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234") + record(b"Poe", b"Ed", b"", b"5550199"))
        os.mkdir(self.vdir)
        roe = card(b"roe", b"Roe", b"Rich", b"415 555 2222", b"555 3333", extra=b"EMAIL:rich@example.com\r\n")
        write(os.path.join(self.vdir, "roe.vcf"), roe)
        write(os.path.join(self.vdir, "lee.vcf"), card(b"lee", b"Lee", b"Ann", b"5550000"))
        self.sync()
        doe = [n for n, t in self.cards().items() if b"N:Doe;Jane" in t][0]
        # There: Lee's number changes and Doe's card goes. Here: one of Roe's numbers goes.
        write(os.path.join(self.vdir, "lee.vcf"), card(b"lee", b"Lee", b"Ann", b"5550001"))
        os.remove(os.path.join(self.vdir, doe))
        write(self.file, read(self.file).replace(record(b"Roe", b"Rich", b"", b"5553333"), b""))
        said = self.sync()
        self.assertIn("1 changed here, 1 changed there, 1 removed here", said)
        for line in ("Lee, Ann: changed here (lee.vcf)", "Roe, Rich: changed there (roe.vcf)",
                     f"Doe, Jane: removed here ({doe})"):
            self.assertIn("sync: " + line + "\n", said)
        self.assertEqual(read(self.file), record(b"Poe", b"Ed", b"", b"5550199") +
                         record(b"Roe", b"Rich", b"415", b"5552222") + record(b"Lee", b"Ann", b"", b"5550001"))
        # Only the removed number's line goes from the phone's card; the rest stays as written.
        self.assertEqual(self.cards()["roe.vcf"], roe.replace(b"TEL;TYPE=CELL:555 3333\r\n", b""))
        # Removed here: the card goes there.
        write(self.file, record(b"Poe", b"Ed", b"", b"5550199") + record(b"Lee", b"Ann", b"", b"5550001"))
        self.assertIn("1 removed there", self.sync())
        self.assertNotIn("roe.vcf", self.cards())

    def test_an_edit_here_changes_the_card_there(self):
        os.mkdir(self.vdir)
        roe = card(b"roe", b"Reo", b"Rich", b"415 555 2222", extra=b"EMAIL:rich@example.com\r\nNOTE:met in Rome\r\n")
        write(os.path.join(self.vdir, "roe.vcf"), roe)
        write(os.path.join(self.vdir, "lee.vcf"), card(b"lee", b"Lee", b"Ann", b"5550000", extra=b"EMAIL:ann@example.com\r\n"))
        self.sync()
        # A typo in a name and a new number, corrected in callbook.
        write(self.file, read(self.file).replace(b'"Reo"', b'"Roe"').replace(b"5550000", b"5550001"))
        said = self.sync()
        self.assertIn("0 added there, 0 changed here, 2 changed there, 0 removed here, 0 removed there", said)
        cards = self.cards()
        self.assertEqual(sorted(cards), ["lee.vcf", "roe.vcf"])
        self.assertIn(b"EMAIL:rich@example.com\r\nNOTE:met in Rome\r\n", cards["roe.vcf"])
        self.assertIn(b"N:Roe;Rich;;;\r\n", cards["roe.vcf"])
        self.assertNotIn(b"Reo", cards["roe.vcf"])
        self.assertIn(b"UID:roe\r\n", cards["roe.vcf"])
        self.assertIn(b"EMAIL:ann@example.com\r\n", cards["lee.vcf"])
        self.assertIn(b":+1 206-555-0001\r\n", cards["lee.vcf"])
        self.assertNotIn(b"5550000", cards["lee.vcf"])
        self.assertIn("0 changed there", self.sync())

    def test_changed_on_both_sides_keeps_both(self):
        write(self.file, b"")
        os.mkdir(self.vdir)
        write(os.path.join(self.vdir, "roe.vcf"), card(b"roe", b"Roe", b"Rich", b"5552222", b"5553333"))
        self.sync()
        write(os.path.join(self.vdir, "roe.vcf"), card(b"roe", b"Roe", b"Rich", b"5552229", b"5553333"))
        write(self.file, read(self.file).replace(record(b"Roe", b"Rich", b"", b"5553333"), b""))
        said = self.sync()
        self.assertIn("Roe, Rich was changed both here and in roe.vcf; both versions are kept", said)
        self.assertEqual(read(self.file), record(b"Roe", b"Rich", b"", b"5552222") +
                         record(b"Roe", b"Rich", b"", b"5552229") + record(b"Roe", b"Rich", b"", b"5553333"))
        texts = b"".join(self.cards().values())
        self.assertIn(b"555-2222", texts)
        self.assertIn(b"TEL;TYPE=CELL:5552229", texts)
        self.assertEqual(self.sync().count("0 "), 6)

    def test_an_emptied_side_removes_nothing_without_force_delete(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234") + record(b"Poe", b"Ed", b"", b"5550199"))
        self.sync()
        for name in self.cards():
            os.remove(os.path.join(self.vdir, name))
        said = self.sync(status=1)
        self.assertIn("--force-delete", said)
        self.assertEqual(len(read(self.file).splitlines()), 2)
        self.sync("--force-delete")
        self.assertEqual(read(self.file), b"")

    def test_an_emptied_contacts_file_removes_nothing_there_without_force_delete(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234") + record(b"Poe", b"Ed", b"", b"5550199"))
        self.sync()
        cards = self.cards()
        write(self.file, b"")
        said = self.sync(status=1)
        self.assertIn("CONTACTS.TXT has no contact left that was synchronised", said)
        self.assertEqual(self.cards(), cards)
        self.assertEqual(read(self.file), b"")
        self.sync("--force-delete")
        self.assertEqual(self.cards(), {})

    def test_the_vdir_is_locked_for_the_sync(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234"))
        os.mkdir(self.vdir)
        holder = os.open(self.vdir, os.O_RDONLY)
        try:
            fcntl.flock(holder, fcntl.LOCK_EX)
            waiting = subprocess.Popen([program("callbook-contacts"), "sync", self.vdir], cwd=self.d,
                                       stderr=subprocess.PIPE)
            time.sleep(0.5)
            # While another holds the vdir, the sync waits and writes nothing there.
            self.assertIsNone(waiting.poll())
            self.assertEqual(self.cards(), {})
        finally:
            os.close(holder)
        self.assertEqual(waiting.wait(timeout=20), 0)
        waiting.stderr.close()
        self.assertEqual(len(self.cards()), 1)

    def test_what_a_killed_sync_left_half_written_goes_at_the_next(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234"))
        os.mkdir(self.vdir)
        write(os.path.join(self.vdir, "roe.vcf"), card(b"roe", b"Roe", b"Rich", b"5552222"))
        torn = [".roe.vcf.4242.new", "..callbook-contacts.status.17.new"]
        theirs = [".roe.vcf.new", ".roe.vcf.4242.new~", ".notes.txt.4242.new", "roe.vcf.4242.new"]
        for name in torn + theirs:
            write(os.path.join(self.vdir, name), b"BEGIN:VCARD\r\n")
        self.sync("--dry-run")
        self.assertTrue(all(os.path.exists(os.path.join(self.vdir, name)) for name in torn))
        self.sync()
        left = sorted(name for name in os.listdir(self.vdir) if not name.endswith(".vcf"))
        self.assertEqual(left, sorted([".callbook-contacts.status", *theirs]))
        self.assertEqual(len(self.cards()), 2)

    def test_dry_run_changes_nothing(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234"))
        os.mkdir(self.vdir)
        write(os.path.join(self.vdir, "roe.vcf"), card(b"roe", b"Roe", b"Rich", b"5552222"))
        said = self.sync("--dry-run")
        self.assertIn("dry run", said)
        self.assertIn("sync: Roe, Rich: would be added here (roe.vcf)\n", said)
        self.assertRegex(said, r"sync: Doe, Jane: would be added there \([0-9a-f-]{36}\.vcf\)\n")
        self.assertIn("1 added here, 1 added there", said)
        self.assertEqual(read(self.file), record(b"Doe", b"Jane", b"206", b"5551234"))
        self.assertEqual(sorted(os.listdir(self.vdir)), ["roe.vcf"])


if __name__ == "__main__":
    unittest.main()
