#!/usr/bin/env python3
"""Every example of the README and of the pages under docs/: each
wave-export command of their shell examples, run as written, each wave-play
command run where no sound device answers, and each song they show,
rendered.

The commands run in a fresh folder that holds what a reader would have: the
tool under build/tools/, the repository's songs/, and the songs that the
pages ask to be saved under a name (my.toml, taste.toml), as the pages show
them. A player at the end of a pipe is stood in for by a reader that takes
the whole WAV stream and checks it; each command must succeed. A wave-play
command must get as far as the sound device, which is none here: its
options and its song are taken, and it ends with its one line of no device
and exit code 1. Each song shown must render without a fault or a warning.

usage: examples_test.py --export WAVE_EXPORT --play WAVE_PLAY --source REPOSITORY
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

# Reads a WAV stream from standard input to its end, as a player would.
PLAYER = """#!{python}
import sys, wave
with wave.open(sys.stdin.buffer, "rb") as sound:
    frames = sound.readframes(sound.getnframes())
    if sound.getnchannels() != 2 or sound.getframerate() != 22050 or not frames:
        sys.exit("not the stream a player expects")
"""

# The songs that a page asks its reader to save under a name, before its
# commands use that name: (the page, which of its songs, from 0).
NAMED_SONGS = {
    "my.toml": ("docs/song-language.md", 0),
    "taste.toml": ("README.md", 0),
}
# Fewer would mean that the examples are no longer found.
LEAST_COMMANDS = 12
LEAST_SONGS = 6
# What wave-play says, and its exit code, where no sound device answers.
NO_DEVICE = "wave-play: no sound device to play on"
NO_DEVICE_EXIT = 1


def documents(source):
    """The README and the pages under docs/, by their path in the repository."""
    paths = [source / "README.md"] + sorted((source / "docs").glob("*.md"))
    return {path.relative_to(source).as_posix(): path.read_text() for path in paths}


def blocks(text, language):
    return re.findall(r"^```" + language + r"\n(.*?)^```", text, re.S | re.M)


def shell_commands(text):
    return [line for block in blocks(text, "sh") for line in block.splitlines()
            if line.startswith(("build/tools/wave-export", "build/tools/wave-play"))]


def ran_as_it_should(command, finished):
    if not command.startswith("build/tools/wave-play"):
        return finished.returncode == 0
    said = finished.stderr.decode(errors="replace").splitlines()
    return finished.returncode == NO_DEVICE_EXIT and len(said) == 1 and said[0].startswith(NO_DEVICE)


def run(command, folder, environment):
    return subprocess.run(command, cwd=folder, env=environment, capture_output=True, timeout=300)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--export", required=True)
    parser.add_argument("--play", required=True)
    parser.add_argument("--source", required=True)
    arguments = parser.parse_args()
    source = Path(arguments.source)
    texts = documents(source)
    commands = [(name, command) for name, text in texts.items() for command in shell_commands(text)]
    songs = [(name, index, song) for name, text in texts.items() for index, song in enumerate(blocks(text, "toml"))]
    if len(commands) < LEAST_COMMANDS or len(songs) < LEAST_SONGS:
        sys.exit(f"only {len(commands)} commands and {len(songs)} songs found in the documents")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "build" / "tools").mkdir(parents=True)
        (root / "build" / "tools" / "wave-export").symlink_to(Path(arguments.export).resolve())
        (root / "build" / "tools" / "wave-play").symlink_to(Path(arguments.play).resolve())
        (root / "songs").symlink_to((source / "songs").resolve())
        for saved, (name, index) in NAMED_SONGS.items():
            (root / saved).write_text(blocks(texts[name], "toml")[index])
        players = root / "players"
        players.mkdir()
        player = players / "aplay"
        player.write_text(PLAYER.format(python=sys.executable))
        player.chmod(0o755)
        environment = dict(os.environ, PATH=f"{players}:{os.environ['PATH']}", SDL_AUDIODRIVER="dummy")

        for name, command in commands:
            finished = run(["bash", "-o", "pipefail", "-c", command], root, environment)
            ok = ran_as_it_should(command, finished)
            print(f"{'ok' if ok else f'FAILED with {finished.returncode}'}: {name}: {command}")
            if not ok:
                failures += 1
                print(finished.stderr.decode(errors="replace"))

        shown = root / "shown"
        shown.mkdir()
        for name, index, song in songs:
            song_file = shown / f"song-{len(list(shown.iterdir()))}.toml"
            song_file.write_text(song)
            finished = run([arguments.export, "--trim", "--song", song_file, song_file.with_suffix(".wav")],
                           root, environment)
            errors = finished.stderr.decode(errors="replace")
            said = [line for line in errors.splitlines()
                    if not line.startswith(("SND_UNIT_NUM = ", "Render Track ch["))]
            ok = finished.returncode == 0 and not said
            title = re.search(r'^title = "(.*)"', song, re.M)
            print(f"{'ok' if ok else 'FAILED'}: {name}: song {index + 1}"
                  f"{f' ({title.group(1)})' if title else ''} renders without a word")
            if not ok:
                failures += 1
                print(f"exit code {finished.returncode}\n{errors}")
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
