"""Contacts files that Unix tools had a hand in: a record line added with echo (ended by an LF
alone) among callbook's CR LF lines, and a file written entirely with LF line ends. Every
search reads them to the end, and contacts added after such a line read back as typed."""

import os
import subprocess
import unittest

from callbook_fixture import CONTACTS, DIAL_NOTICES, DIAL_PROMPT, MENU, SEARCH_TITLE, match_line, \
    record, stop_report
from harness import TempDir, run

OLD = [
    (b"Smith", b"John", b"206", b"5551234"),
    (b"Jones", b"Mary", b"415", b"5559876"),
]
ROE = (b"Roe", b"Rich", b"415", b"5552222")
LATER = (b"Later", b"Pat", b"206", b"5550000")


def found(*rows):
    """The redirected bytes of one search that lists rows and cancels the dialling."""
    return (SEARCH_TITLE + b"".join(match_line(n, *r) for n, r in enumerate(rows, 1)) +
            DIAL_NOTICES + DIAL_PROMPT)


def search_keys(*names):
    return b"".join(b"2" + name + b"\r0\r" for name in names)


class UnixMadeLines(unittest.TestCase):
    def session(self, directory, keys):
        result = run("callbook", keys + b"3", cwd=directory, env={"LC_ALL": "C"})
        self.assertEqual(result.returncode, 0, result)
        self.assertNotIn(stop_report("Input past end of file"), result.stdout)
        return result.stdout

    def test_a_line_added_with_echo(self):
        with TempDir() as d:
            path = os.path.join(d, CONTACTS)
            with open(path, "wb") as f:
                f.write(b"".join(record(*r) for r in OLD))
            subprocess.run("echo '\"Roe\",\"Rich\",\"415\",\"5552222\"' >> CONTACTS.TXT",
                           shell=True, cwd=d, check=True)
            out = self.session(d, search_keys(b"roe", b"smith", b"mary"))
            self.assertEqual(out.split(MENU)[1:4], [found(ROE), found(OLD[0]), found(OLD[1])])

            # Contacts added after the LF line are found by name and read back as typed.
            out = self.session(d, b"1Later\rPat\r206\r5550000\rEND\r" +
                               search_keys(b"later", b"pat", b"rich", b"jones"))
            self.assertEqual(out.split(MENU)[2:6],
                             [found(LATER), found(LATER), found(ROE), found(OLD[1])])
            with open(path, "rb") as f:
                self.assertEqual(f.read(), b"".join(record(*r) for r in OLD) +
                                 b'"Roe","Rich","415","5552222"\n' + record(*LATER))

    def test_a_file_of_lf_line_ends(self):
        rows = OLD + [ROE, LATER, (b"Roe", b"", b"", b"1")]
        with TempDir() as d:
            with open(os.path.join(d, CONTACTS), "wb") as f:
                f.write(b"".join(record(*r)[:-2] + b"\n" for r in rows))
            out = self.session(d, search_keys(b"ROE", b"later", b"john", b"nobody"))
            self.assertEqual(out.split(MENU)[1:4], [found(ROE, rows[4]), found(LATER),
                                                    found(OLD[0])])
            self.assertEqual(out.split(MENU)[4], SEARCH_TITLE + b"No match found for nobody\r\n"
                             b"Press any key to continue\r\n")


if __name__ == "__main__":
    unittest.main()
