"""The screens shown in README.md are what callbook shows today: scripts/screenshots --check
captures them again from the built program in an 80 x 25 tmux terminal and compares. Its
layout table names every module of the library's and the programs' folders, and no module
that is gone."""

import glob
import os
import re
import shutil
import subprocess
import sys
import unittest

from harness import BUILD_DIR

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class ReadmeScreens(unittest.TestCase):
    def test_screenshots_are_current(self):
        result = subprocess.run([sys.executable, os.path.join(ROOT, "scripts", "screenshots"),
                                 "--check"], env={**os.environ, "BUILD_DIR": BUILD_DIR},
                                stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=120)
        self.assertEqual(result.returncode, 0, result.stderr.decode())


# The folders whose modules the layout table lists one by one.
MODULE_FOLDERS = ("host", "console", "contacts", "macros", "callbook", "savemac", "doskey",
                  "dos-command", "callbook-contacts", "modem-bridge")


def modules_in(folder):
    names = set()
    for path in glob.glob(os.path.join(ROOT, folder, "*.cpp")) + glob.glob(os.path.join(ROOT, folder, "*.h")):
        name = os.path.basename(path)
        if name.endswith("_test.cpp") or name.endswith("_test_support.h"):
            continue
        # A module is its .h and .cpp together; a header alone is named with its .h.
        stem = name[:-4] if name.endswith(".cpp") else name[:-2]
        header_only = name.endswith(".h") and not os.path.exists(os.path.join(ROOT, folder, stem + ".cpp"))
        names.add(name if header_only or stem == "main" else stem)
    return names


def layout_rows():
    with open(os.path.join(ROOT, "README.md"), encoding="utf-8") as f:
        text = f.read()
    section = text.split("\n## Layout\n", 1)[1].split("\n## ", 1)[0]
    return [line.split("|")[1] for line in section.splitlines() if line.startswith("| `")]


class ReadmeLayout(unittest.TestCase):
    def test_every_module_has_its_row_and_every_row_its_module(self):
        rows = layout_rows()
        for folder in MODULE_FOLDERS:
            named = set()
            for cell in rows:
                names = re.findall(r"`([^`]+)`", cell)
                if names and names[0].startswith(folder + "/"):
                    named.update(name.split("/", 1)[1] if "/" in name else name for name in names)
            with self.subTest(folder):
                self.assertEqual(named, modules_in(folder))


if __name__ == "__main__":
    unittest.main()
