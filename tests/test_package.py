"""The Debian package as a user meets it: cpack makes the .deb from the build, and every
program it holds answers --version, man finds every page, callbook adds and finds a contact and
savemac saves a macro through the packaged doskey and dos-command in temporary directories.

The package is unpacked into a throwaway root (dpkg-deb -x), for any user, and the developer's
own system is left alone. With CALLBOOK_TEST_SYSTEM_INSTALL=1 the test also has dpkg install it
on this system and remove it all again; that needs root or sudo without a password (CI runs as
root), and is skipped where a callbook package is already installed (it is not the test's to
replace)."""

import glob
import os
import shutil
import subprocess
import time
import unittest

from callbook_fixture import match_line, record
from harness import BUILD_DIR, TempDir

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PROGRAMS = ("callbook", "savemac", "doskey", "dos-command", "callbook-contacts", "callbook-convert")
BIN = "/usr/bin"


def project_version():
    with open(os.path.join(ROOT, "VERSION")) as f:
        return f.readline().strip()


def as_root():
    """The prefix that runs a command as root, or None when nothing can."""
    if os.geteuid() == 0:
        return []
    if shutil.which("sudo") and subprocess.run(["sudo", "-n", "true"],
                                               stderr=subprocess.DEVNULL).returncode == 0:
        return ["sudo", "-n"]
    return None


def installed(package):
    result = subprocess.run(["dpkg-query", "-W", "-f=${Status}", package],
                            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
    return result.returncode == 0 and result.stdout.endswith(b" installed")


def cpack_program():
    """cpack beside the cmake that configured the build."""
    with open(os.path.join(BUILD_DIR, "CMakeCache.txt")) as f:
        for line in f:
            if line.startswith("CMAKE_COMMAND:"):
                return os.path.join(os.path.dirname(line.split("=", 1)[1].strip()), "cpack")
    return "cpack"


SYSTEM_INSTALL = os.environ.get("CALLBOOK_TEST_SYSTEM_INSTALL") == "1"


def system_skip_reason():
    if not SYSTEM_INSTALL:
        return "installs on this system only with CALLBOOK_TEST_SYSTEM_INSTALL=1"
    if not shutil.which("dpkg"):
        return "not a Debian system: no dpkg"
    if as_root() is None:
        return "installing a package needs root or sudo without a password"
    if installed("callbook"):
        return "a callbook package is installed already; the test does not replace it"
    return None


NO_DPKG_DEB = None if shutil.which("dpkg-deb") else "no dpkg-deb to make and open a package"
SYSTEM_SKIP_REASON = system_skip_reason()


def files_under(root):
    """Every file below root, as the absolute path it has once installed."""
    found = []
    for top, _, names in os.walk(root):
        found += ["/" + os.path.relpath(os.path.join(top, n), root) for n in names]
    return found


@unittest.skipIf(NO_DPKG_DEB, NO_DPKG_DEB)
class DebianPackage(unittest.TestCase):
    def dpkg(self, *args):
        """dpkg as root, waiting while another installation holds dpkg's lock."""
        deadline = time.monotonic() + 180
        while True:
            result = subprocess.run([*as_root(), "dpkg", *args], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE)
            if result.returncode == 0 or b"lock" not in result.stderr:
                break
            if time.monotonic() > deadline:
                break
            time.sleep(1)
        self.assertEqual(result.returncode, 0, result.stderr.decode())
        return result

    def build_package(self, out):
        result = subprocess.run([cpack_program(), "-G", "DEB", "--config",
                                 os.path.join(BUILD_DIR, "CPackConfig.cmake"), "-B", out],
                                stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
        self.assertEqual(result.returncode, 0, result.stdout.decode())
        packages = glob.glob(os.path.join(out, "callbook_*.deb"))
        self.assertEqual(len(packages), 1, os.listdir(out))
        return packages[0]

    def field(self, package, name):
        return subprocess.run(["dpkg-deb", "-f", package, name], stdout=subprocess.PIPE,
                              check=True).stdout.decode().strip()

    def check_fields(self, package):
        self.assertEqual(self.field(package, "Package"), "callbook")
        self.assertEqual(self.field(package, "Version"), project_version())
        self.assertIn("libc6", self.field(package, "Depends"))
        self.assertTrue(self.field(package, "Maintainer"))

    @unittest.skipUnless(shutil.which("lintian"), "lintian is not installed")
    def test_lintian_finds_nothing_at_any_level(self):
        with TempDir() as d:
            package = self.build_package(os.path.join(d, "out"))
            result = subprocess.run(["lintian", "--info", "--display-info", "--pedantic",
                                     "--display-experimental", "--tag-display-limit", "0",
                                     package], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        tags = [line for line in result.stdout.decode().splitlines()
                if line[:2] in ("E:", "W:", "I:", "P:", "X:", "O:")]
        self.assertEqual(tags, [])

    def changelog_version(self, package):
        """The version of the changelog's latest entry in the package."""
        text = subprocess.run(["sh", "-c", f"dpkg-deb --fsys-tarfile '{package}' | tar -xOf - "
                               "./usr/share/doc/callbook/changelog.gz | gzip -dc"],
                              stdout=subprocess.PIPE, check=True).stdout.decode()
        return text.split("(", 1)[1].split(")", 1)[0]

    def test_unpacked_into_a_throwaway_root(self):
        with TempDir() as d:
            package = self.build_package(os.path.join(d, "out"))
            self.check_fields(package)
            self.assertEqual(self.changelog_version(package), project_version())
            self.assertNotIn("example.org", self.field(package, "Maintainer"))
            for name in PROGRAMS + ("callbook-contacts", "modem-bridge"):
                self.assertIn(name, self.field(package, "Description"))
            self.assertIn("baresip", self.field(package, "Suggests"))
            root = os.path.join(d, "root")
            subprocess.run(["dpkg-deb", "-x", package, root], check=True)
            self.check_installed(d, root, files_under(root))

    @unittest.skipIf(SYSTEM_SKIP_REASON, SYSTEM_SKIP_REASON)
    def test_installed_on_this_system_and_removed(self):
        with TempDir() as d:
            package = self.build_package(os.path.join(d, "out"))
            self.check_fields(package)
            # Minimal Debian images keep manual pages out of every package they install.
            self.dpkg("--path-include=/usr/share/man/man1/*", "-i", package)
            try:
                files = self.dpkg("-L", "callbook").stdout.decode().split("\n")
                self.check_installed(d, "/", files)
            finally:
                self.dpkg("-r", "callbook")
            for path in files:
                self.assertFalse(os.path.isfile(path), f"{path} is left after removal")

    def check_installed(self, d, root, files):
        """Checks what the package put below root; files are the paths it installed."""
        bin_dir = os.path.join(root, BIN.lstrip("/"))
        programs = sorted(os.path.basename(f) for f in files if os.path.dirname(f) == BIN)
        self.assertTrue(set(PROGRAMS) <= set(programs), programs)
        for name in programs:
            with self.subTest(program=name):
                result = subprocess.run([os.path.join(bin_dir, name), "--version"],
                                        stdout=subprocess.PIPE, check=True)
                self.assertEqual(result.stdout, f"{name} {project_version()}\n".encode())
        for doc in ("README.md", "copyright", "changelog.gz"):
            self.assertIn(f"/usr/share/doc/callbook/{doc}", files)
        manuals = os.path.join(root, "usr/share/man")
        # callbook-convert is a second name of callbook-contacts: its page is a link to that
        # one's, which man finds.
        pages = [(os.path.basename(page)[:-2],) * 2 for page in sorted(glob.glob(os.path.join(ROOT, "man", "*.1")))]
        for name, page in pages + [("callbook-convert", "callbook-contacts")]:
            self.assertIn(f"/usr/share/man/man1/{name}.1.gz", files)
            if not shutil.which("man"):
                continue
            with self.subTest(page=name):
                found = subprocess.run(["man", "-M", manuals, "-w", name], stdout=subprocess.PIPE,
                                       stderr=subprocess.PIPE)
                self.assertEqual(found.stdout.decode().strip(),
                                 os.path.join(manuals, f"man1/{page}.1.gz"), found.stderr.decode())
        self.check_scripted_session(d, bin_dir)

    def check_scripted_session(self, d, bin_dir):
        work = os.path.join(d, "work")
        drive = os.path.join(d, "c")
        os.mkdir(work)
        os.mkdir(drive)
        env = {"PATH": f"{bin_dir}:/usr/bin:/bin", "HOME": d, "LC_ALL": "C", "DOS_DRIVE_C": drive,
               "DOSKEY_MACROS": os.path.join(d, "macros")}

        def run(name, *args, keys=b""):
            result = subprocess.run([os.path.join(bin_dir, name), *args], input=keys, cwd=work,
                                    env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    timeout=20)
            self.assertEqual(result.returncode, 0, result.stderr.decode())
            return result.stdout

        out = run("callbook", keys=b"1Doe\rJane\r415\r5551111\rEND\r2jane\r0\r3")
        self.assertIn(match_line(1, b"Doe", b"Jane", b"415", b"5551111"), out)
        with open(os.path.join(work, "CONTACTS.TXT"), "rb") as f:
            self.assertEqual(f.read(), record(b"Doe", b"Jane", b"415", b"5551111"))
        run("doskey", "ls=dir /w")
        self.assertEqual(run("savemac"), b"C:\\DKMACS.BAT file of DOSKEY macros created.\r\n")
        with open(os.path.join(drive, "DKMACS.BAT"), "rb") as f:
            self.assertEqual(f.read(), b"@echo off\r\ndoskey ls=dir /w\r\n")


if __name__ == "__main__":
    unittest.main()
