"""The manual pages man/*.1 as man and the package meet them: each renders with groff's -man
macros without a single warning, on the terminal device that man uses and on groff's default
device where it is installed, passes mandoc's lint, names the program of its file name and
says what its exit statuses mean; and every stop report that a page or the README shows
carries the address the built program reports."""

import glob
import os
import re
import shutil
import subprocess
import unittest

from harness import TempDir, run

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
PAGES = sorted(glob.glob(os.path.join(ROOT, "man", "*.1")))
README = os.path.join(ROOT, "README.md")

# A stop report as a page or the README shows it: the error's text, the module and the address.
SHOWN_REPORT = re.compile(r"([A-Z][A-Za-z/' -]*?) in (?:line 0 of )?module (CALLBOOK|SAVEMAC) +"
                          r"at address ([0-9A-F]{4}:[0-9A-F]{4})")


def callbook_report(keys, contacts=None, env=None):
    with TempDir() as d:
        if contacts is not None:
            with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                f.write(contacts)
        return run("callbook", keys, cwd=d, env={"LC_ALL": "C", **(env or {})}).stdout


BROWN = b'"Brown","Bob","415","5551234"\r\n'
# What makes each report that the documents may show.
REPORT_SCENARIOS = {
    ("File not found", "CALLBOOK"): lambda: callbook_report(b"2smith\r3"),
    ("Device unavailable", "CALLBOOK"):
        lambda: callbook_report(b"2brown\r1\rx3", BROWN, {"DOS_COM1": "/nonexistent/tty"}),
    ("Input past end of file", "CALLBOOK"):
        lambda: callbook_report(b"2brown\r0\r3", b'"Brown","Bob","415"\r\n'),
}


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

    @unittest.skipUnless(shutil.which("mandoc"), "mandoc is not installed")
    def test_every_page_is_clean_under_mandoc_lint(self):
        # Errors and warnings (a date mandoc cannot read, a broken request); the style notes
        # on long input lines do not change what the page shows.
        for page in PAGES:
            with self.subTest(page=os.path.basename(page)):
                result = subprocess.run(["mandoc", "-T", "lint", "-W", "warning", page],
                                        stdout=subprocess.PIPE, stderr=subprocess.STDOUT)
                self.assertEqual(result.stdout.decode(), "")

    def test_every_page_is_named_for_its_program(self):
        for page in PAGES:
            name = os.path.basename(page)[:-2]
            with self.subTest(page=name), open(page, encoding="utf-8") as f:
                text = f.read().replace("\\-", "-")
                title = re.search(r'^\.TH "?([^"\s]+)"? "?1', text, re.M)
                self.assertIsNotNone(title, "no .TH line")
                self.assertEqual(title.group(1).lower(), name.lower())
                self.assertRegex(text, r'\.SH "?NAME"?\n(\.\S+ )?' + re.escape(name) + r"\b.* - ")



class DocumentedReports(unittest.TestCase):
    def test_every_stop_report_address_shown_is_the_programs(self):
        for document in PAGES + [README]:
            with open(document, encoding="utf-8") as f:
                text = f.read().replace("\\-", "-")
            for shown in SHOWN_REPORT.finditer(text):
                error, module, address = shown.groups()
                with self.subTest(document=os.path.basename(document), report=shown.group(0)):
                    scenario = REPORT_SCENARIOS.get((error.strip(), module))
                    self.assertIsNotNone(scenario, "no scenario here makes this report")
                    built = SHOWN_REPORT.search(scenario().decode("ascii", "replace"))
                    self.assertIsNotNone(built, "the program made no report")
                    self.assertEqual(shown.groups(), built.groups())


if __name__ == "__main__":
    unittest.main()
