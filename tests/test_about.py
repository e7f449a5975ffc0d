"""--help (and -h, the same) and --version of every program (the four, and each that has a
manual page in man/) as a user meets them: on a terminal and through a pipe, with every
setting pointing into a private directory, the answer is on standard output, the exit status
is 0, the terminal is left as it was and nothing at all is created; any other arguments leave
each program as it was."""

import fcntl
import glob
import os
import select
import struct
import subprocess
import termios
import unittest

from callbook_fixture import MENU
from harness import SETTINGS, TempDir, program, run

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
# The four whose usage texts follow one form, and every program with a manual page.
DESCRIBED = ("callbook", "savemac", "doskey", "dos-command")
PROGRAMS = sorted(set(DESCRIBED) | {os.path.basename(page)[:-2] for page in
                                     glob.glob(os.path.join(ROOT, "man", "*.1"))})


def project_version():
    with open(os.path.join(ROOT, "VERSION")) as f:
        return f.readline().strip()


def private_settings(d):
    """Every place a program could write to, inside d, created empty; COMSPEC names an
    interpreter that leaves a mark when it is started."""
    places = {name: os.path.join(d, name.lower()) for name in
              ("HOME", "DOS_DRIVE_C", "DOS_DRIVE_D", "XDG_STATE_HOME", "XDG_DATA_HOME",
               "XDG_CONFIG_HOME", "TMPDIR", "work")}
    for path in places.values():
        os.mkdir(path)
    interpreter = os.path.join(d, "interpreter")
    with open(interpreter, "w") as f:
        f.write(f"#!/bin/sh\ntouch {d}/interpreter-ran\n")
    os.chmod(interpreter, 0o755)
    env = {k: v for k, v in places.items() if k != "work"}
    env["COMSPEC"] = interpreter
    env["DOS_COM1"] = os.path.join(d, "com1")
    return places["work"], env


def everything_under(d):
    found = []
    for top, dirs, files in os.walk(d):
        found += [os.path.relpath(os.path.join(top, n), d) for n in dirs + files]
    return sorted(found)


def on_terminal(args, cwd, env):
    """Runs a program with standard input and output on an 80 x 25 pseudo-terminal; returns
    (exit status, the bytes the terminal got, its settings before, its settings after)."""
    master, slave = os.openpty()
    try:
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        before = termios.tcgetattr(slave)
        full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
        full_env.update({"TERM": "xterm", "LANG": "C.UTF-8", **env})
        process = subprocess.Popen(args, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                                   env=full_env, start_new_session=True)
        try:
            status = process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            process.kill()
            process.wait()
            raise AssertionError(f"{args} did not end on a terminal")
        after = termios.tcgetattr(slave)
        out = b""
        while select.select([master], [], [], 0.2)[0]:
            chunk = os.read(master, 4096)
            if not chunk:
                break
            out += chunk
        return status, out, before, after
    finally:
        os.close(master)
        os.close(slave)


class HelpAndVersion(unittest.TestCase):
    def test_answer_on_a_pipe_exit_0_nothing_created(self):
        for name in PROGRAMS:
            for option in ("--help", "-h", "--version"):
                with self.subTest(program=name, option=option), TempDir() as d:
                    work, env = private_settings(d)
                    created_before = everything_under(d)
                    result = run(name, args=[option], cwd=work, env=env)
                    if option == "-h":
                        self.assertEqual(result.stdout, run(name, args=["--help"]).stdout)
                    self.assertEqual(result.returncode, 0, result)
                    self.assertEqual(result.stderr, b"")
                    if option == "--version":
                        self.assertEqual(result.stdout,
                                         f"{name} {project_version()}\n".encode())
                    elif name not in DESCRIBED:
                        self.assertTrue(result.stdout.strip())
                    else:
                        text = result.stdout.decode("ascii")
                        self.assertTrue(text.startswith(f"Usage: {name} "), text)
                        self.assertIn(f"{name}(1)", text)
                        self.assertTrue(all(len(line) <= 80 for line in text.splitlines()))
                        self.assertNotRegex(text, r"[\x00-\x09\x0b-\x1f\x7f]")
                    self.assertEqual(everything_under(d), created_before)

    def test_on_a_terminal_no_screen_and_the_terminal_untouched(self):
        for name in PROGRAMS:
            for option in ("--help", "-h", "--version"):
                with self.subTest(program=name, option=option), TempDir() as d:
                    work, env = private_settings(d)
                    created_before = everything_under(d)
                    status, out, before, after = on_terminal([program(name), option], work, env)
                    self.assertEqual(status, 0)
                    self.assertNotIn(b"\x1b", out)
                    expected = run(name, args=[option], env=env).stdout
                    self.assertEqual(out, expected.replace(b"\n", b"\r\n"))
                    self.assertEqual(after, before)
                    self.assertEqual(everything_under(d), created_before)


class OtherArguments(unittest.TestCase):
    NOT_ANSWERED = (["--help", "x"], ["--version", "--help"], ["-h", "-h"], ["--HELP"],
                    ["--version=1"], ["help"], ["-V"], ["-H"], ["-help"])

    def test_callbook_ignores_them(self):
        for args in self.NOT_ANSWERED:
            with self.subTest(args=args), TempDir() as d:
                result = run("callbook", b"3", cwd=d, args=args)
                self.assertEqual((result.returncode, result.stdout), (0, MENU))

    def test_the_stand_ins_take_them_as_before(self):
        cases = [
            # (program, arguments, exit status, what standard error holds)
            ("doskey", ["--help", "x"], 1, b"invalid macro definition"),
            ("doskey", ["-h", "x"], 1, b"invalid macro definition"),
            ("dos-command", ["--version", "x"], 2,
             b"dos-command: /C LINE is missing\nTry 'dos-command --help'.\n"),
            ("dos-command", ["-h", "x"], 2, b"dos-command: /C LINE is missing\nTry 'dos-command --help'.\n"),
        ]
        for name, args, status, message in cases:
            with self.subTest(program=name, args=args), TempDir() as d:
                result = run(name, cwd=d, args=args,
                             env={"DOSKEY_MACROS": os.path.join(d, "macros")})
                self.assertEqual(result.returncode, status)
                self.assertIn(message, result.stderr)
        with TempDir() as d:  # an option-like definition is a definition as before
            env = {"DOSKEY_MACROS": os.path.join(d, "macros")}
            self.assertEqual(run("doskey", args=["--help=x"], env=env).returncode, 0)
            self.assertEqual(run("doskey", args=["/macros"], env=env).stdout, b"--help=x\r\n")

    def test_savemac_saves_as_before(self):
        for args in (["--help", "x"], ["--version", "--version"], ["-h", "x"], ["-V"]):
            with self.subTest(args=args), TempDir() as d:
                drive = os.path.join(d, "c")
                os.mkdir(drive)
                env = {"DOS_DRIVE_C": drive, "DOSKEY_MACROS": os.path.join(d, "macros")}
                self.assertEqual(run("doskey", args=["ls=dir /w"], env=env).returncode, 0)
                result = run("savemac", cwd=d, env=env, args=args)
                self.assertEqual(result.stdout,
                                 b"C:\\DKMACS.BAT file of DOSKEY macros created.\r\n")
                with open(os.path.join(drive, "DKMACS.BAT"), "rb") as f:
                    self.assertEqual(f.read(), b"@echo off\r\ndoskey ls=dir /w\r\n")


if __name__ == "__main__":
    unittest.main()
