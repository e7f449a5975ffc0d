#!/usr/bin/env python3
"""Lists 32,767 search matches on an 80 x 25 terminal: callbook in a tmux pane, beside a C
ncurses program (bench/scroll_reference.c, built here with cc -lncurses) that prints the same
lines in the same three steps with a scroll region. Runs are interleaved; prints, best of
--runs:

  time     seconds from the start of the program to its end in the pane
  bytes    bytes sent to the terminal per listed line (counted on a pseudo-terminal of the same
           size and TERM, as the difference between a run of all the matches and of one), and
           the least a line can cost: a line feed, a column move and the line's text
  writes   write(2) calls per listed line with standard output redirected to a file (strace)
  pipe     seconds of the same listing with standard output into a pipe and into a file,
           beside LC_ALL=C grep -i -w of the same lines into the same (a pipe read by cat, a
           file: never /dev/null, which grep treats specially), and its write(2) calls into
           the pipe; --baseline PATH races another callbook executable (an older build) too

Usage: BUILD_DIR=build python3 bench/scroll_bench.py [--matches 32767] [--runs 5]
                                                     [--baseline PATH]
"""

import argparse
import os
import random
import re
import shlex
import shutil
import struct
import subprocess
import sys
import tempfile
import termios
import fcntl
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
KEYS = b"2smith\r0\r3"  # search for smith, cancel the dialling, quit
LAST = ["Smith", "Abernathy-Vance", "Li", "Okonkwo", "Fitzgerald", "Nguyen", "Oyelaran-Whitfield"]
FIRST = ["Smith", "Jo", "Alexandrina", "Mary", "Bartholomew", "Kim", "Ann-Sofie"]
TERM = "tmux-256color"  # what tmux sets in its panes


def contacts(count, seed=7):
    """count records whose last or first name is Smith, and the lines callbook lists for them
    as (number, "- ", the template's text)."""
    rng = random.Random(seed)
    records, lines = [], []
    for n in range(1, count + 1):
        if n % 2:
            last, first = "Smith", rng.choice(FIRST[1:])
        else:
            last, first = rng.choice(LAST[1:]), "Smith"
        area, phone = "%03d" % rng.randrange(1000), "%07d" % rng.randrange(10 ** 7)
        records.append('"%s","%s","%s","%s"\r\n' % (last, first, area, phone))
        rest = (last[:14].ljust(14) + " " + first[:9].ljust(9) + "  (" + area[:3].ljust(3) +
                ")-" + phone[:9].ljust(9))
        lines.append((" %d " % n, "- ", rest))
    return "".join(records).encode(), lines


def least_bytes(lines):
    """A line feed, a move to column 15 (ESC [ 1 5 G) and the line's text without its trailing
    blanks, per line."""
    total = sum(1 + 5 + len("".join(line).rstrip()) for line in lines)
    return total / len(lines)


def make_case(root, name, count):
    d = os.path.join(root, name)
    os.mkdir(d)
    data, lines = contacts(count)
    with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
        f.write(data)
    with open(os.path.join(d, "keys"), "wb") as f:
        f.write(KEYS)
    with open(os.path.join(d, "lines"), "w") as f:
        f.write("".join("\t".join(line) + "\n" for line in lines))
    return d, lines


def build_reference(root):
    cc = shutil.which("cc")
    if cc is None:
        return None
    out = os.path.join(root, "scroll_reference")
    result = subprocess.run([cc, "-O2", "-o", out, os.path.join(HERE, "scroll_reference.c"),
                             "-lncurses"], stderr=subprocess.PIPE)
    if result.returncode != 0:
        print("ncurses reference not built (libncurses-dev missing?):",
              result.stderr.decode(errors="replace").strip().splitlines()[-1:])
        return None
    return out


def commands(callbook, reference, case):
    """The shell command lines of the two programs for a case directory."""
    cmds = {"callbook": f"{shlex.quote(callbook)} < keys"}
    if reference:
        cmds["ncurses"] = f"{shlex.quote(reference)} lines"
    return cmds


def pane_seconds(command, cwd):
    """Runs command in a fresh 80 x 25 tmux pane; its own start-to-end time, from the pane."""
    socket = os.path.join(cwd, "tmux")  # in the run's own directory, removed with it
    stamp = os.path.join(cwd, "elapsed")
    if os.path.exists(stamp):
        os.remove(stamp)
    script = (f"a=$(date +%s%N); {command}; b=$(date +%s%N); echo $((b - a)) > elapsed; "
              f"tmux -S {shlex.quote(socket)} wait-for -S done")
    tmux = ["tmux", "-S", socket, "-f", "/dev/null"]
    env = dict(os.environ, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("DOS_COM1", None)
    subprocess.run(tmux + ["new-session", "-d", "-x", "80", "-y", "25", "-c", cwd,
                           "sh", "-c", script], check=True, env=env)
    try:
        subprocess.run(tmux + ["wait-for", "done"], timeout=120, check=True)
        with open(stamp) as f:
            return int(f.read()) / 1e9
    finally:
        subprocess.run(tmux + ["kill-server"], stderr=subprocess.DEVNULL)


def pty_bytes(command, cwd):
    """Bytes the command sends to an 80 x 25 pseudo-terminal, read as fast as they come."""
    master, slave = os.openpty()
    fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
    env = dict(os.environ, TERM=TERM, LANG="C.UTF-8", LC_ALL="C.UTF-8")
    env.pop("DOS_COM1", None)
    proc = subprocess.Popen(["sh", "-c", command], stdout=slave, stderr=slave, cwd=cwd, env=env,
                            start_new_session=True)
    os.close(slave)
    total = 0
    while True:
        try:
            chunk = os.read(master, 1 << 16)
        except OSError:
            break
        if not chunk:
            break
        total += len(chunk)
    proc.wait()
    os.close(master)
    return total


def redirected_writes(callbook, cwd):
    """write(2) calls on standard output of callbook with keys and output redirected."""
    if shutil.which("strace") is None:
        return None
    log = os.path.join(cwd, "strace.log")
    with open(os.path.join(cwd, "keys"), "rb") as keys, open(os.path.join(cwd, "out"), "wb") as out:
        subprocess.run(["strace", "-f", "-qq", "-e", "trace=write", "-e", "signal=none", "-o", log,
                        callbook], stdin=keys, stdout=out, cwd=cwd, check=True)
    with open(log) as f:
        return sum(1 for line in f if re.search(r"write\(1,", line))


def stream_commands(callbook, baseline):
    """The listing into a pipe and into a file, by callbook (and the baseline) and by grep."""
    grep = "LC_ALL=C grep -i -w smith CONTACTS.TXT"
    programs = {"callbook": f"{shlex.quote(callbook)} < keys", "grep": grep}
    if baseline:
        programs["baseline"] = f"{shlex.quote(baseline)} < keys"
    cmds = {}
    for name, command in programs.items():
        cmds[(name, "pipe")] = f"{command} | cat > /dev/null"
        cmds[(name, "file")] = f"{command} > out"
    return cmds


def shell_seconds(command, cwd):
    env = dict(os.environ, LC_ALL="C")
    env.pop("DOS_COM1", None)
    start = time.perf_counter()
    subprocess.run(["sh", "-c", command], cwd=cwd, env=env, check=True)
    return time.perf_counter() - start


def pipe_writes(callbook, cwd):
    """write(2) calls of callbook on standard output into a pipe."""
    if shutil.which("strace") is None:
        return None
    log = os.path.join(cwd, "strace-pipe.log")
    command = (f"strace -f -qq -e trace=write -e signal=none -o {shlex.quote(log)} "
               f"{shlex.quote(callbook)} < keys | cat > /dev/null")
    shell_seconds(command, cwd)
    with open(log) as f:
        return sum(1 for line in f if re.search(r"write\(1,", line))


def bench_streams(callbook, baseline, case, matches, runs):
    cmds = stream_commands(callbook, baseline)
    best = {key: float("inf") for key in cmds}
    keys = list(cmds)
    for run in range(runs):
        order = keys[run % len(keys):] + keys[:run % len(keys)]  # a rotating order
        for key in order:
            best[key] = min(best[key], shell_seconds(cmds[key], case))
    for target in ("pipe", "file"):
        grep = best[("grep", target)]
        line = f"pipe:    {matches} listed lines into a {target}, best of {runs}: grep {grep:.4f} s"
        for name in ("callbook", "baseline"):
            if (name, target) in best:
                ours = best[(name, target)]
                line += f", {name} {ours:.4f} s ({ours / grep:.2f} x grep)"
        print(line)
    writes = pipe_writes(callbook, case)
    if writes is not None:
        print(f"pipe:    {writes} write(2) calls into the pipe for {matches} listed lines")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--matches", type=int, default=32767)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--baseline", help="another callbook executable to race")
    args = parser.parse_args()
    callbook = harness.program("callbook")
    with tempfile.TemporaryDirectory(prefix="cbscroll-") as root:
        many, lines = make_case(root, "many", args.matches)
        one, _ = make_case(root, "one", 1)
        reference = build_reference(root)
        names = list(commands(callbook, reference, many))
        best = {name: float("inf") for name in names}
        for _ in range(args.runs):
            for name, command in commands(callbook, reference, many).items():
                best[name] = min(best[name], pane_seconds(command, many))
        per_line = {}
        for name in names:
            full = pty_bytes(commands(callbook, reference, many)[name], many)
            single = pty_bytes(commands(callbook, reference, one)[name], one)
            per_line[name] = (full - single) / (args.matches - 1)
        least = least_bytes(lines)
        print(f"scroll:  {args.matches} matches listed in an 80 x 25 tmux pane, best of {args.runs}"
              f" (interleaved); at least {least:.1f} bytes a line")
        for name in names:
            print(f"scroll:  {name:8} {best[name]:.3f} s, {per_line[name]:.1f} bytes a line "
                  f"({per_line[name] / least:.2f} x the least)")
        if "ncurses" in best:
            print(f"scroll:  callbook / ncurses: {best['callbook'] / best['ncurses']:.2f} x the "
                  f"time, {per_line['callbook'] / per_line['ncurses']:.2f} x the bytes")
        writes = redirected_writes(callbook, many)
        if writes is None:
            print("writes:  strace not installed; skipped")
        else:
            print(f"writes:  {writes} write(2) calls with output redirected to a file, "
                  f"{writes / args.matches:.2f} a listed line")
        bench_streams(callbook, args.baseline, many, args.matches, max(args.runs, 7))


if __name__ == "__main__":
    main()
