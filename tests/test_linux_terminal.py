"""Where a Linux user's terminal and shell meet the programs: characters typed in a UTF-8
terminal (and in one whose locale is named but not installed), TERM=dumb, ESCDELAY over a slow
link, a terminal too small for the screen, a shell prompt that left the cursor mid-row, and
scripts of LF-ended lines piped in."""

import fcntl
import os
import select
import shutil
import struct
import subprocess
import termios
import time
import unittest

from callbook_fixture import CONTACTS, MENU, record
from harness import TempDir, Tmux, program


def installed_locales():
    try:
        out = subprocess.run(["locale", "-a"], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                             timeout=10).stdout.decode("ascii", "replace")
    except (OSError, subprocess.SubprocessError):
        return set()
    return {name.strip().lower().replace("-", "") for name in out.split()}


def add_in_tmux(d, env, last_names, check_screen=None):
    """Adds one contact per last name (first name f, area code 1, number 2) by typing them at
    callbook's entry screen in an 80 x 25 tmux terminal, then ends with END and 3. check_screen,
    if given, runs with the Tmux after the first last name is typed, before its Enter. Returns
    CONTACTS.TXT's bytes."""
    with Tmux(program("callbook"), cwd=d, env=env) as t:
        t.wait_for(lambda rows: "MAIN MENU" in rows[10])
        t.send("1", literal=True)
        t.wait_for(lambda rows: "Last name:?" in rows[13])
        for i, name in enumerate(last_names):
            t.send(name, literal=True)
            if i == 0 and check_screen:
                check_screen(t)
            t.send("Enter")
            for field in ("f", "1", "2"):
                t.send(field, literal=True)
                t.send("Enter")
        t.send("END", literal=True)
        t.send("Enter")
        t.wait_for(lambda rows: "MAIN MENU" in rows[10])
        t.send("3", literal=True)
        t.wait_dead()
    with open(os.path.join(d, CONTACTS), "rb") as f:
        return f.read()


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TypedCharacters(unittest.TestCase):
    # (typed between a and b, stored between a and b)
    TABLE = [
        ("é", b"\x82"),
        ("ü", b"\x81"),
        ("ß", b"\xe1"),
        ("░", b"\xb0"),
        ("ñ", b"\xa4"),
        ("ř", b"r"),    # no code of its own: iconv's one-character transliteration
        ("Ł", b"L"),
        ("ő", b"o"),
        ("§", b""),     # code 21 only, Ctrl-U: clearing the entry
        ("¶", b""),     # code 20 only
        ("♥", b""),     # code 3 only, Ctrl-C: a break ending the program
        ("♪", b""),     # code 13 only, Enter
        ("◘", b""),     # code 8 only, Backspace
        ("←", b""),     # code 27 only, Esc
        ("☺", b""),     # code 1 only
        ("⌂", b""),     # code 127 only
        ("€", b""),     # transliterated to EUR, three codes
        ("😀", b""),    # no form at all
    ]

    def test_characters_to_stored_bytes_in_a_utf8_terminal(self):
        names = ["a" + typed + "b" for typed, _ in self.TABLE] + ["Dvořák", "Łukasz"]
        stored = [b"a" + code + b"b" for _, code in self.TABLE] + [b"Dvor\xa0k", b"Lukasz"]
        with TempDir() as d:
            contacts = add_in_tmux(d, {"LANG": "C.UTF-8"}, names)
        self.assertEqual(contacts, b"".join(record(n, b"f", b"1", b"2") for n in stored))

    def test_a_utf8_locale_that_is_not_installed(self):
        # tmux and many containers set such a name; the terminal still speaks UTF-8.
        name = "en_US.UTF-8"
        if name.lower().replace("-", "") in installed_locales():
            name = "xx_YY.UTF-8"
        seen = []

        def check_screen(t):
            rows = t.wait_for(lambda rows: "Last name:? m" in rows[13] and "r" in rows[13])
            seen.append(rows[13])

        with TempDir() as d:
            contacts = add_in_tmux(d, {"LANG": name}, ["müller"], check_screen)
        self.assertEqual(seen, [(" " * 24 + "Last name:? müller").ljust(80)])
        self.assertEqual(contacts, record(b"m\x81ller", b"f", b"1", b"2"))


if __name__ == "__main__":
    unittest.main()
