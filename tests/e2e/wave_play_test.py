#!/usr/bin/env python3
"""wave-play run as a user runs it: through a private PulseAudio server's
null sink, whose monitor parec records (the server of sound_server_test.py),
and on a pseudo-terminal where it shows its status line and takes keys.

What the sink hears must be the song's own words, those that wave-export
writes, from the frame asked for: from a bar with --from, round a range
with --loop (its seam without a gap), and, with --watch, the words of each
song saved at the frames after its switch, the old song playing on through
a save that does not read. Ctrl-C, q, a closed terminal and a server that
stops answering end it in time, with the terminal as it was; Ctrl-Z under a
shell gives the terminal back until fg. Without a device, with a song that
does not read and with a usage slip, it says so in one line and exits 1 or 2.

The cases that need the server are skipped (exit code 77 when all are) where
it cannot start.

usage: wave_play_test.py --play PATH --export PATH [unittest options]
"""

import argparse
import fcntl
import os
import pty
import select
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import termios
import threading
import time
import unittest
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from sound_server_test import (FRAME_BYTES, FRAMES_PER_SECOND, TOOL_TIMEOUT_SECONDS,  # noqa: E402
                               first_difference, read_file, run_tests, start_class_server, start_recording,
                               wait_for)

PLAY = None
EXPORT = None

# A bar: 16 units of 2756 frames.
BAR_FRAMES = 16 * 2756
# Four bars of a tune on channel 1, a bass on channel 2 and a beat of
# channel 10's noise; each saved song differs from the one before in every
# bar, so that the first word that differs is where the switch came.
SONG = """title = "{title}"

[[render]]
channel = 1
mix = 0.09
left = 1.0
right = 0.8
steps = "( {a} - {b} - {c} - {b} - )*8"

[[render]]
channel = 2
mix = 0.05
left = 0.9
right = 1.0
steps = "( {bass} - - - )*16"

[[render]]
channel = 10
mix = 0.2
left = 1.0
right = 1.0
steps = "( E2 - . . )*16"
"""
SONG_A = SONG.format(title="A", a="C5", b="E5", c="G5", bass="C3")
SONG_B = SONG.format(title="B", a="D5", b="F5", c="A5", bass="D3")
SONG_C = SONG.format(title="C", a="E4", b="G4", c="B4", bass="E3")
DAMAGED = SONG_A.replace('steps = "( E2', 'steps = "( Q2')
# Song A faster and swung: a unit of 2205 frames, each pair's first 2646.
SWUNG = SONG_A.replace('title = "A"', 'title = "A, swung"\ntempo = 150\nswing = 0.6')
SWUNG_BAR_FRAMES = 16 * 2205

# Long enough for a song of four bars and its tail, rendered and heard.
PLAY_TIMEOUT_SECONDS = 60
# After a key or a signal the stream must be gone within this.
STREAM_END_SECONDS = 2.0
# A server that does not answer is given up within a few seconds (5): the
# player must have ended within this.
FROZEN_SERVER_SECONDS = 20


def words_of_wav(path):
    with wave.open(path, "rb") as wav:
        return wav.readframes(wav.getnframes())


def leading_silence(words):
    """Bytes of whole silent frames at the start."""
    silent = len(words) - len(words.lstrip(b"\0"))
    return silent - silent % FRAME_BYTES


def sound_of(words):
    """`words` up to the end of its last frame that is not silent."""
    stripped = len(words.rstrip(b"\0"))
    return words[:-(-stripped // FRAME_BYTES) * FRAME_BYTES]


def aligned(recording, expected):
    """The recording from where `expected` begins in it: both start with the
    same silence, if any, once the silence before the player is taken off."""
    return recording[leading_silence(recording) - leading_silence(expected):]


class WavePlayRun:
    """One run of wave-play with its standard streams in files."""

    def __init__(self, test, name, arguments, env, stdin=subprocess.DEVNULL):
        self.stdout_path = os.path.join(test.work, name + ".stdout")
        self.stderr_path = os.path.join(test.work, name + ".stderr")
        with open(self.stdout_path, "wb") as out, open(self.stderr_path, "wb") as err:
            self.process = subprocess.Popen([PLAY, *arguments], stdin=stdin, stdout=out, stderr=err, env=env,
                                            cwd=test.work)
        test.addCleanup(self.kill)

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()

    def stderr(self):
        return read_file(self.stderr_path)

    def stdout(self):
        return read_file(self.stdout_path)


class WithoutASound(unittest.TestCase):
    """What needs no server: refusals, each in one line."""

    def setUp(self):
        work = tempfile.TemporaryDirectory(prefix="wave-play.")
        self.addCleanup(work.cleanup)
        self.work = work.name
        with open(os.path.join(self.work, "damaged.toml"), "w") as song:
            song.write(DAMAGED)
        with open(os.path.join(self.work, "song.toml"), "w") as song:
            song.write(SONG_A)

    def run_play(self, arguments, env_update):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(env_update)
        run = WavePlayRun(self, "refused", arguments, env)
        return run.process.wait(timeout=PLAY_TIMEOUT_SECONDS), run.stderr(), run.stdout()

    def test_each_refusal_is_one_line_with_its_exit_code(self):
        nowhere = {"SDL_AUDIODRIVER": "pulseaudio", "PULSE_SERVER": "unix:" + os.path.join(self.work, "none")}
        for arguments, env, code, line in (
                (["song.toml"], {"SDL_AUDIODRIVER": "dummy"}, 1,
                 b"wave-play: no sound device to play on (none answers, or the sound server does not)\n"),
                (["song.toml"], nowhere, 1,
                 b"wave-play: no sound device to play on (none answers, or the sound server does not)\n"),
                (["damaged.toml"], nowhere, 2, b"damaged.toml:22:12: "),
                (["missing\x1b.toml"], nowhere, 2, b"missing\\x1B.toml:1:1: cannot read the song: No such file"),
                (["--solo", "4", "song.toml"], nowhere, 2,
                 b"wave-play: --solo 4: the song has 3 tracks, numbered from 1 in the order written\n"),
                (["--from", "b3", "--loop", "b1-b2", "song.toml"], nowhere, 2,
                 b"wave-play: --from b3 lies outside --loop b1-b2\n"),
                (["--from", "4:00"], nowhere, 2, b"wave-play: --from 4:00 lies beyond the 3:00 that a song can last\n"),
                (["--loud"], nowhere, 2, b"wave-play: unknown option '--loud'\nTry 'wave-play --help'.\n"),
        ):
            with self.subTest(arguments=arguments, env=env):
                returncode, stderr, stdout = self.run_play(arguments, env)
                self.assertEqual(returncode, code, stderr)
                self.assertTrue(stderr.startswith(line), stderr)
                self.assertEqual(stderr.count(b"\n"), 2 if b"Try" in line else 1, stderr)
                self.assertEqual(stdout, b"")


    def test_the_usage_and_the_version_fail_where_standard_output_takes_nothing(self):
        for arguments, full, line in ((["--help"], True, b"wave-play: cannot write the usage: No space left on device\n"),
                                      (["--version"], False, b"wave-play: cannot write the version: Bad file descriptor\n")):
            with self.subTest(arguments=arguments), open("/dev/full", "wb") as device_full:
                run = subprocess.run([PLAY, *arguments], stdin=subprocess.DEVNULL, capture_output=False,
                                     stdout=device_full if full else None, stderr=subprocess.PIPE,
                                     preexec_fn=None if full else lambda: os.close(1), timeout=PLAY_TIMEOUT_SECONDS)
                self.assertEqual(run.returncode, 1)
                self.assertEqual(run.stderr, line)


class ThroughASoundServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_class_server(cls)
        cls.words = {}
        for name, text in (("a", SONG_A), ("b", SONG_B), ("c", SONG_C), ("swung", SWUNG)):
            path = os.path.join(cls.work, name + ".toml")
            with open(path, "w") as song:
                song.write(text)
            wav = os.path.join(cls.work, name + ".wav")
            subprocess.run([EXPORT, "--song", path, wav], check=True, stderr=subprocess.DEVNULL,
                           timeout=PLAY_TIMEOUT_SECONDS)
            cls.words[name] = words_of_wav(wav)

    def setUp(self):
        self.assertTrue(wait_for(lambda: self.server.streams_playing() == 0, TOOL_TIMEOUT_SECONDS),
                        "a stream of an earlier player still plays")

    def player_environment(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["SDL_AUDIODRIVER"] = "pulseaudio"
        return self.server.client_environment(env)

    def start_recording(self, name):
        return start_recording(self, self.server, os.path.join(self.work, name + ".raw"))

    def sound_recorded(self, path):
        """Frames recorded since the first that is not silent."""
        recorded = read_file(path)
        return (len(recorded) - leading_silence(recorded)) // FRAME_BYTES

    def play_to_the_end(self, name, arguments):
        """Runs wave-play to its own end while recording; returns what was
        recorded."""
        recording, stop_recorder = self.start_recording(name)
        run = WavePlayRun(self, name, arguments, self.player_environment())
        returncode = run.process.wait(timeout=PLAY_TIMEOUT_SECONDS)
        stop_recorder()
        self.assertEqual(returncode, 0, run.stderr())
        self.assertEqual(run.stderr(), b"", "a status line or a message where standard error is no terminal")
        self.assertEqual(run.stdout(), b"")
        return read_file(recording)

    def assert_heard(self, recording, expected, what):
        got = aligned(recording, expected)
        at = first_difference(got, expected)
        self.assertEqual(at, len(expected), f"{what}: the recording departs at frame {at // FRAME_BYTES} of "
                                             f"{len(expected) // FRAME_BYTES}")
        rest = got[len(expected):]
        self.assertEqual(rest.count(0), len(rest), f"{what}: sound after the song's last sound")

    def test_from_a_bar_plays_the_songs_words_from_that_bar_to_its_last_sound(self):
        for song, bar in (("a", BAR_FRAMES), ("swung", SWUNG_BAR_FRAMES)):
            with self.subTest(song=song):
                recording = self.play_to_the_end("from-" + song, ["--from", "b3", song + ".toml"])
                self.assert_heard(recording, sound_of(self.words[song])[2 * bar * FRAME_BYTES:], "--from b3")

    def test_from_past_the_songs_last_sound_is_refused_once_the_end_is_known(self):
        run = WavePlayRun(self, "past", ["--from", "b6", "a.toml"], self.player_environment())
        self.assertEqual(run.process.wait(timeout=PLAY_TIMEOUT_SECONDS), 2)
        self.assertEqual(run.stderr(), b"wave-play: --from b6 lies past the song's last sound, at 0:09\n")

    def test_a_loop_repeats_its_range_without_a_gap(self):
        start = int(2.5 * FRAMES_PER_SECOND)
        end = 2 * BAR_FRAMES
        loop = self.words["a"][start * FRAME_BYTES:end * FRAME_BYTES]
        expected = (loop * 3)[:int(2.5 * len(loop))]
        recording_path, stop_recorder = self.start_recording("loop")
        run = WavePlayRun(self, "loop", ["--loop", "2.5s-b2", "a.toml"], self.player_environment())
        heard = wait_for(lambda: run.process.poll() is not None or
                         self.sound_recorded(recording_path) >= len(expected) // FRAME_BYTES,
                         PLAY_TIMEOUT_SECONDS)
        self.assertTrue(heard and run.process.poll() is None, "the loop did not go round twice")
        run.process.send_signal(signal.SIGTERM)
        self.assertEqual(run.process.wait(timeout=TOOL_TIMEOUT_SECONDS), -signal.SIGTERM)
        stop_recorder()
        got = aligned(read_file(recording_path), expected)
        at = first_difference(got, expected)
        self.assertEqual(at, len(expected), f"the loop departs at frame {at // FRAME_BYTES}, "
                                            f"{at // FRAME_BYTES % len(loop) // FRAME_BYTES} into a round "
                                            f"of {len(loop) // FRAME_BYTES}")

    def test_a_watched_song_plays_on_as_saved_and_through_a_save_that_does_not_read(self):
        song = os.path.join(self.work, "watched.toml")
        with open(song, "w") as text:
            text.write(SONG_A)
        recording_path, stop_recorder = self.start_recording("watch")
        run = WavePlayRun(self, "watch", ["--watch", "watched.toml"], self.player_environment())

        def heard_for(seconds):
            self.assertTrue(wait_for(lambda: run.process.poll() is not None or
                                     self.sound_recorded(recording_path) >= seconds * FRAMES_PER_SECOND,
                                     PLAY_TIMEOUT_SECONDS), f"not {seconds} s heard")
            self.assertIsNone(run.process.poll(), "the player ended early: " + run.stderr().decode(errors="replace"))

        heard_for(0.5)
        with open(song, "w") as text:  # written in place, as most editors do
            text.write(DAMAGED)
        self.assertTrue(wait_for(lambda: b"\n" in run.stderr(), TOOL_TIMEOUT_SECONDS), "the damaged save went untold")
        heard_for(1.5)
        with open(song, "w") as text:
            text.write(SONG_B)
        heard_for(4)
        with open(song + ".new", "w") as text:  # a new file renamed over the old, as others do
            text.write(SONG_C)
        os.rename(song + ".new", song)
        self.assertEqual(run.process.wait(timeout=PLAY_TIMEOUT_SECONDS), 0, run.stderr())
        stop_recorder()

        self.assertEqual(run.stderr(), b"watched.toml:22:12: unknown step token 'Q2': a unit is a note (C4, F#3, "
                                       b"Gb5, n1 to n254), a chord (C4+E4+G4), - to hold or . to rest\n")
        a, b, c = (sound_of(self.words[name]) for name in "abc")
        got = aligned(read_file(recording_path), a)
        to_b = first_difference(got, a)
        self.assertGreater(to_b, int(1.5 * FRAMES_PER_SECOND) * FRAME_BYTES, "song B came before its save")
        to_c = to_b + first_difference(got[to_b:], b[to_b:])
        self.assertGreater(to_c, to_b + 2 * FRAMES_PER_SECOND * FRAME_BYTES, "song B was not heard")
        self.assertLess(to_c, len(c), "song C was not heard")
        at = first_difference(got[to_c:], c[to_c:])
        self.assertEqual(at, len(c) - to_c, f"after the switch to song C at frame {to_c // FRAME_BYTES}, "
                                            f"the recording departs from it {at // FRAME_BYTES} frames on")
        rest = got[len(c):]
        self.assertEqual(rest.count(0), len(rest), "sound after the last song's last sound")

    def start_on_a_terminal(self, name, arguments):
        """Starts wave-play with a pseudo-terminal of 100 columns as its
        controlling terminal and its three standard streams; returns the
        run, the master side, the slave side, what the terminal was set to
        before, what it showed so far, and a function that closes the
        terminal (its master side)."""
        master, slave = os.openpty()
        self.addCleanup(os.close, slave)
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 24, 100, 0, 0))
        before = termios.tcgetattr(slave)

        def controlling_terminal():
            fcntl.ioctl(0, termios.TIOCSCTTY, 0)

        process = subprocess.Popen([PLAY, *arguments], stdin=slave, stdout=slave, stderr=slave,
                                   env=self.player_environment(), cwd=self.work, start_new_session=True,
                                   preexec_fn=controlling_terminal)

        def end():
            if process.poll() is None:
                process.kill()
                process.wait()
        self.addCleanup(end)
        shown = bytearray()
        closing = threading.Event()

        def read_terminal():
            while not closing.is_set():
                if not select.select([master], [], [], 0.05)[0]:
                    continue
                try:
                    data = os.read(master, 4096)
                except OSError:
                    return
                if not data:
                    return
                shown.extend(data)
        reader = threading.Thread(target=read_terminal, daemon=True)
        reader.start()

        def close_terminal():
            if not closing.is_set():
                closing.set()
                reader.join()
                os.close(master)
        self.addCleanup(close_terminal)
        return process, master, slave, before, shown, close_terminal

    def test_keys_ctrl_c_and_a_stopped_server_end_it_in_time_with_the_terminal_restored(self):
        for ending in ("space then q", "the terminal closed", "Ctrl-C with the server stopped", "the server stopped"):
            with self.subTest(ending=ending):
                self.assertTrue(wait_for(lambda: self.server.streams_playing() == 0, TOOL_TIMEOUT_SECONDS))
                process, master, slave, before, shown, close_terminal = self.start_on_a_terminal(ending, ["a.toml"])
                self.assertTrue(wait_for(lambda: b"bar 1" in shown or process.poll() is not None,
                                         PLAY_TIMEOUT_SECONDS), "no status line")
                self.assertTrue(wait_for(lambda: self.server.streams_playing() == 1, TOOL_TIMEOUT_SECONDS))
                taken = termios.tcgetattr(slave)
                self.assertEqual(taken[3] & (termios.ICANON | termios.ECHO), 0, "keys are echoed or wait for Enter")
                self.assertNotEqual(taken[3] & termios.ISIG, 0, "Ctrl-C no longer interrupts")
                try:
                    if ending == "space then q":
                        os.write(master, b" ")
                        self.assertTrue(wait_for(lambda: b"paused" in shown, TOOL_TIMEOUT_SECONDS), "no pause")
                        os.write(master, b"q")
                        expected_end, limit = 0, STREAM_END_SECONDS
                    elif ending == "the terminal closed":
                        close_terminal()
                        expected_end, limit = -signal.SIGHUP, STREAM_END_SECONDS
                    else:
                        self.server.freeze()
                        if ending.startswith("Ctrl-C"):
                            os.write(master, b"\x03")
                            expected_end = -signal.SIGINT
                        else:
                            expected_end = 1
                        limit = FROZEN_SERVER_SECONDS
                    asked = time.monotonic()
                    try:
                        returncode = process.wait(timeout=limit)
                    except subprocess.TimeoutExpired:
                        returncode = None
                    took = time.monotonic() - asked
                finally:
                    self.server.thaw()
                self.assertEqual(returncode, expected_end, f"after {took:.1f} s: " + shown.decode(errors="replace"))
                if ending == "the terminal closed":
                    self.assertTrue(wait_for(lambda: self.server.streams_playing() == 0, STREAM_END_SECONDS),
                                    "the stream plays on after the terminal closed")
                    continue
                self.assertEqual(termios.tcgetattr(slave), before, "the terminal is not as it was")
                self.assertTrue(shown.endswith(b"\r\x1b[?25h"),
                                "the status line is not cleared, or the cursor not shown: " + repr(bytes(shown[-200:])))
                if ending == "the server stopped":
                    self.assertIn(b"\rwave-play: the sound device stopped answering\r\n", shown)
                if ending == "space then q":
                    self.assertTrue(wait_for(lambda: self.server.streams_playing() == 0, STREAM_END_SECONDS),
                                    "the stream plays on after q")


class UnderAShell(unittest.TestCase):
    """Ctrl-Z under a shell with job control: the play stops with the
    terminal as it was (the cursor shown), and fg brings it back."""

    @classmethod
    def setUpClass(cls):
        if shutil.which("bash") is None:
            raise unittest.SkipTest("no bash")
        start_class_server(cls)
        with open(os.path.join(cls.work, "a.toml"), "w") as song:
            song.write(SONG_A)

    def test_ctrl_z_stops_the_play_with_the_terminal_given_back_and_fg_goes_on(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env.update(SDL_AUDIODRIVER="pulseaudio", PS1="$ ", TERM="dumb")
        pid, terminal = pty.fork()
        if pid == 0:
            os.chdir(self.work)
            os.execvpe("bash", ["bash", "--norc", "--noprofile", "-i"], self.server.client_environment(env))
        self.addCleanup(os.close, terminal)

        def end_shell():
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        self.addCleanup(end_shell)
        shown = bytearray()

        def shows(text, timeout=PLAY_TIMEOUT_SECONDS):
            deadline = time.monotonic() + timeout
            while text not in shown and time.monotonic() < deadline:
                if select.select([terminal], [], [], 0.05)[0]:
                    try:
                        shown.extend(os.read(terminal, 4096))
                    except OSError:
                        break
            return text in shown

        os.write(terminal, f"{PLAY} --loop b1-b2 a.toml\n".encode())
        self.assertTrue(shows(b"bar 1"), "no status line: " + shown.decode(errors="replace"))
        os.write(terminal, b"\x1a")
        self.assertTrue(shows(b"Stopped"), "Ctrl-Z did not stop it: " + shown.decode(errors="replace"))
        stopped_at = shown.index(b"Stopped")
        self.assertIn(b"\x1b[?25h", shown[:stopped_at], "the cursor is still hidden while it is stopped")
        del shown[:]
        os.write(terminal, b"fg\n")
        self.assertTrue(shows(b"bar "), "the status line did not come back")
        del shown[:]
        os.write(terminal, b"q")
        self.assertTrue(shows(b"\x1b[?25h$ "), "q did not end it: " + shown.decode(errors="replace"))
        os.write(terminal, b"echo ended with $?\n")
        self.assertTrue(shows(b"ended with 0"), shown.decode(errors="replace"))


def main():
    global PLAY, EXPORT
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--play", required=True)
    parser.add_argument("--export", required=True)
    options, rest = parser.parse_known_args()
    PLAY, EXPORT = os.path.abspath(options.play), os.path.abspath(options.export)
    run_tests(rest)


if __name__ == "__main__":
    main()
