"""Searching contacts as a user meets it: keys piped into callbook over a contacts file in a
private directory, the listed lines as redirected bytes, the stops for a missing or broken
file, and the search screen at its rows and columns in an 80 x 25 terminal."""

import os
import re
import select
import shutil
import signal
import subprocess
import unittest

from callbook_fixture import (DIAL_NOTICES, DIAL_PROMPT, MENU, SEARCH_TITLE, callbook,
                              match_line, open_search, quit_from_menu, record, search,
                              stop_report, wait_for_menu)
from harness import TempDir, Tmux, program, run

CONTACTS = [
    (b"Smith", b"John", b"206", b"5551234"),
    (b"Jones", b"Mary", b"415", b"5559876"),
    (b"SMITH", b"Anna", b"", b"5550001"),
    (b"Johnson", b"smith", b"206", b"5552222"),
    (b"Lee", b"Lee", b"212", b"5553333"),
    (b"", b"Nobody", b"206", b"1"),
    (b"ABCDEFGHIJKLMNOPQRST", b"Longfirstname", b"2061", b"55544443333"),
    (b"M\x81ller", b"Hans", b"049", b"123"),
]
FILE = b"".join(record(*c) for c in CONTACTS)
SITE = rb"[0-9A-F]{4}:[0-9A-F]{4}\r\n"


def listing(*rows):
    return b"".join(match_line(n, *CONTACTS[i]) for n, i in enumerate(rows, 1))


def found(name, *rows):
    """The whole run of a search that lists rows of CONTACTS and then cancels the dialling."""
    return callbook(b"2" + name + b"\r0\r3", FILE)[0], \
        MENU + SEARCH_TITLE + listing(*rows) + DIAL_NOTICES + DIAL_PROMPT + MENU


def not_found(keys):
    return (MENU + SEARCH_TITLE + b"No match found for " + keys + b"\r\n"
            b"Press any key to continue\r\n" + MENU)


class Searching(unittest.TestCase):
    def test_matches_are_listed_in_file_order(self):
        cases = [
            (b"smith", 0, 2, 3),  # last or first name, a to z in any case
            (b"SMITH", 0, 2, 3),
            (b"john", 0),
            (b"  JOHN  ", 0),  # the entry's blanks are not part of the name
            (b"lee", 4),  # both names equal: listed once
            (b"", 5),  # an empty name matches an empty name
            (b"abcdefghijklmnopqrst", 6),  # shown cut to the field widths
            (b"m\x81ller", 7),  # bytes above 127 are compared as they are
        ]
        for name, *rows in cases:
            with self.subTest(name=name):
                out, expected = found(name, *rows)
                self.assertEqual(out, expected)

    def test_no_match(self):
        for name in (b"Smit", b"Smith Jr", b"Jo", b"M\x9aLLER", b'"smith "'):
            with self.subTest(name=name):
                out, _ = callbook(b"2" + name + b"\rx3", FILE)
                shown = b"smith " if name.startswith(b'"') else name
                self.assertEqual(out, not_found(shown))

    def test_files_without_records(self):
        for data in (b"", b"\x1a", b"\x1a" + FILE):
            with self.subTest(data=data):
                out, after = callbook(b"2smith\r 3", data)
                self.assertEqual(out, not_found(b"smith"))
                self.assertEqual(after, data)

    def test_end_mark_ends_the_data(self):
        out, _ = callbook(b"2smith\r0\r3", record(*CONTACTS[0]) + b"\x1a" + FILE)
        self.assertEqual(out, MENU + SEARCH_TITLE + listing(0) + DIAL_NOTICES + DIAL_PROMPT + MENU)

    def test_stops(self):
        cases = [
            # (what it shows, file (None: missing), output before the report, report text,
            # exit status: the error's number)
            ("missing file: the menu still shown", None, MENU, "File not found", 53),
            ("a record short of four fields", FILE + b'"Smith","Late","1"\r\n',
             MENU + SEARCH_TITLE + listing(0, 2, 3), "Input past end of file", 62),
            ("a file ending with an empty line", FILE + b"\r\n",
             MENU + SEARCH_TITLE + listing(0, 2, 3), "Input past end of file", 62),
        ]
        for name, data, before, text, status in cases:
            with self.subTest(name):
                out, after = callbook(b"2smith\r0\r3", data, status=status)
                self.assertRegex(out, re.compile(re.escape(before + stop_report(text)) + SITE))
                self.assertEqual(after, data)

    def test_match_table_is_refilled_at_every_search(self):
        out, _ = callbook(b"2smith\r0\r2john\r2\r0\r3", FILE)
        second = out.split(MENU)[2]
        self.assertEqual(second, SEARCH_TITLE + listing(0) + DIAL_NOTICES + DIAL_PROMPT +
                         b"--->Please enter a number between 0 and 1 \r\n" + DIAL_PROMPT)

    def test_every_match_is_listed_up_to_the_16_bit_limit(self):
        many = b"".join(record(b"Smith", b"", b"", b"%d" % n) for n in range(1, 32770))
        out, _ = callbook(b"2smith\r0\r3", many)
        lines = out[len(MENU + SEARCH_TITLE):].split(b"\r\n")
        self.assertEqual(lines[19], match_line(20, b"Smith", b"", b"", b"20")[:-2])
        self.assertEqual(lines[32766], match_line(32767, b"Smith", b"", b"", b"32767")[:-2])
        self.assertEqual(lines[32767] + b"\r\n", DIAL_NOTICES.split(b"\r\n")[0] + b"\r\n")


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class SearchScreenOnATerminal(unittest.TestCase):
    def test_search_screen_rows_and_columns(self):
        with TempDir() as d:
            with open(f"{d}/CONTACTS.TXT", "wb") as f:
                f.write(FILE)
            with Tmux(program("callbook"), cwd=d, env={"LANG": "C.UTF-8"}) as t:
                wait_for_menu(t)
                rows = open_search(t)
                self.assertEqual(rows[3], (" " * 14 + "SEARCH for a name in the database").ljust(80))
                self.assertEqual(rows[6], (" " * 14 + "Name to search for:? ").ljust(80))
                self.assertEqual(t.cursor(), (7, 36))
                t.send("nobody,x", literal=True)  # refused: the listing starts three rows lower
                t.send("Enter")
                rows = t.wait_for(lambda rows: rows[9].startswith("Name to search for:?"))
                self.assertEqual(rows[7:10], [" " * 80, "Redo from start".ljust(80),
                                              "Name to search for:? ".ljust(80)])
                t.send("smith", literal=True)
                t.send("Enter")
                rows = t.wait_for(lambda rows: "Make sure" in rows[2])
                for n, i in enumerate((0, 2, 3), 1):  # from row 12 on
                    line = match_line(n, *CONTACTS[i])[:-2].decode()
                    self.assertEqual(rows[10 + n], (" " * 14 + line).ljust(80))
                t.send("0", "Enter")
                wait_for_menu(t)
                open_search(t)
                t.send("Smit", "Enter")
                rows = t.wait_for(lambda rows: "Press any key" in rows[9])
                self.assertEqual(rows[8], (" " * 14 + "No match found for Smit").ljust(80))
                self.assertEqual(rows[9], (" " * 14 + "Press any key to continue").ljust(80))
                t.send("Escape")
                wait_for_menu(t)
                quit_from_menu(t)

    def test_a_long_listing_scrolls_rows_1_to_24(self):
        contacts = [(b"Smith", b"F%d" % n, b"206", b"%07d" % n) for n in range(1, 41)]
        # The terminal's driver adding a CR to each line feed (as by default) or not.
        for height, driver in ((25, "onlcr"), (24, "onlcr"), (30, "onlcr"), (25, "-onlcr")):
            with self.subTest(height=height, driver=driver), TempDir() as d:
                with open(f"{d}/CONTACTS.TXT", "wb") as f:
                    f.write(b"".join(record(*c) for c in contacts))
                with Tmux(f"stty {driver} && exec '{program('callbook')}'", cwd=d,
                          env={"LANG": "C.UTF-8"}, height=height) as t:
                    wait_for_menu(t)
                    rows = search(t, "smith")
                    # Listed from row 9 on: line 40 ends on row 23, line 25 is on row 8.
                    for row in range(8, 24):
                        n = row + 17
                        line = match_line(n, *contacts[n - 1])[:-2].decode()
                        self.assertEqual(rows[row - 1], (" " * 14 + line).ljust(80), row)
                    self.assertEqual(rows[23:], [" " * 80] * (height - 23))
                    t.send("0", "Enter")
                    wait_for_menu(t)
                    quit_from_menu(t)


if __name__ == "__main__":
    unittest.main()


class ListingIntoAPipe(unittest.TestCase):
    """A listing of many blocks reaches a pipe byte for byte, however the program ends: what is
    held back goes out before each key wait and at the end."""

    MATCHES = [(b"Smith", b"J" * (n % 11), b"%d" % (n % 1000), b"555%d" % n)
               for n in range(1, 4001)]
    FILE = b"".join(record(*m) for m in MATCHES)
    LISTING = (MENU + SEARCH_TITLE +
               b"".join(match_line(n, *m) for n, m in enumerate(MATCHES, 1)))

    def test_ends_by_keys_and_by_a_stop_report(self):
        cases = [
            # (keys, environment, what follows the listing)
            (b"2smith\r0\r3", {}, DIAL_NOTICES + DIAL_PROMPT + MENU),
            (b"2smith\r", {}, DIAL_NOTICES + DIAL_PROMPT[:-2] + b"*Break*"),
            (b"2smith\r1\r", {"DOS_COM1": "/nonexistent/tty"},
             DIAL_NOTICES + DIAL_PROMPT),
        ]
        for keys, env, tail in cases:
            with self.subTest(keys=keys), TempDir() as d:
                with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                    f.write(self.FILE)
                result = run("callbook", keys, cwd=d, env=env)
                self.assertEqual(result.stdout[:len(self.LISTING)], self.LISTING)
                self.assertTrue(result.stdout[len(self.LISTING):].startswith(tail),
                                result.stdout[len(self.LISTING):])
        self.assertRegex(result.stdout[len(self.LISTING) + len(tail):],
                         re.escape(stop_report("Device unavailable")) + SITE + b"$")

    def test_a_signal_at_the_key_wait_ends_with_everything_written(self):
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(sig=sig), TempDir() as d:
                with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                    f.write(self.FILE)
                proc = subprocess.Popen([program("callbook")], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                                        cwd=d, env=dict(os.environ, LC_ALL="C"))
                proc.stdin.write(b"2smith\r")
                proc.stdin.flush()
                shown = b""
                # All of it comes before the key wait, the unfinished prompt line too.
                expected = self.LISTING + DIAL_NOTICES + DIAL_PROMPT[:-2]
                while len(shown) < len(expected):
                    ready = select.select([proc.stdout], [], [], 10)[0]
                    chunk = os.read(proc.stdout.fileno(), 65536) if ready else b""
                    self.assertTrue(chunk, shown[-200:])
                    shown += chunk
                self.assertEqual(shown, expected)
                proc.send_signal(sig)
                shown += proc.stdout.read()
                proc.wait(10)
                proc.stdin.close()
                proc.stdout.close()
                # A break at a prompt says so; the other signals end it quietly.
                self.assertEqual(shown, expected + (b"*Break*" if sig == signal.SIGINT else b""))
