"""savemac as a user meets it: a private drive C: and macro store, the bundled stand-ins or a
scripted command interpreter, and the batch file it leaves behind."""

import os
import re
import shlex
import unittest

from harness import DriveC, Tmux, program, run

CAPTURE = "MACROSIN.$$$"
WORK = "MACROSOT.$$$"
NO_MACROS = b"No macros defined in DOSKEY. No batch file created.\r\n"


def stop_report(text):
    return re.compile(rb"\r\n" + re.escape(text.encode()) +
                      rb" in line 0 of module SAVEMAC  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")


class Savemac(DriveC):
    def run_program(self, name, *args, comspec=None, env=None):
        added = {**self.env, **(env or {})}
        if comspec is not None:
            added["COMSPEC"] = comspec
        result = run(name, args=args, cwd=self.path, env=added)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def savemac(self, **kw):
        return self.run_program("savemac", **kw)

    def doskey(self, *args):
        return self.run_program("doskey", *args)

    def files(self):
        return sorted(os.listdir(self.drive))

    def fake_interpreter(self, capture=None, also=""):
        """A COMSPEC script that records its arguments and environment, writes capture (when
        given) as the capture file, and runs the shell text also."""
        if capture is not None:
            with open(os.path.join(self.path, "capture"), "wb") as f:
                f.write(capture)
        script = os.path.join(self.path, "interpreter")
        with open(script, "w") as f:
            f.write("#!/bin/sh\n"
                    f'rec="{self.path}"\n'
                    'printf "%s\\0" "$@" > "$rec/args"\n'
                    'env > "$rec/env"\n'
                    + ('cat "$rec/capture" > "$DOS_DRIVE_C/MACROSIN.\\$\\$\\$"\n'
                       if capture is not None else "")
                    + also + "\n")
        os.chmod(script, 0o755)
        return script

    def test_first_free_name(self):
        cases = [
            # (batch files there before, name chosen)
            ([], "DKMACS.BAT"),
            (["DKMACS.BAT"] + [f"DKMACS0{i}.BAT" for i in range(5)], "DKMACS05.BAT"),
            (["DKMACS.BAT", "DKMACS01.BAT"], "DKMACS00.BAT"),  # the first gap
            (["dkmacs.bat", "DkMacs00.Bat"], "DKMACS01.BAT"),  # found ignoring case
        ]
        for existing, chosen in cases:
            with self.subTest(existing=existing):
                for name in os.listdir(self.drive):
                    os.remove(os.path.join(self.drive, name))
                for name in existing:
                    self.put(name, b"old " + name.encode())
                out = self.savemac(comspec=self.fake_interpreter(b"m=x\r\n"))
                self.assertEqual(out, f"C:\\{chosen} file of DOSKEY macros created.\r\n".encode())
                self.assertEqual(self.get(chosen), b"@echo off\r\ndoskey m=x\r\n")
                self.assertEqual(self.files(), sorted(existing + [chosen]))
                for name in existing:
                    self.assertEqual(self.get(name), b"old " + name.encode())

    def test_capture_lines_become_batch_lines(self):
        cases = [
            # (capture file, macros in the batch file; None: no batch file)
            (b"a=1\r\n  b=2 \t\r\n\r\n   \r\n\tc=3\r\n", [b"a=1", b"b=2", b"c=3"]),
            (b"a=1\rb=2\nc=3", [b"a=1", b"b=2", b"c=3"]),  # CR, LF, none at the end
            (b'q="x, y",z\r\nw=echo "hi"\r\n', [b'q="x, y",z', b'w=echo "hi"']),
            (b"a=1\r\n\x1ab=2\r\n", [b"a=1"]),  # byte 26 ends the data
            (b"\r\n  \r\n\r\n", None),
            (b"", None),
        ]
        for capture, macros in cases:
            with self.subTest(capture=capture):
                for name in os.listdir(self.drive):
                    os.remove(os.path.join(self.drive, name))
                self.put(WORK, b"doskey stale=1\r\n" * 50)  # a stale work file
                out = self.savemac(comspec=self.fake_interpreter(capture))
                if macros is None:
                    self.assertEqual(out, NO_MACROS)
                    self.assertEqual(self.files(), [])
                else:
                    self.assertEqual(out, b"C:\\DKMACS.BAT file of DOSKEY macros created.\r\n")
                    self.assertEqual(self.files(), ["DKMACS.BAT"])
                    self.assertEqual(self.get("DKMACS.BAT"),
                                     b"@echo off\r\n" + b"".join(b"doskey " + m + b"\r\n"
                                                                  for m in macros))

    def test_round_trip_through_the_stand_ins(self):
        definitions = ["ls=dir /w $*", 'q=find "a, b" $1', "up=cd  ..", "Pct=echo 100%"]
        for definition in definitions:
            self.doskey(definition)
        listed = self.doskey("/macros")
        # Stand-ins of the same names on PATH that do nothing: the ones beside savemac win.
        decoys = os.path.join(self.path, "decoys")
        os.mkdir(decoys)
        for name in ("dos-command", "doskey"):
            with open(os.path.join(decoys, name), "w") as f:
                f.write("#!/bin/sh\n")
            os.chmod(os.path.join(decoys, name), 0o755)
        path = {"PATH": decoys + os.pathsep + os.environ.get("PATH", "")}
        for comspec in (None, "", "C:\\DOS\\command.COM", "/no/such/dir/COMMAND.COM"):
            with self.subTest(comspec=comspec):
                for name in os.listdir(self.drive):
                    os.remove(os.path.join(self.drive, name))
                out = self.savemac(comspec=comspec, env=path)
                self.assertEqual(out, b"C:\\DKMACS.BAT file of DOSKEY macros created.\r\n")
                self.assertEqual(self.get("DKMACS.BAT"),
                                 b"@echo off\r\n" + b"".join(b"doskey " + d.encode() + b"\r\n"
                                                              for d in definitions))
                self.assertEqual(self.files(), ["DKMACS.BAT"])
        self.doskey("/reinstall")
        self.assertEqual(self.doskey("/macros"), b"")
        self.assertEqual(self.run_program("dos-command", "/C", "C:\\DKMACS.BAT", env=path), b"")
        self.assertEqual(self.doskey("/macros"), listed)

    def test_empty_store_creates_nothing(self):
        self.assertEqual(self.savemac(), NO_MACROS)
        self.assertEqual(self.files(), [])

    def test_interpreter_gets_the_line_and_environment(self):
        out = self.savemac(comspec=self.fake_interpreter(), env={"SAVEMAC_MARK": "a b=c"})
        self.assertRegex(out, stop_report("File not found"))
        with open(os.path.join(self.path, "args"), "rb") as f:
            self.assertEqual(f.read(), b"/C\0doskey /macros >C:\\MACROSIN.$$$\0")
        with open(os.path.join(self.path, "env"), "rb") as f:
            self.assertIn(b"\nSAVEMAC_MARK=a b=c\n", b"\n" + f.read())
        self.assertEqual(self.files(), [])

    def test_interpreter_that_cannot_start(self):
        plain = os.path.join(self.path, "plain")
        with open(plain, "w") as f:
            f.write("not a program\n")
        for comspec in (plain, os.path.join(self.path, "missing"), self.path):
            with self.subTest(comspec=comspec):
                self.assertRegex(self.savemac(comspec=comspec),
                                 stop_report("Illegal function call"))
                self.assertEqual(self.files(), [])

    def test_rename_never_replaces_a_new_batch_file(self):
        late = 'printf late > "$DOS_DRIVE_C/DKMACS.BAT"'
        out = self.savemac(comspec=self.fake_interpreter(b"m=x\r\n", also=late))
        self.assertRegex(out, stop_report("File already exists"))
        self.assertEqual(self.get("DKMACS.BAT"), b"late")
        self.assertEqual(self.get(WORK), b"@echo off\r\ndoskey m=x\r\n")
        self.assertEqual(self.files(), ["DKMACS.BAT", WORK])

    def test_all_names_taken(self):
        names = ["DKMACS.BAT"] + [f"DKMACS{i:02d}.BAT" for i in range(100)]
        for name in names:
            self.put(name, b"")
        out = self.savemac(comspec=self.fake_interpreter(b"m=x\r\n"))
        self.assertEqual(out, b"No free batch file name: C:\\DKMACS.BAT to C:\\DKMACS99.BAT"
                              b" all exist.\r\n")
        self.assertFalse(os.path.exists(os.path.join(self.path, "args")))
        self.assertEqual(self.files(), sorted(names))

    def test_missing_drive_directory(self):
        out = self.savemac(env={"DOS_DRIVE_C": os.path.join(self.path, "gone")})
        self.assertEqual(out, b" 76 \r\n")
        self.assertEqual(self.files(), [])

    def test_message_below_the_command_in_a_terminal(self):
        self.doskey("m=x")
        env = dict(self.env, PATH=os.path.dirname(program("savemac")) + ":" + os.environ["PATH"],
                   PS1="prompt> ")
        command = "env -u COMSPEC " + " ".join(shlex.quote(f"{k}={v}") for k, v in env.items())
        with Tmux(command + " sh", cwd=self.path) as t:
            t.wait_for(lambda rows: rows[0].startswith("prompt>"))
            t.send("echo keep-me; savemac", "Enter")
            rows = t.wait_for(lambda rows: any("macros created" in r for r in rows))
            at = next(i for i, r in enumerate(rows) if "echo keep-me; savemac" in r)
            self.assertEqual(rows[at + 1].rstrip(), "keep-me")
            self.assertEqual(rows[at + 2].rstrip(),
                             "C:\\DKMACS.BAT file of DOSKEY macros created.")
            t.wait_for(lambda rows: rows[at + 3].startswith("prompt>"))
        self.assertEqual(self.get("DKMACS.BAT"), b"@echo off\r\ndoskey m=x\r\n")

    def test_interpreter_gets_the_terminal_as_the_user_had_it(self):
        # Run from a terminal, savemac reads keys in raw mode; the interpreter must not inherit
        # that (Ctrl-C would not stop it), and raw mode must not outlive savemac.
        script = self.fake_interpreter(capture=b"m=x\r\n", also=f'stty -a > "{self.path}/during"')
        env = dict(self.env, COMSPEC=script, PS1="prompt> ")
        command = " ".join(shlex.quote(f"{k}={v}") for k, v in env.items())
        with Tmux("env " + command + " sh", cwd=self.path) as t:
            t.wait_for(lambda rows: rows[0].startswith("prompt>"))
            t.send(f"stty -a > before; {shlex.quote(program('savemac'))}; stty -a > after",
                   "Enter")
            t.wait_for(lambda rows: any("macros created" in r for r in rows))
            t.wait_for(lambda rows: os.path.exists(os.path.join(self.path, "after"))
                       and os.path.getsize(os.path.join(self.path, "after")) > 0)
        read = lambda name: open(os.path.join(self.path, name)).read().split()
        for flag in ("icanon", "echo", "isig", "icrnl"):
            self.assertIn(flag, read("before"))
            self.assertIn(flag, read("during"), flag)
            self.assertIn(flag, read("after"), flag)


if __name__ == "__main__":
    unittest.main()
