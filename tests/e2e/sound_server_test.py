#!/usr/bin/env python3
"""The player through a real sound server: a private PulseAudio daemon with
one null sink in the piece's own format (22,050 frames per second, 16-bit
little-endian, stereo), whose monitor parec records.

The recording must hold the whole piece, bit for bit and in order, after
whatever silence came before it; OK must then end the stream at once. Under
memory pressure, where the server's client library fails to map its shared
memory, nothing but the notice may appear on standard error. A server that
stops answering (stopped with SIGSTOP), before the start or while the
notice waits, is a device that cannot be opened: the notice still comes and
OK still ends the program, with exit code 0, soon.

The daemon runs in a temporary directory and is started and stopped here.
Where it cannot start (not installed, or it does not come up), the test is
skipped and says why; the exit code is then 77.

usage: sound_server_test.py --wave PATH --write-pcm PATH [--sanitized] [unittest options]
"""

import argparse
import os
import resource
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from expected_run import EXPECTED_STDOUT, RUN_TIMEOUT_SECONDS, TERMINAL_NOTICE  # noqa: E402

WAVE = None
WRITE_PCM = None
SANITIZED = False
SKIPPED_EXIT_CODE = 77

SINK = "wave_test"
FRAME_BYTES = 4
FRAMES_PER_SECOND = 22050
DAEMON_START_SECONDS = 30
TOOL_TIMEOUT_SECONDS = 30
# The piece is heard in real time: its last sound comes about 66 s into it.
PLAY_TIMEOUT_SECONDS = RUN_TIMEOUT_SECONDS + 120
# Recorded beyond the last sound, to show that only silence follows it.
AFTER_THE_PIECE_SECONDS = 0.5
# After OK the stream must be gone within this; the block had about 90 s left.
STREAM_END_SECONDS = 2.0
# Enough for the player to start, too little for the client library to map
# the server's shared memory.
TIGHT_ADDRESS_SPACE_BYTES = 200 * 1024 * 1024
POLL_SECONDS = 0.05
# A server that does not answer is given up within a few seconds (5) at the
# open and again at the close: after the progress lines the notice must come
# within this, and after OK the program must end within it. (The server's
# client library itself gives up a server that does not answer only after
# 30 seconds, and waits for a stream's server forever.)
FROZEN_SERVER_SECONDS = 20
# A unix socket's path holds at most 107 bytes.
LONGEST_SOCKET_PATH = 100


def read_file(path):
    with open(path, "rb") as f:
        return f.read()


def wait_for(predicate, timeout):
    deadline = time.monotonic() + timeout
    while not predicate():
        if time.monotonic() >= deadline:
            return False
        time.sleep(POLL_SECONDS)
    return True


def first_sound(words):
    """Byte offset of the first frame that is not silent, or None."""
    silence = len(words) - len(words.lstrip(b"\0"))
    offset = silence - silence % FRAME_BYTES
    return offset if offset + FRAME_BYTES <= len(words) else None


def end_of_sound(words):
    """Byte offset just past the last frame that is not silent."""
    end = len(words) - len(words) % FRAME_BYTES
    stripped = words[:end].rstrip(b"\0")
    return -(-len(stripped) // FRAME_BYTES) * FRAME_BYTES


def first_difference(a, b):
    for index, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return index
    return min(len(a), len(b))


class PrivateSoundServer:
    """A PulseAudio daemon of our own with one null sink, in `work`.

    Its sink does not rewind: a sink that rewinds renders again what it had
    already handed its monitor when a stream joins, and the recording would
    lose or repeat frames there."""

    def __init__(self, work):
        self.work = work
        self.socket = os.path.join(work, "native")
        self.log = os.path.join(work, "daemon.log")
        self.process = None

    def client_environment(self, base):
        """`base` with the clients pointed at this daemon and no other."""
        env = dict(base)
        env.update(PULSE_SERVER="unix:" + self.socket,
                   PULSE_CLIENTCONFIG=os.path.join(self.work, "client.conf"),
                   PULSE_COOKIE=os.path.join(self.work, "cookie"))
        return env

    def start(self):
        """Starts the daemon; returns None, or why it could not start."""
        with open(os.path.join(self.work, "client.conf"), "w") as conf:
            conf.write("autospawn = no\n")
        home = os.path.join(self.work, "home")
        runtime = os.path.join(self.work, "runtime")
        os.makedirs(home)
        os.makedirs(runtime, mode=0o700)
        env = {
            "PATH": os.environ.get("PATH", "/usr/bin:/bin"),
            "HOME": home,
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_STATE_HOME": os.path.join(home, "state"),
            "XDG_RUNTIME_DIR": runtime,
            "PULSE_RUNTIME_PATH": os.path.join(runtime, "pulse"),
            "PULSE_STATE_PATH": os.path.join(home, "state"),
            "DBUS_SESSION_BUS_ADDRESS": "disabled:",
            "LC_ALL": "C",
        }
        command = [
            "pulseaudio", "--daemonize=no", "-n", "--use-pid-file=no", "--system=no", "--exit-idle-time=-1",
            "--disallow-exit", "--realtime=no", "--high-priority=no", "--no-cpu-limit",
            "--log-target=stderr", "--log-level=notice",
            "-L", f"module-native-protocol-unix socket={self.socket} auth-anonymous=1",
            "-L", f"module-null-sink sink_name={SINK} rate={FRAMES_PER_SECOND} format=s16le channels=2 norewinds=1",
        ]
        with open(self.log, "wb") as log:
            self.process = subprocess.Popen(command, stdin=subprocess.DEVNULL, stdout=log, stderr=log, env=env)
        if wait_for(lambda: self.process.poll() is not None or self.answers(), DAEMON_START_SECONDS) \
                and self.process.poll() is None:
            return None
        returncode = self.process.poll()
        log = read_file(self.log).decode(errors="replace").strip()
        state = f"exited with {returncode}" if returncode is not None else "did not answer"
        return f"the PulseAudio daemon {state}: {log.splitlines()[-1] if log else 'it said nothing'}"

    def answers(self):
        return self.pactl("info").returncode == 0

    def pactl(self, *args):
        return subprocess.run(["pactl", *args], env=self.client_environment(os.environ), capture_output=True,
                              timeout=TOOL_TIMEOUT_SECONDS)

    def streams_playing(self):
        """How many streams play into the sink."""
        listed = self.pactl("list", "short", "sink-inputs")
        return len(listed.stdout.splitlines()) if listed.returncode == 0 else -1

    def freeze(self):
        """Stops the daemon where it stands, its socket open: it takes
        connections and answers nothing."""
        self.process.send_signal(signal.SIGSTOP)

    def thaw(self):
        self.process.send_signal(signal.SIGCONT)

    def stop(self):
        if self.process is not None and self.process.poll() is None:
            self.thaw()
            self.process.terminate()
            try:
                self.process.wait(timeout=TOOL_TIMEOUT_SECONDS)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_recording(test, server, path):
    """Has parec record the sink's monitor into `path` until the function it
    returns is called, or the test ends; returns (path, that function)."""
    recording = open(path, "wb")
    recorder = subprocess.Popen(
        ["parec", f"--device={SINK}.monitor", f"--rate={FRAMES_PER_SECOND}", "--format=s16le", "--channels=2",
         "--raw", "--latency-msec=20"],
        stdout=recording, stderr=subprocess.DEVNULL, env=server.client_environment(os.environ))
    recording.close()

    def stop_recorder():
        if recorder.poll() is None:
            recorder.terminate()
            recorder.wait(timeout=TOOL_TIMEOUT_SECONDS)
    test.addCleanup(stop_recorder)
    test.assertTrue(wait_for(lambda: os.path.getsize(path) > 0 or recorder.poll() is not None,
                             TOOL_TIMEOUT_SECONDS) and recorder.poll() is None, "parec recorded nothing")
    return path, stop_recorder


def work_directory():
    """A temporary directory short enough to hold the daemon's socket."""
    work = tempfile.mkdtemp(prefix="wave-pulse.")
    if len(os.path.join(work, "native")) > LONGEST_SOCKET_PATH:
        os.rmdir(work)
        work = tempfile.mkdtemp(prefix="wave-pulse.", dir="/tmp")
    return work


def start_class_server(cls):
    """Gives the test class `cls` a work directory (cls.work) and a private
    server in it (cls.server), both gone after its tests; skips the class,
    saying why, where the server cannot start."""
    missing = [tool for tool in ("pulseaudio", "parec", "pactl") if shutil.which(tool) is None]
    if missing:
        raise unittest.SkipTest(f"not installed: {', '.join(missing)} (packages pulseaudio, pulseaudio-utils)")
    cls.work = work_directory()
    cls.addClassCleanup(shutil.rmtree, cls.work, ignore_errors=True)
    cls.server = PrivateSoundServer(cls.work)
    cls.addClassCleanup(cls.server.stop)
    why_not = cls.server.start()
    if why_not is not None:
        raise unittest.SkipTest(why_not)


class PlaysThroughASoundServer(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        start_class_server(cls)
        path = os.path.join(cls.work, "piece.pcm")
        subprocess.run([WRITE_PCM, path], check=True, stdout=subprocess.DEVNULL, timeout=RUN_TIMEOUT_SECONDS)
        cls.piece = read_file(path)

    def player_environment(self):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        env["SDL_AUDIODRIVER"] = "pulseaudio"
        return self.server.client_environment(env)

    def start_player(self, name, preexec_fn=None):
        out = open(os.path.join(self.work, name + ".stdout"), "w+b")
        err = open(os.path.join(self.work, name + ".stderr"), "w+b")
        self.addCleanup(out.close)
        self.addCleanup(err.close)
        player = subprocess.Popen([WAVE], stdin=subprocess.PIPE, stdout=out, stderr=err,
                                  env=self.player_environment(), preexec_fn=preexec_fn)

        def end_player():
            if player.poll() is None:
                player.kill()
                player.wait()
            player.stdin.close()
        self.addCleanup(end_player)
        return player, err.name, out.name

    def assert_only_the_notice(self, stderr_path):
        stderr = read_file(stderr_path)
        self.assertTrue(stderr == TERMINAL_NOTICE, "standard error holds more than the notice:\n"
                        + stderr.decode(errors="replace"))

    def start_recording(self):
        return start_recording(self, self.server, os.path.join(self.work, "monitor.raw"))

    def test_the_sink_hears_the_whole_piece_and_ok_ends_the_stream_at_once(self):
        piece_start = first_sound(self.piece)
        piece_end = end_of_sound(self.piece)
        heard = self.piece[piece_start:piece_end]
        recording_path, stop_recorder = self.start_recording()
        player, stderr_path, stdout_path = self.start_player("whole-piece")

        # The recording is long enough once it holds the silence before the
        # piece, the piece up to its last sound, and a little more.
        needed = None

        def recorded_enough():
            nonlocal needed
            if player.poll() is not None:
                return True
            if needed is None:
                start = first_sound(read_file(recording_path))
                if start is None:
                    return False
                needed = start + len(heard) + int(AFTER_THE_PIECE_SECONDS * FRAMES_PER_SECOND) * FRAME_BYTES
            return os.path.getsize(recording_path) >= needed

        self.assertTrue(wait_for(recorded_enough, PLAY_TIMEOUT_SECONDS), "the piece did not come to its end")
        self.assertIsNone(player.poll(), "the player ended before OK")
        self.assertTrue(read_file(stderr_path).endswith(TERMINAL_NOTICE), "no notice")
        self.assertEqual(self.server.streams_playing(), 1, "the block's silent rest is not playing")

        ok_at = time.monotonic()
        player.stdin.write(b"\n")
        player.stdin.flush()
        stream_ended = wait_for(lambda: self.server.streams_playing() == 0, STREAM_END_SECONDS)
        ended_after = time.monotonic() - ok_at
        returncode = player.wait(timeout=RUN_TIMEOUT_SECONDS)
        stop_recorder()

        self.assertTrue(stream_ended, f"the stream still played {ended_after:.1f} s after OK")
        self.assert_only_the_notice(stderr_path)
        self.assertEqual(returncode, 0)
        self.assertEqual(read_file(stdout_path), EXPECTED_STDOUT)

        recorded = read_file(recording_path)
        start = first_sound(recorded)
        self.assertIsNotNone(start, "the sink heard nothing")
        got = recorded[start:start + len(heard)]
        at = first_difference(got, heard)
        self.assertEqual(at, len(heard),
                         f"the recording departs from the piece at its frame {(piece_start + at) // FRAME_BYTES} "
                         f"of {piece_end // FRAME_BYTES} ({len(got) // FRAME_BYTES} frames recorded)")
        self.assertEqual(recorded[start + len(heard):].count(0), len(recorded) - start - len(heard),
                         "sound after the piece's last sound")

    def test_a_server_that_stops_answering_is_a_device_that_cannot_be_opened(self):
        for moment in ("before the start", "while the notice waits"):
            with self.subTest(stopped=moment):
                self.assertTrue(wait_for(lambda: self.server.streams_playing() == 0, TOOL_TIMEOUT_SECONDS),
                                "a stream of an earlier player still plays")
                try:
                    returncode, stderr_path, stdout_path = self.run_with_the_server_stopped(moment)
                finally:
                    self.server.thaw()
                self.assertIsNotNone(returncode, f"OK did not end the player within {FROZEN_SERVER_SECONDS} s")
                self.assertEqual(returncode, 0)
                self.assert_only_the_notice(stderr_path)
                self.assertEqual(read_file(stdout_path), EXPECTED_STDOUT)

    def run_with_the_server_stopped(self, moment):
        """Runs the player to its notice and answers it with the server
        stopped at `moment`; returns its exit code (None when it did not end
        in time, and was killed) and the paths of what it wrote."""
        if moment == "before the start":
            self.server.freeze()
        player, stderr_path, stdout_path = self.start_player("stopped " + moment)
        try:
            rendered = wait_for(lambda: player.poll() is not None or read_file(stdout_path) == EXPECTED_STDOUT,
                                RUN_TIMEOUT_SECONDS)
            self.assertTrue(rendered, "the progress lines did not come")
            shown = wait_for(lambda: player.poll() is not None or read_file(stderr_path).endswith(TERMINAL_NOTICE),
                             FROZEN_SERVER_SECONDS)
            self.assertTrue(shown, f"no notice within {FROZEN_SERVER_SECONDS} s of the progress lines")
            self.assertIsNone(player.poll(), "the player ended before OK")
            if moment == "while the notice waits":
                self.assertEqual(self.server.streams_playing(), 1, "the player's stream is not playing")
                self.server.freeze()
            player.stdin.write(b"\n")
            player.stdin.flush()
            try:
                return player.wait(timeout=FROZEN_SERVER_SECONDS), stderr_path, stdout_path
            except subprocess.TimeoutExpired:
                return None, stderr_path, stdout_path
        finally:
            if player.poll() is None:
                player.kill()
                player.wait()

    def test_memory_pressure_brings_no_library_messages(self):
        if SANITIZED:
            self.skipTest("the address sanitizer needs far more address space than any limit leaves")

        def limit_address_space():
            resource.setrlimit(resource.RLIMIT_AS, (TIGHT_ADDRESS_SPACE_BYTES, TIGHT_ADDRESS_SPACE_BYTES))

        player, stderr_path, stdout_path = self.start_player("memory-pressure", limit_address_space)
        shown = wait_for(lambda: player.poll() is not None or read_file(stderr_path).endswith(TERMINAL_NOTICE),
                         RUN_TIMEOUT_SECONDS)
        self.assertTrue(shown, "no notice")
        player.stdin.write(b"\n")
        player.stdin.flush()
        returncode = player.wait(timeout=RUN_TIMEOUT_SECONDS)
        self.assert_only_the_notice(stderr_path)
        self.assertEqual(returncode, 0)
        self.assertEqual(read_file(stdout_path), EXPECTED_STDOUT)


def run_tests(arguments):
    """Runs the tests of the main module with the unittest `arguments`:
    exits 1 when one fails, SKIPPED_EXIT_CODE when all were skipped (a
    daemon that cannot start skips its whole class before any test runs)."""
    outcome = unittest.main(module="__main__", argv=[sys.argv[0], *arguments], verbosity=2, exit=False).result
    if not outcome.wasSuccessful():
        sys.exit(1)
    if outcome.skipped and outcome.testsRun <= len(outcome.skipped):
        sys.exit(SKIPPED_EXIT_CODE)


def main():
    global WAVE, WRITE_PCM, SANITIZED
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wave", required=True)
    parser.add_argument("--write-pcm", required=True)
    parser.add_argument("--sanitized", action="store_true", help="the player is built with the address sanitizer")
    options, rest = parser.parse_known_args()
    WAVE, WRITE_PCM, SANITIZED = options.wave, options.write_pcm, options.sanitized
    run_tests(rest)


if __name__ == "__main__":
    main()
