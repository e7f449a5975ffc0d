"""The two stand-ins: the doskey macro store and the dos-command interpreter, run as programs
on a private store file and a private drive C:."""

import os
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import TempDir, run


class DoskeyStore(unittest.TestCase):
    def setUp(self):
        self.dir = TempDir()
        self.path = self.dir.__enter__()
        self.env = {"DOSKEY_MACROS": os.path.join(self.path, "store", "macros")}

    def tearDown(self):
        self.dir.__exit__(None, None, None)

    def doskey(self, *args):
        return run("doskey", args=args, env=self.env)

    def listing(self):
        result = self.doskey("/macros")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_define_replace_delete_and_list(self):
        steps = [
            # (arguments, listing afterwards)
            (["ls=dir /w"], b"ls=dir /w\r\n"),
            (["cd=cd", "$1"], b"ls=dir /w\r\ncd=cd $1\r\n"),          # words joined by a blank
            (["LS=dir  /p"], b"LS=dir  /p\r\ncd=cd $1\r\n"),         # replaced in place, any case
            (['q="a, b",c'], b'LS=dir  /p\r\ncd=cd $1\r\nq="a, b",c\r\n'),
            (["Cd="], b'LS=dir  /p\r\nq="a, b",c\r\n'),              # deleted, any case
            (["nothere="], b'LS=dir  /p\r\nq="a, b",c\r\n'),         # deleting a missing one
            (["/reinstall"], b""),
        ]
        self.assertEqual(self.listing(), b"")  # no store yet: nothing at all
        for args, expected in steps:
            with self.subTest(args=args):
                self.assertEqual(self.doskey(*args).returncode, 0)
                self.assertEqual(self.listing(), expected)
        self.assertEqual(self.doskey("/MACROS").returncode, 0)

    def test_refused_definitions_leave_the_store(self):
        self.doskey("a=1")
        for args in (["noequals"], ["=text"], ["two words=x"], ["x=line\nbreak"], ["/bogus"]):
            with self.subTest(args=args):
                self.assertNotEqual(self.doskey(*args).returncode, 0)
        self.assertEqual(self.listing(), b"a=1\r\n")

    def test_default_store_under_state_home(self):
        state = os.path.join(self.path, "state")
        env = {"XDG_STATE_HOME": state}
        self.assertEqual(run("doskey", args=["m=x"], env=env).returncode, 0)
        with open(os.path.join(state, "doskey", "macros"), "rb") as f:
            self.assertEqual(f.read(), b"m=x\r\n")
        env = {"HOME": self.path}
        self.assertEqual(run("doskey", args=["h=y"], env=env).returncode, 0)
        with open(os.path.join(self.path, ".local", "state", "doskey", "macros"), "rb") as f:
            self.assertEqual(f.read(), b"h=y\r\n")

    def test_parallel_defines_lose_nothing(self):
        names = [f"m{i}" for i in range(48)]
        with ThreadPoolExecutor(max_workers=16) as pool:
            results = list(pool.map(lambda n: self.doskey(f"{n}=echo {n}"), names))
        self.assertTrue(all(r.returncode == 0 for r in results))
        lines = self.listing().split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertEqual(sorted(lines[:-1]), sorted(f"{n}=echo {n}".encode() for n in names))
        leftovers = [f for f in os.listdir(os.path.dirname(self.env["DOSKEY_MACROS"]))
                     if f != "macros"]
        self.assertEqual(leftovers, [])


class DosCommand(unittest.TestCase):
    def setUp(self):
        self.dir = TempDir()
        self.path = self.dir.__enter__()
        self.drive = os.path.join(self.path, "c")
        os.mkdir(self.drive)
        self.env = {"DOS_DRIVE_C": self.drive,
                    "DOSKEY_MACROS": os.path.join(self.path, "macros")}

    def tearDown(self):
        self.dir.__exit__(None, None, None)

    def command(self, line):
        return run("dos-command", args=["/C", line], env=self.env)

    def drive_file(self, name):
        with open(os.path.join(self.drive, name), "rb") as f:
            return f.read()

    def test_redirection_to_dos_names(self):
        cases = [
            # (lines run in turn, file, its bytes afterwards)
            (["echo one >C:\\OUT.TXT"], "OUT.TXT", b"one\r\n"),
            (["echo one > C:\\OUT.TXT", "echo two>>C:\\OUT.TXT"], "OUT.TXT", b"one\r\ntwo\r\n"),
            (["echo new >\\LOWER.TXT"], "lower.txt", b"new\r\n"),  # found ignoring case
            (["printf %s x >C:\\P.TXT"], "P.TXT", b"x"),       # a host program from PATH
        ]
        with open(os.path.join(self.drive, "lower.txt"), "wb") as f:
            f.write(b"old text")
        for lines, name, expected in cases:
            with self.subTest(lines=lines):
                for line in lines:
                    self.assertEqual(self.command(line).returncode, 0)
                self.assertEqual(self.drive_file(name), expected)

    def test_exit_status_and_unknown_commands(self):
        self.assertEqual(self.command("false").returncode, 1)
        script = os.path.join(self.path, "status.sh")
        with open(script, "w") as f:
            f.write("#!/bin/sh\nexit $1\n")
        os.chmod(script, 0o755)
        self.assertEqual(self.command(script + "  7").returncode, 7)
        result = self.command("no-such-program-here")
        self.assertNotEqual(result.returncode, 0)
        self.assertIn(b"Bad command or file name", result.stderr)

    def test_batch_file_lines(self):
        with open(os.path.join(self.drive, "RUN.BAT"), "wb") as f:
            f.write(b"@echo off\r\n\r\n   \r\necho first\r\n@echo second\r\necho on\r\n"
                    b"echo third\r\n@doskey  a=b  c\r\n\x1aecho never\r\n")
        result = self.command("c:\\run.bat >C:\\LOG.TXT")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.drive_file("LOG.TXT"),
                         b"first\r\nsecond\r\necho third\r\nthird\r\n")
        listed = self.command("doskey /macros")
        self.assertEqual(listed.stdout, b"a=b  c\r\n")  # the definition kept whole

    def test_batch_file_missing(self):
        result = self.command("C:\\NONE.BAT")
        self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
