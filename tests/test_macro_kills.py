"""The macro store under killed writers: real doskey and dos-command processes ended by SIGTERM
or SIGKILL at random moments of a large batch or a rewrite of a large store. The store must
only ever hold whole macros; a line a killed writer left unfinished is cut back by the next
definition, never finished by it; a killed rewrite's temporary file goes at the next one.

The trials are few, to keep the suite quick. For rates, run more by hand:
    MACRO_KILL_TRIALS=1000 BUILD_DIR=build python3 -m unittest -v test_macro_kills
which prints what each kind of trial met."""

import collections
import os
import pathlib
import random
import signal
import subprocess
import sys
import time
import unittest

from harness import SETTINGS, DriveC, program

TRIALS = int(os.environ.get("MACRO_KILL_TRIALS", "0"))
BATCH_LINES = 40000
STORE_MACROS = 100000


def macro_line(prefix, i):
    return b"%s%d=echo line %d with some text $*" % (prefix, i, i)


class KilledWriters(DriveC):
    def setUp(self):
        super().setUp()
        self.store = self.env["DOSKEY_MACROS"]
        self.full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
        self.full_env.update(self.env)
        self.rng = random.Random(20)

    def put_store(self, data):
        pathlib.Path(self.store).write_bytes(data)

    def get_store(self):
        return pathlib.Path(self.store).read_bytes()

    def leftovers(self):
        return sorted(n for n in os.listdir(self.path) if n not in ("c", "macros"))

    def start(self, *args):
        return subprocess.Popen([program(args[0]), *args[1:]], cwd=self.path, env=self.full_env,
                                stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)

    def lasting(self, *args):
        """Seconds that one run takes, unkilled (the longest of three)."""
        spans = []
        for _ in range(3):
            started = time.perf_counter()
            process = self.start(*args)
            _, err = process.communicate(timeout=60)
            self.assertEqual(process.returncode, 0, err)
            spans.append(time.perf_counter() - started)
        return max(spans)

    def kill_at_random(self, sig, span, *args):
        process = self.start(*args)
        time.sleep(self.rng.uniform(0, span))
        process.send_signal(sig)
        process.communicate(timeout=60)
        return process.returncode

    def define(self, definition):
        result = subprocess.run([program("doskey"), definition], cwd=self.path, env=self.full_env,
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)

    def report(self, what, seen):
        if TRIALS:
            print(f"\n{what}: " + ", ".join(f"{k} {v}" for k, v in sorted(seen.items())),
                  file=sys.stderr)

    def test_what_a_killed_writer_left_unfinished_is_cut_back(self):
        cases = [
            # (store a writer left unfinished, definition, store afterwards)
            (b"a=1\r\nb=part of a mac", "c=3", b"a=1\r\nc=3\r\n"),    # an append
            (b"a=1\r\nb=2\r", "c=3", b"a=1\r\nc=3\r\n"),              # the CR of CR LF came
            (b"a=1\r\nb=part", "b=new", b"a=1\r\nb=new\r\n"),         # not the old b
            (b"a=1\r\nb=part", "a=2", b"a=2\r\n"),                    # a rewrite
            (b"a=1\r\nb=part", "b=", b"a=1\r\n"),                     # nothing to delete
            (b"half a line", "a=1", b"a=1\r\n"),
        ]
        for store, definition, expected in cases:
            with self.subTest(store=store, definition=definition):
                self.put_store(store)
                self.define(definition)
                self.assertEqual(self.get_store(), expected)

    def test_a_killed_batch_leaves_whole_macros_and_its_torn_line_is_cut_back(self):
        base = b"".join(macro_line(b"B", i) + b"\r\n" for i in range(1000))
        batch = [macro_line(b"K", i) for i in range(BATCH_LINES)]
        self.put("MANY.BAT", b"@echo off\r\n" + b"".join(b"doskey " + l + b"\r\n" for l in batch))
        whole_lines = set(batch) | set(base.split(b"\r\n")) | {b"PROBE=x"}
        everything = base + b"".join(l + b"\r\n" for l in batch)
        self.put_store(base)
        span = self.lasting("dos-command", "/C", "C:\\MANY.BAT")
        for sig in (signal.SIGTERM, signal.SIGKILL):
            seen = collections.Counter()
            for trial in range(TRIALS or 12):
                with self.subTest(signal=sig.name, trial=trial):
                    self.put_store(base)
                    self.kill_at_random(sig, span, "dos-command", "/C", "C:\\MANY.BAT")
                    data = self.get_store()
                    whole = data[:data.rfind(b"\n") + 1]
                    torn = data[len(whole):]
                    self.define("PROBE=x")
                    after = self.get_store()
                    finished = after != whole + b"PROBE=x\r\n"
                    seen["torn" if torn else "whole"] += 1
                    seen["batch in" if data == everything else
                         "batch out" if data == base else "batch in part"] += 1
                    seen["finished by the next definition"] += finished
                    # Every finished line is one the batch or the store held, exactly.
                    self.assertLessEqual(set(whole.split(b"\r\n")[:-1]), whole_lines)
                    if sig == signal.SIGTERM:
                        # A held signal waits for the write: all of the batch or none.
                        self.assertIn(data, (base, everything))
                    else:
                        # What SIGKILL cut off is the start of one of the batch's lines.
                        self.assertTrue(any(l.startswith(torn) for l in batch), torn[:80])
                    self.assertFalse(finished, after[-200:])
            self.report(f"batch of {BATCH_LINES} killed by {sig.name}", seen)
        self.assertEqual(self.leftovers(), [])

    def test_a_killed_rewrite_leaves_the_old_store_or_the_new_one(self):
        lines = [macro_line(b"M", i) + b"\r\n" for i in range(STORE_MACROS)]
        old = b"".join(lines)
        self.put_store(old)
        span = self.lasting("doskey", "M7=another text")
        for sig in (signal.SIGTERM, signal.SIGKILL):
            seen = collections.Counter()
            for trial in range(TRIALS or 12):
                with self.subTest(signal=sig.name, trial=trial):
                    self.put_store(old)
                    self.kill_at_random(sig, span, "doskey", f"M7=changed {trial}")
                    new = old.replace(lines[7], b"M7=changed %d\r\n" % trial)
                    data = self.get_store()
                    left = self.leftovers()
                    seen["replaced" if data == new else "kept" if data == old else "torn"] += 1
                    seen["temporary file left"] += bool(left)
                    self.assertIn(data, (old, new))
                    if sig == signal.SIGTERM:
                        self.assertEqual(left, [])
            self.report(f"rewrite of {STORE_MACROS} macros killed by {sig.name}", seen)
        # The next rewrite removes what killed ones left, under the lock.
        self.define("M8=the last word")
        self.assertEqual(self.leftovers(), [])
        self.assertIn(b"\r\nM8=the last word\r\n", self.get_store())


if __name__ == "__main__":
    unittest.main()
