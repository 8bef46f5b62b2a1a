#!/usr/bin/env python3
"""The notice as a dialog on a display: a window named "Wave" that waits
until a key answers it, after which the player ends as usual.

Runs on a virtual display of its own (Xvfb picks a free display number), so
that tests in parallel do not meet. With --screenshots DIR it also saves a
picture of each dialog there, for a look at the drawn text.

usage: dialog_test.py --wave PATH [--screenshots DIR] [unittest options]
"""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from expected_run import EXPECTED_STDOUT, NOTICE_CAPTION, RUN_TIMEOUT_SECONDS  # noqa: E402

WAVE = None
SCREENSHOTS = None
DISPLAY_TIMEOUT_SECONDS = 30
TOOL_TIMEOUT_SECONDS = 30
# Long enough for a dialog that did not wait to have ended the run.
DIALOG_WAIT_SECONDS = 0.5


def start_virtual_display():
    """Starts Xvfb on a free display; returns (process, display name)."""
    ready_read, ready_write = os.pipe()
    # -noreset: by default the server resets whenever its last client leaves,
    # as each poll for the window does, and a player that connects during a
    # reset finds no display and falls back to the terminal.
    server = subprocess.Popen(["Xvfb", "-displayfd", str(ready_write), "-nolisten", "tcp", "-noreset",
                               "-screen", "0", "800x600x24"],
                              pass_fds=(ready_write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    os.close(ready_write)
    number = b""
    deadline = time.monotonic() + DISPLAY_TIMEOUT_SECONDS
    os.set_blocking(ready_read, False)
    while not number.endswith(b"\n") and time.monotonic() < deadline and server.poll() is None:
        try:
            number += os.read(ready_read, 16)
        except BlockingIOError:
            time.sleep(0.01)
    os.close(ready_read)
    if not number.endswith(b"\n"):
        server.kill()
        server.wait()
        raise RuntimeError("Xvfb did not report a display")
    return server, ":" + number.decode().strip()


def player_environment(display, extra):
    """The caller's environment on the private display, with no sound device
    and no session bus named: the private display has none, and the player
    must not try to start one for it."""
    env = {k: v for k, v in os.environ.items() if k not in ("WAYLAND_DISPLAY", "DBUS_SESSION_BUS_ADDRESS")}
    env.update(extra, DISPLAY=display, SDL_AUDIODRIVER="wave-e2e-no-such-driver")
    return env


def window_named(name, env):
    """Identifier of a top-level window with this name, or None."""
    tree = subprocess.run(["xwininfo", "-root", "-children"], env=env, capture_output=True, text=True,
                          timeout=TOOL_TIMEOUT_SECONDS).stdout
    found = re.search(r'^\s*(0x[0-9a-f]+) "' + re.escape(name) + r'":', tree, re.MULTILINE)
    return found.group(1) if found else None


def wait_until(predicate, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() >= deadline:
            return False
        time.sleep(0.05)
    return True


class ShowsADialogOnADisplay(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.server, cls.display = start_virtual_display()

    @classmethod
    def tearDownClass(cls):
        cls.server.terminate()
        cls.server.wait(timeout=TOOL_TIMEOUT_SECONDS)

    def test_the_dialog_waits_for_its_key_and_the_player_then_ends(self):
        cases = [
            # A locale that is not UTF-8 draws the text all the same.
            ("Return", {"LC_ALL": "C"}),
            ("Escape", {"LC_ALL": "", "LANG": "C.UTF-8"}),
        ]
        for key, locale in cases:
            with self.subTest(key=key, locale=locale):
                env = player_environment(self.display, locale)

                def answer(player, window):
                    self.save_screenshot(window, key, env)
                    subprocess.run(["xdotool", "windowfocus", "--sync", window], env=env, check=True,
                                   timeout=TOOL_TIMEOUT_SECONDS)
                    subprocess.run(["xdotool", "key", key], env=env, check=True, timeout=TOOL_TIMEOUT_SECONDS)

                returncode, stdout, stderr = self.run_until_dialog(env, answer)
                self.assertEqual(returncode, 0)
                self.assertEqual(stdout, EXPECTED_STDOUT)
                self.assertEqual(stderr, b"", "the notice went to the terminal as well")
                self.assertIsNone(window_named(NOTICE_CAPTION, env), "the dialog is still shown")

    def test_a_signal_while_the_dialog_waits_ends_the_player_and_its_dialog(self):
        # Sent to the player's process group, as Ctrl-C sends it to a
        # terminal's job and timeout to its command; through a device that
        # plays, so that the sound library has started all it starts.
        env = player_environment(self.display, {})
        env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=os.devnull, SDL_DISKAUDIODELAY="20")
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal_number.name):
                returncode, stdout, stderr = self.run_until_dialog(
                    env, lambda player, window: os.killpg(player.pid, signal_number))
                self.assertEqual(returncode, -signal_number)
                self.assertEqual(stdout, EXPECTED_STDOUT)
                self.assertEqual(stderr, b"")
                self.assertTrue(wait_until(lambda: window_named(NOTICE_CAPTION, env) is None, TOOL_TIMEOUT_SECONDS),
                                "the dialog outlived the player")

    def run_until_dialog(self, env, answer):
        """Runs the player until its dialog is shown and has waited a while,
        then calls answer(player, window) and returns (exit code, stdout,
        stderr) once the player has ended."""
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            player = subprocess.Popen([WAVE], stdin=subprocess.PIPE, stdout=out, stderr=err, env=env,
                                      start_new_session=True)
            try:
                window = None
                deadline = time.monotonic() + RUN_TIMEOUT_SECONDS
                while window is None and player.poll() is None and time.monotonic() < deadline:
                    window = window_named(NOTICE_CAPTION, env)
                    time.sleep(0.05)
                self.assertIsNotNone(window, "no window named Wave")
                time.sleep(DIALOG_WAIT_SECONDS)
                self.assertIsNone(player.poll(), "the dialog did not wait")
                answer(player, window)
                returncode = player.wait(timeout=TOOL_TIMEOUT_SECONDS)
            finally:
                if player.poll() is None:
                    os.killpg(player.pid, signal.SIGKILL)
                    player.wait()
                player.stdin.close()
            out.seek(0)
            err.seek(0)
            return returncode, out.read(), err.read()

    def save_screenshot(self, window, key, env):
        if SCREENSHOTS is None:
            return
        if shutil.which("import") is None:
            self.fail("--screenshots needs ImageMagick's import")
        os.makedirs(SCREENSHOTS, exist_ok=True)
        subprocess.run(["import", "-window", window, os.path.join(SCREENSHOTS, f"dialog-{key}.png")], env=env,
                       check=True, timeout=TOOL_TIMEOUT_SECONDS)


def main():
    global WAVE, SCREENSHOTS
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wave", required=True)
    parser.add_argument("--screenshots")
    options, rest = parser.parse_known_args()
    WAVE, SCREENSHOTS = options.wave, options.screenshots
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
