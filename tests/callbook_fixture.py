"""What the callbook tests share: the menu's rows and its redirected bytes, a run of callbook
with piped keys in a private directory holding a given contacts file, the steps through the
menu on a tmux screen, and a pseudo-terminal standing in for the first serial port that
records every byte sent to it."""

import os
import select
import threading
import tty
import unittest

from harness import PseudoTerminal, TempDir, program, run

MENU_ROWS = [
    (7, "BUSINESS CONTACTS DATABASE"),
    (8, "AND AUTODIALER"),
    (11, "------------ MAIN MENU -------------"),
    (14, "1. ADD a name to the database"),
    (16, "2. SEARCH for a name in the database"),
    (18, "3. QUIT this program"),
    (21, "Please enter 1, 2, or 3"),
]
MENU = b"".join(text.encode() + b"\r\n" for _, text in MENU_ROWS)
ENTRY_TITLE = b"ADD a name to the database\r\n(To stop, enter END as a last name)\r\n"
SEARCH_TITLE = b"SEARCH for a name in the database\r\nName to search for:? \r\n\r\n"
DIAL_NOTICES = (b"Make sure your modem is turned on!\r\n"
                b"You must pick up the handset by the second ring.\r\n")
DIAL_PROMPT = (b"(Enter 0 to cancel and return to main menu.)\r\n  \r\n"
               b"Enter the number of the person you'd like to call: \r\n")
INSTRUCTIONS = (b"Press ESC at any time to cancel.\r\nPick up the phone before the second ring.\r\n"
                b"After picking up the phone, press any key to continue.\r\n")
RESTORE_LINE = b"ATS7=30\r"
CONTACTS = "CONTACTS.TXT"


def dial_line(dial_string):
    return b"ATS7=9DT" + b" " * 14 + dial_string + b"\r"


def match_line(number, last, first, area, phone):
    """A listed match as redirected bytes: the number, "- " and the four cut or padded fields."""
    return (b" %d - " % number + last[:14].ljust(14) + b" " + first[:9].ljust(9) + b"  (" +
            area[:3].ljust(3) + b")-" + phone[:9].ljust(9) + b"\r\n")


def stop_report(text):
    return b"\r\n" + text.encode() + b" in module CALLBOOK at address "


def record(*fields):
    return b",".join(b'"' + f + b'"' for f in fields) + b"\r\n"


def callbook(keys, contacts=None, env=None, status=0):
    """Runs callbook with keys piped in (each byte a key: the C locale), in a fresh directory
    that holds the contacts file when given, and checks its exit status. Returns (stdout, the
    contacts file afterwards or None)."""
    with TempDir() as d:
        path = os.path.join(d, CONTACTS)
        if contacts is not None:
            with open(path, "wb") as f:
                f.write(contacts)
        result = run("callbook", keys, cwd=d, env={"LC_ALL": "C", **(env or {})})
        assert result.returncode == status, result
        after = None
        if os.path.exists(path):
            with open(path, "rb") as f:
                after = f.read()
        return result.stdout, after


def wait_for_menu(t):
    """Waits until the main menu is on the screen of t (a harness.Tmux); answers its rows."""
    return t.wait_for(lambda rows: "MAIN MENU" in rows[10])


def open_search(t):
    """From the main menu on t: chooses SEARCH and waits for its prompt; answers the rows."""
    t.send("2", literal=True)
    return t.wait_for(lambda rows: "Name to search for:?" in rows[6])


def search(t, name):
    """From the main menu on t: searches for name and waits until the matches ask for the
    number to call; answers the rows."""
    open_search(t)
    t.send(name, literal=True)
    t.send("Enter")
    return t.wait_for(lambda rows: "Enter the number" in rows[5])


def quit_from_menu(t):
    """From the main menu on t: chooses QUIT and waits for callbook to end."""
    t.send("3", literal=True)
    t.wait_dead()


class CallbookOnATerminal(unittest.TestCase):
    """A test case that runs callbook on a pseudo-terminal of its own, as its controlling
    terminal, and reads what the terminal is sent."""

    def spawn(self, d, env=None, rows=25, columns=80):
        """Starts callbook in d with env added; answers its harness.PseudoTerminal, which goes
        when the test ends."""
        terminal = PseudoTerminal([program("callbook")], d,
                                  dict(os.environ, LANG="C.UTF-8", TERM="xterm", **(env or {})),
                                  rows, columns)
        self.addCleanup(terminal.__exit__, None, None, None)
        return terminal


class Modem:
    """A pseudo-terminal whose slave stands for COM1: `with Modem() as m:` then pass m.env to
    the program; m.received() is every byte written to the port once the program has ended."""

    def __enter__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.slave)
        self.path = os.ttyname(self.slave)
        self.env = {"DOS_COM1": self.path}
        self.data = bytearray()
        self.stop = False
        self.thread = threading.Thread(target=self._read, daemon=True)
        self.thread.start()
        return self

    def _read(self):
        while True:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                try:
                    chunk = os.read(self.master, 4096)
                except OSError:
                    chunk = b""
                self.data += chunk
            elif self.stop:
                return

    def received(self):
        self.stop = True
        self.thread.join(5)
        return bytes(self.data)

    def __exit__(self, *exc):
        self.stop = True
        self.thread.join(5)
        os.close(self.master)
        os.close(self.slave)
