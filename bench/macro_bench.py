#!/usr/bin/env python3
"""Times the macro store for stores of several sizes, each figure the best of --runs, as whole
processes on real files in a temporary directory:

  save     savemac making the batch file of the store (bundled interpreter), and its write(2)
           calls (strace, when installed)
  restore  dos-command /C C:\\DKMACS.BAT into an empty store, and over a store that holds
           every name with another text (each line then replaces a macro); the store must
           come out as it was saved
  define   doskey NAME=TEXT of a new name and of an existing one (a rewrite), against `cat`
           of the store, and against a synced copy of it (`dd conv=fsync`): a rewrite writes
           the whole store beside it and syncs it before the rename, so that copy is its floor
  list     doskey /macros into a file, against `cat` of the store into a file

    BUILD_DIR=build python3 bench/macro_bench.py [--sizes 1000,3000,10000,100000] [--runs 3]
                                                 [--restore-limit SECONDS] [--no-over]
"""

import argparse
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

WORDS = ["dir", "/w", "/p", "$*", "$1", "$2", "cd", "..", "copy", "type", "echo", "find",
         '"a, b"', "$G", "NUL", "C:\\DOS", "more", "$B", "sort", "del", "%PATH%"]


def store_bytes(count, seed=1):
    """count macros of realistic names and texts, 20 to 60 bytes a line."""
    rng = random.Random(seed)
    lines = []
    for i in range(count):
        text = " ".join(rng.choice(WORDS) for _ in range(rng.randrange(2, 9)))
        lines.append(b"M%d%s=%s\r\n" % (i, b"x" * rng.randrange(4), text.encode()))
    return b"".join(lines)


class Bench:
    def __init__(self, tmp, count):
        self.root = os.path.join(tmp, str(count))
        self.drive = os.path.join(self.root, "c")
        os.makedirs(self.drive)
        self.store = os.path.join(self.root, "state", "macros")
        os.makedirs(os.path.dirname(self.store))
        self.env = {k: v for k, v in os.environ.items() if k not in harness.SETTINGS}
        self.env.update(DOS_DRIVE_C=self.drive, DOSKEY_MACROS=self.store, LC_ALL="C")
        self.original = store_bytes(count)

    def timed(self, argv, stdout=subprocess.DEVNULL, timeout=None):
        start = time.perf_counter()
        result = subprocess.run(argv, cwd=self.root, env=self.env, stdout=stdout,
                                stderr=subprocess.PIPE, timeout=timeout)
        elapsed = time.perf_counter() - start
        if result.returncode != 0:
            sys.exit(f"{argv} failed: {result.stderr.decode('latin-1')[-400:]}")
        return elapsed

    def put_store(self, data):
        with open(self.store, "wb") as f:
            f.write(data)

    def get_store(self):
        with open(self.store, "rb") as f:
            return f.read()

    def save(self, runs):
        """Best seconds of savemac, and its write(2) calls."""
        self.put_store(self.original)
        best = None
        for _ in range(runs):
            for name in os.listdir(self.drive):
                os.remove(os.path.join(self.drive, name))
            best = min(filter(None, [best, self.timed([harness.program("savemac")])]))
        expected = b"@echo off\r\n" + b"".join(b"doskey " + line + b"\r\n"
                                              for line in self.original.splitlines())
        batch_path = os.path.join(self.drive, "DKMACS.BAT")
        made = open(batch_path, "rb").read() if os.path.exists(batch_path) else None
        if made != expected:
            # An older savemac loses macros beyond 65,535: the restore runs the right file.
            print(f"  ({len(self.original.splitlines())} macros: savemac's batch file is "
                  f"wrong; the restore uses a generated one)", flush=True)
            with open(batch_path, "wb") as f:
                f.write(expected)
            return best, None
        return best, self.writes()

    def writes(self):
        if shutil.which("strace") is None:
            return None
        os.rename(os.path.join(self.drive, "DKMACS.BAT"), os.path.join(self.root, "kept"))
        trace = os.path.join(self.root, "trace")
        self.timed(["strace", "-o", trace, "-e", "trace=write", harness.program("savemac")])
        os.replace(os.path.join(self.root, "kept"), os.path.join(self.drive, "DKMACS.BAT"))
        with open(trace) as f:
            return sum(1 for line in f if re.match(r"write\(", line))

    def restore(self, runs, over, limit):
        """Best seconds of running the batch file into an empty store (or, over, into a store
        of the same names with other texts, so that every line replaces a macro); None when
        one run took longer than limit."""
        changed = re.sub(rb"=([^\r]*)\r\n", rb"=old \1\r\n", self.original)
        best = None
        for _ in range(runs):
            self.put_store(changed if over else b"")
            try:
                elapsed = self.timed([harness.program("dos-command"), "/C", "C:\\DKMACS.BAT"],
                                     timeout=limit)
            except subprocess.TimeoutExpired:
                return None
            if self.get_store() != self.original:
                sys.exit("the restored store differs from the saved one")
            best = elapsed if best is None else min(best, elapsed)
        return best

    def define(self, runs):
        """Best seconds of a define of a new name, of an existing name, of cat, and of a
        synced copy of the store."""
        self.put_store(self.original)
        doskey = harness.program("doskey")
        new = min(self.timed([doskey, f"NEW{i}=echo new"]) for i in range(runs))
        # Names as the store spells them (some end in x), spread over the store.
        lines = self.original.splitlines()
        names = [lines[i * len(lines) // runs].split(b"=")[0].decode() for i in range(runs)]
        old = min(self.timed([doskey, f"{name}=echo changed"]) for name in names)
        if any(b"%s=echo changed\r\n" % n.encode() not in self.get_store() for n in names):
            sys.exit("a replaced macro is not in the store")
        cat = min(self.timed(["cat", self.store]) for _ in range(runs))
        copy = os.path.join(self.root, "copy")
        synced = min(self.timed(["dd", f"if={self.store}", f"of={copy}", "bs=1M", "conv=fsync",
                                 "status=none"]) for _ in range(runs))
        os.remove(copy)
        return new, old, cat, synced

    def listing(self, runs):
        """Best seconds of doskey /macros and of cat, each into a file."""
        self.put_store(self.original)
        out = os.path.join(self.root, "listed")

        def into_file(argv):
            with open(out, "wb") as f:
                return self.timed(argv, stdout=f)

        listed = min(into_file([harness.program("doskey"), "/macros"]) for _ in range(runs))
        with open(out, "rb") as f:
            if f.read() != self.original:
                sys.exit("doskey /macros differs from the store")
        cat = min(into_file(["cat", self.store]) for _ in range(runs))
        return listed, cat


def cell(value, digits=3):
    return "n/a" if value is None else f"{value:.{digits}f}"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--sizes", default="1000,3000,10000,100000")
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--restore-limit", type=float, default=600.0,
                        help="seconds after which a restore run is given up (shown as n/a)")
    parser.add_argument("--no-over", action="store_true",
                        help="skip the restore over a full store (for slow older builds)")
    args = parser.parse_args()
    sizes = [int(s) for s in args.sizes.split(",")]
    rows = []
    with tempfile.TemporaryDirectory(prefix="cbmacro-") as tmp:
        for count in sizes:
            bench = Bench(tmp, count)
            save, writes = bench.save(args.runs)
            empty = bench.restore(args.runs, False, args.restore_limit)
            over = None if args.no_over else bench.restore(args.runs, True, args.restore_limit)
            new, old, cat, synced = bench.define(args.runs)
            listed, list_cat = bench.listing(args.runs)
            row = (count, len(bench.original), save, writes, empty, over, new, old, cat,
                   synced, listed, list_cat)
            rows.append(row)
            shutil.rmtree(bench.root)
            if len(rows) == 1:
                print(f"macro store, best of {args.runs} runs; seconds unless marked")
                print(f"{'macros':>8}{'bytes':>10}{'save':>8}{'writes':>8}{'restore':>9}"
                      f"{'over':>9}{'define':>9}{'replace':>9}{'cat':>8}{'synced':>8}"
                      f"{'list':>8}{'cat>f':>8}")
            print(f"{count:8}{row[1]:10}{cell(save):>8}"
                  f"{writes if writes is not None else 'n/a':>8}{cell(empty):>9}"
                  f"{cell(over):>9}{cell(new, 4):>9}{cell(old, 4):>9}{cell(cat, 4):>8}"
                  f"{cell(synced, 4):>8}{cell(listed, 4):>8}{cell(list_cat, 4):>8}", flush=True)
    base = next((r for r in rows if r[0] == 1000 and r[4] is not None), None)
    for count, _, _, _, empty, over, new, old, cat, synced, listed, list_cat in rows:
        notes = []
        if base is not None and count != 1000 and empty is not None:
            notes.append(f"restore {empty / base[4]:.1f} x the 1000 one "
                         f"(linear: {count / 1000:g})")
        notes.append(f"define {new / cat:.2f} x cat, replace {old / cat:.2f} x cat "
                     f"({old / synced:.2f} x the synced copy), list {listed / list_cat:.2f} x cat")
        print(f"{count:8}: " + "; ".join(notes))
    print("goals: restore of 100000 under 60 s; 10000 at most 12 x 1000; define near cat of "
          "the store; replace at most 1.5 x cat, where the sync before the rename allows (no "
          "faster than the synced copy); list near cat")


if __name__ == "__main__":
    main()
