"""Every program started with standard input, output or error closed (`callbook <&-`) works as
with /dev/null there: it ends, with the same status, and the streams it still has and the
files it writes hold the same bytes. A closed stream that the program's own pipe or a file
took over would hang it, or send the screen or a message into that file."""

import os
import shutil
import subprocess
import unittest

from harness import SETTINGS, TempDir, program
from modem_fixture import ModemLine, wait_until

STREAMS = {0: "stdin", 1: "stdout", 2: "stderr"}


def closing(fd):
    """A preexec_fn that closes fd in the child just before the program starts."""
    return lambda: os.close(fd)


def run_with(fd, closed, args, keys, cwd, env):
    """Runs args with fd either closed or on /dev/null; the other two streams are pipes (the
    keys on standard input). Returns (status, stdout, stderr) with b"" for fd."""
    streams = [subprocess.PIPE, subprocess.PIPE, subprocess.PIPE]
    streams[fd] = subprocess.DEVNULL
    full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
    full_env.update({"LC_ALL": "C", **env})
    process = subprocess.Popen(args, stdin=streams[0], stdout=streams[1], stderr=streams[2],
                               cwd=cwd, env=full_env, preexec_fn=closing(fd) if closed else None)
    out, err = process.communicate(None if fd == 0 else keys, timeout=20)
    return process.returncode, out or b"", err or b""


def files_under(d):
    found = {}
    for top, _, names in os.walk(d):
        for name in names:
            path = os.path.join(top, name)
            with open(path, "rb") as f:
                found[os.path.relpath(path, d)] = f.read()
    return found


def converter():
    """The contacts companion under the name it is built with."""
    for name in ("callbook-contacts", "callbook-convert"):
        try:
            return program(name)
        except FileNotFoundError:
            pass
    raise FileNotFoundError("no contacts companion built")


CONTACT = b'"Doe","Jane","206","5551111"\r\n'

# (what runs, its arguments, the keys on standard input, the files it starts with)
SESSIONS = [
    ("callbook adds a contact", lambda: [program("callbook")],
     b"1Doe\rJane\r206\r5551111\rEND\r3", {}),
    ("callbook stops on a missing serial device", lambda: [program("callbook")],
     b"2doe\r1\rx3", {"CONTACTS.TXT": CONTACT}),
    ("savemac saves a macro", lambda: [program("savemac")], b"", {"macros": b"ls=dir /w\r\n"}),
    ("doskey lists the store", lambda: [program("doskey"), "/macros"], b"",
     {"macros": b"ls=dir /w\r\n"}),
    ("doskey defines a macro", lambda: [program("doskey"), "m=x"], b"", {}),
    ("dos-command runs a line", lambda: [program("dos-command"), "/C", "echo hi >C:\\OUT.TXT"],
     b"", {}),
    ("the contacts companion exports", lambda: [converter(), "export"], b"",
     {"CONTACTS.TXT": CONTACT}),
]


class ClosedStandardStreams(unittest.TestCase):
    def test_each_program_runs_as_with_dev_null_there(self):
        for what, args, keys, files in SESSIONS:
            for fd, stream in STREAMS.items():
                with self.subTest(what, closed=stream), TempDir() as top:
                    d = os.path.join(top, "run")  # one path for both runs, as messages name it
                    env = {"DOS_DRIVE_C": d, "DOSKEY_MACROS": os.path.join(d, "macros"),
                           "DOS_COM1": os.path.join(d, "no-such-tty"), "HOME": d}
                    outcomes = []
                    for closed in (False, True):
                        shutil.rmtree(d, ignore_errors=True)
                        os.mkdir(d)
                        for name, data in files.items():
                            with open(os.path.join(d, name), "wb") as f:
                                f.write(data)
                        result = run_with(fd, closed, args(), keys, d, env)
                        outcomes.append((result, files_under(d)))
                    self.assertEqual(outcomes[1], outcomes[0])

    def test_modem_bridge_serves_its_line(self):
        for fd, stream in STREAMS.items():
            with self.subTest(closed=stream), TempDir() as d:
                link = os.path.join(d, "modem")
                full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
                bridge = subprocess.Popen([program("modem-bridge"), "--link", link, "--", "true"],
                                          stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                          stderr=subprocess.DEVNULL, env=full_env,
                                          preexec_fn=closing(fd))
                try:
                    wait_until(lambda: os.path.exists(link), what="the modem's link")
                    with ModemLine(link) as line:
                        line.settle()
                        self.assertEqual(line.command(b"AT\r"), b"AT\r\r\nOK\r\n")
                finally:
                    bridge.terminate()
                    self.assertEqual(bridge.wait(10), 0)


if __name__ == "__main__":
    unittest.main()
