#!/usr/bin/env python3
"""wave-export's files read back by readers that are not the project's own.

The MIDI file through mido: a fixture song's notes as written out here by
hand, and the built-in piece's notes as this script reads them from the song
that --print-song writes. The FLAC's title through metaflac; the WAV with a
title through Python's wave module, which must find the same frames as in
the WAV without one. Run with Debian's python3, which imports mido.
"""

import argparse
import subprocess
import sys
import tempfile
import tomllib
import unittest
import wave
from pathlib import Path

import mido

EXPORT = None

TICKS_PER_UNIT = 120
PERCUSSION = 9

# A chord track built from a pattern in a group, a noise track, a muted
# track, a channel the renderer skips and notes that MIDI cannot hold.
FIXTURE = """
title = "Fixture"

[patterns]
turn = "C4+E4 - . -"

[[render]]
channel = 2
mix = 0.05
left = 1
right = 1
steps = "( @turn )*2 G4"

[[render]]
channel = 10
mix = 0.3
left = 1
right = 1
steps = "E2 - - E2 | n130 - D2"

[[render]]
channel = 1
mix = 0.08
left = 1
right = 1
mute = true
steps = "A4 - - -"

[[render]]
channel = 17
mix = 0.1
left = 1
right = 1
steps = "A4"

[[render]]
channel = 3
mix = 0.07
left = 1
right = 1
steps = "- A4 - - B4 B4 . A4"
"""

# (first unit, unit after the last, note, MIDI channel) of each track after
# the tempo's, in render order. The noise channel's thumps all play General
# MIDI's bass drum, key 36, whatever their note.
FIXTURE_NOTES = [
    ("track 1, voice 1 (wave channel 2)", [(0, 2, 60, 0), (4, 6, 60, 0), (8, 9, 67, 0)]),
    ("track 1, voice 2 (wave channel 2)", [(0, 2, 64, 1), (4, 6, 64, 1)]),
    ("track 2 (wave channel 10)", [(0, 3, 36, PERCUSSION), (3, 4, 36, PERCUSSION), (6, 7, 36, PERCUSSION)]),
    ("track 5 (wave channel 3)", [(1, 4, 69, 2), (4, 5, 71, 2), (5, 6, 71, 2), (7, 8, 69, 2)]),
]

# The General MIDI program, counted from 0, of each of those tracks: the
# square lead for the pulse of channel 2, none on the percussion channel,
# the vibraphone for the round tone of channel 3.
FIXTURE_PROGRAMS = [[80], [80], [], [11]]

# General MIDI's program, or percussion key, for each instrument.
PROGRAMS = {0: 81, 1: 68, 2: 80, 3: 11, 4: 8, 9: 8, -1: 8, 12: 118, 16: 118}
PERCUSSION_KEYS = {10: 36, 11: 38}

SEMITONES = {"C": 0, "D": 2, "E": 4, "F": 5, "G": 7, "A": 9, "B": 11}


def run_export(*arguments, cwd):
    return subprocess.run([EXPORT, *arguments], cwd=cwd, capture_output=True, timeout=300)


def note_number(token):
    """The code of a flat note token: C4 is 60, n130 is 130."""
    if token.startswith("n"):
        return int(token[1:])
    semitone = SEMITONES[token[0]]
    rest = token[1:]
    if rest[:1] in ("#", "b"):
        semitone += 1 if rest[0] == "#" else -1
        rest = rest[1:]
    return 12 * (int(rest) + 1) + semitone


def flat_tokens(steps):
    tokens = []
    for line in steps.splitlines():
        for token in line.replace("|", " ").split():
            if token.startswith("#"):
                break
            tokens.append(token)
    return tokens


def notes_of_flat_steps(steps, channel):
    """Notes as holds extend them and rests, new notes and the end stop them."""
    notes = []
    sounding = None
    tokens = flat_tokens(steps)
    for unit, token in enumerate(tokens):
        if token == "-":
            continue
        if sounding is not None:
            notes.append((sounding[0], unit, sounding[1], channel))
            sounding = None
        if token != ".":
            sounding = (unit, note_number(token))
    if sounding is not None:
        notes.append((sounding[0], len(tokens), sounding[1], channel))
    return notes


def notes_in_track(track):
    """(first unit, unit after the last, note, channel) from a mido track."""
    notes = []
    started = {}
    tick = 0
    for message in track:
        tick += message.time
        if message.type == "note_on" and message.velocity > 0:
            started[(message.channel, message.note)] = tick
        elif message.type in ("note_off", "note_on"):
            start = started.pop((message.channel, message.note))
            notes.append((start, tick, message.note, message.channel))
    assert not started, f"notes never ended: {started}"
    for start, end, _, _ in notes:
        assert start % TICKS_PER_UNIT == 0 and end % TICKS_PER_UNIT == 0, notes
    return sorted((start // TICKS_PER_UNIT, end // TICKS_PER_UNIT, note, channel) for start, end, note, channel in notes)


def track_name(track):
    names = [message.name for message in track if message.type == "track_name"]
    return names[0] if names else None


class MidiFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.directory = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def test_the_fixture_gives_the_notes_as_written(self):
        (self.directory / "fixture.toml").write_text(FIXTURE)
        run = run_export("--song", "fixture.toml", "fixture.mid", cwd=self.directory)
        self.assertEqual(run.returncode, 0, run.stderr)
        self.assertIn(b"track 2 has 1 note above n127", run.stderr)
        midi = mido.MidiFile(self.directory / "fixture.mid")
        self.assertEqual(midi.type, 1)
        self.assertEqual(midi.ticks_per_beat, 480)
        conductor = midi.tracks[0]
        self.assertEqual(track_name(conductor), "Fixture")
        tempos = [message.tempo for message in conductor if message.type == "set_tempo"]
        self.assertEqual(tempos, [500000], "120 beats a minute: a unit is a sixteenth")
        signatures = [(m.numerator, m.denominator) for m in conductor if m.type == "time_signature"]
        self.assertEqual(signatures, [(4, 4)])
        got = [(track_name(track), notes_in_track(track)) for track in midi.tracks[1:]]
        self.assertEqual(got, FIXTURE_NOTES)
        programs = [[m.program for m in track if m.type == "program_change"] for track in midi.tracks[1:]]
        self.assertEqual(programs, FIXTURE_PROGRAMS)

    def test_each_instrument_plays_its_general_midi_program_or_drum(self):
        channels = [*PROGRAMS, *PERCUSSION_KEYS]
        renders = "".join(f"[[render]]\nchannel = {channel}\nmix = 0.1\nleft = 1\nright = 1\nsteps = \"C4 -\"\n"
                          for channel in channels)
        (self.directory / "all.toml").write_text(renders)
        run = run_export("--song", "all.toml", "all.mid", cwd=self.directory)
        self.assertEqual(run.returncode, 0, run.stderr)
        midi = mido.MidiFile(self.directory / "all.mid")
        for channel, track in zip(channels, midi.tracks[1:]):
            with self.subTest(channel=channel):
                programs = [m.program for m in track if m.type == "program_change"]
                keys = [m.note for m in track if m.type == "note_on"]
                if channel in PERCUSSION_KEYS:
                    self.assertEqual((programs, keys), ([], [PERCUSSION_KEYS[channel]]))
                else:
                    self.assertEqual((programs, keys), ([PROGRAMS[channel]], [60]))

    def test_the_tempo_and_the_swing_set_the_file_s_time(self):
        # 60,000,000 / 96 microseconds a quarter; of each pair of units, 240
        # ticks, the first takes floor(240 * 0.6 + 0.5) = 144.
        text = 'tempo = 96\nswing = 0.6\n[[render]]\nchannel = 3\nmix = 0.1\nleft = 1\nright = 1\nsteps = "C4 D4 E4 F4 G4"\n'
        (self.directory / "swung.toml").write_text(text)
        run = run_export("--song", "swung.toml", "swung.mid", cwd=self.directory)
        self.assertEqual(run.returncode, 0, run.stderr)
        midi = mido.MidiFile(self.directory / "swung.mid")
        tempos = [message.tempo for message in midi.tracks[0] if message.type == "set_tempo"]
        self.assertEqual(tempos, [625000])
        starts = []
        tick = 0
        for message in midi.tracks[1]:
            tick += message.time
            if message.type == "note_on":
                starts.append(tick)
        self.assertEqual(starts, [0, 144, 240, 384, 480])

    def test_the_built_in_piece_gives_the_notes_of_its_song(self):
        printed = run_export("--print-song", cwd=self.directory)
        self.assertEqual(printed.returncode, 0, printed.stderr)
        song = tomllib.loads(printed.stdout.decode())
        run = run_export("piece.mid", cwd=self.directory)
        self.assertEqual(run.returncode, 0, run.stderr)
        midi = mido.MidiFile(self.directory / "piece.mid")
        self.assertEqual(len(midi.tracks), 1 + len(song["render"]))
        melodic = iter([0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15])
        for number, (render, track) in enumerate(zip(song["render"], midi.tracks[1:]), start=1):
            with self.subTest(track=number):
                channel = PERCUSSION if render["channel"] in (10, 11) else next(melodic)
                expected = notes_of_flat_steps(render["steps"], channel)
                if render["channel"] in PERCUSSION_KEYS:
                    key = PERCUSSION_KEYS[render["channel"]]
                    expected = [(start, end, key, midi_channel) for start, end, _, midi_channel in expected]
                self.assertGreater(len(expected), 0)
                self.assertEqual(notes_in_track(track), expected)
                self.assertEqual(track_name(track), f"track {number} (wave channel {render['channel']})")


class TitledSoundFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.directory = Path(self.folder.name)
        render = '[[render]]\nchannel = 3\nmix = 0.1\nleft = 1\nright = 1\nsteps = "C4 - E4 - G4"\n'
        (self.directory / "titled.toml").write_text('title = "Caf\u00e9 \u266a"\n' + render)
        (self.directory / "plain.toml").write_text(render)

    def tearDown(self):
        self.folder.cleanup()

    def export(self, song, output):
        run = run_export("--trim", "--song", song, output, cwd=self.directory)
        self.assertEqual(run.returncode, 0, run.stderr)

    def test_a_flac_carries_the_title_as_its_vorbis_comment(self):
        self.export("titled.toml", "titled.flac")
        tag = subprocess.run(["metaflac", "--show-tag=TITLE", "titled.flac"], cwd=self.directory,
                             capture_output=True, timeout=60)
        self.assertEqual(tag.returncode, 0, tag.stderr)
        # Field names of a Vorbis comment are read without regard to case; the
        # encoder writes this one in lower case.
        name, _, value = tag.stdout.decode().partition("=")
        self.assertEqual((name.upper(), value), ("TITLE", "Caf\u00e9 \u266a\n"))
        self.export("plain.toml", "plain.flac")
        untagged = subprocess.run(["metaflac", "--show-tag=TITLE", "plain.flac"], cwd=self.directory,
                                  capture_output=True, timeout=60)
        self.assertEqual(untagged.stdout, b"")

    def test_a_wav_with_a_title_reads_as_the_same_frames(self):
        self.export("titled.toml", "titled.wav")
        self.export("plain.toml", "plain.wav")
        frames = {}
        for name in ("titled.wav", "plain.wav"):
            with wave.open(str(self.directory / name), "rb") as sound:
                self.assertEqual((sound.getnchannels(), sound.getsampwidth(), sound.getframerate()), (2, 2, 22050))
                frames[name] = sound.readframes(sound.getnframes())
        self.assertGreater(len(frames["plain.wav"]), 0)
        self.assertEqual(frames["titled.wav"], frames["plain.wav"])
        titled = (self.directory / "titled.wav").read_bytes()
        self.assertIn("INAM".encode() + bytes([10, 0, 0, 0]) + "Caf\u00e9 \u266a".encode() + b"\0", titled)


def main():
    global EXPORT
    parser = argparse.ArgumentParser()
    parser.add_argument("--export", required=True)
    arguments, rest = parser.parse_known_args()
    EXPORT = arguments.export
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
