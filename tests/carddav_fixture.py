"""A CardDAV server on the loopback for the sync tests: Debian's radicale with a throwaway
storage folder and no authentication, one address book made on it, and vdirsyncer
configured between it and a vdir, as a user would set them up."""

import http.client
import os
import shutil
import socket
import subprocess
import sys
import time

TOOLS = ("radicale", "vdirsyncer", "khard")


def missing_tool():
    """The first of the tools that is not installed, or None."""
    for tool in TOOLS:
        if shutil.which(tool) is None:
            return tool
    return None


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


MKCOL_ADDRESS_BOOK = b"""<?xml version="1.0" encoding="utf-8"?>
<mkcol xmlns="DAV:" xmlns:CR="urn:ietf:params:xml:ns:carddav">
 <set><prop><resourcetype><collection/><CR:addressbook/></resourcetype>
 <displayname>Phone</displayname></prop></set>
</mkcol>"""


class CardDavServer:
    """`with CardDavServer(d) as s:` radicale on 127.0.0.1:s.port serving s.collection, and
    s.vdirsyncer(...) run with a config between it and s.vdir."""

    def __init__(self, directory):
        self.dir = directory
        self.port = free_port()
        self.collection = "/phone/contacts/"
        self.vdir = os.path.join(directory, "vdir")
        self.config = os.path.join(directory, "radicale.conf")
        with open(self.config, "w") as f:
            f.write(f"[server]\nhosts = 127.0.0.1:{self.port}\n"
                    "[auth]\ntype = none\n"
                    f"[storage]\nfilesystem_folder = {os.path.join(directory, 'collections')}\n"
                    "[logging]\nlevel = warning\n")
        self.sync_config = os.path.join(directory, "vdirsyncer.conf")
        with open(self.sync_config, "w") as f:
            f.write(f'[general]\nstatus_path = "{os.path.join(directory, "vdirsyncer-status")}/"\n\n'
                    '[pair phone]\na = "local"\nb = "server"\ncollections = null\n\n'
                    f'[storage local]\ntype = "filesystem"\npath = "{self.vdir}/"\nfileext = ".vcf"\n\n'
                    f'[storage server]\ntype = "carddav"\n'
                    f'url = "http://127.0.0.1:{self.port}{self.collection}"\n'
                    'username = "phone"\npassword = "unused"\n')
        self.khard_config = os.path.join(directory, "khard.conf")
        with open(self.khard_config, "w") as f:
            f.write(f"[addressbooks]\n[[callbook]]\npath = {self.vdir}/\n"
                    "[general]\neditor = true\nmerge_editor = true\n")

    def __enter__(self):
        os.makedirs(self.vdir)
        self.log = open(os.path.join(self.dir, "radicale.log"), "wb")
        self.server = subprocess.Popen(["radicale", "--config", self.config], stdout=self.log,
                                       stderr=subprocess.STDOUT)
        deadline = time.monotonic() + 20
        while True:
            try:
                self.request("OPTIONS", "/")
                break
            except OSError:
                if time.monotonic() > deadline or self.server.poll() is not None:
                    self.__exit__()
                    raise RuntimeError("radicale did not start: " + self.log_text())
                time.sleep(0.1)
        status, _ = self.request("MKCOL", self.collection, MKCOL_ADDRESS_BOOK,
                                 {"Content-Type": "application/xml"})
        assert status == 201, status
        self.vdirsyncer("discover")
        return self

    def __exit__(self, *exc):
        self.server.terminate()
        self.server.wait(timeout=20)
        self.log.close()

    def log_text(self):
        with open(os.path.join(self.dir, "radicale.log"), "rb") as f:
            return f.read().decode("utf-8", "replace")

    def request(self, method, path, body=None, headers=None):
        connection = http.client.HTTPConnection("127.0.0.1", self.port, timeout=20)
        try:
            connection.request(method, path, body, {"Authorization": "Basic cGhvbmU6dW51c2Vk", **(headers or {})})
            response = connection.getresponse()
            return response.status, response.read()
        finally:
            connection.close()

    def put_card(self, name, card):
        """A card stored on the server as a phone stores it."""
        status, _ = self.request("PUT", self.collection + name, card,
                                 {"Content-Type": "text/vcard; charset=utf-8", "If-None-Match": "*"})
        assert status == 201, status

    def cards(self):
        """Every card on the server, as text."""
        status, body = self.request("PROPFIND", self.collection, b"", {"Depth": "1"})
        assert status == 207, status
        hrefs = [h.split("</")[0] for h in body.decode().split("href>")[1::2]]
        texts = []
        for href in hrefs:
            if href.endswith(".vcf"):
                status, card = self.request("GET", href)
                assert status == 200, (href, status)
                texts.append(card.decode("utf-8"))
        return texts

    def vdirsyncer(self, *args):
        result = subprocess.run(["vdirsyncer", "-c", self.sync_config, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.STDOUT, timeout=120)
        assert result.returncode == 0, result.stdout.decode("utf-8", "replace")
        return result.stdout.decode("utf-8", "replace")

    def khard(self, *args):
        result = subprocess.run(["khard", "-c", self.khard_config, *args], stdout=subprocess.PIPE,
                                stderr=subprocess.PIPE, timeout=60)
        assert result.returncode == 0, result.stderr.decode("utf-8", "replace")
        return result.stdout.decode("utf-8", "replace")
