"""Where a Linux user's terminal and shell meet the programs: characters typed in a UTF-8
terminal (and in one whose locale is named but not installed), TERM=dumb, ESCDELAY over a slow
link, a terminal too small for the screen, a shell prompt that left the cursor mid-row, and
scripts of LF-ended lines piped in."""

import contextlib
import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import termios
import time
import unittest

from callbook_fixture import (CONTACTS, ENTRY_TITLE, MENU, MENU_ROWS, callbook, quit_from_menu,
                              record, wait_for_menu)
from harness import PseudoTerminal, TempDir, Tmux, program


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


def environment(**settings):
    """The test's environment with settings applied; None removes a variable."""
    env = dict(os.environ)
    for name, value in settings.items():
        if value is None:
            env.pop(name, None)
        else:
            env[name] = value
    return env


def read_text(path):
    """The text of the file at path; empty while there is none."""
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def process_state(pid):
    """The state letter of a process (R, S, T for stopped, ...)."""
    with open(f"/proc/{pid}/stat") as f:
        return f.read().rsplit(")", 1)[1].split()[0]


# A shell of one job, as a login shell runs one with job control: the session leader of the
# terminal on standard input, the job (argv) in a process group of its own in the
# foreground, each change of the job's state written to the descriptor named first, a line
# each ("pid N", "stopped N", "continued", "ended").
JOB_SHELL = """
import fcntl, os, signal, sys, termios
report = int(sys.argv.pop(1))
os.setsid()
fcntl.ioctl(0, termios.TIOCSCTTY, 0)
signal.signal(signal.SIGTTOU, signal.SIG_IGN)
pid = os.fork()
if pid == 0:
    os.setpgid(0, 0)
    os.tcsetpgrp(0, os.getpid())
    signal.signal(signal.SIGTTOU, signal.SIG_DFL)
    os.execv(sys.argv[1], sys.argv[1:])
os.setpgid(pid, pid)
os.write(report, b"pid %d\\n" % pid)
while True:
    _, status = os.waitpid(pid, os.WUNTRACED | os.WCONTINUED)
    if os.WIFSTOPPED(status):
        os.write(report, b"stopped %d\\n" % os.WSTOPSIG(status))
    elif os.WIFCONTINUED(status):
        os.write(report, b"continued\\n")
    else:
        os.write(report, b"ended\\n")
        break
"""


class JobOnTerminal(PseudoTerminal):
    """A program run as a shell's job on a pseudo-terminal: stopped and continued as a job,
    with the terminal's settings readable from the test's side."""

    def __init__(self, argv, cwd, env, rows=25, columns=80):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", rows, columns, 0, 0))
        self.settings = termios.tcgetattr(slave)  # the shell's, before the program
        attributes = termios.tcgetattr(slave)
        attributes[1] &= ~termios.OPOST
        termios.tcsetattr(slave, termios.TCSANOW, attributes)
        events, report = os.pipe()
        self.proc = subprocess.Popen(["python3", "-c", JOB_SHELL, str(report), *argv],
                                     stdin=slave, stdout=slave, stderr=slave, cwd=cwd, env=env,
                                     pass_fds=(report,))
        os.close(slave)
        os.close(report)
        self.events = os.fdopen(events, "rb", buffering=0)
        self.output = b""
        self.pid = int(self.event(b"pid").split()[1])

    def __exit__(self, *exc):
        self.events.close()
        try:
            os.killpg(self.pid, signal.SIGKILL)  # a job left stopped goes too
        except ProcessLookupError:
            pass
        super().__exit__(*exc)

    def event(self, word, timeout=10.0):
        """Waits for the shell's next report, which must begin with word; returns it."""
        if not select.select([self.events], [], [], timeout)[0]:
            raise AssertionError(f"the shell never reported {word!r}")
        line = self.events.readline()
        if not line.startswith(word):
            raise AssertionError(f"the shell reported {line!r}, not {word!r}")
        return line

    def read_for(self, seconds):
        """Reads what comes for that long; returns everything read so far."""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            if select.select([self.master], [], [], left)[0] and not self.read_some():
                break
        return self.output

    def quiet(self, wait=0.3):
        """Whether the shell has nothing to report for a while."""
        return not select.select([self.events], [], [], wait)[0]

    def raw(self):
        """Whether the terminal is in the program's raw mode: no echo, no line editing, no
        signals from keys."""
        lflag = termios.tcgetattr(self.master)[3]
        return lflag & (termios.ECHO | termios.ICANON | termios.ISIG) == 0

    def lflag(self):
        return termios.tcgetattr(self.master)[3]


class StopAndContinue(unittest.TestCase):
    """kill -TSTP at a screen: the terminal is the shell's again before the program stops
    (its settings, a visible cursor, every row scrolling); a continue takes it back and draws
    the screen again. Ctrl-Z typed is a key of the program's."""

    def stop_and_continue(self, p, screen):
        """Stops p's program and continues it; checks the terminal in between and the screen
        (bytes that it shows) drawn again after."""
        os.kill(p.pid, signal.SIGTSTP)
        p.event(b"stopped %d" % signal.SIGTSTP)
        out = p.read_for(0.2)
        self.assertGreater(out.rfind(b"\x1b[?25h"), out.rfind(b"\x1b[?25l"), "cursor hidden")
        self.assertGreaterEqual(out.rfind(b"\x1b[r"), out.rfind(b"\x1b[1;24r"), "scroll region set")
        self.assertEqual(p.lflag(), p.settings[3])
        os.kill(p.pid, signal.SIGCONT)
        p.event(b"continued")
        repainted = p.read_new(screen[-1])
        self.assertIn(b"\x1b[2J", repainted)
        for text in screen:
            self.assertIn(text, repainted)
        self.assertTrue(p.raw())

    def test_a_stopped_program_hands_the_terminal_back_and_repaints_when_continued(self):
        # A listing long enough to scroll: the scroll region is set at the dial prompt.
        contacts = b"".join(record(b"Smith", b"J%d" % i, b"206", b"555%04d" % i) for i in range(40))
        with TempDir() as d:
            with open(os.path.join(d, CONTACTS), "wb") as f:
                f.write(contacts)
            with JobOnTerminal([program("callbook")], d,
                               environment(TERM="xterm", LANG="C.UTF-8")) as p:
                p.read_until(b"or 3")
                self.assertTrue(p.raw())
                p.write(b"\x1a")  # Ctrl-Z is a key here: nothing stops
                self.assertTrue(p.quiet())
                self.stop_and_continue(p, [b"MAIN MENU", b"or 3"])  # the cursor hidden
                p.write(b"2")
                p.read_until(b"search for:")
                p.write(b"smith\r")
                p.read_until(b"like to call:")
                self.assertIn(b"\x1b[1;24r", p.output)
                self.stop_and_continue(p, [b"J39", b"like to call:"])
                p.write(b"0\r3")
                p.event(b"ended")
                self.assertEqual(p.lflag(), p.settings[3])

    def test_a_stop_while_the_interpreter_runs_stops_the_two_together(self):
        with TempDir() as d:
            drive = os.path.join(d, "c")
            os.mkdir(drive)
            with open(os.path.join(d, "macros"), "wb") as f:
                f.write(b"ls=dir $*\r\n")
            # The interpreter says it runs (it has been started, not only forked) and goes on
            # only when the test lets it, so the stop lands while it runs however slow the
            # machine is. It waits in a read of a FIFO, starting no program: a shell stopped
            # while it starts one waits, unstoppable, for a child stopped before its exec.
            started, go = os.path.join(d, "started"), os.path.join(d, "go")
            os.mkfifo(go)
            gate = os.open(go, os.O_RDWR)  # the interpreter's read then waits for its line
            self.addCleanup(os.close, gate)
            slow = os.path.join(d, "slow")
            with open(slow, "w") as f:
                f.write(f"#!/bin/sh\necho $$ > '{started}'\nread line < '{go}'\n"
                        f"exec {program('dos-command')} \"$@\"\n")
            os.chmod(slow, 0o755)
            env = environment(TERM="xterm", LANG="C.UTF-8", DOS_DRIVE_C=drive, COMSPEC=slow,
                              DOSKEY_MACROS=os.path.join(d, "macros"))
            with JobOnTerminal([program("savemac")], d, env) as p:
                deadline = time.monotonic() + 10
                while not (said := read_text(started)).endswith("\n"):
                    self.assertLess(time.monotonic(), deadline, "the interpreter never started")
                    time.sleep(0.01)
                interpreter = int(said)
                # To the whole job, as Ctrl-Z in the interpreter's cooked mode and fg send it.
                os.killpg(p.pid, signal.SIGTSTP)
                p.event(b"stopped %d" % signal.SIGTSTP)
                deadline = time.monotonic() + 10
                while process_state(interpreter) != "T":
                    self.assertLess(time.monotonic(), deadline, "the interpreter was not stopped")
                    time.sleep(0.01)
                os.killpg(p.pid, signal.SIGCONT)
                p.event(b"continued")
                os.write(gate, b"go\n")
                p.event(b"ended")
                self.assertIn(b"C:\\DKMACS.BAT file of DOSKEY macros created.", p.read_for(0.2))
                self.assertEqual(p.lflag(), p.settings[3])
            with open(os.path.join(drive, "DKMACS.BAT"), "rb") as f:
                self.assertIn(b"doskey ls=dir $*", f.read())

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

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_bytes_of_a_crafted_file_reach_the_terminal_as_glyphs(self):
        # A title for the pane and a clear screen, stored where a search lists them.
        crafted = record(b"Evil", b"\x1b]2;PWN\x07", b"206", b"\x1b[2J555")
        # The bell rings as the screen's does, and takes no column.
        listed = {"C.UTF-8": " 1 - Evil           \u2190]2;PWN   (206)-\u2190[2J555",
                  "C": " 1 - Evil           ?]2;PWN   (206)-?[2J555"}
        for term, locale in (("dumb", "C.UTF-8"), ("dumb", "C"), (None, "C.UTF-8"), ("unknown", "C")):
            with self.subTest(term=term, locale=locale), TempDir() as d:
                with open(os.path.join(d, CONTACTS), "wb") as f:
                    f.write(crafted)
                setting = f"TERM={term}" if term else "-u TERM"
                command = f"env {setting} LANG={locale} LC_ALL={locale} {program('callbook')}"
                with Tmux(command, cwd=d) as t:
                    title = t.tmux("display-message", "-p", "#{pane_title}").stdout
                    t.wait_for(lambda rows: "Please enter 1, 2, or 3" in rows[6])
                    t.send("2", literal=True)
                    t.wait_for(lambda rows: "Name to search for:?" in rows[8])
                    t.send("Evil", literal=True)
                    t.send("Enter")
                    rows = t.wait_for(lambda rows: "call:" in rows[15])
                    self.assertEqual(rows[10].rstrip(), listed[locale])
                    self.assertIn("MAIN MENU", rows[2])  # not cleared
                    self.assertEqual(t.tmux("display-message", "-p", "#{pane_title}").stdout, title)
                    t.send("0", literal=True)
                    t.send("Enter")
        # Into a pipe the stream keeps the file's bytes.
        out, _ = callbook(b"2Evil\r0\r3", crafted)
        self.assertIn(b"Evil           \x1b]2;PWN\x07   (206)-\x1b[2J555", out)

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

    @contextlib.contextmanager
    def shell_in_tmux(self):
        """A shell at its prompt in tmux, with the drive, the store and savemac's PATH."""
        env = dict(self.env, PS1="prompt> ")
        command = "env -u COMSPEC " + " ".join(f"'{k}={v}'" for k, v in env.items()) + " sh"
        with Tmux(command, cwd=self.path) as t:
            t.wait_for(lambda rows: rows[0].startswith("prompt>"))
            yield t

    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_a_message_that_does_not_fit_after_the_prompt_moves_whole(self):
        with self.shell_in_tmux() as t:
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
        with self.shell_in_tmux() as t:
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
