#!/usr/bin/env python3
"""wave-import on MIDI files that another program wrote: mido, Debian's.

Each file is made here with mido (format 0 and 1, running status, note-offs
as note-ons of velocity 0, several tempos, overlapping notes, a drum
track), brought in with wave-import, and the song it gives written out
again with wave-export, whose MIDI file mido reads back: the notes must be
where the first file had them. Damaged files are refused at their byte with
nothing written; wave-export's own files come back as the songs they were,
to the same words. Run with Debian's python3, which imports mido.
"""

import argparse
import hashlib
import os
import subprocess
import sys
import tempfile
import unittest
import wave
from pathlib import Path

import mido

IMPORT = None
EXPORT = None
SOURCE = None

# Ticks to the quarter of the files made here: a unit, a sixteenth, is 24.
TICKS = 96
UNIT = TICKS // 4
# wave-export's files: 480 ticks to the quarter, 120 to a unit.
EXPORTED_UNIT = 120


def run(program, *arguments, cwd, stdout=subprocess.PIPE):
    return subprocess.run([program, *arguments], cwd=cwd, stdout=stdout, stderr=subprocess.PIPE, timeout=300)


def notes_of(track, unit):
    """(first unit, unit after the last, key, channel) of each note, in order."""
    notes = []
    started = {}
    tick = 0
    for message in track:
        tick += message.time
        if message.type == "note_on" and message.velocity > 0:
            started[(message.channel, message.note)] = tick
        elif message.type in ("note_off", "note_on") and (message.channel, message.note) in started:
            start = started.pop((message.channel, message.note))
            notes.append((start / unit, tick / unit, message.note, message.channel))
    return sorted(notes)


def track_name(track):
    names = [message.name for message in track if message.type == "track_name"]
    return names[0] if names else None


def melody(channel, keys, length=2, velocity=80):
    """A track of one note after another, each `length` units, ended by
    note-ons of velocity 0, which mido writes with running status."""
    track = mido.MidiTrack()
    for key in keys:
        track.append(mido.Message("note_on", channel=channel, note=key, velocity=velocity, time=0))
        track.append(mido.Message("note_on", channel=channel, note=key, velocity=0, time=length * UNIT))
    return track


class Imports(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.directory = Path(self.folder.name)

    def tearDown(self):
        self.folder.cleanup()

    def save(self, midi, name="in.mid"):
        midi.save(self.directory / name)
        return name

    def bring_in(self, name="in.mid", song="song.toml"):
        imported = run(IMPORT, name, song, cwd=self.directory)
        self.assertEqual(imported.returncode, 0, imported.stderr)
        return imported.stderr.decode(), (self.directory / song).read_text()

    def exported_again(self, song="song.toml"):
        """The song wave-import wrote, through wave-export's MIDI file."""
        exported = run(EXPORT, "--song", song, "again.mid", cwd=self.directory)
        self.assertEqual(exported.returncode, 0, exported.stderr)
        return mido.MidiFile(self.directory / "again.mid")

    def test_a_format_1_file_brings_its_tracks_chords_and_drums(self):
        midi = mido.MidiFile(type=1, ticks_per_beat=TICKS)
        conductor = mido.MidiTrack([mido.MetaMessage("track_name", name="Tune"),
                                    mido.MetaMessage("set_tempo", tempo=500000)])
        lead = melody(0, [60, 62, 64, 65, 67, 69, 71, 72])
        lead.insert(0, mido.MetaMessage("track_name", name="Lead"))
        lead.insert(1, mido.Message("program_change", channel=0, program=0))
        # Block chords on the strings, which sound at once and end together,
        # the second overlapping the first by nothing.
        chords = mido.MidiTrack([mido.MetaMessage("track_name", name="Chords"),
                                 mido.Message("program_change", channel=1, program=48)])
        for keys in ([48, 52, 55], [50, 53, 57]):
            for key in keys:
                chords.append(mido.Message("note_on", channel=1, note=key, velocity=60, time=0))
            for position, key in enumerate(keys):
                chords.append(mido.Message("note_off", channel=1, note=key, velocity=0,
                                           time=8 * UNIT if position == 0 else 0))
        # Kicks on the beats, a closed hi-hat between them, a snare on two.
        drums = mido.MidiTrack([mido.MetaMessage("track_name", name="Drums")])
        for unit, key in [(0, 36), (2, 42), (4, 38), (6, 42), (8, 36), (10, 42), (12, 38), (14, 42)]:
            drums.append(mido.Message("note_on", channel=9, note=key, velocity=100, time=0 if unit == 0 else UNIT))
            drums.append(mido.Message("note_off", channel=9, note=key, velocity=0, time=UNIT))
        midi.tracks.extend([conductor, lead, chords, drums])
        self.save(midi)

        told, text = self.bring_in()
        self.assertEqual(told, "", "every note is on its unit")
        self.assertIn('title = "Tune"\n', text)
        self.assertNotIn("tempo =", text, "120 beats a minute is the songs' own")
        self.assertIn("# Lead: MIDI track 2, channel 1, General MIDI program 1: wave channel 0\n", text)
        self.assertIn("# Chords: MIDI track 3, channel 2, General MIDI program 49: wave channel 1\n", text)
        self.assertIn("C3+E3+G3", text)

        again = self.exported_again()
        names = [track_name(track) for track in again.tracks[1:]]
        self.assertEqual(names, ["track 1 (wave channel 0)", "track 2, voice 1 (wave channel 1)",
                                 "track 2, voice 2 (wave channel 1)", "track 2, voice 3 (wave channel 1)",
                                 "track 3 (wave channel 10)", "track 4 (wave channel 11)"])
        first = mido.MidiFile(self.directory / "in.mid")
        # The melody, note for note; its MIDI channel is wave-export's own.
        keys = lambda notes: [(start, end, key) for start, end, key, _ in notes]
        self.assertEqual(keys(notes_of(again.tracks[1], EXPORTED_UNIT)), keys(notes_of(first.tracks[1], UNIT)))
        # The chords, voice by voice.
        chord_notes = sorted(n for track in again.tracks[2:5] for n in keys(notes_of(track, EXPORTED_UNIT)))
        self.assertEqual(chord_notes, keys(notes_of(first.tracks[2], UNIT)))
        # The drums: the kicks on the bass drum, the others on the snare, each
        # hit ringing up to the next.
        hits = lambda track: [start for start, _, _, _ in notes_of(track, EXPORTED_UNIT)]
        self.assertEqual(hits(again.tracks[5]), [0, 8])
        self.assertEqual(hits(again.tracks[6]), [2, 4, 6, 10, 12, 14])

    def test_a_format_0_file_gives_a_track_to_each_channel(self):
        midi = mido.MidiFile(type=0, ticks_per_beat=TICKS)
        track = mido.MidiTrack([mido.Message("program_change", channel=3, program=33),
                                mido.Message("program_change", channel=0, program=73)])
        # A bass on channel 4 and a flute on channel 1, interleaved in time.
        for unit in range(0, 16, 4):
            track.append(mido.Message("note_on", channel=3, note=36, velocity=90, time=0))
            track.append(mido.Message("note_on", channel=0, note=72, velocity=70, time=0))
            track.append(mido.Message("note_off", channel=3, note=36, velocity=0, time=2 * UNIT))
            track.append(mido.Message("note_off", channel=0, note=72, velocity=0, time=2 * UNIT))
        midi.tracks.append(track)
        self.save(midi)
        told, text = self.bring_in()
        self.assertEqual(told, "")
        self.assertLess(text.index("channel 1, General MIDI program 74: wave channel 1"),
                        text.index("channel 4, General MIDI program 34: wave channel 2"))
        again = self.exported_again()
        self.assertEqual([n[:3] for n in notes_of(again.tracks[1], EXPORTED_UNIT)],
                         [(u, u + 4, 72) for u in range(0, 16, 4)])
        self.assertEqual([n[:3] for n in notes_of(again.tracks[2], EXPORTED_UNIT)],
                         [(u, u + 2, 36) for u in range(0, 16, 4)])

    def test_the_mix_follows_the_velocities(self):
        midi = mido.MidiFile(type=1, ticks_per_beat=TICKS)
        midi.tracks.extend([melody(0, [60, 62], velocity=100), melody(1, [64, 65], velocity=50)])
        self.save(midi)
        _, text = self.bring_in()
        mixes = [float(line.split("=")[1]) for line in text.splitlines() if line.startswith("mix =")]
        self.assertEqual(len(mixes), 2)
        self.assertAlmostEqual(mixes[0] / mixes[1], 2.0, delta=0.02)

    def test_notes_off_the_units_are_moved_and_told(self):
        midi = mido.MidiFile(type=1, ticks_per_beat=TICKS)
        track = mido.MidiTrack()
        # 24 ticks a unit: the first note 5 ticks late, the second 3 early,
        # the third on its unit.
        for delay, key in [(5, 60), (UNIT - 3 - 5 + UNIT, 62), (3, 64)]:
            track.append(mido.Message("note_on", note=key, velocity=64, time=delay))
            track.append(mido.Message("note_off", note=key, velocity=0, time=UNIT))
        midi.tracks.append(track)
        self.save(midi)
        told, _ = self.bring_in()
        self.assertEqual(told, "in.mid: warning: 2 notes moved to the nearest unit, by at most 0.21 of a unit\n")

    def test_the_first_tempo_is_the_song_s_and_later_ones_are_told_where_they_are(self):
        midi = mido.MidiFile(type=1, ticks_per_beat=TICKS)
        conductor = mido.MidiTrack([mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(100)),
                                    mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(90), time=8 * TICKS),
                                    mido.MetaMessage("set_tempo", tempo=mido.bpm2tempo(90), time=TICKS)])
        midi.tracks.extend([conductor, melody(0, [60] * 40)])
        self.save(midi)
        told, text = self.bring_in()
        self.assertIn("\ntempo = 100\n", text)
        offset = (self.directory / "in.mid").read_bytes().index(bytes([0xFF, 0x51, 0x03]) + mido.bpm2tempo(90).to_bytes(3, "big"))
        self.assertEqual(told, f"in.mid: byte {offset}: warning: the tempo changes to 90 beats a minute in bar 3, which a "
                               "song cannot follow: it keeps 100 throughout\n")

    def test_a_damaged_file_is_refused_at_its_byte_and_nothing_is_written(self):
        midi = mido.MidiFile(type=1, ticks_per_beat=TICKS)
        midi.tracks.append(melody(0, [60, 62, 64]))
        self.save(midi, "whole.mid")
        whole = (self.directory / "whole.mid").read_bytes()
        track_length = int.from_bytes(whole[18:22], "big")
        cases = [
            ("cut.mid", whole[:30], "cut.mid: byte 18: track 1 claims %d bytes, but the file ends after 8\n" % track_length),
            ("lying.mid", whole[:18] + (track_length + 1).to_bytes(4, "big") + whole[22:],
             "lying.mid: byte 18: track 1 claims %d bytes, but the file ends after %d\n" % (track_length + 1, track_length)),
            ("song.mid", b"title = \"not MIDI\"\n",
             "song.mid: byte 0: not a Standard MIDI File: expected 'MThd' at its start, found 'titl'\n"),
            ("\x1b[2J.mid", b"MThd", "\\x1B[2J.mid: byte 4: the file ends inside its header: expected the header's length\n"),
        ]
        (self.directory / "kept.toml").write_text("kept")
        for name, data, message in cases:
            with self.subTest(name=name):
                (self.directory / name).write_bytes(data)
                refused = run(IMPORT, name, "kept.toml", cwd=self.directory)
                self.assertEqual((refused.returncode, refused.stderr.decode()), (2, message))
                self.assertEqual((self.directory / "kept.toml").read_text(), "kept")
                self.assertEqual(sorted(p.name for p in self.directory.iterdir() if p.name.startswith(".")), [])

    def test_the_command_line(self):
        midi = mido.MidiFile(type=1, ticks_per_beat=TICKS)
        midi.tracks.append(melody(0, [60]))
        self.save(midi)
        os.link(self.directory / "in.mid", self.directory / "same.toml")
        cases = [
            ([], 2, "wave-import: no IN.mid given: the MIDI file to read\n"),
            (["in.mid", "out.mid"], 2,
             "wave-import: cannot write a song to 'out.mid': its name must end in .toml, or be - for standard output\n"),
            (["--loud", "in.mid"], 2, "wave-import: unknown option '--loud'\n"),
            (["in.mid", "a.toml", "b.toml"], 2, "wave-import: only IN and OUT may be given, not also 'b.toml'\n"),
            (["missing\x7f.mid"], 2, "wave-import: cannot read 'missing\\x7F.mid': No such file or directory\n"),
            (["in.mid", "same.toml"], 2,
             "wave-import: 'same.toml' is the MIDI file 'in.mid' itself: the song would replace it\n"),
            (["in.mid", "nowhere/song.toml"], 1, "wave-import: cannot create a file in 'nowhere': No such file or directory\n"),
        ]
        for arguments, code, first_line in cases:
            with self.subTest(arguments=arguments):
                refused = run(IMPORT, *arguments, cwd=self.directory)
                self.assertEqual(refused.returncode, code)
                self.assertEqual(refused.stderr.decode().splitlines(keepends=True)[0], first_line)
        slip = run(IMPORT, "--loud", "in.mid", cwd=self.directory)
        self.assertEqual(slip.stderr.decode(), "wave-import: unknown option '--loud'\nTry 'wave-import --help'.\n",
                         "a usage slip is its one line and where to look, not the whole usage")
        version = run(IMPORT, "--version", cwd=self.directory)
        self.assertEqual(version.stdout.decode().split()[0], "wave-import")
        with open(self.directory / "in.mid", "ab") as into_itself:
            refused = run(IMPORT, "in.mid", cwd=self.directory, stdout=into_itself)
        self.assertEqual(refused.returncode, 2)
        self.assertIn(b"standard output is the MIDI file 'in.mid' itself", refused.stderr)
        with open("/dev/full", "wb") as full:
            full_disk = run(IMPORT, "in.mid", "-", cwd=self.directory, stdout=full)
        self.assertEqual((full_disk.returncode, full_disk.stderr),
                         (1, b"wave-import: cannot write standard output: No space left on device\n"))
        to_output = run(IMPORT, "in.mid", cwd=self.directory)
        self.assertEqual(to_output.returncode, 0, to_output.stderr)
        self.assertIn(b"[[render]]", to_output.stdout)


class OwnFiles(unittest.TestCase):
    """What wave-export wrote comes back as the song it was."""

    def test_each_example_song_comes_back_to_the_same_words(self):
        with tempfile.TemporaryDirectory() as folder:
            directory = Path(folder)
            songs = sorted((Path(SOURCE) / "songs").glob("*.toml"))
            self.assertGreater(len(songs), 2)
            for song in songs:
                with self.subTest(song=song.name):
                    exported = run(EXPORT, "--song", str(song), "song.mid", cwd=directory)
                    self.assertEqual(exported.returncode, 0, exported.stderr)
                    imported = run(IMPORT, "song.mid", "back.toml", cwd=directory)
                    self.assertEqual((imported.returncode, imported.stderr), (0, b""))
                    digests = []
                    for source in (str(song), "back.toml"):
                        rendered = run(EXPORT, "--trim", "--song", source, "-", cwd=directory)
                        self.assertEqual(rendered.returncode, 0, rendered.stderr)
                        digests.append(hashlib.sha256(rendered.stdout).hexdigest())
                    self.assertEqual(digests[0], digests[1])


def main():
    global IMPORT, EXPORT, SOURCE
    parser = argparse.ArgumentParser()
    parser.add_argument("--import", dest="import_tool", required=True)
    parser.add_argument("--export", required=True)
    parser.add_argument("--source", required=True)
    arguments, rest = parser.parse_known_args()
    IMPORT, EXPORT, SOURCE = arguments.import_tool, arguments.export, arguments.source
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)


if __name__ == "__main__":
    main()
