"""The two stand-ins: the doskey macro store and the dos-command interpreter, run as programs
on a private store file and a private drive C:."""

import os
import re
import subprocess
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import SETTINGS, TempDir, program, run

# Bytes a message on standard error may hold: printable ones and the line end.
RAW_CONTROL = re.compile(rb"[\x00-\x09\x0b-\x1f\x7f]")
CRAFTED = "\x1b]2;PWNED\x07"       # a window-title sequence
CRAFTED_SHOWN = b"\\e]2;PWNED\\x07"  # as a message must show it


def run_without_home(name, args, env, cwd):
    """Runs a program with none of HOME and the settings from the caller's environment."""
    full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS + ("HOME",)}
    full_env.update(env)
    return subprocess.run([program(name), *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=full_env, cwd=cwd, timeout=20)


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

    def test_redirection_signs_are_stored_as_macro_codes(self):
        steps = [
            (["gt=echo hi >C:\\AUTOEXEC.BAT"], b"gt=echo hi $GC:\\AUTOEXEC.BAT\r\n"),
            (["lt=sort <C:\\IN.TXT >>C:\\OUT.TXT"], b"lt=sort $LC:\\IN.TXT $G$GC:\\OUT.TXT\r\n"),
            (["bar=dir | more"], b"bar=dir $B more\r\n"),
            (["kept=echo $G $L $B"], b"kept=echo $G $L $B\r\n"),  # codes stay as they are
        ]
        for args, line in steps:
            with self.subTest(args=args):
                self.assertEqual(self.doskey(*args).returncode, 0)
                self.assertTrue(self.listing().endswith(line), self.listing())
        for name in ("a>b", "a<b", "a|b"):
            with self.subTest(name=name):
                self.assertEqual(self.doskey(name + "=x").returncode, 1)
                self.assertNotIn(name.encode(), self.listing())

    def test_refuses_without_a_place_for_the_store(self):
        cases = [
            {},                                             # none of them set
            {"HOME": "", "XDG_STATE_HOME": "", "DOSKEY_MACROS": ""},
            {"HOME": "home", "XDG_STATE_HOME": "state", "DOSKEY_MACROS": "macros"},  # relative
        ]
        root_store = "/.local/state/doskey/macros"
        root_had_it = os.path.exists(root_store)
        for env in cases:
            for name, args in (("doskey", ["m=x"]), ("doskey", ["/macros"]),
                               ("doskey", ["/reinstall"]), ("dos-command", ["/C", "doskey m=x"]),
                               ("dos-command", ["/C", "doskey /macros"])):
                with self.subTest(env=env, args=args):
                    cwd = os.path.join(self.path, "cwd")
                    os.makedirs(cwd, exist_ok=True)
                    result = run_without_home(name, args, env, cwd)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(b"DOSKEY_MACROS, XDG_STATE_HOME and HOME", result.stderr)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(os.listdir(cwd), [])
                    self.assertEqual(os.path.exists(root_store), root_had_it)
        # Each variable places the store when it is absolute, in this order.
        home, state = os.path.join(self.path, "home"), os.path.join(self.path, "state")
        for env, store in (({"HOME": home, "XDG_STATE_HOME": "state"},
                            os.path.join(home, ".local", "state", "doskey", "macros")),
                           ({"HOME": home, "XDG_STATE_HOME": state, "DOSKEY_MACROS": "rel"},
                            os.path.join(state, "doskey", "macros"))):
            with self.subTest(env=env):
                result = run_without_home("doskey", ["p=q"], env, self.path)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(store, "rb") as f:
                    self.assertEqual(f.read(), b"p=q\r\n")

    def test_messages_show_control_bytes_escaped(self):
        blocked = os.path.join(self.path, "file" + CRAFTED)
        with open(blocked, "w") as f:
            f.write("a regular file where a directory would have to be")
        cases = [
            # (arguments, environment)
            (["/x" + CRAFTED], self.env),                                  # unknown option
            (["m=x"], {"DOSKEY_MACROS": os.path.join(blocked, "macros")}),  # cannot create
            (["/macros"], {"DOSKEY_MACROS": os.path.join(blocked, "macros")}),
        ]
        for args, env in cases:
            with self.subTest(args=args, env=env):
                result = run("doskey", args=args, env=env)
                self.assertEqual(result.returncode, 1)
                self.assertIsNone(RAW_CONTROL.search(result.stderr), result.stderr)
                self.assertIn(CRAFTED_SHOWN, result.stderr)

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

    def put_batch(self, name, lines):
        with open(os.path.join(self.drive, name), "wb") as f:
            f.write(b"".join(line + b"\r\n" for line in lines))

    def test_doskey_lines_see_each_other_in_order(self):
        # The doskey lines of a batch file go to the store together, yet a listing, a host
        # program and a nested batch file each find every change made before them.
        store = self.env["DOSKEY_MACROS"]
        self.put_batch("INNER.BAT", [b"doskey c=3", b"doskey /macros >C:\\INNER.TXT"])
        self.put_batch("RUN.BAT", [
            b"@echo off", b"doskey a=1", b"doskey b=2", b"doskey /macros >C:\\FIRST.TXT",
            b"doskey A=one", b"cat " + store.encode() + b" >C:\\CAT.TXT", b"doskey b=",
            b"c:\\inner.bat", b"doskey b=back", b"doskey /reinstall", b"doskey d=4",
            b"doskey e=5", b"doskey d=", b"doskey d=again"])
        result = self.command("C:\\RUN.BAT")
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assertEqual(self.drive_file("FIRST.TXT"), b"a=1\r\nb=2\r\n")
        self.assertEqual(self.drive_file("CAT.TXT"), b"A=one\r\nb=2\r\n")
        self.assertEqual(self.drive_file("INNER.TXT"), b"A=one\r\nc=3\r\n")
        self.assertEqual(self.command("doskey /macros").stdout, b"e=5\r\nd=again\r\n")

    def test_batch_file_status_with_refused_definitions(self):
        cases = [
            # (batch lines, exit status, listing afterwards)
            ([b"doskey a=1", b"doskey two words=x"], 1, b"a=1\r\n"),
            ([b"doskey two words=x", b"doskey a=1"], 0, b"a=1\r\n"),
            ([b"doskey a=1", b"doskey /bogus", b"echo done"], 0, b"a=1\r\n"),
        ]
        for lines, status, listing in cases:
            with self.subTest(lines=lines):
                self.command("doskey /reinstall")
                self.put_batch("T.BAT", lines)
                result = self.command("C:\\T.BAT")
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertEqual(self.command("doskey /macros").stdout, listing)

    def test_concurrent_restores_and_defines_lose_nothing(self):
        batches = []
        for b in range(4):
            name = f"R{b}.BAT"
            self.put_batch(name, [b"@echo off"] + [b"doskey r%d_%d=echo %d" % (b, i, i)
                                                  for i in range(300)])
            batches.append(name)
        jobs = [("C:\\" + name) for name in batches] + [f"doskey s{i}=single {i}"
                                                         for i in range(24)]
        with ThreadPoolExecutor(max_workers=len(jobs)) as pool:
            results = list(pool.map(self.command, jobs))
        self.assertTrue(all(r.returncode == 0 for r in results), [r.stderr for r in results])
        lines = self.command("doskey /macros").stdout.split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        expected = [b"r%d_%d=echo %d" % (b, i, i) for b in range(4) for i in range(300)]
        expected += [f"s{i}=single {i}".encode() for i in range(24)]
        self.assertEqual(sorted(lines[:-1]), sorted(expected))
        for b in range(4):  # each batch file's macros in its own order
            own = [line for line in lines if line.startswith(b"r%d_" % b)]
            self.assertEqual(own, [b"r%d_%d=echo %d" % (b, i, i) for i in range(300)])

    def test_messages_show_control_bytes_escaped(self):
        lines = [
            b"echo >C:\\..\\" + CRAFTED.encode(),          # Bad file name
            b"C:\\" + CRAFTED.encode() + b".BAT",            # a missing batch file
            b"/no/such/" + CRAFTED.encode(),                # a program that cannot run
            b"doskey /" + CRAFTED.encode(),                 # an unknown doskey option
        ]
        self.put_batch("EVIL.BAT", [b"@echo off"] + lines)
        result = self.command("C:\\EVIL.BAT")
        self.assertIsNone(RAW_CONTROL.search(result.stderr), result.stderr)
        messages = result.stderr.split(b"\n")
        self.assertEqual(len(messages), len(lines) + 1, result.stderr)
        for message in messages[:-1]:
            self.assertIn(CRAFTED_SHOWN, message)


if __name__ == "__main__":
    unittest.main()
