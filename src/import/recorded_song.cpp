/*
 * Finds the record of a song in a MIDI file's first track and restores the song from it, provided
 * that three checks hold in turn: the record reads, the song is one that a song file can say, and
 * the file's notes equal those planned anew from that song. The order matters, as the later checks
 * work within the limits that the earlier ones have set. The song is built in a local and moved
 * into the caller's import after the last check, so a failed check leaves a warning there and
 * nothing else.
 */
#include "import/recorded_song.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "midi/midi_notes.h"
#include "song/midi_song.h"
#include "song/midi_song_record.h"

namespace {

// Compares the stored bytes, not the values: 0.0 and -0.0 count as different here, though == takes
// them as equal.
bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

bool sameTrackSettings(const TrackSpec& a, const TrackSpec& b)
{
    return a.channel == b.channel && a.muted == b.muted && sameBits(a.mixGain, b.mixGain)
           && sameBits(a.leftGain, b.leftGain) && sameBits(a.rightGain, b.rightGain);
}

// How many voices the unit of a chord track holds: every voice holds, or
// every voice rests, or the first ones play the notes of a chord and the
// others rest. 0 for anything else.
std::size_t chordWidth(const Song& song, std::size_t first, std::size_t voices, std::size_t unit)
{
    // The first voice decides what the others may do. Note, note, rest gives 2; note, rest, note
    // gives 0, since the third voice, with index 2, finds a width of only 1.
    const StepCode lead = song.codesOf(first)[unit];
    std::size_t width = 0;
    for (std::size_t v = 0; v < voices; ++v) {
        const StepCode code = song.codesOf(first + v)[unit];
        if (!isNote(lead)) {
            if (code != lead) {
                return 0;
            }
        } else if (isNote(code)) {
            if (width != v) {
                return 0;
            }
            ++width;
        } else if (code != STEP_REST) {
            return 0;
        }
    }
    // A hold or rest shared by the voices counts as width 1, which keeps 0 free to mean a unit
    // that the text cannot say.
    return isNote(lead) ? width : 1;
}

// Whether the voices of one track, renders [first, first + voices), are
// what a track's steps can say: the same length, a chord or a hold or a rest
// on every unit, and as many voices as the widest chord.
bool isTrackOfText(const Song& song, std::size_t first, std::size_t voices)
{
    const std::size_t units = unitsOf(song.codesOf(first));
    std::size_t widest = 1;
    // The lengths are compared first, because chordWidth indexes each voice's codes by a unit
    // counted on the first voice.
    for (std::size_t v = 0; v < voices; ++v) {
        if (unitsOf(song.codesOf(first + v)) != units) {
            return false;
        }
    }
    for (std::size_t unit = 0; unit < units; ++unit) {
        const std::size_t width = chordWidth(song, first, voices, unit);
        if (width == 0) {
            return false;
        }
        widest = std::max(widest, width);
    }
    // Three voices whose widest chord has two notes fail here, as the third would have nothing to
    // play in the text.
    return widest == voices;
}

// Whether a song from a record is one that a song file can say, so that its
// text reads back as the same song.
bool isSongOfText(const Song& song)
{
    const bool tempo = std::isfinite(song.tempo) && song.tempo >= SlowestTempo && song.tempo <= FastestTempo;
    const bool swing = std::isfinite(song.swing) && song.swing >= EvenSwing && song.swing <= MostSwing;
    if (!tempo || !swing || song.renders.empty() || song.renders.size() > SongMostRenders) {
        return false;
    }
    // Worked out only once tempo and swing are known to be in range, since the capacity follows
    // from both.
    const std::int32_t capacity = unitsThatFit(timingOf(song.tempo, song.swing));
    std::size_t first = 0;
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        const TrackSpec& render = song.renders[r];
        const std::vector<StepCode>& codes = song.codesOf(r);
        const std::size_t units = unitsOf(codes);
        const bool gains = std::isfinite(render.mixGain) && std::isfinite(render.leftGain) && std::isfinite(render.rightGain);
        // True when no STEP_END stands among the counted units.
        const bool ends = std::find(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(units), STEP_END)
                          == codes.begin() + static_cast<std::ptrdiff_t>(units);
        if (!gains || !ends || units > static_cast<std::size_t>(capacity)) {
            return false;
        }
        // Tracks and voices are numbered from 1 without gaps. As track/voice, 1/1, 1/2, 2/1
        // passes, but 1/1 followed by 3/1 or 1/3 does not. Voices of one track must also share
        // channel, mute and gains.
        const std::int32_t track = r == 0 ? 1 : song.renders[r - 1].track;
        const bool sameTrack = r > 0 && render.track == track && render.voice == song.renders[r - 1].voice + 1
                               && sameTrackSettings(render, song.renders[r - 1]);
        const bool nextTrack = render.voice == 1 && render.track == (r == 0 ? 1 : track + 1);
        if (!sameTrack && !nextTrack) {
            return false;
        }
        // A new track closes the one before it, renders [first, r), which can be judged only now
        // that its number of voices is known.
        if (r > 0 && nextTrack && !isTrackOfText(song, first, r - first)) {
            return false;
        }
        first = nextTrack ? r : first;
    }
    // No render follows the last track to close it, so it is judged here.
    return isTrackOfText(song, first, song.renders.size() - first);
}

// Whether the file's notes are still those that wave-export wrote for the
// song of its record: no other program has changed them since.
bool notesAreTheRecords(std::span<const unsigned char> bytes, const MidiFile& file, const Song& song)
{
    // The file must have one track more than the plan: track 0 holds the tempo, and planned track
    // t is compared with file track t + 1. Notes are matched by position, so their order counts
    // too.
    const std::vector<MidiRenderTrack> planned = midiRenderTracksOf(song);
    if (file.division != MidiTicksPerQuarter || file.tracks.size() != planned.size() + 1) {
        return false;
    }
    // The first set-tempo event with a value other than 0 counts. 0 means none found yet, and is
    // also what tempoOfEvent gives for data of the wrong length.
    std::uint32_t tempo = 0;
    for (const MidiEvent& event : file.tracks[0].events) {
        if (event.kind == MidiEvent::Kind::Meta && event.status == MidiMetaSetTempo && tempo == 0) {
            tempo = tempoOfEvent(bytes, event);
        }
    }
    if (tempo != microsecondsPerQuarter(song.tempo)) {
        return false;
    }
    for (std::size_t t = 0; t < planned.size(); ++t) {
        const std::vector<MidiNote> notes = notesOfTrack(file.tracks[t + 1]);
        const std::vector<MidiSongNote>& expected = planned[t].notes;
        if (notes.size() != expected.size()) {
            return false;
        }
        for (std::size_t n = 0; n < notes.size(); ++n) {
            const MidiNote& note = notes[n];
            if (note.start != expected[n].start || note.end != expected[n].end || note.key != expected[n].key
                || note.channel != planned[t].channel) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

RecordedSong readRecordedSong(std::span<const unsigned char> bytes, const MidiFile& file, ImportedSong& imported)
{
    if (file.tracks.empty()) {
        return RecordedSong::None;
    }
    const MidiEvent* record = nullptr;
    for (const MidiEvent& event : file.tracks[0].events) {
        const bool sequencers = event.kind == MidiEvent::Kind::Meta && event.status == MidiMetaSequencerSpecific;
        // The first event recognised as a record is kept. Anything but NotOurs counts, so a
        // damaged record ends as Changed, with a warning, and not as None.
        if (sequencers && record == nullptr) {
            Song probe;
            if (readSongRecord(eventData(bytes, event), probe) != SongRecordReading::NotOurs) {
                record = &event;
            }
        }
    }
    if (record == nullptr) {
        return RecordedSong::None;
    }
    Song song;
    const bool read = readSongRecord(eventData(bytes, *record), song) == SongRecordReading::Read;
    if (!read || !isSongOfText(song) || !notesAreTheRecords(bytes, file, song)) {
        imported.warnings.push_back(
            {record->offset, "warning: wave-export wrote this file, but its song's record no longer matches its notes "
                             "(changed by another program?): the song is read from the notes, as from any MIDI file"});
        return RecordedSong::Changed;
    }
    // The title is taken from the first track's name, which no check above compares, so a renamed
    // file is still restored, under its new name.
    song.title = std::string(firstName(bytes, file.tracks[0]));
    song.timing = timingOf(song.tempo, song.swing);
    imported.song = std::move(song);
    imported.heading = {"Read back from a MIDI file that wave-export wrote: the song as it was exported."};
    // Counted on imported.song, as song has been moved from. Track numbers run from 1 without
    // gaps, so the highest is also how many empty note lists are needed.
    std::int32_t tracks = 0;
    for (const TrackSpec& render : imported.song.renders) {
        tracks = std::max(tracks, render.track);
    }
    imported.trackNotes.assign(static_cast<std::size_t>(tracks), {});
    return RecordedSong::Restored;
}
