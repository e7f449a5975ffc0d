"""callbook's dial lines against a real Hayes command interpreter: Debian's iaxmodem, whose
calls go to a stand-in exchange that reads the called number from each call's first frame."""

import os
import unittest

from callbook_fixture import callbook, record
from modem_fixture import IaxModem, ModemLine

CONTACTS = (record(b"Smith", b"John", b"206", b"555-1234") +
            record(b"Roe", b"Rich", b"415", b"5552222"))


class CallbookThroughIaxmodem(unittest.TestCase):
    def test_local_and_long_distance_contacts_reach_the_exchange(self):
        with IaxModem() as modem:
            env = {"DOS_COM1": modem.device}
            callbook(b"2smith\r1\rx3", CONTACTS, env=env)
            # The local area code is left out, and the modem drops the hyphen.
            self.assertEqual(modem.called(), "5551234")
            # The exchange refuses each call; the line is free again once the modem has
            # answered the dial line (NO DIALTONE) and the restore line.
            self.assertIn(b"NO DIALTONE", modem.answers_to_clients(2))
            callbook(b"2roe\r1\rx3", CONTACTS, env=env)
            # "1," and the area code: the comma is the modem's pause, so the call that the
            # exchange sees begins with the 1 dialled before it.
            self.assertTrue(modem.called().startswith("1"))
            self.assertIn(b"NO DIALTONE", modem.answers_to_clients(2))
            with ModemLine(modem.device) as line:
                self.assertEqual(line.command(b"AT\r"), b"AT\r\r\nOK\r\n")


if __name__ == "__main__":
    unittest.main()
