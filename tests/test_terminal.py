"""callbook's menu on redirected output and on a real terminal (tmux): the exact bytes through a
pipe, the exact rows and columns on 80 x 25, an 80 x 24 terminal, a resize, and the terminal
handed back at the end (settings, a visible cursor, the shell's output below the program's)."""

import fcntl
import os
import select
import shutil
import signal
import struct
import subprocess
import termios
import time
import unittest

from callbook_fixture import MENU, MENU_ROWS, CallbookOnATerminal
from harness import SETTINGS, TempDir, Tmux, program, run


def menu_rows(height=25):
    rows = [" " * 80] * height
    for row, text in MENU_ROWS:
        if row <= height:
            rows[row - 1] = (" " * 24 + text).ljust(80)
    return rows


class RedirectedOutput(unittest.TestCase):
    def test_menu_bytes_and_the_keys_before_3(self):
        cases = [
            b"3",  # the menu, then quit
            b"x \r\x1b[A\x00\x1b90\x7f3",  # every other key is ignored, nothing echoed
            b"33",  # what follows the 3 is never read
        ]
        for keys in cases:
            with self.subTest(keys=keys), TempDir() as d:
                result = run("callbook", keys, cwd=d)
                self.assertEqual(result.returncode, 0)
                self.assertEqual(result.stdout, MENU)

    def test_end_of_input_at_the_menu_ends_the_program(self):
        # as a break does: a script that ran out before its last key did not finish
        for keys in (b"", b"45"):
            with self.subTest(keys=keys), TempDir() as d:
                result = run("callbook", keys, cwd=d)
                self.assertEqual(result.returncode, 130)
                self.assertTrue(result.stdout.startswith(MENU), result.stdout)

    def test_output_reaches_the_pipe_before_each_key_wait(self):
        """Read while the program waits: what it printed is all there, an unfinished prompt
        line included, before the next key is typed."""
        steps = [
            (b"", MENU),
            (b"2", b"SEARCH for a name in the database\r\nName to search for:? "),
            (b"nobody\r", b"No match found for nobody\r\nPress any key to continue\r\n"),
            (b" ", MENU),
        ]
        env = {k: v for k, v in os.environ.items() if k not in SETTINGS}
        with TempDir() as d:
            with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                f.write(b'"Smith","John","206","5551234"\r\n')
            proc = subprocess.Popen([program("callbook")], stdin=subprocess.PIPE,
                                    stdout=subprocess.PIPE, cwd=d, env=env)
            try:
                out = b""
                for keys, shown in steps:
                    proc.stdin.write(keys)
                    proc.stdin.flush()
                    deadline = time.monotonic() + 5
                    while not out.endswith(shown):
                        left = deadline - time.monotonic()
                        ready = select.select([proc.stdout], [], [], max(left, 0))[0]
                        self.assertTrue(ready, f"waiting for {shown!r}, got {out[-80:]!r}")
                        chunk = os.read(proc.stdout.fileno(), 65536)
                        self.assertTrue(chunk, f"ended before {shown!r}")
                        out += chunk
                proc.stdin.write(b"3")
                proc.stdin.close()
                self.assertEqual(proc.wait(timeout=5), 0)
                self.assertEqual(proc.stdout.read(), b"")
            finally:
                if proc.poll() is None:
                    proc.kill()
                proc.wait()
                proc.stdout.close()


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class OnATerminal(unittest.TestCase):
    def start(self, d, height=25):
        """callbook in tmux, between two snapshots of the terminal settings; after it ends
        the shell prints a mark at its cursor and stays."""
        script = os.path.join(d, "session.sh")
        with open(script, "w") as f:
            f.write(f"stty -g > before\nsh -c 'echo $$ > pid; exec {program('callbook')}'\n"
                    "status=$?\nstty -g > after\nprintf \"END$status\"\nsleep 60\n")
        return Tmux(f"sh {script}", cwd=d, height=height, env={"LANG": "C.UTF-8"})

    def cursor_visible(self, t):
        return t.tmux("display-message", "-p", "#{cursor_flag}").stdout.strip() == b"1"

    def quit_and_check_handback(self, t, d, row):
        t.send("3", literal=True)
        rows = self.check_handback(t, d, row)
        self.assertTrue(rows[row - 1].startswith("END0"), rows)

    def check_handback(self, t, d, row, status=0):
        """Waits for the shell's mark on the row with the exit status; the cursor visible and
        the terminal settings as before. Returns the rows."""
        rows = t.wait_for(lambda rows: f"END{status}" in rows[row - 1])
        self.assertTrue(self.cursor_visible(t))
        with open(os.path.join(d, "before")) as b, open(os.path.join(d, "after")) as a:
            self.assertEqual(b.read(), a.read())
        return rows

    def test_menu_at_its_rows_and_columns_then_quit(self):
        with TempDir() as d, self.start(d) as t:
            rows = t.wait_for(lambda rows: rows == menu_rows())
            self.assertEqual(rows, menu_rows())
            self.assertFalse(self.cursor_visible(t))
            t.send("x", "Escape", "Up", "F1", "5")  # ignored: the screen stays as it is
            # Adding, left at once with END, comes back to a freshly drawn menu.
            t.send("1", literal=True)
            t.wait_for(lambda rows: rows[10].startswith(" " * 24 + "ADD a name to the database"))
            t.send("END", literal=True)
            t.send("Enter")
            self.assertEqual(t.wait_for(lambda rows: rows == menu_rows()), menu_rows())
            # The program's cursor stood at row 22, column 1 after the menu's last line.
            self.quit_and_check_handback(t, d, 22)

    def test_stop_report_then_the_pause_for_a_fresh_key(self):
        with TempDir() as d, self.start(d) as t:
            t.wait_for(lambda rows: rows == menu_rows())
            # No contacts file: the search stops the program. The x, typed before the pause
            # ends, is thrown away.
            t.send("2x", literal=True)
            rows = t.wait_for(lambda rows: rows[23].startswith("Hit any key"))
            self.assertEqual(rows[19], menu_rows()[20])  # the report's line ends scrolled once
            self.assertRegex(rows[21], r"^File not found in module CALLBOOK at address "
                                       r"[0-9A-F]{4}:[0-9A-F]{4} *$")
            self.assertEqual(rows[22], " " * 80)
            self.assertFalse(self.cursor_visible(t))
            time.sleep(0.5)
            self.assertFalse(any("END" in r for r in t.screen()), "the typed-ahead key ended it")
            t.send("3", literal=True)
            # After the terminal is handed back, one line on standard error names the file
            # and where it was looked for (two rows here), then the shell goes on.
            rows = self.check_handback(t, d, 25, status=53)
            self.assertEqual(rows[21].rstrip(), "Hit any key to return to system")  # no echo
            self.assertEqual((rows[22] + rows[23]).rstrip(),
                             f"callbook: cannot open {d}/CONTACTS.TXT: No such file or "
                             f"directory (looked in {d})")

    def test_terminating_signal_at_a_prompt_hands_the_terminal_back(self):
        with TempDir() as d, self.start(d) as t:
            t.wait_for(lambda rows: rows == menu_rows())
            t.send("1", literal=True)
            t.wait_for(lambda rows: "Last name:?" in rows[13])
            t.send("Smi", literal=True)
            t.wait_for(lambda rows: "Smi" in rows[13])
            with open(os.path.join(d, "pid")) as f:
                os.kill(int(f.read()), signal.SIGTERM)
            rows = self.check_handback(t, d, 14)
            self.assertTrue(rows[13].rstrip().endswith("Last name:? SmiEND0"), rows[13])

    def test_terminal_of_24_rows(self):
        with TempDir() as d, self.start(d, height=24) as t:
            expected = menu_rows(24)
            self.assertEqual(t.wait_for(lambda rows: rows == expected), expected)
            self.quit_and_check_handback(t, d, 22)


class OnAPseudoTerminal(CallbookOnATerminal):
    """Byte-level checks on a terminal that the test holds itself."""

    def test_a_listing_ends_its_lines_as_the_driver_wants(self):
        """Where the driver turns a line feed into CR LF, a line feed alone is sent: the
        terminal never gets CR CR LF."""
        with TempDir() as d:
            with open(os.path.join(d, "CONTACTS.TXT"), "wb") as f:
                f.write(b"".join(b'"Smith","F%d","206","%07d"\r\n' % (n, n)
                                 for n in range(1, 101)))
            # Output processing as a terminal has it by default (OPOST, ONLCR): what is read
            # is what the driver made of the bytes written.
            master, slave = os.openpty()
            fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
            proc = subprocess.Popen([program("callbook")], stdin=slave, stdout=slave,
                                    stderr=slave, cwd=d, start_new_session=True,
                                    preexec_fn=lambda: fcntl.ioctl(0, termios.TIOCSCTTY, 0),
                                    env=dict(os.environ, LANG="C.UTF-8", TERM="xterm"))
            os.close(slave)
            self.addCleanup(os.close, master)
            self.addCleanup(lambda: proc.poll() is None and proc.kill())
            shown = b""
            for key, marker in ((b"", b"or 3"), (b"2", b"search for:"),
                                (b"smith\r", b"like to call")):
                os.write(master, key)
                deadline = time.monotonic() + 5
                while marker not in shown:
                    self.assertTrue(select.select([master], [], [], deadline - time.monotonic())[0],
                                    shown[-200:])
                    shown += os.read(master, 4096)
            self.assertGreater(shown.count(b"\r\n"), 80)  # a scrolled line each
            self.assertNotIn(b"\r\r\n", shown)
            os.write(master, b"0\r3")
            self.assertEqual(proc.wait(10), 0)


    def test_resize_repaints_the_waiting_menu_with_no_key(self):
        with TempDir() as d:
            terminal = self.spawn(d)
            terminal.read_new(b"or 3")
            fcntl.ioctl(terminal.master, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 80, 0, 0))
            repaint = terminal.read_new(b"or 3")
            self.assertIn(b"\x1b[2J", repaint)
            for _, text in MENU_ROWS:
                self.assertIn(text.encode(), repaint)
            terminal.write(b"3")
            self.assertEqual(terminal.proc.wait(10), 0)

    def test_no_pause_unless_input_and_output_are_both_the_terminal(self):
        for piped in ("stdin", "stdout"):
            with self.subTest(piped=piped), TempDir() as d:
                master, slave = os.openpty()
                self.addCleanup(os.close, master)
                fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 25, 80, 0, 0))
                proc = subprocess.Popen(
                    [program("callbook")], cwd=d, stderr=slave, start_new_session=True,
                    stdin=subprocess.PIPE if piped == "stdin" else slave,
                    stdout=subprocess.PIPE if piped == "stdout" else slave,
                    env=dict(os.environ, LANG="C.UTF-8"))
                os.close(slave)
                self.addCleanup(lambda p=proc: p.poll() is None and p.kill())
                if piped == "stdin":
                    proc.stdin.write(b"2")  # no contacts file: the search stops the program
                    proc.stdin.close()
                else:
                    os.write(master, b"2")
                self.assertEqual(proc.wait(10), 53)  # ended without waiting for a key
                if piped == "stdout":
                    out = proc.stdout.read()
                    proc.stdout.close()
                else:
                    out = b""
                    while select.select([master], [], [], 1)[0]:
                        try:
                            out += os.read(master, 4096)
                        except OSError:
                            break
                self.assertIn(b"File not found in module CALLBOOK at address ", out)
                self.assertNotIn(b"Hit any key", out)


if __name__ == "__main__":
    unittest.main()
