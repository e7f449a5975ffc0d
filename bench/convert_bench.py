#!/usr/bin/env python3
"""Times callbook-convert on large generated exports: a phone's vCard of many contacts (two
numbers and a small photo each) and a Google Contacts CSV of as many, imported into an empty
directory, imported again (every record a duplicate), and CONTACTS.TXT exported as vCard and
CSV; and shows the peak memory of an import of a small and a large file and of one line of
100 MB. Beside it, where abook is installed, abook --convert of the same vCard file (the
goal: the import takes no longer); where strace is, the write calls of the import (the goal:
a handful); and the peak memory of an import beside a CONTACTS.TXT of 2 M records (the goal:
at most the file's size and 40 MB).

    BUILD_DIR=build python3 bench/convert_bench.py [--contacts 100000] [--small 1000] [--runs 3]
"""

import argparse
import base64
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402

TIME = "/usr/bin/time"
PHOTO = base64.b64encode(bytes(range(256)) * 2).decode()


def card(i):
    photo = "PHOTO;ENCODING=b;TYPE=JPEG:" + PHOTO
    folded = "\r\n ".join([photo[:75]] + [photo[j:j + 74] for j in range(75, len(photo), 74)])
    return ("BEGIN:VCARD\r\nVERSION:3.0\r\n"
            f"N:Gonz\u00e1lez{i};Mar\u00eda;;;\r\nFN:Mar\u00eda Gonz\u00e1lez{i}\r\n"
            f"item1.TEL;type=pref:+1 (415) 555-{i % 10000:04d}\r\n"
            f"TEL;type=CELL;type=VOICE:+44 20 7946 {i % 10000:04d}\r\n"
            f"EMAIL;type=INTERNET:maria{i}@example.com\r\n{folded}\r\nEND:VCARD\r\n")


def row(i):
    return (f"Mar\u00eda Gonz\u00e1lez{i},Mar\u00eda,,Gonz\u00e1lez{i},* myContacts,Mobile,"
            f"+1 206-555-{i % 10000:04d} ::: +1 415-555-{i % 10000:04d},Work,(425) 555-0111\r\n")


def write_vcard(path, contacts):
    with open(path, "w", encoding="utf-8", newline="") as f:
        for i in range(contacts):
            f.write(card(i))


def write_csv(path, contacts):
    with open(path, "w", encoding="utf-8", newline="") as f:
        f.write("Name,Given Name,Additional Name,Family Name,Group Membership,"
                "Phone 1 - Type,Phone 1 - Value,Phone 2 - Type,Phone 2 - Value\r\n")
        for i in range(contacts):
            f.write(row(i))


def timed(argv, cwd, runs, fresh=False):
    """Best seconds of runs; fresh removes CONTACTS.TXT before each run."""
    best = None
    for _ in range(runs):
        if fresh and os.path.exists(os.path.join(cwd, "CONTACTS.TXT")):
            os.remove(os.path.join(cwd, "CONTACTS.TXT"))
        start = time.perf_counter()
        subprocess.run(argv, cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        seconds = time.perf_counter() - start
        best = seconds if best is None else min(best, seconds)
    return best


def peak_rss(argv, cwd):
    """Peak RSS in KiB of one run, through /usr/bin/time."""
    if not os.path.exists(TIME):
        return None
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run([TIME, "-f", "%M", "-o", report.name, *argv], cwd=cwd,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        return int(report.read().split()[-1])


def write_calls(argv, cwd):
    """How many write and writev calls one run makes, through strace."""
    if shutil.which("strace") is None:
        return None
    with tempfile.NamedTemporaryFile() as report:
        subprocess.run(["strace", "-f", "-c", "-e", "trace=write,writev", "-o", report.name, *argv],
                       cwd=cwd, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        calls = 0
        for line in report.read().decode().splitlines():
            fields = line.split()
            if fields and fields[-1] in ("write", "writev"):
                calls += int(fields[3])
        return calls


def beside_abook(convert, vcf, work, runs):
    if shutil.which("abook") is None:
        print("abook --convert: abook is not installed")
        return
    ours = timed([convert, "import", vcf], work, runs, fresh=True)
    out = os.path.join(work, "abook.out")
    theirs = timed(["abook", "--convert", "--informat", "vcard", "--infile", vcf,
                    "--outformat", "abook", "--outfile", out], work, runs)
    print(f"import vCard {ours:.3f} s beside abook --convert {theirs:.3f} s "
          f"({ours / theirs:.2f} times)")


def beside_many_records(convert, work, records):
    path = os.path.join(work, "CONTACTS.TXT")
    with open(path, "wb") as f:
        for start in range(0, records, 100000):
            f.write(b"".join(b'"Gonz\xa0lez%d","Mar\xa1a","415","555%04d"\r\n' % (i, i % 10000)
                             for i in range(start, min(records, start + 100000))))
    size = os.path.getsize(path) / 1024
    few = os.path.join(work, "few.vcf")
    write_vcard(few, 1000)
    rss = peak_rss([convert, "import", few], work)
    if rss is not None:
        print(f"peak RSS of an import beside {records:,} records ({size / 1024:.0f} MB): "
              f"{rss} KiB, {(rss - size) / 1024:.1f} MB above the file's size")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--contacts", type=int, default=100000)
    parser.add_argument("--small", type=int, default=1000)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--beside", type=int, default=2000000, help="records already there")
    args = parser.parse_args()
    convert = harness.program("callbook-convert")
    work = tempfile.mkdtemp(prefix="convert-bench-")
    try:
        vcf, csv = os.path.join(work, "big.vcf"), os.path.join(work, "big.csv")
        write_vcard(vcf, args.contacts)
        write_csv(csv, args.contacts)
        for name, path in (("vCard", vcf), ("CSV", csv)):
            size = os.path.getsize(path) / 1e6
            first = timed([convert, "import", path], work, args.runs, fresh=True)
            with open(os.path.join(work, "CONTACTS.TXT"), "rb") as f:
                records = f.read().count(b"\r\n")
            again = timed([convert, "import", path], work, args.runs)
            print(f"import {name}: {args.contacts} contacts, {size:.1f} MB, {records} records: "
                  f"{first:.3f} s ({size / first:.0f} MB/s, {records / first:,.0f} records/s); "
                  f"again, all duplicates: {again:.3f} s")
        beside_abook(convert, vcf, work, args.runs)
        os.remove(os.path.join(work, "CONTACTS.TXT"))
        calls = write_calls([convert, "import", vcf], work)
        if calls is not None:
            with open(os.path.join(work, "CONTACTS.TXT"), "rb") as f:
                written = f.read().count(b"\r\n")
            print(f"write calls of an import of {written} records: {calls}")
        for form in ("vcard", "csv"):
            seconds = timed([convert, "export", "--format", form], work, args.runs)
            print(f"export {form}: {records} records in {seconds:.3f} s "
                  f"({records / seconds:,.0f} records/s)")
        small = os.path.join(work, "small.vcf")
        write_vcard(small, args.small)
        os.remove(os.path.join(work, "CONTACTS.TXT"))
        rss_small = peak_rss([convert, "import", "--dry-run", small], work)
        rss_big = peak_rss([convert, "import", "--dry-run", vcf], work)
        line = os.path.join(work, "line.csv")
        with open(line, "wb") as f:
            f.write(b"Last Name,Phone\r\nLong," + b"5" * 100_000_000 + b"\r\n")
        rss_line = peak_rss([convert, "import", "--dry-run", line], work)
        if rss_small is not None:
            print(f"peak RSS: {args.small} contacts {rss_small} KiB, {args.contacts} contacts "
                  f"{rss_big} KiB, one line of 100 MB {rss_line} KiB")
        beside_many_records(convert, work, args.beside)
    finally:
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
