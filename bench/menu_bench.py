#!/usr/bin/env python3
"""Benchmarks of callbook's menu on a pseudo-terminal of 80 x 25, one run each, figures printed:

  draw     bytes sent to draw the menu from the start, and the same screen drawn by ncurses
           (through Python's curses module) on the same kind of terminal
  writes   write(2) calls per screen operation while the menu is drawn (needs strace)
  idle     processor time and wake-ups (voluntary context switches) of the menu left alone
           for 10 s, beside a C ncurses program asleep in getch() for as long (built here
           with cc -lncurses), and a plain spin on a non-blocking poll
  latency  time from a key to its effect: 1 at the menu (the menu is drawn again after the
           action returns) and 3 (time until the program has ended); key 1 to its first
           byte beside the same C ncurses program drawing a line for each key, the rounds
           of the two interleaved

--baseline PATH measures another callbook executable (an older build) beside ours in idle
and latency.

Usage: BUILD_DIR=build python3 bench/menu_bench.py [--idle-seconds N] [--no-spin]
                                                   [--baseline PATH]
"""

import argparse
import fcntl
import os
import re
import resource
import select
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import termios
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

MENU_END = b"Please enter 1, 2, or 3"

NCURSES_MENU = r"""
import curses
rows = [(7, "BUSINESS CONTACTS DATABASE"), (8, "AND AUTODIALER"),
        (11, "------------ MAIN MENU -------------"), (14, "1. ADD a name to the database"),
        (16, "2. SEARCH for a name in the database"), (18, "3. QUIT this program"),
        (21, "Please enter 1, 2, or 3")]
def main(win):
    curses.curs_set(0)
    win.clear()
    for row, text in rows:
        win.addstr(row - 1, 24, text)
    win.refresh()
    win.getch()
curses.wrapper(main)
"""


# Waits in getch() and draws a line for each key, refreshed at once; q ends it.
NCURSES_KEYS = r"""
#include <curses.h>
int main(void) {
    initscr(); cbreak(); noecho(); curs_set(0);
    mvaddstr(20, 24, "Please enter 1, 2, or 3"); refresh();
    for (int n = 1;; ++n) {
        int key = getch();
        if (key == 'q' || key == ERR) break;
        mvprintw(12, 24, "Last name:? %c %d", key, n); refresh();
    }
    endwin();
    return 0;
}
"""


def callbook():
    return harness.program("callbook")


def build_ncurses_keys(cwd):
    """The C ncurses program, or None without a compiler or the ncurses headers."""
    cc = shutil.which("cc")
    if cc is None:
        return None
    source = os.path.join(cwd, "ncurses_keys.c")
    with open(source, "w") as f:
        f.write(NCURSES_KEYS)
    out = os.path.join(cwd, "ncurses_keys")
    result = subprocess.run([cc, "-O2", "-o", out, source, "-lncurses"],
                            stderr=subprocess.PIPE)
    return out if result.returncode == 0 else None


def voluntary_switches(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("voluntary_ctxt_switches:"):
                return int(line.split()[1])
    return 0


class Pty:
    """A program on the slave side of a fresh 80 x 25 pseudo-terminal."""

    def __init__(self, argv, cwd):
        self.master, slave = os.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
        env = dict(os.environ, TERM="xterm-256color", LANG="C.UTF-8", LC_ALL="C.UTF-8")
        env.pop("DOS_COM1", None)
        self.proc = subprocess.Popen(argv, stdin=slave, stdout=slave, stderr=slave, cwd=cwd,
                                     env=env, start_new_session=True,
                                     preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0))
        os.close(slave)
        self.output = b""
        self.reads = 0

    def read_until(self, done, timeout=5.0):
        """Reads until done(output) holds; returns the time it held, or None at EOF/timeout."""
        deadline = time.monotonic() + timeout
        while not done(self.output):
            left = deadline - time.monotonic()
            if left <= 0 or not select.select([self.master], [], [], left)[0]:
                return None
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return None
            if not chunk:
                return None
            self.output += chunk
            self.reads += 1
        return time.monotonic()

    def drain(self, quiet=0.3):
        while select.select([self.master], [], [], quiet)[0]:
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.output += chunk
            self.reads += 1

    def wait_end(self, timeout=5.0):
        """Time at which the slave side closed (the program and its output are gone)."""
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if not select.select([self.master], [], [], deadline - time.monotonic())[0]:
                break
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return time.monotonic()
            if not chunk:
                return time.monotonic()
            self.output += chunk
        return None

    def close(self):
        if self.proc.poll() is None:
            self.proc.kill()
        self.proc.wait()
        os.close(self.master)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def bench_draw(cwd):
    t = Pty([callbook()], cwd)
    t.read_until(lambda out: MENU_END in out)
    t.drain()
    ours = len(t.output)
    t.close()
    n = Pty([sys.executable, "-c", NCURSES_MENU], cwd)
    n.read_until(lambda out: MENU_END in out)
    n.drain()
    theirs = len(n.output)
    n.close()
    print(f"draw:    {ours} bytes to draw the menu from the start "
          f"(ncurses, same screen: {theirs} bytes)")


def bench_writes(cwd):
    if shutil.which("strace") is None:
        print("writes:  strace not installed; skipped")
        return
    log = os.path.join(cwd, "strace.log")
    t = Pty(["strace", "-f", "-qq", "-e", "trace=write", "-e", "signal=none", "-o", log,
             callbook()], cwd)
    t.read_until(lambda out: MENU_END in out, timeout=10)
    t.drain()
    os.write(t.master, b"3")
    t.wait_end()
    t.close()
    with open(log) as f:
        writes = [line for line in f if re.search(r"write\(1,", line)]
    sizes = [int(m.group(1)) for line in writes if (m := re.search(r"= (\d+)$", line.strip()))]
    # clearScreen, then locate and printLine for each of the seven texts, then the end.
    operations = 1 + 7 * 2
    draw = sizes[:-1] if len(sizes) > 1 else sizes
    print(f"writes:  {len(draw)} write(2) calls for the {operations} operations that draw the "
          f"menu (sizes {draw}); {len(sizes) - len(draw)} at the end")


def idle_use(argv, cwd, seconds):
    """Processor seconds and wake-ups of a program left alone at its key wait."""
    t = Pty(argv, cwd)
    t.read_until(lambda out: MENU_END in out)
    t.drain()
    cpu, wakes = cpu_seconds(t.proc.pid), voluntary_switches(t.proc.pid)
    time.sleep(seconds)
    cpu = cpu_seconds(t.proc.pid) - cpu
    wakes = voluntary_switches(t.proc.pid) - wakes
    t.close()
    return cpu, wakes


def bench_idle(cwd, seconds, spin, reference, baseline):
    contenders = [("callbook", [callbook()])]
    if baseline:
        contenders.append(("baseline", [baseline]))
    if reference:
        contenders.append(("ncurses getch", [reference]))
    for name, argv in contenders:
        cpu, wakes = idle_use(argv, cwd, seconds)
        print(f"idle:    {name:14} {cpu:.3f} s of processor time and {wakes} wake-ups "
              f"left alone {seconds:g} s")
    if spin:
        r, w = os.pipe()
        os.set_blocking(r, False)
        poller = select.poll()
        poller.register(r, select.POLLIN)
        start = resource.getrusage(resource.RUSAGE_SELF)
        end_at = time.monotonic() + seconds
        while time.monotonic() < end_at:
            poller.poll(0)
        stop = resource.getrusage(resource.RUSAGE_SELF)
        os.close(r)
        os.close(w)
        burnt = (stop.ru_utime - start.ru_utime) + (stop.ru_stime - start.ru_stime)
        print(f"idle:    a spin on a non-blocking poll: {burnt:.2f} s")


def first_byte_latencies(contenders, cwd, rounds):
    """Key to the first byte of its effect, for each (name, argv, key, back), the rounds
    interleaved: back is what brings the program to its key wait again."""
    ptys = {}
    for name, argv, _, _ in contenders:
        ptys[name] = Pty(argv, cwd)
        ptys[name].read_until(lambda out: MENU_END in out)
        ptys[name].drain(0.1)
    times = {name: [] for name, _, _, _ in contenders}
    for run in range(rounds):
        shift = run % len(contenders)  # a rotating order: none always follows another
        for name, _, key, back in contenders[shift:] + contenders[:shift]:
            t = ptys[name]
            mark = len(t.output)
            sent = time.monotonic()
            os.write(t.master, key)
            first = t.read_until(lambda out: len(out) > mark, timeout=2)
            if first is None:
                continue
            times[name].append(first - sent)
            t.drain(0.02)
            if back:
                mark = len(t.output)
                os.write(t.master, back)
                t.read_until(lambda out: MENU_END in out[mark:], timeout=2)
    for t in ptys.values():
        t.close()
    return times


def bench_first_bytes(cwd, reference, baseline, rounds=200):
    contenders = [("callbook", [callbook()], b"1", b"END\r")]
    if baseline:
        contenders.append(("baseline", [baseline], b"1", b"END\r"))
    if reference:
        contenders.append(("ncurses getch", [reference], b"1", None))
    # The same again with the programs started in the reverse order, pooled: the first
    # started of identical programs comes out a little slower, whatever the rounds' order.
    times = first_byte_latencies(contenders, cwd, rounds // 2)
    for name, values in first_byte_latencies(contenders[::-1], cwd, rounds // 2).items():
        times[name] += values
    for name, values in times.items():
        if values:
            print(f"latency: {name:14} key to the first byte of its effect: median "
                  f"{statistics.median(values) * 1000:.3f} ms over {len(values)} (interleaved, rotating)")


def bench_latency(cwd, rounds=200, quits=20):
    t = Pty([callbook()], cwd)
    t.read_until(lambda out: MENU_END in out)
    t.drain()
    times, firsts = [], []
    for _ in range(rounds):
        mark = len(t.output)
        sent = time.monotonic()
        os.write(t.master, b"1")
        first = t.read_until(lambda out: len(out) > mark, timeout=2)
        arrived = t.read_until(lambda out: b"Last name:" in out[mark:], timeout=2)
        if first is None or arrived is None:
            break
        firsts.append(first - sent)
        times.append(arrived - sent)
        # END leaves the entry screen without writing anything; back to the menu.
        mark = len(t.output)
        os.write(t.master, b"END\r")
        if t.read_until(lambda out: MENU_END in out[mark:], timeout=2) is None:
            break
    t.close()
    ends = []
    for _ in range(quits):
        q = Pty([callbook()], cwd)
        q.read_until(lambda out: MENU_END in out)
        q.drain(0.05)
        sent = time.monotonic()
        os.write(q.master, b"3")
        ended = q.wait_end()
        if ended is not None:
            ends.append(ended - sent)
        q.close()
    ms = lambda xs: f"median {statistics.median(xs) * 1000:.3f} ms, " \
                    f"max {max(xs) * 1000:.3f} ms over {len(xs)}"
    if times:
        print(f"latency: key 1 to the first byte of its effect: {ms(firsts)}")
        print(f"latency: key 1 to its entry screen drawn with the prompt: {ms(times)}")
    if ends:
        print(f"latency: key 3 to the program ended: {ms(ends)}")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--idle-seconds", type=float, default=10.0)
    parser.add_argument("--no-spin", action="store_true")
    parser.add_argument("--baseline", help="another callbook executable to measure beside")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="cbsm-bench-") as cwd:
        reference = build_ncurses_keys(cwd)
        if reference is None:
            print("ncurses reference not built (cc or libncurses-dev missing)")
        bench_draw(cwd)
        bench_writes(cwd)
        bench_latency(cwd)
        bench_first_bytes(cwd, reference, args.baseline)
        bench_idle(cwd, args.idle_seconds, not args.no_spin, reference, args.baseline)


if __name__ == "__main__":
    main()
