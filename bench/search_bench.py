#!/usr/bin/env python3
"""Times a callbook search of a large generated contacts file that matches nothing, as a whole
process driven by piped keys, beside `LC_ALL=C grep -c -i` counting the same name and awk
making the same comparison, and shows callbook's peak memory for a small and a large file.

    BUILD_DIR=build python3 bench/search_bench.py [--records 1000000] [--small 10000] [--runs 5]
"""

import argparse
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

NAME = "Nobody"
KEYS = b"2" + NAME.encode() + b"\r" + b" " + b"3"  # search, the no-match key, quit
TIME = "/usr/bin/time"
AWK_PROGRAM = ('BEGIN { FS = "\\"" } toupper($2) == N || toupper($4) == N { n++ } '
               'END { print n + 0 }')


def write_contacts(path, records, seed=1):
    """About 38 bytes a record: "Last000001","Fn123","206","5551234" and CR LF."""
    rng = random.Random(seed)
    with open(path, "wb") as f:
        chunk = []
        for i in range(records):
            chunk.append(b'"Last%06d","Fn%03d","%03d","%07d"\r\n'
                         % (i % 1000000, rng.randrange(1000), rng.randrange(1000),
                            rng.randrange(10000000)))
            if len(chunk) == 10000:
                f.write(b"".join(chunk))
                chunk = []
        f.write(b"".join(chunk))


def timed(argv, cwd, stdin_bytes=b""):
    """(seconds, stdout) of one child process."""
    start = time.perf_counter()
    result = subprocess.run(argv, cwd=cwd, input=stdin_bytes, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"))
    return time.perf_counter() - start, result.stdout


def peak_rss(argv, cwd, stdin_bytes=b""):
    """Peak RSS in KiB, through /usr/bin/time: a child forked from this interpreter would count
    the interpreter's own pages before its exec."""
    if not os.path.exists(TIME):
        return None
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run([TIME, "-f", "%M", "-o", report.name, *argv], cwd=cwd, input=stdin_bytes,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, LC_ALL="C"))
        return int(report.read().split()[-1])


def best_of(runs, argv, cwd, stdin_bytes=b""):
    """(best seconds, peak RSS, stdout of the first run)."""
    results = [timed(argv, cwd, stdin_bytes) for _ in range(runs)]
    return min(t for t, _ in results), peak_rss(argv, cwd, stdin_bytes), results[0][1]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, default=1000000)
    parser.add_argument("--small", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    callbook = harness.program("callbook")
    awk = shutil.which("mawk") or shutil.which("awk")
    with tempfile.TemporaryDirectory(prefix="cbsearch-") as tmp:
        large, small = os.path.join(tmp, "large"), os.path.join(tmp, "small")
        for d, n in ((large, args.records), (small, args.small)):
            os.mkdir(d)
            write_contacts(os.path.join(d, "CONTACTS.TXT"), n)
        data = os.path.join(large, "CONTACTS.TXT")
        size = os.path.getsize(data)
        with open(data, "rb") as f:  # warm the page cache for every contender alike
            while f.read(1 << 20):
                pass

        cb_t, cb_rss, cb_out = best_of(args.runs, [callbook], large, KEYS)
        if b"No match found for " + NAME.encode() not in cb_out:
            sys.exit("callbook did not finish the search:\n" + cb_out.decode("latin-1")[-400:])
        grep_t, grep_rss, grep_out = best_of(args.runs, ["grep", "-c", "-i", NAME, data], large)
        awk_t, awk_rss, awk_out = best_of(args.runs, [awk, "-v", "N=" + NAME.upper(),
                                                      AWK_PROGRAM, data], large)
        if grep_out.strip() != b"0" or awk_out.strip() != b"0":
            sys.exit(f"grep or awk found matches: {grep_out!r} {awk_out!r}")
        small_t, small_rss, _ = best_of(args.runs, [callbook], small, KEYS)

    print(f"file: {args.records} records, {size / 1e6:.1f} MB; best of {args.runs} runs")
    print(f"{'':22}{'seconds':>10}{'MB/s':>10}{'peak RSS KiB':>14}{'time ratio':>12}")
    for label, t, rss in (("callbook search", cb_t, cb_rss), ("grep -c -i", grep_t, grep_rss),
                          (os.path.basename(awk) + " compare", awk_t, awk_rss)):
        print(f"{label:22}{t:10.3f}{size / t / 1e6:10.0f}{rss or 'n/a':>14}{t / grep_t:12.2f}")
    print(f"callbook / grep: {cb_t / grep_t:.2f} (goal: at most 3)   "
          f"callbook / awk: {cb_t / awk_t:.2f} (goal: far below 1)")
    print(f"callbook peak RSS: {small_rss} KiB for {args.small} records, {cb_rss} KiB for "
          f"{args.records} records (goal: the same), {small_t:.3f} s for the small file")


if __name__ == "__main__":
    main()
