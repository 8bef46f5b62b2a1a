#!/usr/bin/env python3
"""Every wave-export command of the README's shell examples, run as written.

In a fresh folder that holds what the README's reader would have: the tool
under build/tools/, the repository's songs/, and my.toml, the README's
first song. A player at the end of a pipe is stood in for by a reader that
takes the whole WAV stream and checks it; each command must succeed.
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


def shell_commands(readme):
    commands = []
    for block in re.findall(r"```sh\n(.*?)```", readme, re.S):
        for line in block.splitlines():
            if line.startswith("build/tools/wave-export"):
                commands.append(line)
    return commands


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--export", required=True)
    parser.add_argument("--source", required=True)
    arguments = parser.parse_args()
    source = Path(arguments.source)
    readme = (source / "README.md").read_text()
    commands = shell_commands(readme)
    if len(commands) < 8:
        sys.exit(f"only {len(commands)} wave-export commands found in the README")
    failures = 0
    with tempfile.TemporaryDirectory() as folder:
        root = Path(folder)
        (root / "build" / "tools").mkdir(parents=True)
        (root / "build" / "tools" / "wave-export").symlink_to(Path(arguments.export).resolve())
        (root / "songs").symlink_to((source / "songs").resolve())
        (root / "my.toml").write_bytes((source / "songs" / "first-steps.toml").read_bytes())
        players = root / "players"
        players.mkdir()
        player = players / "aplay"
        player.write_text(PLAYER.format(python=sys.executable))
        player.chmod(0o755)
        environment = dict(os.environ, PATH=f"{players}:{os.environ['PATH']}")
        for command in commands:
            run = subprocess.run(["bash", "-o", "pipefail", "-c", command], cwd=root, env=environment,
                                 capture_output=True, timeout=300)
            status = "ok" if run.returncode == 0 else f"FAILED with {run.returncode}"
            print(f"{status}: {command}")
            if run.returncode != 0:
                failures += 1
                print(run.stderr.decode(errors="replace"))
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
