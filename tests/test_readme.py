"""The screens shown in README.md are what callbook shows today: scripts/screenshots --check
captures them again from the built program in an 80 x 25 tmux terminal and compares."""

import os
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


if __name__ == "__main__":
    unittest.main()
