// The import of MIDI files made byte by byte, each showing one rule: what
// the song becomes and what is told of it.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "import/midi_import.h"
#include "song/midi_song.h"
#include "support/midi_bytes.h"

namespace {

using namespace midi_bytes;

// Counts the codes before a closing STEP_END. A row without one, such as a track filled to its
// last unit, counts whole, and the empty check comes first because back() needs an element.
std::size_t unitsOf(const std::vector<StepCode>& codes)
{
    return !codes.empty() && codes.back() == STEP_END ? codes.size() - 1 : codes.size();
}

// Copies a render's codes without the end code, so that expected rows list units alone.
std::vector<StepCode> unitCodes(const Song& song, std::size_t render)
{
    const std::vector<StepCode>& codes = song.codesOf(render);
    return {codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(unitsOf(codes))};
}

// Writes each warning as the tests expect it: "39: warning: ..." where it has a byte, the message
// alone where its offset is NoByteOffset.
std::vector<std::string> messagesOf(const ImportedSong& song)
{
    std::vector<std::string> messages;
    for (const MidiReport& warning : song.warnings) {
        messages.push_back((warning.offset == NoByteOffset ? "" : std::to_string(warning.offset) + ": ")
                           + warning.message);
    }
    return messages;
}

// A refusal fails the test but does not stop it: googletest's ASSERT macros cannot be used in a
// function that returns a value, so EXPECT is used and the caller goes on with whatever the song
// holds.
ImportedSong importedOrFail(const Bytes& bytes)
{
    ImportedSong song;
    MidiReport fault;
    EXPECT_TRUE(importMidi(bytes, "test.mid", song, fault)) << fault.offset << ": " << fault.message;
    return song;
}

constexpr StepCode H = STEP_HOLD;
constexpr StepCode R = STEP_REST;
// 96 ticks to the quarter: a unit is 24.
constexpr std::uint32_t U = 24;

// One file and the whole of what its import must give. renders and channels run in parallel, one
// entry for each render in the song's order, and told holds the warnings in order, as messagesOf
// writes them.
struct ImportCase {
    const char* name;
    Bytes bytes;
    double tempo;
    /// The codes of each render, voice by voice.
    std::vector<std::vector<StepCode>> renders;
    std::vector<std::int32_t> channels;
    std::vector<std::string> told;
};

// googletest finds this by the argument's type and prints the case's name in place of a dump of
// its bytes.
void PrintTo(const ImportCase& c, std::ostream* out)
{
    *out << c.name;
}

class ForeignMidiFiles : public ::testing::TestWithParam<ImportCase> {};

// Codes, channels and warnings are each compared as whole lists, so a render or a warning too many
// or too few fails as surely as a wrong one. A case whose told list is empty also checks that
// nothing is told.
TEST_P(ForeignMidiFiles, BecomeTheSongTheirNotesSayAndTellWhatMoved)
{
    const ImportCase& c = GetParam();
    const ImportedSong song = importedOrFail(c.bytes);
    EXPECT_EQ(song.song.tempo, c.tempo);
    std::vector<std::vector<StepCode>> renders;
    std::vector<std::int32_t> channels;
    for (std::size_t r = 0; r < song.song.renders.size(); ++r) {
        renders.push_back(unitCodes(song.song, r));
        channels.push_back(song.song.renders[r].channel);
    }
    EXPECT_EQ(renders, c.renders);
    EXPECT_EQ(channels, c.channels);
    EXPECT_EQ(messagesOf(song), c.told);
}

// `notes` keys from `first` up, struck at once and ended a unit later.
Bytes chordOf(std::uint8_t first, int notes)
{
    Bytes events;
    for (int n = 0; n < notes; ++n) {
        events = events + Bytes{0x00, 0x90, static_cast<unsigned char>(first + n), 64};
    }
    // Only the first note-off waits U ticks. The others follow with a delta of 0, so all the keys
    // end on the same tick and the chord fills one unit.
    for (int n = 0; n < notes; ++n) {
        events = events + variableLength(n == 0 ? U : 0) + Bytes{0x80, static_cast<unsigned char>(first + n), 0};
    }
    return events;
}

// The one unit of a voice in the chord of 17 keys from 40 up: voice 0 has key 40, voice 15 has key
// 55, and key 56, the highest, is the note left out.
std::vector<StepCode> seventeenth(std::size_t voice)
{
    return {static_cast<StepCode>(voice < 16 ? 40 + voice : R)};
}

INSTANTIATE_TEST_SUITE_P(
    Rules, ForeignMidiFiles,
    ::testing::Values(
        ImportCase{"ASlowTempoIsDoubled", oneTrack(setTempo(0, 2000000) + note(0, 0, 60, U)), 60.0,
                   {{60, H}}, {0},
                   {"warning: the file's tempo, 30 beats a minute, is below the slowest a song may have (40): the song "
                    "has 60, a unit being 1/8 of a quarter note"}},
        ImportCase{"AFastTempoIsHalved", oneTrack(setTempo(0, 150000) + note(0, 0, 60, 2 * U)), 200.0,
                   {{60}}, {0},
                   {"warning: the file's tempo, 400 beats a minute, is above the fastest a song may have (300): the "
                    "song has 200, a unit being 1/2 of a quarter note"}},
        ImportCase{"NotesOffTheirUnitsGoToTheNearest", oneTrack(note(11, 0, 60, U + 2) + note(U - 13, 0, 62, U)), 120.0,
                   {{60, H, 62}}, {0},
                   {"warning: 1 note moved to the nearest unit, by at most 0.46 of a unit"}},
        ImportCase{"ANoteKeepsAUnit", oneTrack(note(0, 0, 60, 1) + note(U - 1, 0, 62, 1)), 120.0, {{60, 62}}, {0},
                   {"warning: 2 notes moved to the nearest unit, by at most 0.96 of a unit"}},
        ImportCase{"KeysThatStepsCannotWriteMoveAnOctave", oneTrack(note(0, 0, 0, U) + note(0, 0, 127, U)), 120.0,
                   {{12, 115}}, {0},
                   {"warning: 2 notes on key 0 or 127, which steps cannot write, moved an octave inwards"}},
        ImportCase{"AHeldNoteIsStruckAgainWithTheNext",
                   oneTrack(Bytes{0x00, 0x90, 48, 64} + note(0, 0, 64, U) + note(0, 0, 67, U) + Bytes{0x00, 0x80, 48, 0}),
                   120.0, {{48, 48}, {64, 67}}, {0, 0},
                   {"warning: 1 held note is struck again where another starts or stops beside it, as a track's voices "
                    "change together"}},
        ImportCase{"AChordHoldsSixteenNotes", oneTrack(chordOf(40, 17)), 120.0,
                   {seventeenth(0), seventeenth(1), seventeenth(2), seventeenth(3), seventeenth(4), seventeenth(5),
                    seventeenth(6), seventeenth(7), seventeenth(8), seventeenth(9), seventeenth(10), seventeenth(11),
                    seventeenth(12), seventeenth(13), seventeenth(14), seventeenth(15)},
                   std::vector<std::int32_t>(16, 0),
                   {"warning: 1 note beyond the 16 a chord holds left out, the first in bar 1; the lowest 16 play"}},
        ImportCase{"NotesPastTheTrackAreLeftOut", oneTrack(note(0, 0, 60, U) + note(1438 * U, 0, 62, 2 * U) + note(0, 0, 64, U)),
                   120.0, {[] {
                       // A row of all 1440 units, so it has no end code for unitCodes to drop.
                       std::vector<StepCode> codes(1440, R);
                       codes[0] = 60;
                       // The first note ends at unit 1 and the second waits 1438 more, so it
                       // starts on the last unit. Its second unit would lie past the end and is
                       // cut without being counted; the third note starts at unit 1441 and is the
                       // one told.
                       codes[1439] = 62;
                       return codes;
                   }()},
                   {0}, {"warning: 1 note after the 1440 units a track holds at this tempo left out"}},
        ImportCase{"DrumsRingUntilTheNextHitOrABeat",
                   oneTrack(note(0, 9, 36, 1) + note(2 * U - 1, 9, 42, 1) + note(U - 1, 9, 36, 1) + note(U - 1, 9, 38, 1)),
                   120.0, {{36, H, H, 36, H, H, H}, {R, R, 42, H, 38, H, H, H}}, {10, 11}, {}},
        ImportCase{"SmpteTimeHasUnitsOfAnEighthOfASecond", oneTrack(note(125, 0, 60, 125), 0xE728), 120.0,
                   {{R, 60}}, {0}, {}}));

TEST(ForeignMidiFiles, TellEachLaterTempoWithItsByteAndBar)
{
    // A quarter of 600000 microseconds is 100 beats a minute, and one of 400000 is 150. The note
    // lasts 64 units, four bars of 16, so the changes fall in bar 5. The first tempo event takes 7
    // bytes and the note 9, its second delta needing two, so the next event begins at 22 + 16 = 38
    // with its delta and is told at its status byte, 39.
    const Bytes events = setTempo(0, 500000) + note(0, 0, 60, 64 * U) + setTempo(0, 600000) + setTempo(0, 600000)
                         + setTempo(U, 400000);
    const ImportedSong song = importedOrFail(oneTrack(events));
    // The track begins at byte 22; the first tempo, the note, then the
    // changes: 90 at bar 5, the same again (not told), 100 a unit later.
    EXPECT_EQ(messagesOf(song),
              (std::vector<std::string>{
                  "39: warning: the tempo changes to 100 beats a minute in bar 5, which a song cannot follow: it keeps "
                  "120 throughout",
                  "53: warning: the tempo changes to 150 beats a minute in bar 5, which a song cannot follow: it keeps "
                  "120 throughout"}));
}

TEST(ForeignMidiFiles, PlayTheInstrumentOfTheProgramAtTheirFirstNote)
{
    // Channel 1 a bass, then a change to a flute after its first note;
    // channel 2 a vibraphone set in another track of the file.
    const Bytes first = Bytes{0x00, 0xC0, 33} + note(0, 0, 40, U) + Bytes{0x00, 0xC0, 73} + note(0, 0, 41, U);
    // This track has no note of its own; its program still reaches the channel's note in the third
    // track, as programs belong to channels and not to tracks.
    const Bytes second = Bytes{0x00, 0xC1, 11};
    const Bytes third = note(0, 1, 60, U);
    const Bytes file = header(1, 3, 96) + chunk("MTrk", first) + chunk("MTrk", second) + chunk("MTrk", third);
    const ImportedSong song = importedOrFail(file);
    // Stops here on a wrong count, since the lines below index the renders.
    ASSERT_EQ(song.song.renders.size(), 2u);
    EXPECT_EQ(song.song.renders[0].channel, 2);
    EXPECT_EQ(song.song.renders[1].channel, 3);
    EXPECT_EQ(messagesOf(song), (std::vector<std::string>{
                                    "34: warning: MIDI track 1, channel 1 changes to General MIDI program 74 after its "
                                    "first note: the track keeps the instrument of General MIDI program 34"}));
    // The track is named after where its notes stand, MIDI track 3, not after track 2, which set
    // the program.
    EXPECT_EQ(song.trackNotes[1], (std::vector<std::string>{
                                      "MIDI track 3, channel 2, General MIDI program 12: wave channel 3"}));
}

TEST(ForeignMidiFiles, AreRefusedWhenTheyPlayOneAfterAnotherOrHoldNoNote)
{
    struct Case {
        Bytes bytes;
        MidiReport fault;
    };
    // Format 2 is refused even with a single track, at byte 8, where the format follows 'MThd' and
    // the length. A file without notes has no one byte to blame, hence NoByteOffset.
    const Case cases[] = {
        {header(2, 1, 96) + chunk("MTrk", note(0, 0, 60, U)),
         {8, "format 2, whose tracks play one after another, is not read: a song comes from a MIDI file of format 0 or 1"}},
        {oneTrack(setTempo(0, 500000) + Bytes{0x00, 0xC0, 5}), {NoByteOffset, "the file holds no note, of which a song could be made"}},
    };
    for (const Case& c : cases) {
        ImportedSong song;
        MidiReport fault;
        ASSERT_FALSE(importMidi(c.bytes, "test.mid", song, fault));
        EXPECT_EQ(fault.offset, c.fault.offset);
        EXPECT_EQ(fault.message, c.fault.message);
    }
}

// A file that wave-export wrote, changed by another program after: its
// notes are read as any other file's, and that is told.
TEST(RecordedMidiFiles, AreReadFromTheirNotesOnceTheNotesOrTheRecordChanged)
{
    Song song;
    TrackSpec render;
    render.channel = 3;
    render.mixGain = 0.1f;
    render.leftGain = render.rightGain = 1.0f;
    song.addRender(render, {60, H, 62, H, STEP_END});
    MidiSong midi;
    std::string problem;
    ASSERT_TRUE(midiSongOf(song, midi, problem));
    const std::string mark = "\x7D" "wave" "\x01";
    const auto record = std::search(midi.bytes.begin(), midi.bytes.end(), mark.begin(), mark.end());
    ASSERT_NE(record, midi.bytes.end());
    // Steps back from the mark to the event's FF. This counts on a record shorter than 128 bytes,
    // whose length takes a single byte; a longer one would need two.
    const auto offset = static_cast<std::size_t>(record - midi.bytes.begin()) - 3; // its FF 7F and length
    // Two copies, each with one side changed: here a note moves while the record stays, and in
    // damaged the record breaks while the notes stay. Both must end in the same warning at the
    // record's byte.
    Bytes moved = midi.bytes;
    // The second note a tone higher.
    const std::uint8_t second[] = {0x90, 62, 100};
    const auto noteOn = std::search(moved.begin(), moved.end(), std::begin(second), std::end(second));
    ASSERT_NE(noteOn, moved.end());
    // Only the key of the note-on changes. What ended key 62 is left as it was, and the note must
    // still fill its two units.
    noteOn[1] = 64;
    Bytes damaged = midi.bytes;
    damaged[offset + 3 + mark.size() + 16] = 0xFF; // more renders than it holds
    for (const Bytes& changed : {moved, damaged}) {
        const ImportedSong back = importedOrFail(changed);
        EXPECT_EQ(messagesOf(back),
                  (std::vector<std::string>{std::to_string(offset)
                                            + ": warning: wave-export wrote this file, but its song's record no longer "
                                              "matches its notes (changed by another program?): the song is read from "
                                              "the notes, as from any MIDI file"}));
        ASSERT_EQ(back.song.renders.size(), 1u);
        EXPECT_EQ(back.song.renders[0].channel, 3);
        // The loop runs over copies, so the comparison is by contents: the moved file must give 64
        // as its third code, and the damaged one 62 as written.
        EXPECT_EQ(unitCodes(back.song, 0), (std::vector<StepCode>{60, H, changed == moved ? StepCode{64} : StepCode{62}, H}));
    }
}

TEST(RecordedMidiFiles, CarryTheTempoAndTheSwingInTheirTicksAndBringThemBackExactly)
{
    Song song;
    song.tempo = 96.0;
    song.swing = 0.6;
    TrackSpec render;
    render.channel = 0;
    // Five units make two swung pairs and the first half of a third, so the last start shows where
    // a new pair begins.
    song.addRender(render, {60, 62, 64, 65, 67, STEP_END});
    MidiSong midi;
    std::string problem;
    ASSERT_TRUE(midiSongOf(song, midi, problem));
    MidiFile file;
    MidiReport fault;
    ASSERT_TRUE(readMidiFile(midi.bytes, file, fault));
    std::vector<std::uint64_t> starts;
    std::uint32_t tempo = 0;
    // Keeps the last tempo the first track sets; without any, it stays 0 and the check below
    // fails.
    for (const MidiEvent& event : file.tracks[0].events) {
        tempo = event.kind == MidiEvent::Kind::Meta && event.status == MidiMetaSetTempo ? tempoOfEvent(midi.bytes, event) : tempo;
    }
    for (const MidiEvent& event : file.tracks[1].events) {
        // The mask drops the channel from the status byte. A note-on of velocity 0 would be
        // counted as a start too, so the list below also shows that the writer ends its notes in
        // another way.
        if (event.kind == MidiEvent::Kind::Channel && (event.status & 0xF0) == MidiNoteOn) {
            starts.push_back(event.tick);
        }
    }
    // 60,000,000 / 96; of each pair's 240 ticks the first takes
    // floor(240 * 0.6 + 0.5) = 144.
    EXPECT_EQ(tempo, 625000u);
    // The second pair starts at 240, and its late unit at 240 + 144 = 384.
    EXPECT_EQ(starts, (std::vector<std::uint64_t>{0, 144, 240, 384, 480}));
    const ImportedSong back = importedOrFail(midi.bytes);
    EXPECT_TRUE(back.warnings.empty());
    // Equal to the bit, not merely near: 60,000,000 / 625,000 is exactly 96.
    EXPECT_EQ(back.song.tempo, 96.0);
    EXPECT_EQ(back.song.swing, 0.6);
    EXPECT_EQ(back.song.timing, timingOf(96.0, 0.6));
}

} // namespace
