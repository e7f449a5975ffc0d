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

from callbook_fixture import (CONTACTS, ENTRY_TITLE, MENU, MENU_ROWS, callbook, quit_from_menu,
                              record, wait_for_menu)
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
        wait_for_menu(t)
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
        wait_for_menu(t)
        quit_from_menu(t)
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


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class SmallTerminal(unittest.TestCase):
    def test_notice_of_the_size_needed_until_resized(self):
        menu = [" " * 80] * 25
        for row, text in MENU_ROWS:
            menu[row - 1] = (" " * 24 + text).ljust(80)
        with TempDir() as d, Tmux(program("callbook"), cwd=d, env={"LANG": "C.UTF-8"},
                                  width=60, height=20) as t:
            rows = wait_for_menu(t)
            notice = "Needs a terminal of 80 x 24 or more; this one is 60 x 20"
            self.assertEqual(rows[19], notice.ljust(60))
            self.assertEqual(rows[:19], [r[:60] for r in menu[:19]])
            t.tmux("resize-window", "-x", "80", "-y", "25")
            t.width, t.height = 80, 25
            self.assertEqual(t.wait_for(lambda rows: rows == menu), menu)
            quit_from_menu(t)


class PseudoTerminal:
    """A program on a pseudo-terminal that the test holds, with output processing off so that
    the bytes read are the bytes written: `with PseudoTerminal(test, argv, cwd, env) as p:`."""

    def __init__(self, argv, cwd, env, rows=25, columns=80):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                                     env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = b""

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait(10)
        os.close(self.master)

    def write(self, data):
        os.write(self.master, data)

    def read_until(self, marker, timeout=5.0):
        """Reads until marker has come since the start; returns everything read so far."""
        deadline = time.monotonic() + timeout
        while marker not in self.output:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError(f"{marker!r} never came; got {self.output!r}")
            self.read_some()
        return self.output

    def read_some(self):
        try:
            self.output += os.read(self.master, 4096)
        except OSError:  # the program has ended and closed the terminal
            return False
        return True

    def read_to_end(self):
        while self.read_some():
            pass
        return self.output


def environment(**settings):
    """The test's environment with settings applied; None removes a variable."""
    env = dict(os.environ)
    for name, value in settings.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


class TerminalsThatCannotPlaceTheCursor(unittest.TestCase):
    def test_dumb_terminal_gets_the_redirected_bytes_and_keys_still_work(self):
        for term in (None, "", "dumb", "unknown"):
            with self.subTest(term=term), TempDir() as d, PseudoTerminal(
                    [program("callbook")], d, environment(TERM=term, LANG="C.UTF-8")) as p:
                p.read_until(MENU)
                p.write(b"1")  # keys are read from the terminal, in raw mode
                p.read_until(b"Last name:? ")
                p.write("Smith\rJohn\r206\r5551234\rEND\r3".encode())
                self.assertEqual(p.proc.wait(10), 0)
                out = p.read_to_end()
                self.assertNotIn(b"\x1b", out)
                self.assertEqual(out, MENU + ENTRY_TITLE + b"Last name:? \r\nFirst name:? \r\n"
                                 b"Area code:? \r\nPhone number:? \r\n" + ENTRY_TITLE +
                                 b"Last name:? \r\n" + MENU)
                with open(os.path.join(d, CONTACTS), "rb") as f:
                    self.assertEqual(f.read(), record(b"Smith", b"John", b"206", b"5551234"))

    def test_a_terminal_that_can_is_drawn_on(self):
        with TempDir() as d, PseudoTerminal([program("callbook")], d,
                                            environment(TERM="xterm", LANG="C.UTF-8")) as p:
            self.assertIn(b"\x1b[2J", p.read_until(b"or 3"))
            p.write(b"3")
            self.assertEqual(p.proc.wait(10), 0)


class StartWhereTheTerminalCursorStands(unittest.TestCase):
    def setUp(self):
        self.dir = TempDir()
        self.path = self.dir.__enter__()
        self.addCleanup(self.dir.__exit__, None, None, None)
        self.drive = os.path.join(self.path, "c")
        os.mkdir(self.drive)
        self.env = {"DOS_DRIVE_C": self.drive, "DOSKEY_MACROS": os.path.join(self.path, "macros"),
                    "PATH": os.path.dirname(program("savemac")) + ":" + os.environ["PATH"]}
        subprocess.run([program("doskey"), "m=x"], env=environment(**self.env), check=True,
                       timeout=10)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_a_message_that_does_not_fit_after_the_prompt_moves_whole(self):
        env = dict(self.env, PS1="prompt> ")
        command = "env -u COMSPEC " + " ".join(f"'{k}={v}'" for k, v in env.items()) + " sh"
        with Tmux(command, cwd=self.path) as t:
            t.wait_for(lambda rows: rows[0].startswith("prompt>"))
            t.send('printf "%50s" "|"; savemac', "Enter")
            rows = t.wait_for(lambda rows: any("created." in r for r in rows))
            # The name fits after the 50 columns; the rest does not, and starts the next row.
            self.assertEqual(rows[1], (" " * 49 + "|C:\\DKMACS.BAT").ljust(80))
            self.assertEqual(rows[2], " file of DOSKEY macros created.".ljust(80))
            t.wait_for(lambda rows: rows[3].startswith("prompt>"))

    def savemac_on_a_pseudo_terminal(self, answer):
        """savemac on a terminal that answers the cursor query with answer (None: never)."""
        with PseudoTerminal([program("savemac")], self.path,
                            environment(**self.env, COMSPEC=None, TERM="xterm")) as p:
            p.read_until(b"\x1b[6n")
            if answer:
                p.write(answer)
            self.assertEqual(p.proc.wait(10), 0)
            return p.read_to_end()

    def test_the_answer_sets_the_start_column_and_no_answer_is_column_1(self):
        out = self.savemac_on_a_pseudo_terminal(b"\x1b[3;51R")
        self.assertIn(b"\x1b[6n\x1b[?25lC:\\DKMACS.BAT\r\n file of DOSKEY macros created.\r\n", out)
        os.remove(os.path.join(self.drive, "DKMACS.BAT"))
        out = self.savemac_on_a_pseudo_terminal(None)
        self.assertIn(b"\x1b[6n\x1b[?25lC:\\DKMACS.BAT file of DOSKEY macros created.\r\n", out)

    def test_callbook_asks_nothing_and_draws_at_once(self):
        """callbook clears the screen first: it needs no start column and never waits for an
        answer that a terminal (script, expect, a serial console) may never give."""
        with PseudoTerminal([program("callbook")], self.path,
                            environment(TERM="xterm", LANG="C.UTF-8")) as p:
            out = p.read_until(b"or 3")
            self.assertNotIn(b"\x1b[6n", out)
            p.write(b"1Sm\x1b[1;2Rith\rJ\r2\r5\rEND\r3")  # Shift-F3 is a key like any other
            self.assertEqual(p.proc.wait(10), 0)
        with open(os.path.join(self.path, CONTACTS), "rb") as f:
            self.assertEqual(f.read(), record(b"Smith", b"J", b"2", b"5"))

    def test_a_late_answer_never_reaches_the_shell(self):
        shell = "savemac; echo ready; read line; echo \"got:[$line]\""
        with PseudoTerminal(["sh", "-c", shell], self.path,
                            environment(**self.env, COMSPEC=None, TERM="xterm")) as p:
            p.read_until(b"\x1b[6n")
            time.sleep(0.3)  # longer than savemac waits at its start
            p.write(b"\x1b[5;7R")
            p.read_until(b"ready")
            p.write(b"typed\n")
            out = p.read_until(b"]")
            self.assertIn(b"got:[typed]", out)
            self.assertEqual(p.proc.wait(10), 0)

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_keys_typed_before_savemac_starts_stay_the_shells(self):
        env = dict(self.env, PS1="prompt> ")
        command = "env -u COMSPEC " + " ".join(f"'{k}={v}'" for k, v in env.items()) + " sh"
        with Tmux(command, cwd=self.path) as t:
            t.wait_for(lambda rows: rows[0].startswith("prompt>"))
            t.send('sleep 1.5; savemac; read line; echo "$line" | tr a-z A-Z', "Enter")
            t.send("typed ahead", literal=True)  # during the sleep
            t.send("Enter")
            t.wait_for(lambda rows: any(r.startswith("TYPED AHEAD") for r in rows))
            self.assertTrue(os.path.exists(os.path.join(self.drive, "DKMACS.BAT")))


class ScriptsOfLines(unittest.TestCase):
    def test_lines_ended_by_lf_or_cr_lf_are_typed_lines(self):
        saved = record(b"Doe", b"Jane", b"206", b"5551111")
        for end in (b"\n", b"\r\n", b"\r"):
            with self.subTest(end=end):
                keys = end.join([b"1Doe", b"Jane", b"206", b"5551111", b"END", b"3"])
                out, contacts = callbook(keys)
                self.assertEqual(contacts, saved)
                self.assertTrue(out.endswith(b"Last name:? \r\n" + MENU), out)
        # Blank lines are empty entries, in a script that mixes both kinds of line end.
        out, contacts = callbook(b"1Doe\n\r\n\n5551111\r\nEND\n3")
        self.assertEqual(contacts, record(b"Doe", b"", b"", b"5551111"))


if __name__ == "__main__":
    unittest.main()
