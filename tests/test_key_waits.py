"""callbook waiting for a key on a real terminal: at the menu, at the search's pause and at the
dialler's wait for the handset it sleeps until the key comes (no wake-ups meanwhile, which a
loop of timed polls would show as context switches), and the key still ends the wait at once."""

import fcntl
import os
import select
import struct
import subprocess
import termios
import time
import unittest

from callbook_fixture import CONTACTS, Modem, record
from harness import TempDir, program

# A wait that polled every 10 ms would switch about 50 times in this time; one asleep in the
# kernel switches not at all. The margin is for a stray wake-up of the machine's own.
IDLE_SECONDS = 0.5
MOST_SWITCHES = 3


def voluntary_switches(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    raise AssertionError("no context switch count in /proc")


class WaitingForAKey(unittest.TestCase):
    def spawn(self, d, env=None):
        master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        proc = subprocess.Popen([program("callbook")], stdin=slave, stdout=slave, stderr=slave,
                                cwd=d, start_new_session=True,
                                preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
                                env=dict(os.environ, LANG="C.UTF-8", TERM="xterm", **(env or {})))
        os.close(slave)
        self.addCleanup(os.close, master)
        self.addCleanup(proc.wait, 10)
        self.addCleanup(lambda: proc.poll() is None and proc.kill())
        return master, proc

    def read_until(self, master, marker, timeout=5.0):
        out = b""
        deadline = time.monotonic() + timeout
        while marker not in out:
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([master], [], [], left)[0]:
                self.fail(f"{marker!r} never came; got {out!r}")
            out += os.read(master, 4096)
        return out

    def assert_asleep(self, proc):
        time.sleep(0.1)  # the last frame's write returns before the wait begins
        before = voluntary_switches(proc.pid)
        time.sleep(IDLE_SECONDS)
        switches = voluntary_switches(proc.pid) - before
        self.assertLessEqual(switches, MOST_SWITCHES, "the key wait keeps waking up")

    def test_each_wait_sleeps_until_its_key(self):
        contacts = record(b"Smith", b"John", b"206", b"5551234")
        cases = [
            # (keys before the wait, what the screen shows at the wait, the key that ends it,
            #  what that key brings)
            (b"", b"or 3", b"2", b"Name to search for"),
            (b"2nobody\r", b"Press any key to continue", b"x", b"or 3"),
            (b"2smith\r1\r", b"press any key to continue.", b"\x1b[A", b"or 3"),
        ]
        for keys, wait, key, after in cases:
            with self.subTest(wait=wait), TempDir() as d, Modem() as modem:
                with open(os.path.join(d, CONTACTS), "wb") as f:
                    f.write(contacts)
                master, proc = self.spawn(d, modem.env)
                shown = self.read_until(master, b"or 3")
                for byte in keys:
                    os.write(master, bytes([byte]))
                if wait not in shown:
                    self.read_until(master, wait)
                self.assert_asleep(proc)
                os.write(master, key)
                self.read_until(master, after)
                proc.terminate()
                proc.wait(10)


if __name__ == "__main__":
    unittest.main()
