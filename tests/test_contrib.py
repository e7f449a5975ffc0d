"""What contrib/ gives modem-bridge's users: the systemd user unit (sandboxed, found under
~/.local, started only where its xdg-open has a display) and baresip-dial, whose status says
whether a call through baresip got through, tried against real baresip programs in a
private network where every address is a loopback one."""

import os
import re
import shutil
import subprocess
import unittest

from harness import TempDir
from modem_fixture import PrivateNetwork, SipTelephone, baresip_config

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
UNIT = os.path.join(ROOT, "contrib", "modem-bridge.service")
BARESIP_DIAL = os.path.join(ROOT, "contrib", "baresip-dial")
# The exposure systemd-analyze gave the sandboxed unit: what a desktop program that
# xdg-open starts still needs is left open, nothing more.
HIGHEST_EXPOSURE = 5.0


def unit_values(name):
    """Every value of name in the unit, in order (systemd allows a key more than once)."""
    with open(UNIT) as f:
        return [line.split("=", 1)[1].strip() for line in f
                if line.startswith(name + "=")]


class UserUnit(unittest.TestCase):
    @unittest.skipUnless(shutil.which("systemd-analyze"), "systemd-analyze is not installed")
    def test_the_sandbox_leaves_little_exposed(self):
        with TempDir() as runtime:
            os.chmod(runtime, 0o700)
            result = subprocess.run(["systemd-analyze", "security", "--user", "--offline=yes",
                                     UNIT], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                    env={**os.environ, "XDG_RUNTIME_DIR": runtime}, timeout=60)
        level = re.search(rb"Overall exposure level for \S+: ([0-9.]+)", result.stdout)
        if level is None:
            self.skipTest("systemd-analyze cannot rate a user unit here: " +
                          result.stderr.decode(errors="replace"))
        self.assertLessEqual(float(level.group(1)), HIGHEST_EXPOSURE, result.stdout.decode())

    def test_a_home_install_is_found_and_a_display_is_waited_for(self):
        search = unit_values("ExecSearchPath")[0].split(":")
        self.assertEqual(search[:2], ["%h/.local/bin", "%h/.local/libexec/callbook"])
        self.assertIn("/usr/bin", search)
        command = unit_values("ExecStart")[-1].split()
        self.assertEqual(command[0], "modem-bridge")
        if "xdg-open" in command:  # a desktop's tel: handler needs the graphical session
            self.assertEqual(sorted(unit_values("ConditionEnvironment")),
                             ["|DISPLAY", "|WAYLAND_DISPLAY"])
            self.assertEqual(unit_values("WantedBy"), ["graphical-session.target"])
            self.assertEqual(unit_values("PartOf"), ["graphical-session.target"])


@unittest.skipUnless(shutil.which("baresip"), "baresip is not installed (package baresip-core)")
class BaresipDial(unittest.TestCase):
    def dial(self, network, d, target):
        caller = baresip_config(os.path.join(d, "caller"), 5062, "caller")
        return subprocess.run([*network.prefix, BARESIP_DIAL, target, "5", "-f", caller],
                              stdin=subprocess.DEVNULL, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE, env={**os.environ, "HOME": d}, timeout=60)

    def test_a_telephone_that_rings_is_reached(self):
        with PrivateNetwork() as network, TempDir() as d:
            with SipTelephone(network, d, "5551234", {**os.environ, "HOME": d}) as telephone:
                result = self.dial(network, d, "sip:5551234@127.0.0.1:5060")
                self.assertEqual(result.returncode, 0, result.stderr.decode())
                self.assertIn(b"Incoming call from", telephone.said())

    def test_a_call_that_cannot_leave_is_a_failure(self):
        # No route from the private network to any other address: baresip's connect fails,
        # and baresip itself would still end with 0.
        with PrivateNetwork() as network, TempDir() as d:
            result = self.dial(network, d, "sip:5551234@10.0.0.1")
            self.assertEqual(result.returncode, 1, result.stderr.decode())
            self.assertIn(b"ua_connect failed", result.stderr)

    def test_no_target_is_a_usage_error(self):
        result = subprocess.run([BARESIP_DIAL], stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        self.assertEqual(result.returncode, 2)
        self.assertIn(b"usage: baresip-dial TARGET", result.stderr)


if __name__ == "__main__":
    unittest.main()
