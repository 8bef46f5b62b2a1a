#!/usr/bin/env python3
"""The player run as a user runs it, with no display: what it plays, what it
prints, and how it ends, with a device and without one.

usage: playback_test.py --wave PATH --write-pcm PATH [unittest options]
"""

import argparse
import os
import re
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_playback as capture  # noqa: E402
from expected_run import EXPECTED_STDOUT, RUN_TIMEOUT_SECONDS, TERMINAL_NOTICE  # noqa: E402

WAVE = None
WRITE_PCM = None
# Long enough for a notice that did not wait to have ended the run.
NOTICE_WAIT_SECONDS = 0.5
# A device that does not close is let go within a few seconds (5): OK must
# end the program well within this.
STUCK_DEVICE_EXIT_SECONDS = 20


def without_display(extra):
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(extra)
    return env


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return predicate()


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


class PlayerTest(unittest.TestCase):
    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="wave-e2e.")
        self.addCleanup(work.cleanup)
        self.work = work.name

    def run_until_notice(self, env, signal_number=None, end_timeout=RUN_TIMEOUT_SECONDS):
        """Runs the player, checks that its notice waits on the terminal,
        answers it with Enter (or sends the signal to the player's process
        group, as Ctrl-C does to a terminal's job), and returns (exit code,
        stdout, stderr); the exit code is None when the player did not end
        within end_timeout seconds of the answer."""
        stdout_path = os.path.join(self.work, "stdout")
        stderr_path = os.path.join(self.work, "stderr")
        with open(stdout_path, "wb") as out, open(stderr_path, "wb") as err:
            player = subprocess.Popen([WAVE], stdin=subprocess.PIPE, stdout=out, stderr=err, env=env,
                                      start_new_session=True)
            try:
                shown = wait_for(lambda: read_file(stderr_path).endswith(TERMINAL_NOTICE), RUN_TIMEOUT_SECONDS)
                time.sleep(NOTICE_WAIT_SECONDS)
                still_waiting = player.poll() is None
                if signal_number is None:
                    player.communicate(b"\n", timeout=end_timeout)
                elif still_waiting:
                    # Input stays open: its end would count as OK.
                    os.killpg(player.pid, signal_number)
                    player.wait(timeout=end_timeout)
            except subprocess.TimeoutExpired:
                pass
            finally:
                ended = player.poll() is not None
                if player.poll() is None:
                    player.kill()
                    player.wait()
                player.stdin.close()
        stderr = read_file(stderr_path)
        self.assertTrue(shown, f"no notice on stderr: {stderr!r}")
        self.assertTrue(still_waiting, "the notice did not wait for Enter")
        return player.returncode if ended else None, read_file(stdout_path), stderr


class PlaysThroughTheDevice(PlayerTest):
    @classmethod
    def setUpClass(cls):
        with tempfile.TemporaryDirectory(prefix="wave-e2e-pcm.") as work:
            path = os.path.join(work, "piece.pcm")
            subprocess.run([WRITE_PCM, path], check=True, stdout=subprocess.DEVNULL, timeout=RUN_TIMEOUT_SECONDS)
            cls.rendered = read_file(path)

    def test_the_device_plays_the_rendered_block_once_then_silence(self):
        for args in ([], ["--help", "-v", "piece.wav", "日本語", ""]):
            with self.subTest(args=args):
                played, start = capture.capture_block(WAVE, args, expected=self.rendered)

                self.assertEqual(played.returncode, 0)
                self.assertEqual(played.stdout, EXPECTED_STDOUT)
                self.assertEqual(played.stderr, TERMINAL_NOTICE, "the disk output printed messages of its own")
                self.assertIsNotNone(start, f"the rendered block is not at any device buffer boundary "
                                            f"of the {len(played.device)} bytes played")
                end = start + capture.BLOCK_BYTES
                self.assertTrue(capture.is_silent(played.device[:start]), "sound before the block")
                self.assertTrue(capture.is_silent(played.device[end:]), "sound after the block")
                self.assertGreater(len(played.device), end, "the device stopped at the end of the block")

    def test_end_of_input_dismisses_the_notice_while_the_block_plays(self):
        device_path = os.path.join(self.work, "device.raw")
        run = subprocess.run([WAVE], stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT_SECONDS,
                             env=capture.disk_device_environment(device_path, 5))
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stdout, EXPECTED_STDOUT)
        self.assertTrue(run.stderr.endswith(TERMINAL_NOTICE), run.stderr)
        # Closed at once: what was played is silence and then a start of the
        # block, which at 5 ms per buffer is far from its end.
        played = read_file(device_path)
        start = capture.first_sound(played)
        if start is not None:
            heard = played[start:]
            self.assertLess(len(heard), capture.BLOCK_BYTES)
            self.assertEqual(heard, self.rendered[:len(heard)])


def alsa_config_without_overrides(work):
    """The system's ALSA configuration without the files that may route its
    default device elsewhere (a sound server, a user's .asoundrc)."""
    with open("/usr/share/alsa/alsa.conf") as system_config:
        text = system_config.read()
    path = os.path.join(work, "alsa.conf")
    with open(path, "w") as config:
        config.write(re.sub(r"^@hooks \[.*?^\]\n", "", text, count=1, flags=re.DOTALL | re.MULTILINE))
    return path


def alsa_complaint(env):
    """What the ALSA library prints on stderr when a program that leaves its
    messages alone opens the default device in env."""
    probe = ("import ctypes\n"
             "alsa = ctypes.CDLL('libasound.so.2')\n"
             "pcm = ctypes.c_void_p()\n"
             "alsa.snd_pcm_open(ctypes.byref(pcm), b'default', 0, 0)\n")
    return subprocess.run([sys.executable, "-c", probe], env=env, capture_output=True, timeout=60).stderr


class GoesOnWithoutADevice(PlayerTest):
    def test_no_device_means_no_sound_and_nothing_printed_but_the_notice(self):
        cases = {
            "no audio driver at all": {"SDL_AUDIODRIVER": "wave-e2e-no-such-driver"},
            "ALSA without a card": {"SDL_AUDIODRIVER": "alsa",
                                    "ALSA_CONFIG_PATH": alsa_config_without_overrides(self.work),
                                    "ALSA_CARD": "WaveE2eNoSuchCard"},
        }
        self.assertIn(b"cannot find card", alsa_complaint(without_display(cases["ALSA without a card"])),
                      "the ALSA case does not exercise a missing card")
        for name, extra in cases.items():
            with self.subTest(name):
                returncode, stdout, stderr = self.run_until_notice(without_display(extra))

                self.assertEqual(returncode, 0)
                self.assertEqual(stdout, EXPECTED_STDOUT)
                self.assertEqual(stderr, TERMINAL_NOTICE)

    def test_a_signal_while_the_notice_waits_ends_the_player_by_that_signal(self):
        # Through a device that plays, so that the sound library has started
        # all it starts: nothing may catch the signal and leave the notice up
        # or count the signal as OK.
        env = without_display({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.devnull,
                               "SDL_DISKAUDIODELAY": "20"})
        for signal_number in (signal.SIGINT, signal.SIGTERM):
            with self.subTest(signal_number.name):
                returncode, stdout, stderr = self.run_until_notice(env, signal_number)

                self.assertEqual(returncode, -signal_number)
                self.assertEqual(stdout, EXPECTED_STDOUT)
                self.assertEqual(stderr, TERMINAL_NOTICE)

    def test_a_device_that_never_answers_its_close_does_not_hold_the_exit(self):
        # The disk output with 49 days between buffers: its audio thread
        # sleeps, and the close that waits for it would sleep as long.
        env = without_display({"SDL_AUDIODRIVER": "disk", "SDL_DISKAUDIOFILE": os.devnull,
                               "SDL_DISKAUDIODELAY": "-1"})
        returncode, stdout, stderr = self.run_until_notice(env, end_timeout=STUCK_DEVICE_EXIT_SECONDS)

        self.assertEqual(returncode, 0, f"OK did not end the player within {STUCK_DEVICE_EXIT_SECONDS} s")
        self.assertEqual(stdout, EXPECTED_STDOUT)
        self.assertEqual(stderr, TERMINAL_NOTICE)

    def test_end_of_input_counts_as_ok(self):
        run = subprocess.run([WAVE], stdin=subprocess.DEVNULL, capture_output=True, timeout=RUN_TIMEOUT_SECONDS,
                             env=without_display({"SDL_AUDIODRIVER": "wave-e2e-no-such-driver"}))
        self.assertEqual(run.returncode, 0)
        self.assertEqual(run.stdout, EXPECTED_STDOUT)
        self.assertEqual(run.stderr, TERMINAL_NOTICE)


def main():
    global WAVE, WRITE_PCM
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wave", required=True)
    parser.add_argument("--write-pcm", required=True)
    options, rest = parser.parse_known_args()
    WAVE, WRITE_PCM = options.wave, options.write_pcm
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
