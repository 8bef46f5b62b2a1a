#!/usr/bin/env python3
"""Captures the block that a player hands its sound device.

Runs the player with no display under SDL's disk audio driver, which writes
every device buffer it plays to a file: silence while the device is paused,
then what the player queues, then silence until the device is closed. Once
the file holds the whole block, one line on standard input answers the
notice, and the player ends. The block is then located in the file at a
multiple of the device buffer and written to OUTPUT.

With --expected the block is the first place at a buffer boundary where the
expected bytes lie in full: robust whatever the piece starts with. Without
it the block starts at the first device buffer that is not silence; a piece
that begins with a whole buffer of silence is then located too late.

usage: capture_playback.py [--expected PCM] [--delay MS] PLAYER OUTPUT [-- ARG...]

Exit code 0 when the block was written, 1 when the player failed or the
capture does not hold it.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import time

BLOCK_BYTES = 15_876_000
# The player asks the device for 4096 frames of 4 bytes per callback.
DEVICE_BUFFER_BYTES = 4096 * 4
# Whole buffers of silence that the device may write while it is paused,
# before the block starts, and that are waited for beyond the block.
SLACK_BYTES = 64 * DEVICE_BUFFER_BYTES
# Most that is waited for before the capture is given up as short.
LIMIT_BYTES = BLOCK_BYTES + 1024 * DEVICE_BUFFER_BYTES
POLL_SECONDS = 0.005
# Rendering comes first; a sanitized build takes far longer than a plain one.
CAPTURE_TIMEOUT_SECONDS = 180
EXIT_TIMEOUT_SECONDS = 30


class CaptureError(Exception):
    pass


class Capture:
    """What one run of the player left: its output and the device file."""

    def __init__(self, returncode, stdout, stderr, device):
        self.returncode = returncode
        self.stdout = stdout
        self.stderr = stderr
        self.device = device  # every byte the device played, in order


def disk_device_environment(device_path, delay_ms):
    """The caller's environment with no display and the disk device.

    A delay of 1 ms per device buffer plays the block in about a second and
    keeps the file from growing by gigabytes before the player is answered.
    """
    env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
    env.update(SDL_AUDIODRIVER="disk", SDL_DISKAUDIOFILE=device_path, SDL_DISKAUDIODELAY=str(delay_ms))
    return env


def is_silent(data):
    return data.count(0) == len(data)


def first_sound(device):
    """Offset of the first device buffer that holds a non-zero byte, or None."""
    for offset in range(0, len(device), DEVICE_BUFFER_BYTES):
        if not is_silent(device[offset:offset + DEVICE_BUFFER_BYTES]):
            return offset
    return None


def find_block(device, expected):
    """Offset of the first buffer boundary where `expected` lies in full."""
    head = expected[:DEVICE_BUFFER_BYTES]
    for offset in range(0, len(device) - len(expected) + 1, DEVICE_BUFFER_BYTES):
        if device[offset:offset + len(head)] == head and device[offset:offset + len(expected)] == expected:
            return offset
    return None


def locate_block(device, expected=None):
    """Offset of the played block in the device file, or None."""
    if expected is not None:
        return find_block(device, expected)
    start = first_sound(device)
    if start is None:
        start = 0  # all silence: a silent piece, played from the first buffer
    return start if start + BLOCK_BYTES <= len(device) else None


def file_size(path):
    try:
        return os.path.getsize(path)
    except FileNotFoundError:
        return 0


def holds_whole_block(device_path, expected):
    with open(device_path, "rb") as device_file:
        device = device_file.read()
    start = locate_block(device, expected)
    return start is not None and start + BLOCK_BYTES + DEVICE_BUFFER_BYTES <= len(device)


def run_player(player, args, work, expected=None, delay_ms=1):
    """Runs the player on the disk device and answers its notice once the
    device file holds the whole block (or the file has grown beyond all
    reason, or the player has ended on its own)."""
    device_path = os.path.join(work, "device.raw")
    with open(os.path.join(work, "stdout"), "w+b") as out, open(os.path.join(work, "stderr"), "w+b") as err:
        player_process = subprocess.Popen([player, *args], stdin=subprocess.PIPE, stdout=out, stderr=err,
                                          env=disk_device_environment(device_path, delay_ms))
        try:
            deadline = time.monotonic() + CAPTURE_TIMEOUT_SECONDS
            next_look = BLOCK_BYTES + SLACK_BYTES  # reading the file is dear: look again every SLACK_BYTES
            while player_process.poll() is None and time.monotonic() < deadline:
                size = file_size(device_path)
                if size >= LIMIT_BYTES:
                    break
                if size >= next_look:
                    if holds_whole_block(device_path, expected):
                        break
                    next_look = size + SLACK_BYTES
                time.sleep(POLL_SECONDS)
            if player_process.poll() is None:
                try:
                    player_process.stdin.write(b"\n")
                    player_process.stdin.close()
                except BrokenPipeError:
                    pass
            returncode = player_process.wait(timeout=EXIT_TIMEOUT_SECONDS)
        finally:
            if player_process.poll() is None:
                player_process.kill()
                player_process.wait()
        out.seek(0)
        err.seek(0)
        stdout, stderr = out.read(), err.read()
    device = b""
    if os.path.exists(device_path):
        with open(device_path, "rb") as device_file:
            device = device_file.read()
        os.remove(device_path)
    return Capture(returncode, stdout, stderr, device)


def capture_block(player, args=(), expected=None, delay_ms=1):
    """Runs the player and returns (capture, offset of the block); the
    offset is None when the capture does not hold the block."""
    with tempfile.TemporaryDirectory(prefix="wave-capture.") as work:
        capture = run_player(player, list(args), work, expected, delay_ms)
    return capture, locate_block(capture.device, expected)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--expected", help="raw PCM file the block must equal; locates it robustly")
    parser.add_argument("--delay", type=int, default=1, help="milliseconds the device waits per buffer")
    parser.add_argument("player", help="the player executable")
    parser.add_argument("output", help="file to write the located block to")
    parser.add_argument("args", nargs="*", help="arguments for the player, after --")
    options = parser.parse_args()
    expected = None
    if options.expected is not None:
        with open(options.expected, "rb") as expected_file:
            expected = expected_file.read()

    capture, start = capture_block(options.player, options.args, expected, options.delay)
    if capture.returncode != 0:
        sys.exit(f"{options.player} exited with {capture.returncode}; stderr:\n"
                 + capture.stderr.decode(errors="replace"))
    if start is None:
        what = "the expected block" if expected is not None else f"a {BLOCK_BYTES}-byte block"
        sys.exit(f"the device played {len(capture.device)} bytes, and {what} is not among them")
    with open(options.output, "wb") as output:
        output.write(capture.device[start:start + BLOCK_BYTES])
    print(f"block of {BLOCK_BYTES} bytes at byte {start} of {len(capture.device)} played")


if __name__ == "__main__":
    main()
