"""Builds do not depend on where the tree or the build directory lies: the address in a stop
report is made from the failing statement's file name relative to the top of the tree and
its line, so two checkouts of one commit print the same report, and no program carries the
absolute path of the tree or of the build directory (in names, assertions or debug
information)."""

import os
import re
import unittest

from callbook_fixture import callbook, record
from harness import BUILD_DIR, TempDir, run

ROOT = os.path.realpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
PROGRAMS = ("callbook", "savemac", "doskey", "dos-command")


def segment_of(file_name):
    """The address's first half: FNV-1a of the file name, folded to 16 bits."""
    h = 2166136261
    for byte in file_name.encode():
        h = ((h ^ byte) * 16777619) & 0xFFFFFFFF
    return (h >> 16) ^ (h & 0xFFFF)


def address_of(file_name, statement):
    """The address of the statement that begins with the text given, in a file of the tree."""
    with open(os.path.join(ROOT, file_name)) as f:
        lines = [n for n, line in enumerate(f, 1) if line.strip().startswith(statement)]
    assert len(lines) == 1, f"{statement!r} is not one statement of {file_name}"
    return "%04X:%04X" % (segment_of(file_name), lines[0])


def reported_address(out):
    found = re.search(rb" at address ([0-9A-F]{4}:[0-9A-F]{4})\r\n$", out)
    assert found, out
    return found.group(1).decode()


def no_contacts_file():
    out, _ = callbook(b"2smith\r3", status=53)
    return out


def no_serial_device():
    contact = record(b"Brown", b"Bob", b"415", b"5551234")
    out, _ = callbook(b"2brown\r1\rx3", contact, env={"DOS_COM1": "/nonexistent/tty"}, status=68)
    return out


def no_interpreter():
    with TempDir() as d:
        result = run("savemac", cwd=d, env={"DOS_DRIVE_C": d, "COMSPEC": "/nonexistent/sh"})
        return result.stdout


class StopReportAddress(unittest.TestCase):
    def test_address_is_the_relative_file_name_and_line(self):
        cases = [
            # (what stops the program, file, the statement that fails)
            (no_contacts_file, "callbook/search.cpp", "contacts::openContacts("),
            (no_serial_device, "callbook/dial.cpp", "console::openChannel(modemChannel"),
            (no_interpreter, "savemac/savemac.cpp", "runCommand(listCommand)"),
        ]
        for scenario, file_name, statement in cases:
            with self.subTest(scenario=scenario.__name__):
                self.assertEqual(reported_address(scenario()), address_of(file_name, statement))

    def test_no_program_holds_the_path_of_the_tree_or_the_build(self):
        paths = {os.path.realpath(BUILD_DIR), ROOT}
        for name in PROGRAMS:
            with self.subTest(program=name), open(os.path.join(BUILD_DIR, name), "rb") as f:
                data = f.read()
                for path in paths:
                    self.assertFalse(path.encode() in data, f"{name} holds {path}")


if __name__ == "__main__":
    unittest.main()
