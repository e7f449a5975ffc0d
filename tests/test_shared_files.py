"""The contacts file shared as Linux users share files: several callbooks adding at once, one
appending while another still has its add screen open over an end mark, and a disk that fills
up in the middle of a record. Every finished record stays whole and findable."""

import os
import re
import select
import subprocess
import time
import unittest

from callbook_fixture import CONTACTS, match_line, record, stop_report
from harness import SETTINGS, TempDir, program, run

RECORD_LINE = re.compile(rb'"[^"\r\n]*","[^"\r\n]*","[^"\r\n]*","[^"\r\n]*"\r\n')


def environment():
    env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
    env["LC_ALL"] = "C"
    return env


def add_keys(records):
    return b"1" + b"".join(b"".join(f + b"\r" for f in r) for r in records) + b"END\r3"


def search(directory, name):
    """The redirected output of a search for name that then cancels the dialling."""
    result = run("callbook", b"2" + name + b"\r0\r3", cwd=directory, env={"LC_ALL": "C"})
    assert result.returncode == 0, result
    return result.stdout


def whole_lines(data):
    """The file as record lines; fails on anything that is not one."""
    lines = data.split(b"\r\n")
    assert lines[-1] == b"", f"the file ends inside a line: {lines[-1][:60]!r}"
    return [line + b"\r\n" for line in lines[:-1]]


class Writer:
    """A callbook with its keys on a pipe, fed a piece at a time, its output read as it comes."""

    def __init__(self, directory):
        self.process = subprocess.Popen([program("callbook")], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, cwd=directory,
                                        env=environment())
        self.output = b""

    def send(self, keys):
        self.process.stdin.write(keys)
        self.process.stdin.flush()

    def wait_for_output(self, text, timeout=10):
        deadline = time.monotonic() + timeout
        while text not in self.output:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError(f"never printed {text!r}: {self.output[-200:]!r}")
            ready, _, _ = select.select([self.process.stdout], [], [], left)
            if ready:
                self.output += os.read(self.process.stdout.fileno(), 65536)

    def finish(self, keys):
        self.send(keys)
        self.process.stdin.close()
        self.output += self.process.stdout.read()
        assert self.process.wait(10) == 0


def wait_for_file(path, text, timeout=10):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        with open(path, "rb") as f:
            if text in f.read():
                return
        time.sleep(0.01)
    raise AssertionError(f"{text!r} never reached the file")


class ConcurrentAdds(unittest.TestCase):
    def test_eight_writers_of_long_records_interleave_whole_lines(self):
        writers, per_writer = 8, 300
        names = [b"P%d" % i + b"L" * 250 for i in range(writers)]
        scripts = []
        for i, name in enumerate(names):
            # Lines of about 200 to 1,100 bytes, different in every writer.
            scripts.append(add_keys(
                (name, b"R%d." % j + b"x" * ((j * 31 + i) % 250),
                 b"a" * ((j * 7 + i * 3) % 256), b"b" * ((j * 13 + i * 5) % 256))
                for j in range(per_writer)))
        with TempDir() as d:
            processes = [subprocess.Popen([program("callbook")], stdin=subprocess.PIPE,
                                          stdout=subprocess.DEVNULL, cwd=d, env=environment())
                         for _ in names]
            for process, keys in zip(processes, scripts):
                process.stdin.write(keys)
                process.stdin.close()
            for process in processes:
                self.assertEqual(process.wait(60), 0)
            with open(os.path.join(d, CONTACTS), "rb") as f:
                lines = whole_lines(f.read())
            self.assertEqual(len(lines), writers * per_writer)
            for line in lines:
                self.assertRegex(line, RECORD_LINE)
            self.assertGreater(max(len(line) for line in lines), 900)
            for name in names:
                listed = search(d, name)
                self.assertNotIn(b"Input past end of file", listed)
                self.assertEqual(listed.count(b" - " + name[:14] + b" "), per_writer)

    def test_an_end_mark_is_cut_only_where_it_still_is(self):
        # Both have their add screens open over a file that ends in a mark; A writes first and
        # cuts it, B's later first write must not cut A's record away.
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            with open(path, "wb") as f:
                f.write(record(b"Pre", b"X", b"1", b"2") + b"\x1a")
            a, b = Writer(d), Writer(d)
            for writer in (a, b):
                writer.send(b"1")
                writer.wait_for_output(b"(To stop, enter END as a last name)")
            a.send(b"A1\rX\r1\r2\r")
            wait_for_file(path, b"A1")
            b.send(b"B1\rX\r1\r2\r")
            wait_for_file(path, b"B1")
            a.send(b"A2\rX\r1\r2\r")
            wait_for_file(path, b"A2")
            a.finish(b"END\r3")
            b.finish(b"END\r3")
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"".join(record(n, b"X", b"1", b"2")
                                                    for n in (b"Pre", b"A1", b"B1", b"A2")))


class FullDisk(unittest.TestCase):
    def setUp(self):
        self.dir = TempDir()
        self.root = self.dir.__enter__()
        self.mount = os.path.join(self.root, "small")
        os.mkdir(self.mount)
        mounted = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=16k", "tmpfs", self.mount],
                                 stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        if mounted.returncode != 0:
            self.dir.__exit__(None, None, None)
            self.skipTest("cannot mount a small tmpfs here (needs root)")

    def tearDown(self):
        subprocess.run(["umount", self.mount], check=False)
        self.dir.__exit__(None, None, None)

    def test_a_write_that_fails_part_way_leaves_no_torn_record(self):
        filler = os.path.join(self.mount, "FILLER")
        with open(filler, "wb") as f:
            f.write(b"f" * (12 * 1024))  # about one page left for the contacts
        contacts = [(b"Full", b"N%d" % j, b"206", b"555%04d" % j) for j in range(200)]
        result = run("callbook", add_keys(contacts), cwd=self.mount, env={"LC_ALL": "C"})
        self.assertIn(stop_report("Disk full"), result.stdout)
        path = os.path.join(self.mount, CONTACTS)
        with open(path, "rb") as f:
            before = whole_lines(f.read())
        self.assertGreater(len(before), 5)
        os.remove(filler)
        later = (b"Full", b"Later", b"206", b"5559999")
        run("callbook", add_keys([later]), cwd=self.mount, env={"LC_ALL": "C"})
        with open(path, "rb") as f:
            self.assertEqual(whole_lines(f.read()), before + [record(*later)])
        listed = search(self.mount, b"full")
        self.assertNotIn(b"Input past end of file", listed)
        for n, contact in enumerate(contacts[:len(before)] + [later], 1):
            self.assertIn(match_line(n, *contact), listed)


if __name__ == "__main__":
    unittest.main()
