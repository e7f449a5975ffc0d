"""callbook's contacts and a phone's, kept in step through a CardDAV server on the loopback:
radicale serves the address book, vdirsyncer keeps a vdir in step with it, and
`callbook-contacts sync` keeps the vdir in step with CONTACTS.TXT. A card that a phone puts
on the server is found by callbook's search; contacts added in callbook and removed with
`callbook-contacts remove` reach the server; khard reads every card of the vdir."""

import os
import unittest

from callbook_fixture import CONTACTS, match_line, record
from carddav_fixture import CardDavServer, missing_tool
from harness import TempDir, run

PHONE_CARD = (b"BEGIN:VCARD\r\nVERSION:3.0\r\nPRODID:-//Phone//EN\r\nUID:phone-roe-1\r\n"
              b"FN:Rich Roe\r\nN:Roe;Rich;;;\r\nTEL;TYPE=CELL:+1 (415) 555-2222\r\n"
              b"EMAIL:rich@example.com\r\nEND:VCARD\r\n")


def contacts_command(d, *args):
    result = run("callbook-contacts", b"", cwd=d, args=args)
    if result.returncode != 0:
        raise AssertionError(result.stderr.decode("utf-8", "replace"))
    return result


@unittest.skipIf(missing_tool(), f"{missing_tool()} is not installed (scripts/dev test installs it)")
class PhoneAndCallbook(unittest.TestCase):
    def both_syncs(self, server, home):
        server.vdirsyncer("sync")
        contacts_command(home, "sync", server.vdir)
        server.vdirsyncer("sync")

    def test_contacts_travel_both_ways(self):
        with TempDir() as d:
            home = os.path.join(d, "callbook")
            os.mkdir(home)
            with open(os.path.join(home, CONTACTS), "wb") as f:
                f.write(record(b"Doe", b"Jane", b"206", b"5551234"))
            with CardDavServer(d) as server:
                server.put_card("phone-roe-1.vcf", PHONE_CARD)
                self.both_syncs(server, home)

                # The phone's card is found by callbook's search.
                searched = run("callbook", b"2roe\r0\r3", cwd=home, env={"LC_ALL": "C"})
                self.assertIn(match_line(1, b"Roe", b"Rich", b"415", b"5552222"), searched.stdout)
                # callbook's contact is on the server, with its UID.
                on_server = "".join(server.cards())
                self.assertIn("N:Doe;Jane;;;", on_server)
                self.assertIn("+1 206-555-1234", on_server)

                # One added in callbook by typing reaches the server.
                added = run("callbook", b"1Poe\rEd\r212\r5550199\rEND\r3", cwd=home, env={"LC_ALL": "C"})
                self.assertEqual(added.returncode, 0)
                self.both_syncs(server, home)
                self.assertIn("+1 212-555-0199", "".join(server.cards()))

                # khard over the vdir lists every contact with its number.
                listed = server.khard("list")
                for name, number in (("Jane", "+1 206-555-1234"), ("Rich", "+1 (415) 555-2222"),
                                     ("Ed", "+1 212-555-0199")):
                    row = [line for line in listed.splitlines() if name in line]
                    self.assertEqual(len(row), 1, listed)
                    self.assertIn(number, row[0])
                    self.assertIn(number, server.khard("phone", "--parsable", name))

                # One removed with callbook-contacts remove goes from the server; the
                # phone's other cards stay as the phone wrote them.
                contacts_command(home, "remove", "Doe")
                self.both_syncs(server, home)
                cards = server.cards()
                self.assertFalse(any("Doe;Jane" in card for card in cards), cards)
                self.assertTrue(any("rich@example.com" in card for card in cards), cards)
                with open(os.path.join(home, CONTACTS), "rb") as f:
                    self.assertEqual(f.read(), record(b"Roe", b"Rich", b"415", b"5552222") +
                                     record(b"Poe", b"Ed", b"212", b"5550199"))

                # A card removed on the phone goes from callbook.
                status, _ = server.request("DELETE", server.collection + "phone-roe-1.vcf")
                self.assertIn(status, (200, 204))
                self.both_syncs(server, home)
                with open(os.path.join(home, CONTACTS), "rb") as f:
                    self.assertEqual(f.read(), record(b"Poe", b"Ed", b"212", b"5550199"))


if __name__ == "__main__":
    unittest.main()
