"""callbook-contacts as a user meets it: its subcommands' command lines, list and remove as
callbook's search matches, edit through an editor that a script plays, and sync between
CONTACTS.TXT and a vdir, every side's additions, changes and removals, in real temporary
directories."""

import os
import re
import stat
import unittest

from callbook_fixture import CONTACTS, record
from harness import TempDir, run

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
            (["import"], "callbook-contacts import", "missing operand"),
            (["remove", "--fast", "x"], "callbook-contacts remove", "unknown option '--fast'"),
            (["sync"], "callbook-contacts sync", "missing operand"),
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
                 (b'printf "Sub | \\032 | 1 | 1\\n" >> "$1"', "byte 26"),
                 (b'echo "Greek | \xce\xa9mega\xce\xbb | 1 | 1" >> "$1"', "no code page 437 form"),
                 (b'echo "Long | ' + b"x" * 256 + b' | 1 | 1" >> "$1"', "longer than 255 characters"),
                 (b'echo "Only | two" >> "$1"', "2 fields"))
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
        return {name: read(os.path.join(self.vdir, name)) for name in os.listdir(self.vdir) if name.endswith(".vcf")}

    def test_a_first_sync_fills_both_sides_and_a_second_changes_nothing(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234") + record(b"Doe", b"Jane", b"", b"5559999"))
        os.mkdir(self.vdir)
        write(os.path.join(self.vdir, "roe.vcf"), card(b"roe", b"Roe", b"Rich", b"+1 415 555 2222"))
        # No telephone, and a name with nothing code page 437 holds: left alone, counted.
        unheld = {"mail.vcf": card(b"m", b"Mail", b"Only", extra=b"EMAIL:a@b.c\r\n"),
                  "kanji.vcf": card(b"k", "山田".encode(), "太郎".encode(), b"5550000")}
        for name, text in unheld.items():
            write(os.path.join(self.vdir, name), text)
        said = self.sync()
        self.assertIn("1 added here, 1 added there", said)
        self.assertIn("2 cards left as they are", said)
        self.assertEqual(read(self.file), record(b"Doe", b"Jane", b"206", b"5551234") +
                         record(b"Doe", b"Jane", b"", b"5559999") + record(b"Roe", b"Rich", b"415", b"5552222"))
        cards = self.cards()
        self.assertEqual(len(cards), 4)
        new = [text for name, text in cards.items() if name not in ("roe.vcf", *unheld)][0]
        self.assertIn(b"TEL;TYPE=voice:+1 206-555-1234\r\n", new)
        self.assertIn(b"TEL;TYPE=voice:555-9999\r\n", new)
        self.assertRegex(new, rb"UID:urn:uuid:[0-9a-f-]{36}\r\n")
        for name, text in unheld.items():
            self.assertEqual(cards[name], text)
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
        self.assertEqual(read(self.file), record(b"Poe", b"Ed", b"", b"5550199") +
                         record(b"Roe", b"Rich", b"415", b"5552222") + record(b"Lee", b"Ann", b"", b"5550001"))
        roe_now = self.cards()["roe.vcf"]
        self.assertIn(b"UID:roe", roe_now)
        self.assertNotIn(b"555-3333", roe_now)
        self.assertIn(b"+1 415-555-2222", roe_now)
        # Removed here: the card goes there.
        write(self.file, record(b"Poe", b"Ed", b"", b"5550199") + record(b"Lee", b"Ann", b"", b"5550001"))
        self.assertIn("1 removed there", self.sync())
        self.assertNotIn("roe.vcf", self.cards())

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

    def test_dry_run_changes_nothing(self):
        write(self.file, record(b"Doe", b"Jane", b"206", b"5551234"))
        os.mkdir(self.vdir)
        write(os.path.join(self.vdir, "roe.vcf"), card(b"roe", b"Roe", b"Rich", b"5552222"))
        said = self.sync("--dry-run")
        self.assertIn("dry run", said)
        self.assertIn("1 added here, 1 added there", said)
        self.assertEqual(read(self.file), record(b"Doe", b"Jane", b"206", b"5551234"))
        self.assertEqual(sorted(os.listdir(self.vdir)), ["roe.vcf"])


if __name__ == "__main__":
    unittest.main()
