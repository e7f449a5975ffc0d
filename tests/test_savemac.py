"""savemac as a user meets it: a private drive C: and macro store, the bundled stand-ins or a
scripted command interpreter, and the batch file it leaves behind."""

import fcntl
import os
import re
import shlex
import signal
import subprocess
import time
import unittest

from harness import CRAFTED, CRAFTED_SHOWN, RAW_CONTROL, SETTINGS, DriveC, Tmux, program, run

CAPTURE = "MACROSIN.$$$"
WORK = "MACROSOT.$$$"
NO_MACROS = b"No macros defined in DOSKEY. No batch file created.\r\n"


def stop_report(text):
    return re.compile(rb"\r\n" + re.escape(text.encode()) +
                      rb" in line 0 of module SAVEMAC  at address [0-9A-F]{4}:[0-9A-F]{4}\r\n$")


def wait_until(condition, process, what, timeout=10.0):
    """Waits until condition() holds; fails when process ends first or time runs out."""
    deadline = time.monotonic() + timeout
    while not condition():
        if process.poll() is not None:
            raise AssertionError(f"ended before {what}")
        if time.monotonic() > deadline:
            raise AssertionError(f"never {what}")
        time.sleep(0.01)


def wait_for_blocked_lock(process, path):
    """Waits until a lock on path is listed as waited for in /proc/locks (a sleeping
    wait; an open file description's lock shows no process there, so any waiter counts)."""
    inode = str(os.stat(path).st_ino)

    def listed():
        with open("/proc/locks") as f:
            return any(fields[1] == "->" and fields[6].rsplit(":", 1)[1] == inode
                       for fields in map(str.split, f) if len(fields) > 6)
    wait_until(listed, process, "waited for the lock")


def wait_for_open(process, path):
    """Waits until process has path open: the sign of a lock wait that tries again and
    again, which /proc/locks does not show."""
    def opened():
        fds = f"/proc/{process.pid}/fd"
        for fd in os.listdir(fds):
            try:
                if os.readlink(os.path.join(fds, fd)) == path:
                    return True
            except FileNotFoundError:
                pass
        return False
    wait_until(opened, process, "opened the locked file")


def wait_for_signal_taken(process, sig, timeout=10.0):
    """Waits until sig sent to process is no longer pending: its handler has it."""
    bit = 1 << (sig - 1)
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        try:
            with open(f"/proc/{process.pid}/status") as f:
                pending = [int(line.split()[1], 16) for line in f
                           if line.startswith(("SigPnd:", "ShdPnd:"))]
        except FileNotFoundError:
            return
        if not any(mask & bit for mask in pending):
            return
        time.sleep(0.01)
    raise AssertionError(f"signal {sig} never taken")


class Savemac(DriveC):
    def run_program(self, name, *args, comspec=None, env=None, status=0):
        added = {**self.env, **(env or {})}
        if comspec is not None:
            added["COMSPEC"] = comspec
        result = run(name, args=args, cwd=self.path, env=added)
        self.assertEqual(result.returncode, status, result.stderr)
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
            (["DKMACS.BAT"] + [f"DKMACS{i:02d}.BAT" for i in range(99)], "DKMACS99.BAT"),
            (["DKMACS.BAT"] + [f"DKMACS{i:02d}.BAT" for i in range(10)], "DKMACS10.BAT"),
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
        given = ["ls=dir /w $*", 'q=find "a, b" $1', "up=cd  ..", "Pct=echo 100%",
                 "gt=echo hi >C:\\AUTOEXEC.BAT", "lt=sort <C:\\AUTOEXEC.BAT", "bar=dir | more"]
        # A batch file line that redirected would empty AUTOEXEC.BAT when it runs.
        definitions = given[:4] + ["gt=echo hi $GC:\\AUTOEXEC.BAT", "lt=sort $LC:\\AUTOEXEC.BAT",
                                   "bar=dir $B more"]
        self.put("AUTOEXEC.BAT", b"keep me\r\n")
        for definition in given:
            self.doskey(definition)
        listed = self.doskey("/macros")
        self.assertEqual(listed, b"".join(d.encode() + b"\r\n" for d in definitions))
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
                if os.path.exists(os.path.join(self.drive, "DKMACS.BAT")):
                    os.remove(os.path.join(self.drive, "DKMACS.BAT"))
                out = self.savemac(comspec=comspec, env=path)
                self.assertEqual(out, b"C:\\DKMACS.BAT file of DOSKEY macros created.\r\n")
                self.assertEqual(self.get("DKMACS.BAT"),
                                 b"@echo off\r\n" + b"".join(b"doskey " + d.encode() + b"\r\n"
                                                              for d in definitions))
                self.assertEqual(self.files(), ["AUTOEXEC.BAT", "DKMACS.BAT"])
        self.doskey("/reinstall")
        self.assertEqual(self.doskey("/macros"), b"")
        self.assertEqual(self.run_program("dos-command", "/C", "C:\\DKMACS.BAT", env=path), b"")
        self.assertEqual(self.doskey("/macros"), listed)
        self.assertEqual(self.get("AUTOEXEC.BAT"), b"keep me\r\n")
        self.assertEqual(self.files(), ["AUTOEXEC.BAT", "DKMACS.BAT"])

    def test_macro_count_never_wraps(self):
        for count in (65536, 100000):
            with self.subTest(count=count):
                for name in os.listdir(self.drive):
                    os.remove(os.path.join(self.drive, name))
                macros = [b"m%d=echo %d" % (i, i) for i in range(count)]
                out = self.savemac(comspec=self.fake_interpreter(b"\r\n".join(macros)))
                self.assertEqual(out, b"C:\\DKMACS.BAT file of DOSKEY macros created.\r\n")
                self.assertEqual(self.get("DKMACS.BAT"),
                                 b"@echo off\r\n" + b"".join(b"doskey " + m + b"\r\n"
                                                              for m in macros))
                self.assertEqual(self.files(), ["DKMACS.BAT"])

    def test_macros_no_batch_line_can_carry_are_named_and_nothing_saved(self):
        # Read back a line at a time, a CR would split a macro in two and a byte 26 would end
        # the data: savemac names such macros and saves none, rather than part of the store.
        cases = [
            # (store made by hand, what standard error says of its macros)
            (b"a=1\r\nb=x\ry\r\nc=3\r\n", [b"macro b cannot be saved in a batch file: "
                                           b"it holds a CR"]),
            (b"a=1\r\nz=p\x1aq\r\nc=3\n", [b"macro z cannot be saved in a batch file: "
                                          b"it holds a byte 26"]),
            (b"n\rm=1\r\nw=\x1a\r\r\nlast=x\ry", [b"macro n\\rm cannot be saved in a batch "
                                                b"file: it holds a CR",
                                                b"macro w cannot be saved in a batch file: "
                                                b"it holds a CR and a byte 26",
                                                b"macro last cannot be saved in a batch file: "
                                                b"it holds a CR"]),
        ]
        store = self.env["DOSKEY_MACROS"]
        for data, named in cases:
            with self.subTest(store=data):
                with open(store, "wb") as f:
                    f.write(data)
                result = run("savemac", cwd=self.path, env=self.env)
                self.assertEqual(result.returncode, 1)
                self.assertEqual(result.stderr, b"".join(b"savemac: " + line + b"\n"
                                                         for line in named)
                                 + b"savemac: no batch file created\n")
                self.assertEqual(result.stdout, b"")
                self.assertEqual(self.files(), [])
                with open(store, "rb") as f:
                    self.assertEqual(f.read(), data)
        # A CR that ends a line, and a byte 26 in a line that is no macro, are saved past.
        with open(store, "wb") as f:
            f.write(b"a=1\r\n\x1a junk\r\nb=2\r\n")
        self.assertEqual(self.savemac(), b"C:\\DKMACS.BAT file of DOSKEY macros created.\r\n")
        self.assertEqual(self.get("DKMACS.BAT"), b"@echo off\r\ndoskey a=1\r\ndoskey b=2\r\n")

    def test_empty_store_creates_nothing(self):
        self.assertEqual(self.savemac(), NO_MACROS)
        self.assertEqual(self.files(), [])

    def test_interpreter_gets_the_line_and_environment(self):
        out = self.savemac(comspec=self.fake_interpreter(), env={"SAVEMAC_MARK": "a b=c"},
                           status=53)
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
                self.assertRegex(self.savemac(comspec=comspec, status=5),
                                 stop_report("Illegal function call"))
                self.assertEqual(self.files(), [])

    def test_rename_never_replaces_a_new_batch_file(self):
        late = 'printf late > "$DOS_DRIVE_C/DKMACS.BAT"'
        out = self.savemac(comspec=self.fake_interpreter(b"m=x\r\n", also=late), status=58)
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
        gone = os.path.join(self.path, "gone")
        result = run("savemac", cwd=self.path, env=dict(self.env, DOS_DRIVE_C=gone))
        self.assertEqual((result.returncode, result.stdout), (76, b" 76 \r\n"))
        self.assertEqual(result.stderr.decode(),
                         f"savemac: cannot open {gone}/DKMACS.BAT: No such file or directory "
                         f"(drive C:'s directory {gone} does not exist; DOS_DRIVE_C names it)\n")
        self.assertEqual(self.files(), [])

    def test_messages_show_control_bytes_escaped(self):
        # The bundled interpreter's doskey cannot read a store whose directory is a file; a
        # COMSPEC that names nothing stops savemac with a line about the interpreter.
        blocked = os.path.join(self.path, "file" + CRAFTED)
        with open(blocked, "w") as f:
            f.write("not a directory")
        cases = [
            ({"DOSKEY_MACROS": os.path.join(blocked, "macros")}, NO_MACROS),
            ({"COMSPEC": os.path.join(self.path, "none" + CRAFTED)},
             stop_report("Illegal function call")),
        ]
        for env, out in cases:
            with self.subTest(env=env):
                result = run("savemac", cwd=self.path, env=dict(self.env, **env))
                if isinstance(out, bytes):
                    self.assertEqual(result.stdout, out)
                else:
                    self.assertRegex(result.stdout, out)
                self.assertIn(CRAFTED_SHOWN, result.stderr)
                self.assertIsNone(RAW_CONTROL.search(result.stderr), result.stderr)

    def start_savemac(self, env):
        full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
        full_env.update(self.env)
        full_env.update(env)
        return subprocess.Popen([program("savemac")], stdin=subprocess.DEVNULL,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=self.path,
                                env=full_env)

    def test_ctrl_c_during_the_copy_creates_no_batch_file(self):
        # A listing longer than one block of the work file: savemac is held at the lock of
        # that file in the middle of the copy, Ctrl-C reaches it there, and then it may go on.
        capture = b"".join(b"m%d=echo macro number %d\r\n" % (i, i) for i in range(6000))
        script = self.fake_interpreter(capture)
        self.put(WORK, b"")
        holder = os.open(os.path.join(self.drive, WORK), os.O_RDWR)
        fcntl.lockf(holder, fcntl.LOCK_EX)
        try:
            process = self.start_savemac({"COMSPEC": script})
            deadline = time.monotonic() + 10
            while not os.path.exists(os.path.join(self.path, "args")):
                self.assertLess(time.monotonic(), deadline, "the interpreter never ran")
                time.sleep(0.02)
            wait_for_blocked_lock(process, os.path.join(self.drive, WORK))
            self.assertIsNone(process.poll(), "the copy did not wait for the lock")
            process.send_signal(signal.SIGINT)
            wait_for_signal_taken(process, signal.SIGINT)
        finally:
            os.close(holder)
        out, err = process.communicate(timeout=20)
        self.assertEqual(out, b"", err)
        self.assertFalse([name for name in self.files() if name.startswith("DKMACS")])

    def test_two_at_once_each_save_their_own_store(self):
        stores = {}
        for who in ("a", "b"):
            store = os.path.join(self.path, "store-" + who)
            lines = [f"{who}{i}=echo {who} {i} $*".encode() for i in range(300)]
            with open(store, "wb") as f:
                f.write(b"".join(line + b"\r\n" for line in lines))
            stores[who] = (store, b"@echo off\r\n" + b"".join(b"doskey " + line + b"\r\n"
                                                             for line in lines))
        for round_number in range(6):
            with self.subTest(round=round_number):
                for name in os.listdir(self.drive):
                    os.remove(os.path.join(self.drive, name))
                running = {who: self.start_savemac({"DOSKEY_MACROS": store})
                           for who, (store, _) in stores.items()}
                for who, process in running.items():
                    out, err = process.communicate(timeout=60)
                    made = re.fullmatch(rb"C:\\(DKMACS(00)?\.BAT) file of DOSKEY macros "
                                        rb"created\.\r\n", out)
                    self.assertIsNotNone(made, out + err)
                    self.assertEqual(self.get(made.group(1).decode()), stores[who][1], who)
                self.assertEqual(self.files(), ["DKMACS.BAT", "DKMACS00.BAT"])

    def test_a_second_savemac_waits_for_the_first(self):
        script = self.fake_interpreter(b"m=x\r\n")
        first = os.open(self.drive, os.O_RDONLY)  # the lock a first savemac would hold
        fcntl.flock(first, fcntl.LOCK_EX)
        try:
            second = self.start_savemac({"COMSPEC": script})
            stopped = {sig: self.start_savemac({"COMSPEC": script})
                       for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT)}
            for process in [second, *stopped.values()]:
                wait_for_open(process, os.path.realpath(self.drive))
                self.assertIsNone(process.poll(), "ended without waiting for the lock")
            self.assertFalse(os.path.exists(os.path.join(self.path, "args")))
            for sig, process in stopped.items():
                with self.subTest(signal=sig):
                    process.send_signal(sig)
                    out, err = process.communicate(timeout=10)
                    self.assertEqual((process.returncode, out, err), (0, b"", b""))
            self.put("DKMACS.BAT", b"made by the first")
        finally:
            os.close(first)
        out, err = second.communicate(timeout=20)
        self.assertEqual(out, b"C:\\DKMACS00.BAT file of DOSKEY macros created.\r\n", err)
        self.assertEqual(self.get("DKMACS.BAT"), b"made by the first")
        self.assertEqual(self.files(), ["DKMACS.BAT", "DKMACS00.BAT"])

    def test_signals_reach_the_interpreter(self):
        # The interpreter writes part of a capture file, then waits; savemac is sent the
        # signal. It must pass it on, end as it does on that signal anywhere (no report, no
        # batch file, nothing deleted) and leave the terminal as it found it.
        script = self.fake_interpreter(also=(
            f'echo $PPID > "{self.path}/savemac.pid"; echo $$ > "{self.path}/interpreter.pid"\n'
            'printf "m=x\\r\\n" > "$DOS_DRIVE_C/MACROSIN.\\$\\$\\$"\n'
            'exec sleep 300'))
        env = dict(self.env, COMSPEC=script, PS1="prompt> ")
        command = "env " + " ".join(shlex.quote(f"{k}={v}") for k, v in env.items()) + " sh"
        for sig in (signal.SIGTERM, signal.SIGHUP, signal.SIGINT):
            with self.subTest(signal=sig):
                for name in ("savemac.pid", "interpreter.pid", "after"):
                    if os.path.exists(os.path.join(self.path, name)):
                        os.remove(os.path.join(self.path, name))
                for name in os.listdir(self.drive):
                    os.remove(os.path.join(self.drive, name))
                with Tmux(command, cwd=self.path) as t:
                    t.wait_for(lambda rows: rows[0].startswith("prompt>"))
                    t.send(f"stty -a > before; {shlex.quote(program('savemac'))}; "
                           "stty -a > after", "Enter")
                    interpreter = self.wait_for_pid("interpreter.pid")
                    try:
                        os.kill(self.wait_for_pid("savemac.pid"), sig)
                        t.wait_for(lambda rows: self.file_done("after"))
                        self.assertFalse(os.path.exists(f"/proc/{interpreter}"))
                    finally:
                        if os.path.exists(f"/proc/{interpreter}"):
                            os.kill(interpreter, signal.SIGKILL)
                    rows = t.screen()
                self.assertFalse(any("module SAVEMAC" in r or "created" in r for r in rows), rows)
                self.assertEqual(self.files(), [CAPTURE])
                self.assertEqual(self.get(CAPTURE), b"m=x\r\n")
                with open(os.path.join(self.path, "after")) as f:
                    after = f.read().split()
                for flag in ("icanon", "echo", "isig", "icrnl"):
                    self.assertIn(flag, after)

    def wait_for_pid(self, name, timeout=10.0):
        path = os.path.join(self.path, name)
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.file_done(name):
                with open(path) as f:
                    return int(f.read())
            time.sleep(0.02)
        raise AssertionError(f"{name} never written")

    def file_done(self, name):
        path = os.path.join(self.path, name)
        if not os.path.exists(path):
            return False
        with open(path) as f:
            return f.read().endswith("\n")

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
