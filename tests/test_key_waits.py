"""callbook waiting for a key on a real terminal: at the menu, at the search's pause and at the
dialler's wait for the handset it sleeps until the key comes (no wake-ups meanwhile, which a
loop of timed polls would show as context switches), and the key still ends the wait at once."""

import os
import time
import unittest

from callbook_fixture import CONTACTS, CallbookOnATerminal, Modem, record
from harness import TempDir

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


class WaitingForAKey(CallbookOnATerminal):
    def assert_asleep(self, proc):
        # The last frame's write returns before the wait begins, and a busy machine may keep
        # the program from its wait for a while: the count starts after a first stretch
        # without a switch, which a wait of timed polls never has.
        deadline = time.monotonic() + 5
        while True:
            settled = voluntary_switches(proc.pid)
            time.sleep(0.1)
            if voluntary_switches(proc.pid) == settled:
                break
            self.assertLess(time.monotonic(), deadline, "the key wait keeps waking up")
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
                terminal = self.spawn(d, modem.env)
                shown = terminal.read_new(b"or 3")
                for byte in keys:
                    terminal.write(bytes([byte]))
                if wait not in shown:
                    terminal.read_new(wait)
                self.assert_asleep(terminal.proc)
                terminal.write(key)
                terminal.read_new(after)
                terminal.proc.terminate()
                terminal.proc.wait(10)


if __name__ == "__main__":
    unittest.main()
