"""After a stop report about a host object, one more line on standard error names it: the
device, file or interpreter, the system's reason and what the user can do. The report on the
screen stays exactly as it is."""

import os
import pwd
import shutil
import subprocess
import unittest

from callbook_fixture import record, stop_report
from harness import TempDir, program, run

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

    def test_a_refused_serial_device_speaks_of_the_dialout_group(self):
        if os.geteuid() != 0:
            self.skipTest("needs root to run callbook as another user")
        nobody = pwd.getpwnam("nobody")
        master, slave = os.openpty()
        try:
            device = os.ttyname(slave)
            os.chmod(device, 0o600)
            with TempDir() as d:
                os.chown(d, nobody.pw_uid, nobody.pw_gid)
                with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                    f.write(BROWN)
                # A copy that nobody can reach: the build tree may lie in a home of mode 700.
                callbook = shutil.copy(program("callbook"), d)
                os.chmod(callbook, 0o755)
                result = dial(d, {"DOS_COM1": device}, user=nobody.pw_uid, executable=callbook)
        finally:
            os.close(master)
            os.close(slave)
        self.assertIn(stop_report("Permission denied"), result.stdout)
        self.assertEqual(result.stderr,
                         b"callbook: cannot open " + device.encode() + b": Permission denied "
                         b"(serial devices belong to the dialout group: sudo usermod -aG "
                         b"dialout $USER, then log out and in again)\n")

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


if __name__ == "__main__":
    unittest.main()
