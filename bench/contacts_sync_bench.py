#!/usr/bin/env python3
"""Times callbook-contacts on a contacts file of many records: the first sync into an empty
vdir (every record becomes a card), a sync with nothing to do, a sync after a phone changed
one card, the first sync of a vdir of as many phone cards into an empty CONTACTS.TXT, and an
edit whose editor changes one line.

    BUILD_DIR=build python3 bench/contacts_sync_bench.py [--records 10000] [--runs 3]
"""

import argparse
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "tests"))
import harness  # noqa: E402


def record(i):
    return f'"Gonz\xa0lez{i}","Mar\xa1a","{200 + i % 800}","555{i % 10000:04d}"\r\n'.encode("latin-1")


def phone_card(i):
    return (f"BEGIN:VCARD\r\nVERSION:3.0\r\nUID:phone-{i}\r\nN:Roe{i};Rich;;;\r\nFN:Rich Roe{i}\r\n"
            f"TEL;TYPE=CELL:+1 (415) 555-{i % 10000:04d}\r\nEMAIL:rich{i}@example.com\r\nEND:VCARD\r\n").encode()


def timed(args, cwd, env=None):
    start = time.perf_counter()
    result = subprocess.run([harness.program("callbook-contacts"), *args], cwd=cwd, env={**os.environ, **(env or {})},
                            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    elapsed = time.perf_counter() - start
    if result.returncode != 0:
        raise SystemExit(result.stderr.decode())
    return elapsed


def best(label, runs, prepare, args, env=None):
    times = []
    for _ in range(runs):
        cwd = prepare()
        times.append(timed(args, cwd, env))
    print(f"{label:<38} {min(times) * 1000:8.1f} ms (best of {runs})")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--records", type=int, default=10000)
    parser.add_argument("--runs", type=int, default=3)
    options = parser.parse_args()
    n = options.records
    base = tempfile.mkdtemp(prefix="cbsync-")
    try:
        contacts = b"".join(record(i) for i in range(n))
        work = os.path.join(base, "work")

        def fresh():
            shutil.rmtree(work, ignore_errors=True)
            os.makedirs(work)
            with open(os.path.join(work, "CONTACTS.TXT"), "wb") as f:
                f.write(contacts)
            return work

        print(f"{n} records")
        best("first sync into an empty vdir", options.runs, fresh, ["sync", "vdir"])
        best("sync with nothing to do", options.runs, lambda: work, ["sync", "vdir"])

        def one_card_changed():
            name = sorted(os.listdir(os.path.join(work, "vdir")))[1]
            path = os.path.join(work, "vdir", name)
            with open(path, "rb") as f:
                text = f.read()
            with open(path, "wb") as f:
                f.write(text.replace(b"FN:", b"NOTE:changed on the phone\r\nFN:"))
            return work
        best("sync after one card changed there", options.runs, one_card_changed, ["sync", "vdir"])

        phone = os.path.join(base, "phone")

        def phone_vdir():
            shutil.rmtree(phone, ignore_errors=True)
            os.makedirs(os.path.join(phone, "vdir"))
            for i in range(n):
                with open(os.path.join(phone, "vdir", f"phone-{i}.vcf"), "wb") as f:
                    f.write(phone_card(i))
            return phone
        best("first sync of a phone's vdir", options.runs, phone_vdir, ["sync", "vdir"])

        editor = os.path.join(base, "editor.sh")
        with open(editor, "w") as f:
            f.write('#!/bin/sh\nsed -i "5s/| 555/| 556/" "$1"\n')
        os.chmod(editor, stat.S_IRWXU)
        best("edit changing one line", options.runs, fresh, ["edit"], {"VISUAL": editor})
        best("edit changing nothing", options.runs, fresh, ["edit"], {"VISUAL": "true"})
    finally:
        shutil.rmtree(base, ignore_errors=True)


if __name__ == "__main__":
    main()
