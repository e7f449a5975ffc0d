"""modem-bridge as its users meet it: callbook dialling through it, its answers next to a
real Hayes interpreter's (iaxmodem), the COMMAND it runs for a dial, a client that leaves
the line cooked, its link, its command line and its signals."""

import os
import shutil
import signal
import subprocess
import termios
import time
import unittest

from callbook_fixture import callbook, quit_from_menu, record, search, wait_for_menu
from harness import TempDir, Tmux, program
from modem_fixture import (IaxModem, ModemBridge, ModemLine, PrivateNetwork,
                           RecordingCommand, SipTelephone, baresip_config, bridge_env,
                           callbook_dial_line, read, wait_until)

CONTACTS = (record(b"Smith", b"John", b"206", b"555-1234") +
            record(b"Roe", b"Rich", b"415", b"5552222"))
OK = b"\r\nOK\r\n"


def run_bridge(args, env=None, timeout=10):
    return subprocess.run([program("modem-bridge"), *args], stdin=subprocess.DEVNULL,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE, env=bridge_env(env),
                          timeout=timeout)


class CallbookThroughTheBridge(unittest.TestCase):
    def test_local_and_long_distance_contacts_run_command_with_the_number(self):
        with TempDir() as d:
            command = RecordingCommand(d)
            with ModemBridge([command.path, "--number={number}", "--dial={dial}",
                              "tel:{number}"]) as bridge:
                env = {"DOS_COM1": bridge.link}
                callbook(b"2smith\r1\rx3", CONTACTS, env=env)
                # A new dial ends a call that still runs: the next waits for this one.
                wait_until(lambda: len(command.calls()) == 1, what="the first call")
                callbook(b"2roe\r1\rx3", CONTACTS, env=env)
                calls = wait_until(lambda: len(command.calls()) == 2 and command.calls(),
                                   what="two calls")
                self.assertEqual(calls, [
                    ["--number=5551234", "--dial=T" + " " * 14 + "555-1234", "tel:5551234"],
                    ["--number=14155552222", "--dial=T" + " " * 14 + "1,4155552222",
                     "tel:14155552222"],
                ])
                wait_until(bridge.calls_over, what="the calls to end")
                with ModemLine(bridge.link) as line:
                    line.settle()
                    self.assertEqual(line.command(b"AT\r"), b"AT\r" + OK)


    @unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
    def test_the_telephone_rings_while_callbook_waits_for_the_key(self):
        with TempDir() as d:
            command = RecordingCommand(d)
            with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                f.write(CONTACTS)
            with ModemBridge([command.path, "{number}"]) as bridge, ModemLine(bridge.link) as tap:
                # The tap reads what the modem answers callbook, which reads nothing.
                env = {"LANG": "C.UTF-8", "DOS_COM1": bridge.link}
                with Tmux(program("callbook"), cwd=d, env=env) as t:
                    wait_for_menu(t)
                    search(t, "roe")
                    t.send("1", "Enter")
                    t.wait_for(lambda rows: "After picking up" in rows[8])
                    dial = callbook_dial_line(b"1,4155552222")
                    self.assertEqual(tap.answer(),
                                     dial + b"\r\nNO CARRIER\r\n")
                    self.assertEqual(command.calls(), [["14155552222"]])
                    t.send("Escape")
                    # The call had ended before the key, so the restore line is a command
                    # line of its own.
                    self.assertEqual(tap.answer(),
                                     b"ATS7=30\r" + OK)
                    wait_for_menu(t)
                    quit_from_menu(t)
                self.assertEqual(tap.command(b"ATS7?\r"), b"ATS7?\r\r\n030\r\n" + OK)


class AnswersLikeIaxmodem(unittest.TestCase):
    """The same command lines, line by line, to iaxmodem and to the bridge. Each dial is
    placed twice: the exchange rejecting the call against a COMMAND that fails, and a
    telephone that answers without a carrier against a COMMAND that succeeds."""

    # iaxmodem answers OK to letters it does not know (ATG, AT!, AT+FOO), where a Hayes modem
    # and the bridge answer ERROR; the unknown commands compared are unknown forms of known
    # letters, which both refuse. It also takes blanks within a command ("AT S 7 = 4 5") with
    # OK but leaves the register as it was, where a Hayes modem and the bridge set it: only
    # the answer to such a line is compared, not its effect.
    SESSION = [
        # (what the exchange or COMMAND does with a dial on this line, the line)
        (None, b"AT\r"),
        (None, b"ATZ\r"),
        (None, b"ATS7=30\r"),
        (None, b"ATS7?\r"),
        (None, b"ATE2\r"),  # no such form: E takes 0 or 1
        (None, b"ATH2\r"),
        (None, b"ATS7=999\r"),
        (None, b"ATV0\r"),
        (None, b"AT\r"),
        (None, b"ATS7?\r"),
        (None, b"ATV1\r"),
        ("reject", callbook_dial_line(b"5551234")),
        (None, b"AT\r"),
        ("answer", callbook_dial_line(b"5551234")),
        (None, b"ATS7?\r"),
        ("reject", callbook_dial_line(b"1,4155552222")),
        ("answer", callbook_dial_line(b"1,4155552222")),
        (None, b"ATE0\r"),
        (None, b"AT\r"),
        (None, b"ATS7?\r"),
        (None, b"ATE1\r"),
        # What other diallers send, each command alone and in their init strings: minicom's,
        # wvdial's, and the usual factory reset with flow control and the lines' behaviour.
        (None, b"ATZ\r"),
        (None, b"ATS7?\r"),  # the default
        (None, b"AT&F&C1&D2&K3\r"),
        (None, b"AT&K0\r"),
        (None, b"AT&W\r"),
        (None, b"AT&W0\r"),
        (None, b"AT&V\r"),
        (None, b"AT&Y\r"),
        (None, b"AT&Y0\r"),
        (None, b"AT\\N3\r"),
        (None, b"AT\\N0\r"),
        (None, b"AT+MS?\r"),
        (None, b"AT+GMI\r"),
        (None, b"AT+GMM\r"),
        (None, b"AT+GMR\r"),
        (None, b"AT+GCAP\r"),
        (None, b"ATY0\r"),
        (None, b"ATJ\r"),
        (None, b"AT S 7 = 4 5\r"),
        (None, b"ATZ\r"),
        (None, b"AT S7=45 S0=0 L1 V1 X4 &c1 E1 Q0\r"),
        (None, b"ATS7?\r"),
        (None, b"ATQ0 V1 E1 S0=0 &C1 &D2 +FCLASS=0\r"),
        (None, b"AT+FCLASS=0\r"),
        (None, b"ATM1L1\r"),
        (None, b"AT&F0\r"),
        (None, b"ATX3\r"),
        (None, b"AT&C1&D2\r"),
        (None, b"ATE1V1\r"),
        (None, b"ATH0\r"),
        ("reject", b"ATDT!5551234\r"),
        ("answer", b"ATDT5551234@\r"),
        ("reject", b"ATD T 555 1234\r"),
        (None, b"ATS7?\r"),
        # Its answer, a lone 0 line, starts like a numeric result code.
        (None, b"AT+FCLASS?\r"),
    ]

    def transcript(self, path, set_outcome):
        answers = []
        with ModemLine(path) as line:
            for outcome, text in self.SESSION:
                if outcome:
                    set_outcome(outcome)
                answers.append(line.command(text))
        return answers

    def test_answers_match_iaxmodem_line_by_line(self):
        with IaxModem() as modem:
            reference = self.transcript(modem.device, modem.set_mode)
        with TempDir() as d:
            command = RecordingCommand(d)
            with ModemBridge([command.path, "{number}"]) as bridge:
                statuses = {"reject": 1, "answer": 0}
                ours = self.transcript(bridge.link,
                                       lambda outcome: command.set_status(statuses[outcome]))
        for (_, text), expected, got in zip(self.SESSION, reference, ours):
            self.assertEqual(got, expected, text)
        # Both could be wrong alike; these are the answers of a Hayes modem.
        answers = dict(zip(range(len(self.SESSION)), ours))
        self.assertEqual(answers[0], b"AT\r" + OK)
        self.assertEqual(answers[3], b"ATS7?\r\r\n030\r\n" + OK)
        self.assertEqual(answers[4], b"ATE2\r\r\nERROR\r\n")
        self.assertEqual(answers[8], b"AT\r0\r")
        self.assertEqual(answers[11], callbook_dial_line(b"5551234") + b"\r\nNO DIALTONE\r\n")
        self.assertEqual(answers[13], callbook_dial_line(b"5551234") + b"\r\nNO CARRIER\r\n")
        self.assertEqual(answers[14], b"ATS7?\r\r\n009\r\n" + OK)
        self.assertEqual(answers[18], OK)
        self.assertEqual(answers[22], b"ATS7?\r\r\n060\r\n" + OK)
        self.assertEqual(answers[42], b"ATS7?\r\r\n045\r\n" + OK)
        self.assertEqual(answers[len(self.SESSION) - 1], b"AT+FCLASS?\r\r\n0\r\n" + OK)
        for index in range(21, len(self.SESSION)):
            self.assertNotIn(b"ERROR", answers[index], self.SESSION[index][1])


class Dialling(unittest.TestCase):
    def test_the_command_decides_the_answer(self):
        cases = [
            # (COMMAND's exit status or "gone", the line, the answer after its echo)
            (0, b"ATDT5551234\r", b"\r\nNO CARRIER\r\n"),
            (1, b"ATDT5551234\r", b"\r\nNO DIALTONE\r\n"),
            (0, b"ATDT5551234;\r", OK),
            (2, b"ATDT5551234;\r", b"\r\nNO DIALTONE\r\n"),
            ("gone", b"ATDT5551234\r", b"\r\nNO DIALTONE\r\n"),  # it cannot be started
            (0, b"ATDT\r", b"\r\nNO CARRIER\r\n"),  # nothing to dial: COMMAND is not run
        ]
        for status, text, answer in cases:
            with self.subTest(status=status, line=text), TempDir() as d:
                command = RecordingCommand(d)
                with ModemBridge([command.path, "{number}"]) as bridge:
                    if status == "gone":
                        os.remove(command.path)
                    else:
                        command.set_status(status)
                    with ModemLine(bridge.link) as line:
                        self.assertEqual(line.command(text), text + answer)
                        self.assertEqual(line.command(b"AT\r"), b"AT\r" + OK)
                dialled = b"5551234" in text and status != "gone"
                self.assertEqual(command.calls(), [["5551234"]] if dialled else [])

    def test_nothing_of_the_line_but_the_number_reaches_the_command(self):
        lines = [b"ATDT555;rm -rf /\r", b"ATDT555$(reboot)\r", b"ATDT555`id`\r",
                 b"ATDT555|sh\r", b"ATDT555-CALL\r", b"ATDT555>x\r"]
        with TempDir() as d:
            command = RecordingCommand(d)
            with ModemBridge([command.path, "{number}", "{dial}"]) as bridge:
                with ModemLine(bridge.link) as line:
                    for text in lines:
                        self.assertEqual(line.command(text), text + b"\r\nERROR\r\n")
            self.assertEqual(command.calls(), [])

    def test_a_byte_during_a_dial_aborts_it_and_the_call_goes_on(self):
        with TempDir() as d:
            started, ended = os.path.join(d, "started"), os.path.join(d, "ended")
            script = os.path.join(d, "lasting")
            with open(script, "w") as f:
                f.write(f"#!/bin/sh\ntrap 'echo \"$1\" >>{ended}; exit 0' TERM\n"
                        f"echo \"$1\" >>{started}\nwhile :; do sleep 0.05; done\n")
            os.chmod(script, 0o755)
            with ModemBridge([script, "{number}"]) as bridge, ModemLine(bridge.link) as line:
                dial = callbook_dial_line(b"5551234")
                os.write(line.fd, dial)
                self.assertEqual(line.read(lambda data: data == dial), dial)
                wait_until(lambda: os.path.exists(started), what="the call to start")
                # callbook's restore line: its first byte aborts the dial, the rest is no
                # command line.
                os.write(line.fd, b"ATS7=30\r")
                self.assertEqual(line.read(lambda data: data.endswith(b"TS7=30\r")),
                                 b"\r\nNO CARRIER\r\nTS7=30\r")
                self.assertFalse(os.path.exists(ended))  # the telephone keeps its call
                # A new dial ends the old call first: one line, one call.
                os.write(line.fd, b"ATD5550000\r")
                wait_until(lambda: os.path.exists(ended), what="the old call to end")
                wait_until(lambda: open(started).read() == "5551234\n5550000\n",
                           what="the new call")
                self.assertEqual(open(ended).read(), "5551234\n")
                self.assertEqual(bridge.stop(), 0)
            self.assertEqual(open(ended).read(), "5551234\n5550000\n")  # ended on the way out

    def test_answers_nobody_read_are_not_the_next_clients(self):
        with ModemBridge(["/bin/true"]) as bridge:
            with ModemLine(bridge.link) as first:
                os.write(first.fd, b"ATS7?\r")
                wait_until(lambda: first.waiting() == len(b"ATS7?\r\r\n060\r\n" + OK),
                           what="the answer")
            with ModemLine(bridge.link) as second:
                # The bridge drops them as soon as it learns of the open.
                wait_until(lambda: second.waiting() == 0, what="the old answers to go")
                self.assertEqual(second.command(b"AT\r"), b"AT\r" + OK)

    def test_a_line_left_cooked_starts_no_echo_loop(self):
        for linger in (0, 0.3):
            with self.subTest(linger=linger), TempDir() as d:
                command = RecordingCommand(d)
                with ModemBridge([command.path, "{number}"]) as bridge:
                    for _ in range(3):
                        # A program that restores the cooked settings it found, and one that
                        # talks on a cooked line for a while: the modem's answers reach a
                        # line that echoes them.
                        fd = os.open(bridge.link, os.O_RDWR | os.O_NOCTTY)
                        cooked = termios.tcgetattr(fd)
                        cooked[0] |= termios.ICRNL
                        cooked[1] |= termios.OPOST | termios.ONLCR
                        cooked[3] |= termios.ECHO | termios.ICANON
                        if linger:
                            termios.tcsetattr(fd, termios.TCSANOW, cooked)
                        os.write(fd, callbook_dial_line(b"5551234") + b"ATS7=30\r")
                        termios.tcsetattr(fd, termios.TCSANOW, cooked)
                        time.sleep(linger)
                        os.close(fd)
                    wait_until(bridge.calls_over, what="the calls to end")
                    with ModemLine(bridge.link) as line:
                        line.settle()
                        before = cpu_seconds(bridge.process.pid)
                        time.sleep(0.3)
                        self.assertLess(cpu_seconds(bridge.process.pid) - before, 0.1)
                        self.assertEqual(line.command(b"AT\r"), b"AT\r" + OK)
                # No echo came back as a dial of its own.
                self.assertLessEqual(len(command.calls()), 3)


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


class TheLink(unittest.TestCase):
    def test_the_link_points_to_the_modem_and_goes_at_the_end(self):
        for sig in (signal.SIGTERM, signal.SIGINT, signal.SIGHUP):
            with self.subTest(signal=sig), ModemBridge(["/bin/true"]) as bridge:
                target = os.readlink(bridge.link)
                self.assertTrue(target.startswith("/dev/pts/"), target)
                self.assertIn(b"set DOS_COM1=" + bridge.link.encode() + b"\n", bridge.messages())
                self.assertEqual(bridge.stop(sig), 0)
                self.assertFalse(os.path.lexists(bridge.link))

    def test_another_user_cannot_keep_the_bridge_from_starting(self):
        # Anyone may bind a name in the abstract socket namespace; a guard named after the
        # link path there would let any local user stop every bridge on that path.
        if os.geteuid() != 0:
            self.skipTest("acting as another user (nobody, through setpriv) takes root")
        # The other user's program needs a Python that it may run: the system's.
        python = "/usr/bin/python3"
        if shutil.which("setpriv") is None or not os.path.exists(python):
            self.skipTest("setpriv (util-linux) and /usr/bin/python3 are needed")
        with TempDir() as d:
            link = os.path.join(os.path.realpath(d), "modem")
            squatter = subprocess.Popen(
                ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", python,
                 "-c", "import socket, sys, time\n"
                       "s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
                       "s.bind('\\0modem-bridge ' + sys.argv[1])\n"
                       "print('bound', flush=True); time.sleep(60)", link],
                cwd="/", stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                self.assertEqual(squatter.stdout.readline(), b"bound\n",
                                 squatter.stderr.read() if squatter.poll() is not None else b"")
                with ModemBridge(["/bin/true"], link=link) as bridge:
                    with ModemLine(bridge.link) as line:
                        self.assertEqual(line.command(b"AT\r"), b"AT\r" + OK)
            finally:
                squatter.kill()
                squatter.wait(10)

    def test_a_link_path_is_shown_without_its_controls(self):
        with TempDir() as d:
            directory = os.path.join(d, "a\x9b" "2Jb")  # a C1 CSI, two bytes in UTF-8
            os.mkdir(directory, 0o700)
            link = os.path.join(directory, "modem")
            with ModemBridge(["/bin/true"], link=link) as bridge:
                said = bridge.messages()
                self.assertIn(b"set DOS_COM1=" + os.fsencode(d) + b"/a\\xc2\\x9b2Jb/modem\n", said)
                self.assertNotIn(b"\xc2\x9b", said)
                self.assertNotIn(b"\x9b", said)

    def test_default_link_places(self):
        with TempDir() as d:
            runtime, state = os.path.join(d, "run"), os.path.join(d, "state", "deep")
            os.mkdir(runtime, 0o700)
            cases = [
                ({"XDG_RUNTIME_DIR": runtime, "XDG_STATE_HOME": state},
                 os.path.join(runtime, "modem-bridge.tty")),
                ({"XDG_RUNTIME_DIR": "", "XDG_STATE_HOME": state},  # made if missing
                 os.path.join(state, "modem-bridge.tty")),
                ({"XDG_RUNTIME_DIR": "", "XDG_STATE_HOME": "", "HOME": d},
                 os.path.join(d, ".local", "state", "modem-bridge.tty")),
            ]
            for env, link in cases:
                with self.subTest(env=env), ModemBridge(["/bin/true"], env=env, args=[]) as b:
                    self.assertTrue(os.readlink(link).startswith("/dev/pts/"))
                    self.assertIn(b"set DOS_COM1=" + link.encode() + b"\n", b.messages())
                    b.stop()
                    self.assertFalse(os.path.lexists(link))
            result = run_bridge(["/bin/true"], env={"XDG_RUNTIME_DIR": "", "XDG_STATE_HOME": "",
                                                    "HOME": ""})
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"give --link PATH", result.stderr)

    def test_a_path_that_is_not_our_link_is_refused_and_left_alone(self):
        with TempDir() as d:
            file = os.path.join(d, "file")
            with open(file, "w") as f:
                f.write("keep")
            os.symlink("/etc/hostname", os.path.join(d, "elsewhere"))
            os.mkdir(os.path.join(d, "directory"))
            for name in ("file", "elsewhere", "directory"):
                with self.subTest(name=name):
                    path = os.path.join(d, name)
                    result = run_bridge(["--link", path, "/bin/true"])
                    self.assertEqual(result.returncode, 1)
                    self.assertIn(path.encode() + b" exists and is not a modem-bridge link",
                                  result.stderr)
            with open(file) as f:
                self.assertEqual(f.read(), "keep")
            self.assertEqual(os.readlink(os.path.join(d, "elsewhere")), "/etc/hostname")
            self.assertTrue(os.path.isdir(os.path.join(d, "directory")))

    def test_one_bridge_per_link_and_a_dead_one_is_replaced(self):
        with ModemBridge(["/bin/true"]) as first:
            result = run_bridge(["--link", first.link, "/bin/true"])
            self.assertEqual(result.returncode, 1)
            self.assertIn(b"another modem-bridge that is running", result.stderr)
            target = os.readlink(first.link)
            first.process.kill()  # it cannot remove its link
            first.process.wait(10)
            self.assertEqual(os.readlink(first.link), target)
            with ModemBridge(["/bin/true"], link=first.link) as second:
                with ModemLine(second.link) as line:
                    self.assertEqual(line.command(b"AT\r"), b"AT\r" + OK)


class SipCallThroughBaresip(unittest.TestCase):
    """End to end: callbook dials a contact; the bridge runs baresip, which calls a second
    baresip whose account is the number dialled. Both run in a private network."""

    def test_callbook_rings_the_sip_telephone_of_the_number(self):
        with PrivateNetwork() as network, TempDir() as d:
            env = bridge_env({"HOME": d})
            with SipTelephone(network, d, "5551234", env) as telephone:
                caller_dir = baresip_config(os.path.join(d, "caller"), 5062, "caller")
                command = ["baresip", "-f", caller_dir, "-e",
                           "/dial sip:{number}@127.0.0.1:5060", "-t", "10"]
                with ModemBridge(command, env={"HOME": d}, prefix=network.prefix) as bridge:
                    callbook(b"2smith\r1\rx3", CONTACTS, env={"DOS_COM1": bridge.link})
                    incoming = b"sip:5551234@127.0.0.1: Incoming call from:  sip:caller@127.0.0.1"
                    wait_until(lambda: incoming in telephone.said(), timeout=10,
                               what="the incoming call")
                    self.assertIn(b"dialling 5551234: /usr/bin/baresip", bridge.messages())
                    self.assertEqual(bridge.stop(), 0)  # ends the call's baresip too


class CommandLine(unittest.TestCase):
    def test_help_and_version_touch_nothing(self):
        with TempDir() as d:
            env = {"XDG_RUNTIME_DIR": d}
            result = run_bridge(["--help"], env=env)
            self.assertEqual(result.returncode, 0)
            self.assertTrue(result.stdout.startswith(b"Usage: modem-bridge [--link PATH]"))
            for line in result.stdout.decode().splitlines():
                self.assertLessEqual(len(line), 80, line)
            result = run_bridge(["--version"], env=env)
            self.assertEqual(result.returncode, 0)
            with open(os.path.join(os.path.dirname(__file__), "..", "VERSION")) as f:
                version = f.read().strip()
            self.assertEqual(result.stdout, b"modem-bridge " + version.encode() + b"\n")
            self.assertEqual(os.listdir(d), [])

    def test_wrong_command_lines(self):
        with TempDir() as d:
            missing = os.path.join(d, "missing")
            plain = os.path.join(d, "plain")
            with open(plain, "w") as f:
                f.write("not executable")
            cases = [
                # (arguments, exit status, what standard error says)
                ([], 2, b"modem-bridge: missing COMMAND to run for a dial\nTry 'modem-bridge --help'.\n"),
                (["--link"], 2, b"modem-bridge: option --link needs a value\nTry 'modem-bridge --help'.\n"),
                (["--link=", "/bin/true"], 2, b"option --link needs a PATH"),
                (["--bogus", "/bin/true"], 2, b"unknown option '--bogus'"),
                (["--link", os.path.join(d, "l"), "no-such-program-here"], 1,
                 b"no program no-such-program-here on PATH"),
                (["--link", os.path.join(d, "l"), missing], 1, b"is not an executable file"),
                (["--link", os.path.join(d, "l"), plain], 1, b"is not an executable file"),
            ]
            for args, status, message in cases:
                with self.subTest(args=args):
                    result = run_bridge(args, env={"XDG_RUNTIME_DIR": d})
                    self.assertEqual(result.returncode, status)
                    self.assertIn(message, result.stderr)
                    self.assertFalse(os.path.lexists(os.path.join(d, "l")))


if __name__ == "__main__":
    unittest.main()
