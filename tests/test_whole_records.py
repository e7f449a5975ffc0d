"""CONTACTS.TXT holds whole records whatever stops a writer and whoever reads meanwhile:
imports killed by SIGTERM, Ctrl-C or SIGKILL while they write, searches and imports beside
callbooks that add, two imports of one file at once, and an add screen that stays open while
removals rewrite the file. After every kill the next add, search and import work on the file
as if nothing had happened."""

import os
import re
import signal
import subprocess
import threading
import time
import unittest

from callbook_fixture import CONTACTS, match_line, record
from harness import TempDir, program, run
from test_shared_files import RECORD_LINE, add_keys, environment, search, whole_lines

CONVERT = "callbook-convert"
WHOLE_WITHOUT_END = re.compile(rb'"[^"\r\n]*","[^"\r\n]*","[^"\r\n]*","[^"\r\n]*"\r?')


# Long names, so that an import writes for a few milliseconds, in many blocks.
LONG = "L" * 200


def card(i):
    return (f"BEGIN:VCARD\r\nVERSION:3.0\r\nN:Kill{i}{LONG};Ann;;;\r\n"
            f"TEL:+1 415 555 {i % 10000:04d}\r\nEND:VCARD\r\n")


def card_record(i):
    return record(b"Kill%d" % i + LONG.encode(), b"Ann", b"415", b"555%04d" % (i % 10000))


def write_cards(path, count, first=0):
    with open(path, "w", newline="") as f:
        f.write("".join(card(i) for i in range(first, first + count)))


def read(path):
    with open(path, "rb") as f:
        return f.read()


def start_import(directory, *files):
    return subprocess.Popen([program(CONVERT), "import", *files], cwd=directory,
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, env=environment())


class KilledImports(unittest.TestCase):
    def test_an_import_killed_while_it_writes_leaves_whole_records(self):
        cards = 60000
        later = (b"After", b"Kill", b"206", b"5550000")
        with TempDir() as source:
            vcf = os.path.join(source, "many.vcf")
            write_cards(vcf, cards)
            expected = {card_record(i) for i in range(cards)}
            kills = [signal.SIGTERM, signal.SIGINT, signal.SIGKILL] * 3
            for trial, sent in enumerate(kills):
                with self.subTest(trial=trial, signal=sent.name), TempDir() as d:
                    path = os.path.join(d, CONTACTS)
                    importing = start_import(d, vcf)
                    deadline = time.monotonic() + 20
                    while importing.poll() is None and time.monotonic() < deadline:
                        if os.path.exists(path) and os.path.getsize(path) > 0:
                            break
                    time.sleep(0.0005 * trial)  # the kill lands in other blocks
                    importing.send_signal(sent)
                    importing.communicate(timeout=20)
                    data = read(path) if os.path.exists(path) else b""
                    ended = data.rfind(b"\r\n") + 2
                    tail = data[ended:]
                    if sent != signal.SIGKILL:
                        self.assertEqual(tail, b"", "a held signal ended a write half-way")
                    for line in whole_lines(data[:ended]):
                        self.assertRegex(line, RECORD_LINE)
                        self.assertIn(line, expected)

                    # The next add mends the file first and lands whole after it.
                    self.assertEqual(run("callbook", add_keys([later]), cwd=d,
                                         env={"LC_ALL": "C"}).returncode, 0)
                    lines = whole_lines(read(path))
                    self.assertEqual(lines[-1], record(*later))
                    torn = os.path.join(d, CONTACTS + ".torn")
                    if tail and not WHOLE_WITHOUT_END.fullmatch(tail):
                        self.assertEqual(read(torn), tail + b"\r\n")
                    else:
                        self.assertFalse(os.path.exists(torn))
                    listed = search(d, b"after")
                    self.assertNotIn(b"Input past end of file", listed)
                    self.assertIn(match_line(1, *later), listed)

                    # The next import brings the rest, each record once.
                    again = run(CONVERT, cwd=d, args=("import", vcf), timeout=60)
                    self.assertEqual(again.returncode, 0, again.stderr)
                    lines = whole_lines(read(path))
                    self.assertEqual(len(lines), len(set(lines)))
                    self.assertEqual(set(lines), expected | {record(*later)})


class BesideAdds(unittest.TestCase):
    def test_searches_and_imports_beside_adders_meet_whole_records(self):
        adders, per_adder, cards = 3, 150, 30
        with TempDir() as d, TempDir() as source:
            vcf = os.path.join(source, "few.vcf")
            write_cards(vcf, cards)
            processes = []
            for i in range(adders):
                keys = add_keys((b"Add%d" % i, b"R%d" % j + b"x" * 240, b"a" * 100, b"b" * 200)
                                for j in range(per_adder))
                process = subprocess.Popen([program("callbook")], stdin=subprocess.PIPE,
                                           stdout=subprocess.DEVNULL, cwd=d, env=environment())
                process.stdin.write(keys)
                process.stdin.close()
                processes.append(process)
            searches = imports = 0
            while any(p.poll() is None for p in processes) or imports == 0:
                listed = search(d, b"kill0")
                self.assertNotIn(b"Input past end of file", listed)
                searches += 1
                imported = run(CONVERT, cwd=d, args=("import", vcf))
                self.assertEqual(imported.returncode, 0, imported.stderr)
                imports += 1
            for process in processes:
                self.assertEqual(process.wait(60), 0)
            lines = whole_lines(read(os.path.join(d, CONTACTS)))
            for line in lines:
                self.assertRegex(line, RECORD_LINE)
            self.assertEqual(len(lines), adders * per_adder + cards)
            self.assertEqual(len(set(lines)), len(lines))

    def test_two_imports_of_one_file_add_each_record_once(self):
        cards = 5000
        with TempDir() as source:
            vcf = os.path.join(source, "same.vcf")
            write_cards(vcf, cards)
            for trial in range(4):
                with self.subTest(trial=trial), TempDir() as d:
                    if trial % 2:  # the file there already holds some of them
                        with open(os.path.join(d, CONTACTS), "wb") as f:
                            f.write(b"".join(card_record(i) for i in range(0, cards, 7)))
                    both = [start_import(d, vcf), start_import(d, vcf)]
                    for importing in both:
                        _, said = importing.communicate(timeout=60)
                        self.assertEqual(importing.returncode, 0, said)
                    lines = whole_lines(read(os.path.join(d, CONTACTS)))
                    self.assertEqual(len(lines), cards)
                    self.assertEqual(set(lines), {card_record(i) for i in range(cards)})



class BesideRewrites(unittest.TestCase):
    def test_an_add_racing_a_rewrite_lands_in_the_new_file(self):
        victims, adds = 80, 300
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            with open(path, "wb") as f:
                f.write(b"".join(record(b"Victim%d" % i, b"V", b"1", b"2") for i in range(victims)))
            adder = subprocess.Popen([program("callbook")], stdin=subprocess.PIPE,
                                     stdout=subprocess.DEVNULL, cwd=d, env=environment())
            added = [(b"Added%d" % j, b"A", b"206", b"555%04d" % j) for j in range(adds)]

            def type_slowly():
                # The add screen stays open, its channel on the file, across the rewrites.
                adder.stdin.write(b"1")
                for fields in added:
                    adder.stdin.write(b"".join(f + b"\r" for f in fields))
                    adder.stdin.flush()
                    time.sleep(0.001)
                adder.stdin.write(b"END\r3")
                adder.stdin.close()

            typist = threading.Thread(target=type_slowly)
            typist.start()
            for i in range(victims):
                removed = run("callbook-contacts", cwd=d, args=("remove", b"Victim%d" % i))
                self.assertEqual(removed.returncode, 0, removed.stderr)
            typist.join()
            self.assertEqual(adder.wait(20), 0)
            lines = whole_lines(read(path))
            self.assertEqual(sorted(lines), sorted(record(*fields) for fields in added))


if __name__ == "__main__":
    unittest.main()
