"""After a stop report about a host object, one more line on standard error names it: the
device, file or interpreter, the system's reason and what the user can do. The report on the
screen stays exactly as it is."""

import grp
import os
import pwd
import shutil
import subprocess
import unittest

from callbook_fixture import record, stop_report
from harness import SETTINGS, TempDir, program, run

BROWN = record(b"Brown", b"Bob", b"415", b"5551234")


def dial(directory, env, user=None, executable=None):
    """A search for Brown that dials him, with piped keys; the CompletedProcess."""
    full = {k: v for k, v in os.environ.items() if k not in ("DOS_COM1", "COMSPEC")}
    full.update({"LC_ALL": "C", **env})
    return subprocess.run([executable or program("callbook")], input=b"2brown\r1\rx3",
                          cwd=directory,
                          env=full, stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=20,
                          user=user)


class HostObjectLines(unittest.TestCase):
    def test_a_missing_serial_device_names_itself_and_dos_com1(self):
        with TempDir() as d:
            with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                f.write(BROWN)
            result = dial(d, {"DOS_COM1": "/dev/ttyUSB9-missing"})
            self.assertIn(stop_report("Device unavailable"), result.stdout)
            self.assertEqual(result.stderr,
                             b"callbook: cannot open /dev/ttyUSB9-missing: No such file or "
                             b"directory (DOS_COM1 names the modem's device, such as "
                             b"DOS_COM1=/dev/ttyACM0 or a /dev/serial/by-id/ name)\n")

    def test_a_refused_serial_device_says_who_may_open_it(self):
        """The dialout group where the device belongs to it; otherwise its owner, group and
        mode. Root tries as nobody (a copy of callbook that nobody can reach: the build tree
        may lie in a home of mode 700); a normal user on its own device made inaccessible."""
        me = pwd.getpwuid(os.geteuid()).pw_name
        dialout = "dialout" in {g.gr_name for g in grp.getgrall()}
        cases = [
            # (group of the device, or None: as it is; its mode; the hint)
            (None, 0o000, lambda owner, group: f"owner {owner}, group {group}, mode 0000"),
        ]
        if os.geteuid() == 0:
            cases.append(("tty", 0o620, lambda owner, group: f"owner {owner}, group tty, mode 0620"))
            if dialout:
                cases.append(("dialout", 0o660, lambda owner, group:
                              "serial devices belong to the dialout group: sudo usermod -aG "
                              "dialout $USER, then log out and in again"))
        for group, mode, hint in cases:
            with self.subTest(group=group, mode=oct(mode)), TempDir() as d:
                master, slave = os.openpty()
                try:
                    device = os.ttyname(slave)
                    if group is not None:
                        os.chown(device, 0, grp.getgrnam(group).gr_gid)
                    os.chmod(device, mode)
                    stat = os.stat(device)
                    owner = pwd.getpwuid(stat.st_uid).pw_name
                    group_name = grp.getgrgid(stat.st_gid).gr_name
                    with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                        f.write(BROWN)
                    user, callbook = None, None
                    if os.geteuid() == 0:
                        nobody = pwd.getpwnam("nobody")
                        os.chown(d, nobody.pw_uid, nobody.pw_gid)
                        callbook = shutil.copy(program("callbook"), d)
                        os.chmod(callbook, 0o755)
                        user = nobody.pw_uid
                    result = dial(d, {"DOS_COM1": device}, user=user, executable=callbook)
                finally:
                    os.close(master)
                    os.close(slave)
                self.assertIn(stop_report("Permission denied"), result.stdout)
                self.assertEqual(result.returncode, 70)
                self.assertEqual(result.stderr.decode(),
                                 f"callbook: cannot open {device}: Permission denied "
                                 f"({hint(owner, group_name)})\n", me)

    @unittest.skipUnless(os.access("/run/lock", os.W_OK), "no lock directory this user may write")
    def test_the_lock_files_of_serial_programs_are_honoured_and_kept(self):
        """minicom and cu keep /run/lock/LCK..NAME with their process id: a live one holds the
        device, a stale one is removed; callbook keeps one of its own while it dials."""
        ended = subprocess.Popen(["true"])  # its process id is free once it has ended
        ended.wait()
        with open("/proc/self/comm") as f:
            me = f.read().strip()
        cases = [
            # (what the lock file holds, or None: no file; whether the dial gets through)
            (f"{os.getpid():10d}\n", False),
            (f"{ended.pid:10d}\n", True),
            (None, True),
        ]
        for held, dialled in cases:
            with self.subTest(held=held), TempDir() as d:
                master, slave = os.openpty()
                device = os.ttyname(slave)
                lock = "/run/lock/LCK.." + device[len("/dev/"):].replace("/", "_")
                try:
                    if held is not None:
                        with open(lock, "w") as f:
                            f.write(held)
                    with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                        f.write(BROWN)
                    # Only the first key is given while the dial waits: the lock is looked at.
                    result = dial(d, {"DOS_COM1": device})
                    lock_left = os.path.exists(lock)
                finally:
                    os.close(master)
                    os.close(slave)
                    if os.path.exists(lock):
                        os.remove(lock)
                if dialled:
                    self.assertEqual(result.returncode, 0, result)
                    self.assertFalse(lock_left, "callbook left its lock file")
                else:
                    self.assertIn(stop_report("Device unavailable"), result.stdout)
                    self.assertEqual(result.returncode, 68)
                    self.assertEqual(result.stderr.decode(),
                                     f"callbook: cannot open {device} (process {os.getpid()} "
                                     f"({me}) holds it by the lock file {lock})\n")
                    self.assertTrue(lock_left, "callbook removed a live holder's lock file")

    def test_a_removed_current_directory_is_named(self):
        with TempDir() as d:
            gone = os.path.join(d, "gone")
            os.mkdir(gone)
            result = subprocess.run(["sh", "-c", f"cd '{gone}' && rmdir '{gone}' && exec '{program('callbook')}'"],
                                    input=b"2brown\r", stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, env={**os.environ, "LC_ALL": "C"},
                                    timeout=20)
            self.assertIn(stop_report("Device unavailable"), result.stdout)
            self.assertEqual(result.returncode, 68)
            self.assertEqual(result.stderr,
                             b"callbook: cannot use the current directory: No such file or "
                             b"directory (it was removed or is out of reach: change to another "
                             b"directory)\n")

    def test_savemac_names_a_drive_it_may_not_write_rather_than_the_missing_list(self):
        """The interpreter cannot write its capture file into drive C:'s directory: the line
        names that, not the file that is then missing. Root may write anywhere, so it runs
        the programs as nobody, from copies nobody can reach."""
        with TempDir() as d:
            os.chmod(d, 0o755)
            drive = os.path.join(d, "c")
            os.mkdir(drive, 0o555)
            store = os.path.join(d, "macros")
            subprocess.run([program("doskey"), "m=x"], env={**os.environ, "DOSKEY_MACROS": store},
                           check=True, timeout=20)
            os.chmod(store, 0o644)
            tools = os.path.join(d, "bin")
            os.mkdir(tools)
            for name in ("savemac", "dos-command", "doskey"):
                os.chmod(shutil.copy(program(name), tools), 0o755)
            result = subprocess.run([os.path.join(tools, "savemac")], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=d,
                                    env={"PATH": tools + ":/usr/bin:/bin", "DOS_DRIVE_C": drive,
                                         "DOSKEY_MACROS": store, "LC_ALL": "C"},
                                    user=pwd.getpwnam("nobody").pw_uid if os.geteuid() == 0 else None,
                                    timeout=20)
            self.assertIn(b"File not found in line 0 of module SAVEMAC", result.stdout)
            self.assertEqual(result.returncode, 53)
            self.assertTrue(result.stderr.endswith(
                f"savemac: cannot create files in {drive}: Permission denied (drive C:'s "
                f"directory; the command interpreter could not write C:\\MACROSIN.$$$ "
                f"there)\n".encode()), result.stderr)

    def test_a_missing_contacts_file_says_where_it_was_looked_for(self):
        with TempDir() as d:
            result = run("callbook", b"2smith\r3", cwd=d, env={"LC_ALL": "C"})
            self.assertIn(stop_report("File not found"), result.stdout)
            self.assertEqual(result.stderr,
                             f"callbook: cannot open {d}/CONTACTS.TXT: No such file or "
                             f"directory (looked in {d})\n".encode())

    def test_savemac_without_its_interpreter_names_it(self):
        with TempDir() as d:
            alone = os.path.join(d, "bin")
            os.mkdir(alone)
            shutil.copy(program("savemac"), alone)
            drive = os.path.join(d, "c")
            os.mkdir(drive)
            result = subprocess.run([os.path.join(alone, "savemac")], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.PIPE, stderr=subprocess.PIPE, cwd=d,
                                    env={"PATH": alone, "DOS_DRIVE_C": drive, "LC_ALL": "C"},
                                    timeout=20)
            self.assertIn(b"Illegal function call in line 0 of module SAVEMAC", result.stdout)
            self.assertEqual(result.stderr,
                             b"savemac: cannot start dos-command (not found beside savemac or "
                             b"on PATH; COMSPEC may name an interpreter)\n")

    def test_names_with_control_bytes_are_shown_escaped(self):
        with TempDir() as d:
            with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                f.write(BROWN)
            result = dial(d, {"DOS_COM1": "/dev/x\x1b]2;PWNED\x07"})
            self.assertNotIn(b"\x1b", result.stderr)
            self.assertIn(b"cannot open /dev/x\\e]2;PWNED\\x07: ", result.stderr)


# Makes the directory $0 a read-only file system of its own, in a private mount namespace
# (a user namespace as well, so that no privilege is needed), and runs the rest there.
READ_ONLY = 'mount --bind "$0" "$0" && mount -o remount,bind,ro "$0" && cd "$0" && exec "$@"'


def on_read_only_disk(d, argv, keys=b"", env=None):
    """Runs argv in directory d, mounted read-only for it alone; the CompletedProcess."""
    full = {k: v for k, v in os.environ.items() if k not in SETTINGS}
    full.update({"LC_ALL": "C", **(env or {})})
    return subprocess.run(["unshare", "-rm", "sh", "-c", READ_ONLY, d, *argv], input=keys,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=full, timeout=20)


class ReadOnlyDisk(unittest.TestCase):
    """On a read-only disk every program says so on standard error, in the system's words,
    whatever error number the refusal has; nothing on the disk changes."""

    def setUp(self):
        if shutil.which("unshare") is None:
            self.skipTest("unshare(1) is not installed")
        with TempDir() as d:
            probe = on_read_only_disk(d, ["sh", "-c", ": > probe"])
            if b"Read-only file system" not in probe.stderr:
                self.skipTest("no private read-only mount here (user namespaces refused?): " +
                              probe.stderr.decode(errors="replace").strip())

    def test_every_program_names_the_read_only_file_system(self):
        cases = [
            # program and arguments, keys, status, what else the line on standard error says
            (["callbook"], b"1Doe\rJane\r206\r5551111\rEND\r3", 70, b"callbook: cannot open "),
            (["savemac"], b"", 53, b"savemac: cannot create files in "),
            (["doskey", "dir=ls"], b"", 1, b"doskey: cannot open "),
            (["dos-command", "/C", "echo hi > OUT.TXT"], b"", 1, b"OUT.TXT"),
            (["dos-command", "/C", "doskey dir=ls"], b"", 1, b"doskey: cannot open "),
            (["callbook-contacts", "import", "-"], b"Last Name,Mobile\nNew,555-0100\n", 1,
             b"callbook-contacts: cannot add to CONTACTS.TXT in "),
            (["callbook-contacts", "remove", "Brown"], b"", 1, b"callbook-contacts: "),
        ]
        for argv, keys, status, said in cases:
            with self.subTest(" ".join(argv)), TempDir() as d, TempDir() as elsewhere:
                files = {"CONTACTS.TXT": BROWN, "macros": b"ls=dir $*\r\n"}
                for name, data in files.items():
                    with open(os.path.join(d, name), "wb") as f:
                        f.write(data)
                # savemac reads the macros from a store it may not write either.
                env = {"DOS_DRIVE_C": d, "DOSKEY_MACROS": os.path.join(d, "macros"),
                       "HOME": elsewhere, "PATH": os.path.dirname(program("dos-command")) +
                       os.pathsep + os.environ.get("PATH", "")}
                result = on_read_only_disk(d, [program(argv[0]), *argv[1:]], keys, env)
                self.assertEqual(result.returncode, status, result.stderr)
                self.assertIn(b"Read-only file system", result.stderr)
                self.assertIn(said, result.stderr)
                self.assertEqual(sorted(os.listdir(d)), sorted(files))
                for name, data in files.items():
                    with open(os.path.join(d, name), "rb") as f:
                        self.assertEqual(f.read(), data, name)


if __name__ == "__main__":
    unittest.main()
