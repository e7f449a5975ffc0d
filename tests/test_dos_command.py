"""The dos-command stand-in: /C with redirection to DOS names, exit statuses, batch files and
doskey lines, run as a program on a private drive C: and macro store."""

import os
import unittest

from harness import DriveC, run


class DosCommand(DriveC):
    def command(self, line):
        return run("dos-command", args=["/C", line], env=self.env)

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
                self.assertEqual(self.get(name), expected)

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
        self.assertEqual(self.get("LOG.TXT"),
                         b"first\r\nsecond\r\necho third\r\nthird\r\n")
        listed = self.command("doskey /macros")
        self.assertEqual(listed.stdout, b"a=b  c\r\n")  # the definition kept whole

    def test_batch_file_missing(self):
        result = self.command("C:\\NONE.BAT")
        self.assertNotEqual(result.returncode, 0)


if __name__ == "__main__":
    unittest.main()
