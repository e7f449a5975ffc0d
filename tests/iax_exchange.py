"""A telephone exchange for iaxmodem, run inside a private network namespace (iaxmodem
listens on every address, and in such a namespace every address is a loopback one).

    python3 iax_exchange.py DIRECTORY

starts iaxmodem with a configuration in DIRECTORY whose
pseudo-terminal is DIRECTORY/ttyIAX, and answers its calls on 127.0.0.1:4569. Standard
output says "ready DEVICE" once the modem's device is there, then "called NUMBER" for the
CALLED NUMBER of every call the modem places (the first frame of a call, NEW). Lines on
standard input choose what the exchange does with the next calls, each acknowledged with
"mode MODE": "reject" (the modem answers NO DIALTONE) or "answer" (a telephone answers and
hangs up at once: NO CARRIER).
The end of standard input stops iaxmodem and the exchange."""

import os
import select
import socket
import struct
import subprocess
import sys
import time

EXCHANGE_PORT = 4569
MODEM_PORT = 4570

# Frame types and subclasses of IAX2 full frames.
CONTROL, IAX = 4, 6
NEW, HANGUP, REJECT, ACCEPT = 1, 5, 6, 7
ANSWER = 4
IE_CALLED_NUMBER, IE_FORMAT, IE_CAUSE = 1, 9, 22


def write_config(directory):
    device = os.path.join(directory, "ttyIAX")
    config = os.path.join(directory, "iaxmodem.conf")
    with open(config, "w") as f:
        f.write(f"device {device}\nowner root:root\nmode 600\nport {MODEM_PORT}\n"
                f"refresh 0\nserver 127.0.0.1:{EXCHANGE_PORT}\npeername test\nsecret test\n"
                "cidname Test\ncidnumber 2065550000\ncodec slinear\n")
    return device, config


def start_modem(directory, config):
    # iaxmodem reads /etc/iaxmodem/NAME; a relative name reaches the file in DIRECTORY.
    name = os.path.relpath(config, "/etc/iaxmodem")
    log = open(os.path.join(directory, "iaxmodem.log"), "wb")
    return subprocess.Popen(["iaxmodem", name], stdin=subprocess.DEVNULL, stdout=log,
                            stderr=subprocess.STDOUT)


def information_elements(payload):
    elements = {}
    i = 0
    while i + 2 <= len(payload):
        kind, length = payload[i], payload[i + 1]
        elements[kind] = payload[i + 2:i + 2 + length]
        i += 2 + length
    return elements


class Exchange:
    def __init__(self, sock):
        self.sock = sock
        self.mode = "reject"
        self.calls = set()  # source call numbers already answered (NEW is sent again)

    def send(self, address, our_call, their_call, oseq, kind, subclass, elements=b""):
        header = struct.pack(">HHIBBBB", 0x8000 | our_call, their_call, 10, oseq, 1, kind,
                             subclass)
        self.sock.sendto(header + elements, address)

    def take(self, frame, address):
        if len(frame) < 12 or not frame[0] & 0x80:
            return  # a mini frame of audio
        source = struct.unpack(">H", frame[:2])[0] & 0x7FFF
        if frame[10] != IAX or frame[11] != NEW or source in self.calls:
            return
        self.calls.add(source)
        elements = information_elements(frame[12:])
        number = elements.get(IE_CALLED_NUMBER, b"").decode("ascii", "replace")
        print("called", number, flush=True)
        ours = len(self.calls)
        if self.mode == "answer":
            fmt = elements.get(IE_FORMAT, struct.pack(">I", 0x40))
            self.send(address, ours, source, 0, IAX, ACCEPT, bytes([IE_FORMAT, 4]) + fmt)
            self.send(address, ours, source, 1, CONTROL, ANSWER)
            self.send(address, ours, source, 2, IAX, HANGUP, bytes([IE_CAUSE, 6]) + b"hangup")
        else:
            self.send(address, ours, source, 0, IAX, REJECT, bytes([IE_CAUSE, 4]) + b"busy")


def main(directory):
    sock = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    sock.bind(("127.0.0.1", EXCHANGE_PORT))
    device, config = write_config(directory)
    modem = start_modem(directory, config)
    try:
        deadline = time.monotonic() + 10
        while not os.path.exists(device):
            if modem.poll() is not None or time.monotonic() > deadline:
                return 1
            time.sleep(0.02)
        print("ready", device, flush=True)
        exchange = Exchange(sock)
        commands = b""
        while True:
            ready, _, _ = select.select([0, sock], [], [])
            if 0 in ready:
                chunk = os.read(0, 4096)
                if not chunk:
                    return 0
                commands += chunk
                *lines, commands = commands.split(b"\n")
                for line in lines:
                    exchange.mode = line.decode().strip()
                    print("mode", exchange.mode, flush=True)
            if sock in ready:
                frame, address = sock.recvfrom(4096)
                exchange.take(frame, address)
    finally:
        modem.terminate()
        try:
            modem.wait(5)
        except subprocess.TimeoutExpired:
            modem.kill()


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
