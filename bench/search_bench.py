#!/usr/bin/env python3
"""Times a callbook search of a large contacts file of realistic names, as a whole process
driven by piped keys, side by side with `LC_ALL=C grep -c -i` counting the same name and with
a minimal mmap+memchr scanner in C (bench/memchr_scan.c) making the same comparison, and shows
callbook's peak memory from 10,000 records to the largest file.

    BUILD_DIR=build python3 bench/search_bench.py [--large] [--records N ...] [--runs 7]
        [--baseline OTHER_CALLBOOK]

The files hold the record lines that callbook writes ("Last","First","206","5551234" and
CR LF) with names of varying lengths drawn from common names, compound and prefixed forms
among them; a name that no other record holds is planted a few times, as last or as first
name in any case, so that the search has a few matches to list. The contenders run
interleaved, in a rotating order, and the best of --runs counts. --large adds a file of
10,000,000 records to the default 1,000,000; --baseline times another callbook executable
(an older build, say) beside this one.
"""

import argparse
import os
import random
import re
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

HERE = os.path.dirname(os.path.abspath(__file__))
NAME = b"Quimby"  # in no name of the lists below, not even inside one
PLANTED = 12
TIME = "/usr/bin/time"

SURNAMES = """Smith Johnson Williams Brown Jones Garcia Miller Davis Rodriguez Martinez Hernandez
Lopez Gonzalez Wilson Anderson Thomas Taylor Moore Jackson Martin Lee Perez Thompson White Harris
Sanchez Clark Ramirez Lewis Robinson Walker Young Allen King Wright Scott Torres Nguyen Hill
Flores Green Adams Nelson Baker Hall Rivera Campbell Mitchell Carter Roberts Gomez Phillips Evans
Turner Diaz Parker Cruz Edwards Collins Reyes Stewart Morris Morales Murphy Cook Rogers Gutierrez
Ortiz Morgan Cooper Peterson Bailey Reed Kelly Howard Ramos Kim Cox Ward Richardson Watson Brooks
Chavez Wood James Bennett Gray Mendoza Ruiz Hughes Price Alvarez Castillo Sanders Patel Myers
Long Ross Foster Jimenez Powell Jenkins Perry Russell Sullivan Bell Coleman Butler Henderson
Barnes Gonzales Fisher Vasquez Simmons Romero Jordan Patterson Alexander Hamilton Graham Reynolds
Griffin Wallace Moreno West Cole Hayes Bryant Herrera Gibson Ellis Tran Medina Aguilar Stevens
Murray Ford Castro Marshall Owens Harrison Fernandez Mcdonald Woods Washington Kennedy Wells
Vargas Henry Chen Freeman Webb Tucker Guzman Burns Crawford Olson Simpson Porter Hunter Gordon
Mendez Silva Shaw Snyder Mason Dixon Munoz Hunt Hicks Holmes Palmer Wagner Black Robertson Boyd
Rose Stone Salazar Fox Warren Mills Meyer Rice Schmidt Garza Daniels Ferguson Nichols Stephens
Soto Weaver Ryan Gardner Payne Grant Dunn Kelley Spencer Hawkins Arnold Pierce Vazquez Hansen
Peters Santos Hart Bradley Knight Elliott Cunningham Duncan Armstrong Hudson Carroll Lane Riley
Andrews Alvarado Ray Delgado Berry Perkins Hoffman Johnston Matthews Pena Richards Contreras
Willis Carpenter Lawrence Sandoval Ng Wu Li Xu Ho Yu Ma Le Vo Do Ali Khan Shah Singh Kumar Das
Mueller Schneider Fischer Weber Becker Schulz Koch Richter Wolf Schroeder Neumann Zimmermann
Braun Krueger Hofmann Hartmann Lange Werner Krause Lehmann Koehler Maier Kaiser Fuchs Peters
Rossi Russo Ferrari Esposito Bianchi Romano Colombo Ricci Marino Greco Bruno Gallo Conti
Dubois Lefebvre Leroy Moreau Laurent Fournier Girard Bonnet Mercier Lambert Fontaine Rousseau
Nowak Kowalski Wisniewski Wojcik Kowalczyk Kaminski Lewandowski Zielinski Szymanski Wozniak
Jansen Visser Smit Bakker Janssen Mulder Bos Vos Dekker Brouwer Hendriks Dijkstra Vermeulen
Andersson Johansson Karlsson Nilsson Eriksson Larsson Olsson Persson Svensson Gustafsson
Papadopoulos Georgiou Nikolaidis Yamamoto Nakamura Kobayashi Takahashi Watanabe Tanaka Suzuki
Ivanov Petrov Sidorov Smirnov Popescu Horvath Novak Kovacs Nagy Toth Szabo Varga Molnar
Christodoulopoulos Wojciechowski Vanderbilt Ravichandran Subramanian Balasubramanian""".split()
PREFIXES = ["O'", "Mc", "Mac", "Van ", "van der ", "De ", "de la ", "St. ", "Di ", "Fitz"]
FIRST_NAMES = """James Mary Robert Patricia John Jennifer Michael Linda David Elizabeth William
Barbara Richard Susan Joseph Jessica Thomas Sarah Charles Karen Christopher Lisa Daniel Nancy
Matthew Betty Anthony Margaret Mark Sandra Donald Ashley Steven Kimberly Paul Emily Andrew Donna
Joshua Michelle Kenneth Carol Kevin Amanda Brian Dorothy George Melissa Timothy Deborah Ronald
Stephanie Edward Rebecca Jason Sharon Jeffrey Laura Ryan Cynthia Jacob Kathleen Gary Amy Nicholas
Angela Eric Shirley Jonathan Anna Stephen Brenda Larry Pamela Justin Emma Scott Nicole Brandon
Helen Benjamin Samantha Samuel Katherine Gregory Christine Alexander Debra Frank Rachel Patrick
Carolyn Raymond Janet Jack Catherine Dennis Maria Jerry Heather Tyler Diane Aaron Ruth Jose Julie
Adam Olivia Nathan Joyce Henry Virginia Douglas Victoria Zachary Kelly Peter Lauren Kyle Christina
Al Bo Ed Jo Li Ty Yu Ann Amy Ben Dan Eve Ian Jay Kim Lou Max Ray Sam Sue Tom Zoe Hans Jan Lars
Sven Ingrid Astrid Giovanni Francesca Giuseppe Alessandro Chiara Matteo Jean Pierre Marie Claire
Francois Isabelle Sebastien Wojciech Agnieszka Malgorzata Krzysztof Hiroshi Yuki Haruto Sakura
Priya Rahul Ananya Arjun Mohammed Fatima Aisha Omar Wei Jing Ming Xiaoming Nguyen Thi Minh
Anne-Marie Jean-Luc Mary-Kate Karl-Heinz Hans-Peter Maximilian Konstantinos Bartholomew""".split()


def weighted(items, skew=8):
    """Cumulative weights of a Zipf-like spread: the first names of a list are the commonest."""
    total, cumulative = 0.0, []
    for rank in range(len(items)):
        total += 1.0 / (rank + skew)
        cumulative.append(total)
    return cumulative


def surname_pool(rng):
    """The common surnames, then prefixed and double-barrelled forms, rarer the later."""
    pool = list(SURNAMES)
    for _ in range(len(SURNAMES)):
        pool.append(rng.choice(PREFIXES) + rng.choice(SURNAMES))
        pool.append(rng.choice(SURNAMES) + "-" + rng.choice(SURNAMES))
    return [s.encode() for s in pool]


def write_contacts(path, records, seed=1):
    """records realistic record lines, NAME planted PLANTED times (fewer in a tiny file)."""
    rng = random.Random(seed)
    last_pool = surname_pool(rng)
    first_pool = [f.encode() for f in FIRST_NAMES]
    last_cum, first_cum = weighted(last_pool), weighted(first_pool)
    planted = {rng.randrange(records): k for k in range(min(PLANTED, records))}
    forms = [NAME, NAME.upper(), NAME.lower()]
    chunk = 100000
    with open(path, "wb") as f:
        for start in range(0, records, chunk):
            n = min(chunk, records - start)
            lasts = rng.choices(last_pool, cum_weights=last_cum, k=n)
            firsts = rng.choices(first_pool, cum_weights=first_cum, k=n)
            lines = []
            for i in range(n):
                last, first = lasts[i], firsts[i]
                k = planted.get(start + i)
                if k is not None:
                    if k % 2:
                        first = forms[k % 3]
                    else:
                        last = forms[k % 3]
                r = rng.getrandbits(32)
                area = b"" if r % 10 == 0 else b"%03d" % (200 + r % 800)
                number = (b"555-%04d" % ((r >> 8) % 10000) if r & 0x40
                          else b"%07d" % ((r >> 4) % 10000000))
                lines.append(b'"%s","%s","%s","%s"\r\n' % (last, first, area, number))
            f.write(b"".join(lines))
    return len(planted)


def build_scanner(directory):
    path = os.path.join(directory, "memchr_scan")
    cc = os.environ.get("CC", "cc")
    subprocess.run([cc, "-O2", "-o", path, os.path.join(HERE, "memchr_scan.c")], check=True)
    return path


def timed(argv, cwd, stdin_bytes):
    """(seconds, stdout) of one child process, its output into a pipe (GNU grep stops at its
    first match when its output is /dev/null)."""
    start = time.perf_counter()
    result = subprocess.run(argv, cwd=cwd, input=stdin_bytes, stdout=subprocess.PIPE,
                            stderr=subprocess.DEVNULL, env=dict(os.environ, LC_ALL="C"))
    return time.perf_counter() - start, result.stdout


def peak_rss(argv, cwd, stdin_bytes=b""):
    """Maximum resident set size in KiB from `/usr/bin/time -v`, which measures the program
    alone (a child forked from this interpreter would count the interpreter's pages)."""
    if not os.path.exists(TIME):
        return None
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run([TIME, "-v", "-o", report.name, *argv], cwd=cwd, input=stdin_bytes,
                       stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                       env=dict(os.environ, LC_ALL="C"))
        found = re.search(rb"Maximum resident set size \(kbytes\): (\d+)", report.read())
        return int(found.group(1)) if found else None


def callbook_matches(out):
    """How many match lines a redirected search printed (" 1 - Last ..." and so on)."""
    if b"Enter the number of the person" not in out and b"No match found for " not in out:
        sys.exit("callbook did not finish the search:\n" + out.decode("latin-1")[-400:])
    return sum(1 for line in out.split(b"\r\n") if re.match(rb" \d+ - ", line))


def race(contenders, runs):
    """Best seconds of each contender, run interleaved in a rotating order; and the output of
    each one's first run. contenders: {label: (argv, cwd, stdin)}."""
    best = {label: float("inf") for label in contenders}
    outputs = {}
    labels = list(contenders)
    for run in range(runs):
        for label in labels[run % len(labels):] + labels[:run % len(labels)]:
            seconds, out = timed(*contenders[label])
            best[label] = min(best[label], seconds)
            outputs.setdefault(label, out)
    return best, outputs


def warm(path):
    with open(path, "rb") as f:  # the page cache holds the file for every contender alike
        while f.read(1 << 22):
            pass


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--records", type=int, nargs="+", default=[1000000])
    parser.add_argument("--large", action="store_true", help="add 10,000,000 records")
    parser.add_argument("--small", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--baseline", help="another callbook executable to time beside")
    args = parser.parse_args()
    sizes = sorted(set(args.records + ([10000000] if args.large else [])))
    callbook = harness.program("callbook")
    keys = b"2" + NAME + b"\r0\r3"  # search, cancel the dialling, quit
    rss = {}
    with tempfile.TemporaryDirectory(prefix="cbsearch-") as tmp:
        scanner = build_scanner(tmp)
        small = os.path.join(tmp, "small")
        os.mkdir(small)
        write_contacts(os.path.join(small, "CONTACTS.TXT"), args.small)
        rss[args.small] = peak_rss([callbook], small, keys)
        for records in sizes:
            d = os.path.join(tmp, "r%d" % records)
            os.mkdir(d)
            data = os.path.join(d, "CONTACTS.TXT")
            planted = write_contacts(data, records)
            size = os.path.getsize(data)
            warm(data)
            contenders = {
                "callbook search": ([callbook], d, keys),
                "grep -c -i": (["grep", "-c", "-i", NAME.decode(), data], d, b""),
                "memchr scanner": ([scanner, NAME.decode(), data], d, b""),
            }
            if args.baseline:
                contenders["baseline callbook"] = ([os.path.abspath(args.baseline)], d, keys)
            best, outputs = race(contenders, args.runs)
            counts = {label: (callbook_matches(out) if "callbook" in label else int(out))
                      for label, out in outputs.items()}
            if set(counts.values()) != {planted}:
                sys.exit(f"the contenders disagree on {planted} planted matches: {counts}")
            rss[records] = peak_rss([callbook], d, keys)
            grep_rss = peak_rss(contenders["grep -c -i"][0], d)
            os.remove(data)

            grep_t, scan_t = best["grep -c -i"], best["memchr scanner"]
            print(f"{records:,} records, {size / 1e6:.1f} MB, {planted} matches; "
                  f"best of {args.runs} interleaved runs")
            print(f"  {'':20}{'seconds':>9}{'MB/s':>8}{'/ grep':>8}{'/ scanner':>11}")
            for label, t in best.items():
                print(f"  {label:20}{t:9.4f}{size / t / 1e6:8.0f}{t / grep_t:8.2f}"
                      f"{t / scan_t:11.2f}")
            print(f"  callbook / grep: {best['callbook search'] / grep_t:.2f} (goal: at most "
                  f"1.5); grep peak RSS {grep_rss} KiB")
    print("callbook peak RSS (KiB): " +
          ", ".join(f"{rss[n]} for {n:,} records" for n in sorted(rss)) +
          " (goal: the same for every size)")


if __name__ == "__main__":
    main()
