#!/usr/bin/env python3
"""modem-bridge answering command lines that a client sends each in one write, as callbook
and other diallers do: the bridge runs under strace, and for each line the bench prints the
bridge's read(2) calls that took it from the pseudo-terminal and its write(2) calls of echo
and answer back (the anchor: one write per read), and the client's median round trip from
the line sent to its final result code.

Usage: BUILD_DIR=build python3 bench/bridge_bench.py [--rounds 50]
(BUILD_DIR pointing at an older build measures that one.)
"""

import argparse
import os
import re
import shutil
import statistics
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
from modem_fixture import FINAL, ModemBridge, ModemLine, callbook_dial_line  # noqa: E402

LINES = [
    ("callbook's dial line", callbook_dial_line(b"1,4155552222")),
    ("callbook's restore line", b"ATS7=30\r"),
    ("minicom's init string", b"AT S7=45 S0=0 L1 V1 X4 &c1 E1 Q0\r"),
    ("wvdial's init string", b"ATQ0 V1 E1 S0=0 &C1 &D2 +FCLASS=0\r"),
]
SYSCALL = re.compile(r"^\d+\s+(read|write)\((\d+),.*\)\s+=\s+(-?\d+)")


def syscalls(log):
    """(name, fd, result) of every read and write in the strace log so far."""
    with open(log) as f:
        return [(m.group(1), int(m.group(2)), int(m.group(3)))
                for line in f if (m := SYSCALL.match(line))]


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--rounds", type=int, default=50)
    args = parser.parse_args()
    if shutil.which("strace") is None:
        print("bridge:  strace not installed; skipped")
        return
    with tempfile.TemporaryDirectory(prefix="cbsm-bridge-") as d:
        log = os.path.join(d, "strace.log")
        prefix = ["strace", "-f", "-qq", "-e", "trace=read,write", "-e", "signal=none", "-o", log]
        # A dial hands the number to COMMAND; true takes it and the call is over at once.
        with ModemBridge(["true"], prefix=prefix) as bridge, ModemLine(bridge.link) as line:
            line.settle()
            for name, text in LINES:
                times = []
                for _ in range(args.rounds):
                    time.sleep(0.002)  # each line finds the bridge at its wait
                    sent = time.perf_counter()
                    line.command(text)
                    times.append(time.perf_counter() - sent)
                line.settle(quiet=0.3)
                before = len(calls := syscalls(log))
                os.write(line.fd, text)
                line.read(lambda data: FINAL.search(data))
                line.settle(quiet=0.3)
                calls = syscalls(log)[before:]
                master = {fd for call, fd, got in calls if call == "read" and got > 0 and fd > 2}
                reads = sum(1 for call, fd, got in calls if call == "read" and fd in master and got > 0)
                writes = sum(1 for call, fd, _ in calls if call == "write" and fd in master)
                print(f"bridge:  {name} ({len(text)} bytes): {reads} read(2) calls, {writes} "
                      f"write(2) calls of echo and answer; round trip median "
                      f"{statistics.median(times) * 1000:.3f} ms over {len(times)}")


if __name__ == "__main__":
    main()
