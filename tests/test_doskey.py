"""The doskey stand-in: its macro store, run as a program on a private store file."""

import os
import subprocess
import unittest
from concurrent.futures import ThreadPoolExecutor

from harness import CRAFTED, CRAFTED_SHOWN, RAW_CONTROL, SETTINGS, TempDir, program, run


def run_without_home(name, args, env, cwd):
    """Runs a program with none of HOME and the settings from the caller's environment."""
    full_env = {k: v for k, v in os.environ.items() if k not in SETTINGS + ("HOME",)}
    full_env.update(env)
    return subprocess.run([program(name), *args], stdout=subprocess.PIPE,
                          stderr=subprocess.PIPE, env=full_env, cwd=cwd, timeout=20)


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

    def test_line_bytes_in_a_definition_are_refused(self):
        # A CR, an LF or a byte 26 would end the store's line or a batch file's data early.
        self.doskey("a=1")
        for definition in ("x=one\rtwo", "x=one\ntwo", "x=one\x1atwo", "x\r=y", "a=1\x1a",
                           "x=\r", "a=\n"):
            with self.subTest(definition=definition):
                result = self.doskey(definition)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"cannot hold a CR, an LF or a byte 26", result.stderr)
        for line in ("doskey x=one\rtwo", "doskey a=1\x1a"):
            with self.subTest(line=line):
                result = run("dos-command", args=["/C", line], env=self.env)
                self.assertEqual(result.returncode, 1)
        self.assertEqual(self.listing(), b"a=1\r\n")

    def test_names_end_at_the_equals_sign_and_hold_no_blank_or_tab(self):
        self.assertEqual(self.doskey("d =dir /w").returncode, 0)  # blanks before = are not the name
        self.assertEqual(self.listing(), b"d=dir /w\r\n")
        for args in (["ta\tb=x"], ["x=a\x1ab"]):
            with self.subTest(args=args):
                result = self.doskey(*args)
                self.assertEqual(result.returncode, 1)
                self.assertIn(b"doskey:", result.stderr)
        self.assertEqual(self.listing(), b"d=dir /w\r\n")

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

    def test_redirection_signs_are_stored_as_macro_codes(self):
        steps = [
            (["gt=echo hi >C:\\AUTOEXEC.BAT"], b"gt=echo hi $GC:\\AUTOEXEC.BAT\r\n"),
            (["lt=sort <C:\\IN.TXT >>C:\\OUT.TXT"], b"lt=sort $LC:\\IN.TXT $G$GC:\\OUT.TXT\r\n"),
            (["bar=dir | more"], b"bar=dir $B more\r\n"),
            (["kept=echo $G $L $B"], b"kept=echo $G $L $B\r\n"),  # codes stay as they are
        ]
        for args, line in steps:
            with self.subTest(args=args):
                self.assertEqual(self.doskey(*args).returncode, 0)
                self.assertTrue(self.listing().endswith(line), self.listing())
        for name in ("a>b", "a<b", "a|b"):
            with self.subTest(name=name):
                self.assertEqual(self.doskey(name + "=x").returncode, 1)
                self.assertNotIn(name.encode(), self.listing())

    def test_refuses_without_a_place_for_the_store(self):
        cases = [
            {},                                             # none of them set
            {"HOME": "", "XDG_STATE_HOME": "", "DOSKEY_MACROS": ""},
            {"HOME": "home", "XDG_STATE_HOME": "state", "DOSKEY_MACROS": "macros"},  # relative
        ]
        root_store = "/.local/state/doskey/macros"
        root_had_it = os.path.exists(root_store)
        for env in cases:
            for name, args in (("doskey", ["m=x"]), ("doskey", ["/macros"]),
                               ("doskey", ["/reinstall"]), ("dos-command", ["/C", "doskey m=x"]),
                               ("dos-command", ["/C", "doskey /macros"])):
                with self.subTest(env=env, args=args):
                    cwd = os.path.join(self.path, "cwd")
                    os.makedirs(cwd, exist_ok=True)
                    result = run_without_home(name, args, env, cwd)
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(b"DOSKEY_MACROS, XDG_STATE_HOME and HOME", result.stderr)
                    self.assertEqual(result.stdout, b"")
                    self.assertEqual(os.listdir(cwd), [])
                    self.assertEqual(os.path.exists(root_store), root_had_it)
        # Each variable places the store when it is absolute, in this order.
        home, state = os.path.join(self.path, "home"), os.path.join(self.path, "state")
        for env, store in (({"HOME": home, "XDG_STATE_HOME": "state"},
                            os.path.join(home, ".local", "state", "doskey", "macros")),
                           ({"HOME": home, "XDG_STATE_HOME": state, "DOSKEY_MACROS": "rel"},
                            os.path.join(state, "doskey", "macros"))):
            with self.subTest(env=env):
                result = run_without_home("doskey", ["p=q"], env, self.path)
                self.assertEqual(result.returncode, 0, result.stderr)
                with open(store, "rb") as f:
                    self.assertEqual(f.read(), b"p=q\r\n")

    def test_messages_show_control_bytes_escaped(self):
        blocked = os.path.join(self.path, "file" + CRAFTED)
        with open(blocked, "w") as f:
            f.write("a regular file where a directory would have to be")
        cases = [
            # (arguments, environment)
            (["/x" + CRAFTED], self.env),                                  # unknown option
            (["m=x"], {"DOSKEY_MACROS": os.path.join(blocked, "macros")}),  # cannot create
            (["/macros"], {"DOSKEY_MACROS": os.path.join(blocked, "macros")}),
        ]
        for args, env in cases:
            with self.subTest(args=args, env=env):
                result = run("doskey", args=args, env=env)
                self.assertEqual(result.returncode, 1)
                self.assertIsNone(RAW_CONTROL.search(result.stderr), result.stderr)
                self.assertIn(CRAFTED_SHOWN, result.stderr)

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


# A store on a file system that is nearly full: a tiny tmpfs in a mount namespace of its own
# (as root directly, as a normal user inside a user namespace where that is allowed).
FULL_DISK_SCRIPT = r"""
set -e
mount -t tmpfs -o size=16k tmpfs "$DIR"
export DOSKEY_MACROS="$DIR/macros"
"$DOSKEY" a=first
"$DOSKEY" b=second
head -c 65536 /dev/zero > "$DIR/filler" 2>/dev/null || true
before=$(od -An -c "$DOSKEY_MACROS")
status=0
"$DOSKEY" "c=$(printf '%6000s' x | tr ' ' x)" 2>/dev/null || status=$?
after=$(od -An -c "$DOSKEY_MACROS")
[ "$before" = "$after" ] && same=yes || same=no
echo "status=$status same=$same"
"""


class DoskeyOnAFullDisk(unittest.TestCase):
    def test_an_append_that_does_not_fit_leaves_the_store_as_it_was(self):
        with TempDir() as path:
            namespace = ["unshare", "-m"] if os.geteuid() == 0 else ["unshare", "-rm"]
            env = dict(os.environ, DIR=path, DOSKEY=program("doskey"))
            probe = subprocess.run(namespace + ["true"], capture_output=True)
            if probe.returncode != 0:
                self.skipTest("no mount namespace here: " + probe.stderr.decode(errors="replace"))
            result = subprocess.run(namespace + ["sh", "-c", FULL_DISK_SCRIPT], env=env,
                                    capture_output=True, timeout=30)
            self.assertEqual(result.returncode, 0, result.stderr)
            self.assertEqual(result.stdout.strip(), b"status=1 same=yes")
