"""Dialling as a user meets it: callbook driven through piped keys (or in an 80 x 25 tmux
terminal) with a pseudo-terminal standing in for COM1, and every byte that reached the port."""

import os
import re
import shutil
import unittest

from callbook_fixture import (DIAL_NOTICES, DIAL_PROMPT, INSTRUCTIONS, MENU, RESTORE_LINE,
                              SEARCH_TITLE, Modem, callbook, dial_line, match_line,
                              quit_from_menu, record, search, stop_report, wait_for_menu)
from harness import TempDir, Tmux, program

RANGE = b"--->Please enter a number between 0 and %d \r\n"


def dialled(contacts, keys, env=None):
    """stdout and the port's bytes of a run with the pseudo-terminal as COM1."""
    with Modem() as modem:
        out, _ = callbook(keys, b"".join(record(*c) for c in contacts), env={**modem.env, **(env or {})})
        return out, modem.received()


class Dialling(unittest.TestCase):
    def test_dial_line_and_screen_for_each_kind_of_area_code(self):
        cases = [
            # (area code, telephone number, what "Dialing: " shows after the name, dial string)
            (b"415", b"5551234", b"(415)-5551234", b"1,4155551234"),
            (b"206", b"5551234", b"5551234", b"5551234"),  # local
            (b"", b"5551234", b"5551234", b"5551234"),
            (b"206 ", b"5551234", b"(206 )-5551234", b"1,206 5551234"),  # not exactly local
            (b"0206", b"", b"(0206)-", b"1,0206"),
            (b"", b"", b"", b""),  # 23 bytes on the line
        ]
        for key in (b"x", b"\x1b[A"):  # any key ends the wait, extended or not
            for area, phone, shown, dial_string in cases:
                with self.subTest(area=area, phone=phone, key=key):
                    contact = (b"Brown", b"Bob", area, phone)
                    out, wire = dialled([contact], b"2brown\r1\r" + key + b"3")
                    self.assertEqual(wire, dial_line(dial_string) + RESTORE_LINE)
                    self.assertEqual(out, MENU + SEARCH_TITLE + match_line(1, *contact) +
                                     DIAL_NOTICES + DIAL_PROMPT + b"Dialing: Bob Brown  " +
                                     shown + b"\r\n" + INSTRUCTIONS + MENU)
        self.assertEqual(len(dial_line(b"")), 23)

    def test_the_local_area_code_is_a_setting(self):
        cases = [
            # (CALLBOOK_AREA_CODE, area code, what "Dialing: " shows after the name, dial string)
            ("415", b"415", b"5551234", b"5551234"),
            ("415", b"206", b"(206)-5551234", b"1,2065551234"),
            ("", b"206", b"5551234", b"5551234"),  # empty: the default
            ("41", b"206", b"5551234", b"5551234"),  # not an area code: the default
            ("4155", b"4155", b"(4155)-5551234", b"1,41555551234"),
        ]
        for setting, area, shown, dial_string in cases:
            with self.subTest(setting=setting, area=area):
                contact = (b"Brown", b"Bob", area, b"5551234")
                out, wire = dialled([contact], b"2brown\r1\rx3", {"CALLBOOK_AREA_CODE": setting})
                self.assertEqual(wire, dial_line(dial_string) + RESTORE_LINE)
                self.assertIn(b"Dialing: Bob Brown  " + shown + b"\r\n", out)

    def test_cancel_never_opens_the_port(self):
        contacts = [(b"Brown", b"Bob", b"415", b"5551234")]
        out, wire = dialled(contacts, b"2brown\r0\r3")
        self.assertEqual(wire, b"")
        self.assertTrue(out.endswith(DIAL_PROMPT + MENU), out)
        # With no device at all there is nothing to fail either.
        out, _ = callbook(b"2brown\r 0\r3", record(*contacts[0]),
                          env={"DOS_COM1": "/nonexistent/tty"})
        self.assertTrue(out.endswith(DIAL_PROMPT + MENU), out)

    def test_control_bytes_never_reach_the_modem(self):
        # Written straight into the file: quoted fields may hold CR and LF.
        crafted = (b"Crafty", b"Eve", b"4\x8d1\x7f5\xff", b"555\r\nATH\r\x001234\t")
        out, wire = dialled([crafted], b"2crafty\r1\rx3")
        self.assertEqual(wire, dial_line(b"1,415555ATH1234") + RESTORE_LINE)
        self.assertIn(b"Dialing: Eve Crafty  (4\x8d1\x7f5\xff)-555", out)

    def test_choice_forms_and_the_range_message(self):
        contacts = [(b"Smith", b"A", b"206", b"1111"), (b"Smith", b"B", b"415", b"2222"),
                    (b"Smith", b"C", b"", b"3333")]
        cases = [
            # (answers typed, dial string of the row they reach, range messages before it)
            (b"&H1\r", b"1111", 0),
            (b"1.4\r", b"1111", 0),
            (b"2.5\r", b"1,4152222", 0),  # rounds half to even
            (b" 3 \r", b"3333", 0),
            (b"4\r-1\r&HFFFF\r&O2\r", b"1,4152222", 3),
        ]
        for answers, dial_string, refusals in cases:
            with self.subTest(answers=answers):
                out, wire = dialled(contacts, b"2smith\r" + answers + b"x3")
                self.assertEqual(wire, dial_line(dial_string) + RESTORE_LINE)
                prompts = DIAL_NOTICES + (DIAL_PROMPT + RANGE % 3) * refusals + DIAL_PROMPT
                self.assertIn(prompts + b"Dialing: ", out)

    def test_every_listed_match_can_be_dialled(self):
        contacts = [(b"Smith", b"", b"", b"%d" % n) for n in range(1, 26)]
        for choice in (b"19", b"20", b"25"):
            with self.subTest(choice=choice):
                _, wire = dialled(contacts, b"2smith\r" + choice + b"\rx3")
                self.assertEqual(wire, dial_line(choice) + RESTORE_LINE)

    def test_any_match_of_a_long_listing_can_be_dialled(self):
        # Fields of many lengths, a few of them tens of kilobytes, more bytes in all than a
        # table of usual records takes at first.
        def contact(n):
            first = b"f" * (n % 61 if n % 1000 else 16000 + n)
            return (b"Smith", first, b"", b"%d" % n + b"9" * (n % 7))
        contacts = [contact(n) for n in range(1, 32768)]
        for choice in (1, 19, 20, 16000, 16411, 32767):
            with self.subTest(choice=choice):
                _, wire = dialled(contacts, b"2smith\r%d\rx3" % choice)
                self.assertEqual(wire, dial_line(contact(choice)[3]) + RESTORE_LINE)

    def test_missing_device_stops_with_error_68(self):
        contact = (b"Brown", b"Bob", b"415", b"5551234")
        out, _ = callbook(b"2brown\r1\rx3", record(*contact), env={"DOS_COM1": "/nonexistent/tty"},
                          status=68)
        self.assertRegex(out, re.compile(
            re.escape(DIAL_PROMPT + b"Dialing: Bob Brown  (415)-5551234\r\n" +
                      stop_report("Device unavailable")) + rb"[0-9A-F]{4}:[0-9A-F]{4}\r\n$"))


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class DialDialogueOnATerminal(unittest.TestCase):
    def test_dial_dialogue_screens(self):
        contact = (b"Smith", b"John", b"206", b"5551234")
        with TempDir() as d, Modem() as modem:
            with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                f.write(record(*contact))
            env = {"LANG": "C.UTF-8", **modem.env}
            with Tmux(program("callbook"), cwd=d, env=env) as t:
                wait_for_menu(t)
                search(t, "smith")
                t.send("5", "Enter")
                rows = t.wait_for(lambda rows: "--->" in rows[4])
                expected = {
                    3: " " * 14 + "Make sure your modem is turned on!",
                    4: " " * 14 + "You must pick up the handset by the second ring.",
                    5: " " * 10 + "--->Please enter a number between 0 and 1 ",
                    6: " " * 14 + "Enter the number of the person you'd like to call: ",
                    7: " " * 14 + "(Enter 0 to cancel and return to main menu.)",
                    9: " " * 14 + match_line(1, *contact)[:-2].decode(),
                }
                self.assertEqual(rows, [expected.get(r, "").ljust(80) for r in range(1, 26)])
                self.assertEqual(t.cursor(), (6, 66))
                t.send("1", "Enter")
                rows = t.wait_for(lambda rows: "After picking up" in rows[8])
                expected = {
                    3: " " * 14 + "Dialing: John Smith  5551234",
                    5: " " * 14 + "Press ESC at any time to cancel.",
                    7: " " * 14 + "Pick up the phone before the second ring.",
                    9: " " * 14 + "After picking up the phone, press any key to continue.",
                }
                self.assertEqual(rows, [expected.get(r, "").ljust(80) for r in range(1, 26)])
                t.send("Escape")
                wait_for_menu(t)
                quit_from_menu(t)
            self.assertEqual(modem.received(), dial_line(b"5551234") + RESTORE_LINE)


if __name__ == "__main__":
    unittest.main()
