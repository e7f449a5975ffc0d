"""Modems for the dial tests: modem-bridge running a given COMMAND, Debian's iaxmodem with a
stand-in exchange in a private network namespace, and a client that talks to either over
its pseudo-terminal the way a terminal program does (raw, one command line at a time); and
baresip as the SIP telephone at the other end of a call."""

import fcntl
import os
import queue
import re
import select
import shutil
import signal
import struct
import subprocess
import sys
import termios
import threading
import time
import tty
import unittest

from harness import SETTINGS, TempDir, program

# The end of an answer: a final result code, verbose or numeric. A numeric one cannot be told
# from the start of a lone digit's information line ("0\r" before its "\n") by its bytes, so
# an answer ends on it only once the line has fallen quiet after it (answer_complete).
FINAL = re.compile(rb"(\r\n(OK|ERROR|NO CARRIER|NO DIALTONE|BUSY|NO ANSWER|CONNECT)\r\n"
                   rb"|[\r\n][0-9]\r)$")
NUMERIC_FINAL = re.compile(rb"[\r\n][0-9]\r$")
NUMERIC_QUIET = 0.3
RESULT = re.compile(rb"\r\n(?:OK|ERROR|NO CARRIER|NO DIALTONE|BUSY|NO ANSWER|CONNECT)\r\n")
CALLBOOK_BLANKS = b" " * 14


def callbook_dial_line(dial_string):
    return b"ATS7=9DT" + CALLBOOK_BLANKS + dial_string + b"\r"


def wait_until(predicate, timeout=5.0, what="condition"):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        value = predicate()
        if value:
            return value
        time.sleep(0.02)
    raise AssertionError(f"timed out waiting for {what}")


def read_until(fd, until, timeout, failure):
    """Reads fd until until(bytes so far) holds; returns the bytes, or raises AssertionError
    with failure(bytes so far) once timeout seconds have passed."""
    data = b""
    deadline = time.monotonic() + timeout
    while not until(data):
        left = deadline - time.monotonic()
        if left <= 0:
            raise AssertionError(failure(data))
        if select.select([fd], [], [], left)[0]:
            try:
                data += os.read(fd, 4096)
            except BlockingIOError:
                pass
    return data

class ModemLine:
    """A client of a modem's pseudo-terminal: `with ModemLine(path) as line:`."""

    def __init__(self, path):
        self.path = path

    def __enter__(self):
        self.fd = os.open(self.path, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.fd, termios.TCSANOW)  # keeps what waits: the modem must not leave any
        return self

    def __exit__(self, *exc):
        os.close(self.fd)

    def read(self, until, timeout=5.0):
        """Reads until until(bytes so far) holds; returns the bytes (raises on time-out)."""
        return read_until(self.fd, until, timeout,
                          lambda data: f"no answer from the modem; got {data!r}")

    def answer(self, timeout=5.0):
        """Reads up to the end of an answer: a verbose final result code, or a numeric one
        after which nothing more comes for NUMERIC_QUIET seconds."""
        data = b""
        deadline = time.monotonic() + timeout
        while True:
            left = max(deadline - time.monotonic(), 0.0)
            data += self.read(lambda more: FINAL.search(data + more), left)
            if not NUMERIC_FINAL.search(data):
                return data
            more = self.quiet_for(NUMERIC_QUIET)
            if more == b"":
                return data
            data += more

    def quiet_for(self, seconds):
        """What arrives within seconds (for checking that nothing does)."""
        data = b""
        deadline = time.monotonic() + seconds
        while (left := deadline - time.monotonic()) > 0:
            if select.select([self.fd], [], [], left)[0]:
                try:
                    data += os.read(self.fd, 4096)
                except BlockingIOError:
                    pass
        return data

    def settle(self, quiet=0.2, timeout=3.0):
        """Reads until the modem has been quiet for quiet seconds (what it still says to the
        client before: a modem may still be busy with bytes that came before this client);
        raises when it never falls quiet, as a modem in an echo loop would not."""
        data = b""
        deadline = time.monotonic() + timeout
        while (got := self.quiet_for(quiet)) != b"":
            data += got
            if time.monotonic() > deadline:
                raise AssertionError(f"the modem never falls quiet: {data[-200:]!r}")
        return data

    def waiting(self):
        """How many bytes wait to be read on the line."""
        return struct.unpack("i", fcntl.ioctl(self.fd, termios.FIONREAD, b"\0" * 4))[0]

    def command(self, line, timeout=5.0):
        """Sends a command line and returns everything up to its final result code."""
        os.write(self.fd, line)
        return self.answer(timeout)

    def discard_input(self):
        termios.tcflush(self.fd, termios.TCIFLUSH)


def bridge_env(extra=None):
    env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
    env.update(extra or {})
    return env


class ModemBridge:
    """modem-bridge running COMMAND with its link in a private directory:
    `with ModemBridge([...]) as bridge:`; bridge.link is the DOS_COM1 to set, bridge.messages()
    what it has said on standard error."""

    def __init__(self, command, link=None, env=None, args=None, prefix=()):
        self.command = command
        self.link_arg = link
        self.env = env
        self.args = args
        self.prefix = list(prefix)  # to run it in a PrivateNetwork

    def __enter__(self):
        self.dir = TempDir()
        self.path = self.dir.__enter__()
        self.link = self.link_arg or os.path.join(self.path, "modem")
        self.errors = open(os.path.join(self.path, "stderr"), "wb")
        args = self.args if self.args is not None else ["--link", self.link, "--"]
        self.process = subprocess.Popen(
            [*self.prefix, program("modem-bridge"), *args, *self.command], stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL, stderr=self.errors, env=bridge_env(self.env))
        try:
            wait_until(lambda: (b"set DOS_COM1=" in self.messages() or
                                self.process.poll() is not None), what="modem-bridge to start")
        except AssertionError:
            self.__exit__()
            raise
        if self.process.poll() is not None:
            raise AssertionError("modem-bridge did not start: " + self.messages().decode())
        return self

    def messages(self):
        with open(os.path.join(self.path, "stderr"), "rb") as f:
            return f.read()

    def calls_over(self):
        """Whether every call the bridge started has ended (by what it said)."""
        said = self.messages()
        return said.count(b": dialling ") == (said.count(b"ended with status") +
                                                said.count(b": cannot start "))

    def stop(self, sig=signal.SIGTERM):
        """Stops the bridge; its exit status."""
        if self.process.poll() is None:
            self.process.send_signal(sig)
        return self.process.wait(10)

    def __exit__(self, *exc):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait(10)
        self.errors.close()
        self.dir.__exit__()


class RecordingCommand:
    """A COMMAND for the bridge that appends its arguments (one line each, then a blank line)
    to a file and exits with the status in another file (0 at first)."""

    def __init__(self, directory):
        self.record = os.path.join(directory, "calls")
        self.status_file = os.path.join(directory, "status")
        self.path = os.path.join(directory, "dial")
        self.set_status(0)
        with open(self.path, "w") as f:
            f.write(f"#!/bin/sh\nprintf '%s\\n' \"$@\" '' >>'{self.record}'\n"
                    f"exit $(cat '{self.status_file}')\n")
        os.chmod(self.path, 0o755)

    def set_status(self, status):
        with open(self.status_file, "w") as f:
            f.write(f"{status}\n")

    def calls(self):
        """The argument lists of every call so far."""
        if not os.path.exists(self.record):
            return []
        with open(self.record) as f:
            blocks = f.read().split("\n\n")
        return [block.split("\n") for block in blocks if block]


LOOPBACK_UP = """
import fcntl, socket, struct, sys
with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as s:
    request = struct.pack("16sH22x", b"lo", 0)
    flags = struct.unpack("16sH22x", fcntl.ioctl(s, 0x8913, request))[1]  # SIOCGIFFLAGS
    fcntl.ioctl(s, 0x8914, struct.pack("16sH22x", b"lo", flags | 1))  # SIOCSIFFLAGS: up
print("up", flush=True)
sys.stdin.read()
"""


class PrivateNetwork:
    """A network namespace whose only interface is its loopback, up, held by a process of
    its own: `with PrivateNetwork() as net:`, then net.prefix + [program, ...] runs a program
    in it. iaxmodem and baresip listen on every address for some of their sockets; in here
    every address is a loopback one, and no packet can leave the machine. Skips the test
    where no namespace can be made (unshare needs root or user namespaces)."""

    def __enter__(self):
        unshare, nsenter = shutil.which("unshare"), shutil.which("nsenter")
        if unshare is None or nsenter is None:
            raise unittest.SkipTest("unshare and nsenter (util-linux) are needed for a private "
                                    "network")
        root = os.geteuid() == 0
        user = [] if root else ["--map-root-user"]
        self.holder = subprocess.Popen([unshare, "--net", *user, sys.executable, "-c",
                                        LOOPBACK_UP], stdin=subprocess.PIPE,
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        if self.holder.stdout.readline().strip() != b"up":
            reason = self.holder.stderr.read().decode(errors="replace").strip()
            self.__exit__()
            raise unittest.SkipTest("cannot make a private network namespace: " + reason)
        self.prefix = [nsenter, "--target", str(self.holder.pid), "--net",
                       *([] if root else ["--user", "--preserve-credentials"])]
        return self

    def __exit__(self, *exc):
        self.holder.stdin.close()
        try:
            self.holder.wait(10)
        except subprocess.TimeoutExpired:
            self.holder.kill()
            self.holder.wait(10)
        self.holder.stdout.close()
        self.holder.stderr.close()


class IaxModem:
    """Debian's iaxmodem with iax_exchange.py as its exchange, both in a private network:
    `with IaxModem() as modem:`; modem.device is its pseudo-terminal,
    modem.called() the number of the next call it places, modem.set_mode("answer"|"reject")
    what the exchange does with the calls after. Skips the test where iaxmodem cannot run."""

    def __enter__(self):
        if shutil.which("iaxmodem") is None:
            raise unittest.SkipTest("iaxmodem is not installed (Debian package iaxmodem)")
        if not os.path.isdir("/etc/iaxmodem"):
            raise unittest.SkipTest("iaxmodem has no /etc/iaxmodem to read its configuration from")
        self.network = PrivateNetwork()
        self.network.__enter__()
        self.dir = TempDir()
        self.path = self.dir.__enter__()
        helper = os.path.join(os.path.dirname(os.path.abspath(__file__)), "iax_exchange.py")
        self.process = subprocess.Popen([*self.network.prefix, sys.executable, helper, self.path],
                                        stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                                        stderr=subprocess.PIPE)
        self.lines = queue.Queue()
        threading.Thread(target=self._read, daemon=True).start()
        try:
            ready = self._next("ready", timeout=15)
        except AssertionError:
            reason = self._failure()
            self.__exit__()
            raise unittest.SkipTest("iaxmodem cannot run here: " + reason)
        self.device = ready
        # iaxmodem leaves its line cooked; a client that restores what it found (callbook)
        # would then start an echo loop between the modem and the line discipline.
        self.keeper = os.open(self.device, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
        tty.setraw(self.keeper)
        return self

    def _read(self):
        for raw in self.process.stdout:
            self.lines.put(raw.decode().rstrip("\n"))
        self.lines.put(None)

    def _next(self, word, timeout=5.0):
        deadline = time.monotonic() + timeout
        while True:
            left = deadline - time.monotonic()
            try:
                line = self.lines.get(timeout=max(left, 0.01))
            except queue.Empty:
                raise AssertionError(f"the exchange never said {word}")
            if line is None:
                raise AssertionError(f"the exchange ended before saying {word}")
            if line.startswith(word + " ") or line == word:
                return line[len(word) + 1:]

    def _failure(self):
        if self.process.poll() is None:
            self.process.kill()
        err = self.process.stderr.read()
        self.process.wait(10)
        log = os.path.join(self.path, "iaxmodem.log")
        text = err.decode(errors="replace").strip()
        if os.path.exists(log):
            with open(log, errors="replace") as f:
                text += " " + f.read().strip()
        return text or "it never made its device"

    def called(self, timeout=5.0):
        try:
            return self._next("called", timeout)
        except AssertionError as error:
            with open(os.path.join(self.path, "iaxmodem.log"), errors="replace") as f:
                raise AssertionError(f"{error}; iaxmodem said:\n{f.read()}") from None

    def answers_to_clients(self, count, timeout=5.0):
        """Reads what the modem has said to its clients (a client that never reads, such as
        callbook, leaves it there) until count result codes have come; raises on time-out."""
        return read_until(self.keeper, lambda data: len(RESULT.findall(data)) >= count, timeout,
                          lambda data: f"iaxmodem gave fewer than {count} answers: {data!r}")

    def set_mode(self, mode):
        self.process.stdin.write(mode.encode() + b"\n")
        self.process.stdin.flush()
        self._next("mode", timeout=5)

    def __exit__(self, *exc):
        if getattr(self, "keeper", None) is not None:
            os.close(self.keeper)
            self.keeper = None
        if self.process.poll() is None:
            self.process.stdin.close()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait(10)
        for pipe in (self.process.stdin, self.process.stdout, self.process.stderr):
            if pipe is not None and not pipe.closed:
                pipe.close()
        self.dir.__exit__()
        self.network.__exit__()


def baresip_config(directory, port, user):
    """A baresip configuration directory: SIP on 127.0.0.1:port, one account for user with
    no registration, no sound device (a tone as microphone, a file as speaker)."""
    os.makedirs(directory)
    with open(os.path.join(directory, "config"), "w") as f:
        f.write(f"sip_listen 127.0.0.1:{port}\nnet_interface 127.0.0.1\n"
                "audio_player aufile,/dev/null\naudio_alert aufile,/dev/null\n"
                "audio_source ausine,440\nmodule_path /usr/lib/baresip/modules\n"
                "module g711.so\nmodule ausine.so\nmodule aufile.so\nmodule account.so\n"
                "module_app menu.so\n")
    with open(os.path.join(directory, "accounts"), "w") as f:
        f.write(f"<sip:{user}@127.0.0.1>;regint=0\n")
    with open(os.path.join(directory, "contacts"), "w"):
        pass
    return directory


def read(path):
    with open(path, "rb") as f:
        return f.read()


class SipTelephone:
    """baresip answering for the number user on 127.0.0.1:5060 in a private network:
    `with SipTelephone(network, d, "5551234") as phone:`; phone.said() is its output so far.
    Skips the test where baresip is missing or cannot run."""

    def __init__(self, network, directory, user, env=None):
        self.network, self.directory, self.user, self.env = network, directory, user, env

    def __enter__(self):
        if shutil.which("baresip") is None:
            raise unittest.SkipTest("baresip is not installed (Debian package baresip-core)")
        self.log = os.path.join(self.directory, "callee.log")
        config = baresip_config(os.path.join(self.directory, "callee"), 5060, self.user)
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen([*self.network.prefix, "baresip", "-f", config],
                                            stdin=subprocess.DEVNULL, stdout=log,
                                            stderr=subprocess.STDOUT, env=self.env)
        try:
            wait_until(lambda: b"baresip is ready" in self.said() or
                       self.process.poll() is not None, timeout=10, what="baresip")
        except AssertionError:
            pass
        if b"baresip is ready" not in self.said():
            self.__exit__()
            raise unittest.SkipTest("baresip cannot run here: " + self.said().decode())
        return self

    def said(self):
        return read(self.log)

    def __exit__(self, *exc):
        self.process.terminate()
        self.process.wait(10)
