"""The dos-command stand-in: /C with redirection to DOS names, exit statuses, batch files and
doskey lines, run as a program on a private drive C: and macro store."""

import os
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import CRAFTED, CRAFTED_SHOWN, RAW_CONTROL, DriveC, run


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

    def test_nul_and_con_are_devices(self):
        # NUL takes output away and CON is the console, whatever the case, with or without
        # the colon: neither becomes a file of drive C: or of the current directory.
        for line in ("echo gone >NUL", "echo gone > nul:", "echo gone >>Nul", "echo x >C:NUL",
                     "echo x >C:\\DOS\\NUL"):
            with self.subTest(line=line):
                result = run("dos-command", args=["/C", line], env=self.env, cwd=self.path)
                self.assertEqual((result.returncode, result.stdout), (0, b""))
        for line in ("echo shown >CON", "echo shown > con:", "echo shown >>CoN"):
            with self.subTest(line=line):
                result = run("dos-command", args=["/C", line], env=self.env, cwd=self.path)
                self.assertEqual((result.returncode, result.stdout), (0, b"shown\r\n"))
        # Inside a batch file whose output goes to a file, CON still reaches standard output.
        self.put("B.BAT", b"@echo off\r\necho to file\r\necho to screen >CON\r\n")
        result = self.command("C:\\B.BAT >C:\\OUT.TXT")
        self.assertEqual(result.stdout, b"to screen\r\n")
        self.assertEqual(self.get("OUT.TXT"), b"to file\r\n")
        self.assertEqual(sorted(os.listdir(self.drive)), ["B.BAT", "OUT.TXT"])
        self.assertEqual(sorted(os.listdir(self.path)), ["c"])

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

    def test_batch_files_nest_sixteen_deep(self):
        for depth, reached in ((16, True), (17, False)):
            with self.subTest(depth=depth):
                for level in range(1, depth):
                    self.put(f"N{level}.BAT", f"@C:\\N{level + 1}.BAT\r\n".encode())
                self.put(f"N{depth}.BAT", b"@echo deepest\r\n")
                result = self.command("C:\\N1.BAT")
                self.assertEqual(b"deepest" in result.stdout, reached, result.stderr)
                self.assertEqual(b"nested too deep" in result.stderr, not reached)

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
        self.assertEqual(self.get("FIRST.TXT"), b"a=1\r\nb=2\r\n")
        self.assertEqual(self.get("CAT.TXT"), b"A=one\r\nb=2\r\n")
        self.assertEqual(self.get("INNER.TXT"), b"A=one\r\nc=3\r\n")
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
