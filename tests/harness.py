"""Shared fixtures for the program tests: where the built programs are, running one with piped
keys in a private directory, a private drive C:, an 80 x 25 tmux terminal to run one in, and
a pseudo-terminal that the test holds itself."""

import fcntl
import os
import re
import select
import shutil
import struct
import subprocess
import tempfile
import termios
import time
import unittest

BUILD_DIR = os.environ.get("BUILD_DIR", os.path.join(os.path.dirname(__file__), "..", "build"))


def program(name):
    """Path of a built executable (callbook, savemac, doskey, dos-command)."""
    path = os.path.join(BUILD_DIR, name)
    if not os.path.exists(path):
        raise FileNotFoundError(f"{path} is not built")
    return os.path.abspath(path)


class TempDir:
    """A private directory, removed afterwards: `with TempDir() as d:`."""

    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="cbsm-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


class DriveC(unittest.TestCase):
    """A test case with a private directory (self.path) that holds drive C: (self.drive, its
    directory "c") and the doskey macro store (the file "macros"); self.env names both for the
    programs. put and get write and read a file of drive C:."""

    def setUp(self):
        self.dir = TempDir()
        self.path = self.dir.__enter__()
        self.drive = os.path.join(self.path, "c")
        os.mkdir(self.drive)
        self.env = {"DOS_DRIVE_C": self.drive, "DOSKEY_MACROS": os.path.join(self.path, "macros")}

    def tearDown(self):
        self.dir.__exit__(None, None, None)

    def put(self, name, data):
        with open(os.path.join(self.drive, name), "wb") as f:
            f.write(data)

    def get(self, name):
        with open(os.path.join(self.drive, name), "rb") as f:
            return f.read()


# Settings of the programs that the caller's own environment must not lend a test.
SETTINGS = ("DOS_COM1", "COMSPEC", "DOSKEY_MACROS", "XDG_STATE_HOME", "ESCDELAY", "CALLBOOK_AREA_CODE")

# Messages on standard error: a crafted name (a window-title sequence), how a message must
# show it, and the bytes no message may hold (controls other than the line end).
CRAFTED = "\x1b]2;PWNED\x07"
CRAFTED_SHOWN = b"\\e]2;PWNED\\x07"
RAW_CONTROL = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]")


def run(name, keys=b"", cwd=None, env=None, timeout=20, args=()):
    """Runs a program with args, keys on a pipe as standard input and standard output on a
    pipe, in the caller's environment without SETTINGS and with env added. Returns the
    CompletedProcess (stdout and stderr as bytes)."""
    full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
    full_env.update(env or {})
    return subprocess.run([program(name), *args], input=keys, stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, cwd=cwd, env=full_env, timeout=timeout)


class Tmux:
    """An 80 x 25 terminal in a private tmux server, whose socket lies in a private directory
    that goes with the server. `with Tmux(cmd, cwd, env) as t:`"""

    def __init__(self, command, cwd=None, env=None, width=80, height=25):
        self.socket = None
        self.command = command
        self.cwd = cwd
        self.env = env or {}
        self.width = width
        self.height = height

    def tmux(self, *args, check=True):
        return subprocess.run(["tmux", "-S", self.socket, "-f", "/dev/null", *args],
                              stdout=subprocess.PIPE, stderr=subprocess.PIPE, check=check,
                              timeout=20)

    def __enter__(self):
        self.dir = TempDir()
        self.socket = os.path.join(self.dir.__enter__(), "tmux")
        env_args = []
        for k, v in self.env.items():
            env_args += ["-e", f"{k}={v}"]
        try:
            self.tmux("new-session", "-d", "-x", str(self.width), "-y", str(self.height),
                      *(["-c", self.cwd] if self.cwd else []), *env_args, self.command)
            self.tmux("set-option", "-g", "remain-on-exit", "on", check=False)
        except BaseException:
            self.__exit__(None, None, None)
            raise
        return self

    def __exit__(self, *exc):
        try:
            self.tmux("kill-server", check=False)
        finally:
            self.dir.__exit__(*exc)

    def send(self, *keys, literal=False):
        """tmux send-keys: key names (Enter, Escape, F1, C-c) or, with literal, text."""
        self.tmux("send-keys", *(["-l"] if literal else []), *keys)

    def screen(self):
        """The visible rows, each padded to the width."""
        out = self.tmux("capture-pane", "-p", "-N").stdout.decode("utf-8", "replace")
        rows = out.split("\n")[: self.height]
        rows += [""] * (self.height - len(rows))
        return [r.ljust(self.width) for r in rows]

    def cursor(self):
        """(row, column), 1-based."""
        out = self.tmux("display-message", "-p", "#{cursor_y} #{cursor_x}").stdout.split()
        return int(out[0]) + 1, int(out[1]) + 1

    def dead(self):
        out = self.tmux("display-message", "-p", "#{pane_dead}", check=False).stdout.strip()
        return out == b"1"

    def wait_for(self, predicate, timeout=10.0):
        """Waits until predicate(screen rows) holds; returns the rows or raises."""
        deadline = time.monotonic() + timeout
        rows = self.screen()
        while time.monotonic() < deadline:
            rows = self.screen()
            if predicate(rows):
                return rows
            time.sleep(0.05)
        raise AssertionError("screen never matched:\n" + "\n".join(rows))

    def wait_dead(self, timeout=10.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.dead():
                return True
            time.sleep(0.05)
        raise AssertionError("program did not end")


class PseudoTerminal:
    """A program on a pseudo-terminal that the test holds, with output processing off so that
    the bytes read are the bytes written: `with PseudoTerminal(argv, cwd, env) as p:`."""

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

    def read_new(self, marker, timeout=5.0):
        """Reads until marker has come after what was read before; returns what came since."""
        start = len(self.output)
        deadline = time.monotonic() + timeout
        while marker not in self.output[start:]:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                raise AssertionError(f"{marker!r} never came; got {self.output[start:]!r}")
            self.read_some()
        return self.output[start:]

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


def wait_while_running(condition, process, what, timeout=10.0):
    """Waits until condition() holds; fails when process ends first or time runs out."""
    deadline = time.monotonic() + timeout
    while not condition():
        if process.poll() is not None:
            raise AssertionError(f"ended before {what}")
        if time.monotonic() > deadline:
            raise AssertionError(f"never {what}")
        time.sleep(0.01)


def wait_for_open(process, path):
    """Waits until process has path open: the sign of a lock wait that tries again and
    again, which /proc/locks does not show."""
    def opened():
        fds = f"/proc/{process.pid}/fd"
        try:
            return any(os.readlink(os.path.join(fds, fd)) == path for fd in os.listdir(fds))
        except FileNotFoundError:  # it has ended, or closed one while we looked
            return False
    wait_while_running(opened, process, "opened the locked file")
