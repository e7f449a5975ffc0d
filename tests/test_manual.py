"""The manual pages man/*.1 as man and the package meet them: each renders with groff's -man
macros without a single warning, on the terminal device that man uses and on groff's default
device where it is installed, and names the program of its file name."""

import glob
import os
import re
import shutil
import subprocess
import unittest

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PAGES = sorted(glob.glob(os.path.join(ROOT, "man", "*.1")))


def default_device_installed():
    """groff-base carries only some devices; its default (ps) is not always among them."""
    return subprocess.run(["groff", "-z"], input=b"", stderr=subprocess.PIPE).returncode == 0


@unittest.skipUnless(shutil.which("groff"), "groff is not installed")
class ManualPages(unittest.TestCase):
    def test_every_page_renders_without_warnings(self):
        self.assertTrue(PAGES, "no man/*.1")
        devices = [["-Tutf8"]] + ([[]] if default_device_installed() else [])
        if len(devices) == 1:
            print("groff's default device is not installed: checked with -Tutf8 only")
        for page in PAGES:
            for device in devices:
                with self.subTest(page=os.path.basename(page), device=device):
                    result = subprocess.run(["groff", "-man", "-ww", "-z", *device, page],
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)
                    self.assertEqual((result.returncode, result.stderr.decode()), (0, ""))

    def test_every_page_says_what_its_exit_statuses_mean(self):
        for page in PAGES:
            with self.subTest(page=os.path.basename(page)), open(page, encoding="utf-8") as f:
                section = re.search(r'^\.SH "?EXIT STATUS"?\n(.*?)(?=^\.SH|\Z)', f.read(),
                                    re.M | re.S)
                self.assertIsNotNone(section, "no EXIT STATUS section")
                self.assertRegex(section.group(1), r"\b\d+\b", "names no status")

    def test_every_page_is_named_for_its_program(self):
        for page in PAGES:
            name = os.path.basename(page)[:-2]
            with self.subTest(page=name), open(page, encoding="utf-8") as f:
                text = f.read().replace("\\-", "-")
                title = re.search(r'^\.TH "?([^"\s]+)"? "?1', text, re.M)
                self.assertIsNotNone(title, "no .TH line")
                self.assertEqual(title.group(1).lower(), name.lower())
                self.assertRegex(text, r'\.SH "?NAME"?\n(\.\S+ )?' + re.escape(name) + r"\b.* - ")


if __name__ == "__main__":
    unittest.main()
