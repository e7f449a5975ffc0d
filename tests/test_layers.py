"""The build refuses a tree whose layers run the wrong way: a host/ file (its tests included)
that includes a header of another folder, by quotes or angle brackets, and a source of any
other folder, a program folder added later too, that takes in a system interface header.
Tests and fuzz targets above host/ may reach the system to set up what they check. Each case
configures a copy of the tree's sources with one file added."""

import os
import shutil
import subprocess
import unittest

from harness import TempDir

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))


def source_copy(to):
    """The tree without its build directories and its repository."""
    def ignored(directory, names):
        return [n for n in names if n.startswith(".") or
                os.path.exists(os.path.join(directory, n, "CMakeCache.txt"))]
    shutil.copytree(ROOT, to, ignore=ignored, symlinks=True)


def configure(tree, build):
    return subprocess.run(["cmake", "-S", tree, "-B", build, "-DBUILD_TESTING=OFF"],
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, timeout=300)


@unittest.skipUnless(shutil.which("cmake"), "cmake is not installed")
class LayerCheck(unittest.TestCase):
    def test_each_way_across_the_layers_stops_the_build(self):
        refused = (("host/probe.h", '#include "console/errors.h"', "host/ includes no other folder"),
                   ("host/probe.cpp", "#include <contacts/record.h>", "host/ includes no other folder"),
                   ("host/probe_test.cpp", '#include "../macros/store.h"', "host/ includes no other folder"),
                   ("console/probe.cpp", "#include <unistd.h>", "system calls live in host/"),
                   ("contacts/probe.h", "#include <sys/stat.h>", "system calls live in host/"),
                   ("newprogram/main.cpp", "#include <csignal>", "system calls live in host/"),
                   ("callbook-contacts/deep/probe.cpp", "#include <iconv.h>", "system calls live in host/"))
        allowed = (("console/probe_test.cpp", "#include <unistd.h>"),
                   ("fuzz/probe_fuzz.cpp", "#include <sys/mman.h>"),
                   ("host/probe.cpp", '#include "host/fdio.h"\n#include <sys/stat.h>'))
        with TempDir() as d:
            tree = os.path.join(d, "tree")
            source_copy(tree)
            for name, line, why in [(n, l, w) for n, l, w in refused] + [(n, l, None) for n, l in allowed]:
                with self.subTest(name=name, line=line):
                    path = os.path.join(tree, name)
                    os.makedirs(os.path.dirname(path), exist_ok=True)
                    with open(path, "w") as f:
                        f.write(line + "\n")
                    try:
                        result = configure(tree, os.path.join(d, "build"))
                    finally:
                        os.remove(path)
                    if why is None:
                        self.assertEqual(result.returncode, 0, result.stderr.decode())
                    else:
                        self.assertNotEqual(result.returncode, 0)
                        message = b" ".join(result.stderr.split())
                        self.assertIn(os.path.join(tree, name).encode(), message)
                        self.assertIn(why.encode(), message)


if __name__ == "__main__":
    unittest.main()
