"""The doskey stand-in: its macro store, run as a program on a private store file."""

import os
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import TempDir, run


class DoskeyStore(unittest.TestCase):
    def setUp(self):
        self.dir = TempDir()
        self.path = self.dir.__enter__()
        self.env = {"DOSKEY_MACROS": os.path.join(self.path, "store", "macros")}

    def tearDown(self):
        self.dir.__exit__(None, None, None)

    def doskey(self, *args):
        return run("doskey", args=args, env=self.env)

    def listing(self):
        result = self.doskey("/macros")
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def test_define_replace_delete_and_list(self):
        steps = [
            # (arguments, listing afterwards)
            (["ls=dir /w"], b"ls=dir /w\r\n"),
            (["cd=cd", "$1"], b"ls=dir /w\r\ncd=cd $1\r\n"),          # words joined by a blank
            (["LS=dir  /p"], b"LS=dir  /p\r\ncd=cd $1\r\n"),         # replaced in place, any case
            (['q="a, b",c'], b'LS=dir  /p\r\ncd=cd $1\r\nq="a, b",c\r\n'),
            (["Cd="], b'LS=dir  /p\r\nq="a, b",c\r\n'),              # deleted, any case
            (["nothere="], b'LS=dir  /p\r\nq="a, b",c\r\n'),         # deleting a missing one
            (["/reinstall"], b""),
        ]
        self.assertEqual(self.listing(), b"")  # no store yet: nothing at all
        for args, expected in steps:
            with self.subTest(args=args):
                self.assertEqual(self.doskey(*args).returncode, 0)
                self.assertEqual(self.listing(), expected)
        self.assertEqual(self.doskey("/MACROS").returncode, 0)

    def test_refused_definitions_leave_the_store(self):
        self.doskey("a=1")
        for args in (["noequals"], ["=text"], ["two words=x"], ["x=line\nbreak"], ["/bogus"]):
            with self.subTest(args=args):
                self.assertNotEqual(self.doskey(*args).returncode, 0)
        self.assertEqual(self.listing(), b"a=1\r\n")

    def test_default_store_under_state_home(self):
        state = os.path.join(self.path, "state")
        env = {"XDG_STATE_HOME": state}
        self.assertEqual(run("doskey", args=["m=x"], env=env).returncode, 0)
        with open(os.path.join(state, "doskey", "macros"), "rb") as f:
            self.assertEqual(f.read(), b"m=x\r\n")
        env = {"HOME": self.path}
        self.assertEqual(run("doskey", args=["h=y"], env=env).returncode, 0)
        with open(os.path.join(self.path, ".local", "state", "doskey", "macros"), "rb") as f:
            self.assertEqual(f.read(), b"h=y\r\n")

    def test_parallel_defines_lose_nothing(self):
        names = [f"m{i}" for i in range(48)]
        with ThreadPoolExecutor(max_workers=16) as pool:
            results = list(pool.map(lambda n: self.doskey(f"{n}=echo {n}"), names))
        self.assertTrue(all(r.returncode == 0 for r in results))
        lines = self.listing().split(b"\r\n")
        self.assertEqual(lines[-1], b"")
        self.assertEqual(sorted(lines[:-1]), sorted(f"{n}=echo {n}".encode() for n in names))
        leftovers = [f for f in os.listdir(os.path.dirname(self.env["DOSKEY_MACROS"]))
                     if f != "macros"]
        self.assertEqual(leftovers, [])


if __name__ == "__main__":
    unittest.main()
