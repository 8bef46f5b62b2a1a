#!/usr/bin/env python3
"""What wave-export writes is what wave plays.

Exports the piece with wave-export as a WAV file, then captures the block
that wave hands its device through SDL's disk audio driver (with
capture_playback.py beside this file) and checks that the device played
exactly the file's samples. The file is read with Python's own wave module,
a reader independent of the library that wrote it.

usage: export_matches_playback.py --wave PATH --export PATH

Exit code 0 when they are equal, 1 otherwise.
"""

import argparse
import os
import subprocess
import sys
import tempfile
import wave

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import capture_playback  # noqa: E402

EXPORT_TIMEOUT_SECONDS = 180


def export_samples(export, work):
    path = os.path.join(work, "piece.wav")
    subprocess.run([export, path], check=True, timeout=EXPORT_TIMEOUT_SECONDS,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    with wave.open(path, "rb") as sound:
        shape = (sound.getnchannels(), sound.getsampwidth(), sound.getframerate(), sound.getcomptype())
        if shape != (2, 2, 22050, "NONE"):
            sys.exit(f"the export has channels, bytes per sample, rate, compression {shape}, "
                     "not (2, 2, 22050, 'NONE')")
        return sound.readframes(sound.getnframes())


def first_difference(a, b):
    for index, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return index
    return min(len(a), len(b))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--wave", required=True, help="the player executable")
    parser.add_argument("--export", required=True, help="the wave-export executable")
    options = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="export-e2e.") as work:
        exported = export_samples(options.export, work)
    if len(exported) != capture_playback.BLOCK_BYTES:
        sys.exit(f"the export holds {len(exported)} bytes of samples, "
                 f"not the block's {capture_playback.BLOCK_BYTES}")

    capture, start = capture_playback.capture_block(options.wave, expected=exported)
    if capture.returncode != 0:
        sys.exit(f"wave exited with {capture.returncode}; stderr:\n" + capture.stderr.decode(errors="replace"))
    if start is None:
        # Not played anywhere: say where the block that was played departs.
        played_at = capture_playback.locate_block(capture.device)
        if played_at is None:
            sys.exit(f"the device played only {len(capture.device)} bytes, not the whole block")
        played = capture.device[played_at:played_at + capture_playback.BLOCK_BYTES]
        at = first_difference(exported, played)
        sys.exit(f"the export differs from what wave played (block at byte {played_at} of the device) "
                 f"from byte {at} on, frame {at // 4}")
    print(f"the export equals the {len(exported)} bytes that wave played (at byte {start} of the device)")


if __name__ == "__main__":
    main()
