"""Adding contacts as a user meets it: keys piped into callbook in a private directory, the
exact bytes of CONTACTS.TXT afterwards, the entry dialogue on redirected output, and the
entry screen at its rows and columns in an 80 x 25 terminal."""

import os
import shutil
import unittest

from callbook_fixture import (CONTACTS, ENTRY_TITLE, MENU, callbook, quit_from_menu, record,
                              wait_for_menu)
from harness import TempDir, Tmux, program

SMITH = b'"Smith","John","206","5551234"\r\n'
OLD = record(b"Old", b"Timer", b"415", b"5550000")


class AddingContacts(unittest.TestCase):
    def test_contacts_file_bytes(self):
        cases = [
            # (what it shows, keys after choice 1, file before (None: missing), file after)
            ("END at once creates an empty file", b"END\r", None, b""),
            ("one contact", b"Smith\rJohn\r206\r5551234\rEND\r", None, SMITH),
            ("empty fields", b"Smith\r\r\r5551234\rend\r", None,
             record(b"Smith", b"", b"", b"5551234")),
            ("a quoted comma", b'Smith\r"Mary, Ann"\r206\r5551234\rEnd\r', None,
             record(b"Smith", b"Mary, Ann", b"206", b"5551234")),
            ("an unquoted comma is refused", b'Smith\rMary, Ann\r"Mary, Ann"\r1\r2\rEND\r', None,
             record(b"Smith", b"Mary, Ann", b"1", b"2")),
            ("blanks around END end it; END2 and a first name END are names",
             b"  END2  \rEND\r206\r1\r  end  \r", None, record(b"END2", b"END", b"206", b"1")),
            ("two contacts after the existing lines",
             b"Smith\rJohn\r206\r5551234\rJones\rMary\r415\r5559876\rEND\r", OLD,
             OLD + SMITH + record(b"Jones", b"Mary", b"415", b"5559876")),
            ("over a trailing end mark", b"Smith\rJohn\r206\r5551234\rEND\r", OLD + b"\x1a",
             OLD + SMITH),
            ("a double quote is refused", b'O"Brien\rOBrien\rJohn\r206\r5551234\rEND\r', None,
             record(b"OBrien", b"John", b"206", b"5551234")),
            ("a byte 26, quoted or not, is refused",
             b'Smith\r"Jo\x1ahn"\rJohn\r206\r555\x1a1234\r5551234\rEND\r', None, SMITH),
        ]
        for name, keys, before, after in cases:
            with self.subTest(name):
                out, contacts = callbook(b"1" + keys + b"3", before)
                self.assertEqual(contacts, after)
                self.assertTrue(out.startswith(MENU + ENTRY_TITLE), out)
                self.assertTrue(out.endswith(MENU), out)
        self.assertEqual(len(SMITH), 32)

    def test_refused_value_gets_the_redo_dialogue_and_the_same_prompt(self):
        out, _ = callbook(b'1O"Brien\rOBrien\rA\r"B\x1a"\rB\rC\rEND\r3')
        self.assertEqual(out, MENU + ENTRY_TITLE +
                         b"Last name:? \r\n\r\nRedo from start\r\nLast name:? \r\n"
                         b"First name:? \r\nArea code:? \r\n\r\nRedo from start\r\n"
                         b"Area code:? \r\nPhone number:? \r\n" +
                         ENTRY_TITLE + b"Last name:? \r\n" + MENU)

    def test_pass_cut_short_writes_nothing_of_it(self):
        out, contacts = callbook(b"1Smith\rJohn\r206\r5551234\rJones\rMary\r", status=130)
        self.assertEqual(contacts, SMITH)
        self.assertTrue(out.endswith(b"First name:? \r\nArea code:? *Break*"), out)


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class EntryScreenOnATerminal(unittest.TestCase):
    def test_entry_screen_rows_columns_and_the_redo_placement(self):
        with TempDir() as d, Tmux(program("callbook"), cwd=d, env={"LANG": "C.UTF-8"}) as t:
            wait_for_menu(t)
            t.send("1", literal=True)
            rows = t.wait_for(lambda rows: "Last name:?" in rows[13])
            expected = {11: " " * 24 + "ADD a name to the database",
                        12: " " * 24 + "(To stop, enter END as a last name)",
                        14: " " * 24 + "Last name:? "}
            self.assertEqual(rows, [expected.get(r, "").ljust(80) for r in range(1, 26)])
            self.assertEqual(t.cursor(), (14, 37))
            t.send('O"Brien', literal=True)
            t.send("Enter")
            rows = t.wait_for(lambda rows: rows[16].startswith("Last name:?"))
            self.assertEqual(rows[13], (" " * 24 + 'Last name:? O"Brien').ljust(80))
            self.assertEqual(rows[14], " " * 80)  # passed over
            self.assertEqual(rows[15], "Redo from start".ljust(80))
            self.assertEqual(t.cursor(), (17, 13))
            t.send("Smith", literal=True)
            t.send("Enter")
            rows = t.wait_for(lambda rows: "First name:?" in rows[15])
            self.assertEqual(rows[15], "Redo from start".ljust(23) + "First name:? ".ljust(57))
            self.assertEqual(t.cursor(), (16, 37))
            for text, row, column in (("John", 18, 25), ("206", 20, 22)):
                t.send(text, literal=True)
                t.send("Enter")
                rows = t.wait_for(lambda rows, row=row: rows[row - 1].strip().endswith("?"))
                self.assertEqual(rows[row - 1][column - 1:36], rows[row - 1].strip() + " ")
                self.assertEqual(t.cursor(), (row, 37))
            t.send("5551234", literal=True)
            t.send("Enter")
            t.wait_for(lambda rows: "Last name:?" in rows[13] and not rows[15].strip())
            t.send("END", literal=True)
            t.send("Enter")
            wait_for_menu(t)
            quit_from_menu(t)
            with open(os.path.join(d, CONTACTS), "rb") as f:
                self.assertEqual(f.read(), SMITH)


if __name__ == "__main__":
    unittest.main()
