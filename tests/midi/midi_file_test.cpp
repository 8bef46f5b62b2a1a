// The MIDI file reader on files made here byte by byte: what a sound file
// holds, read event by event, and every way a file can be damaged, each
// told at its byte with what was expected.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "midi/midi_file.h"
#include "midi/midi_notes.h"
#include "support/midi_bytes.h"

namespace {

using namespace midi_bytes;

// Reports a refusal with its byte and message but lets the test run on, so callers check counts
// with ASSERT before they index what was read.
MidiFile readOrFail(const Bytes& bytes)
{
    MidiFile file;
    MidiReport fault;
    EXPECT_TRUE(readMidiFile(bytes, file, fault)) << fault.offset << ": " << fault.message;
    return file;
}

TEST(MidiFileReader, ReadsRunningStatusAcrossMetaAndExclusiveEventsAndSkipsOtherChunks)
{
    // Ticks add up across events of every kind: 0, 16, 16, 24, 24, then 152, because the delta
    // 0x81 0x00 is 1 * 128 + 0. The statusless notes after the text event and after the system
    // exclusive one must still be read as note-ons of 0x90.
    const Bytes events = {
        0x00, 0x90, 60, 100,            // note-on
        0x10, 62, 90,                   // running status
        0x00, 0xFF, 0x01, 0x02, 'h', 'i', // a text event
        0x08, 64, 80,                   // running status goes on after it
        0x00, 0xF0, 0x02, 0x7E, 0xF7,   // system exclusive
        0x81, 0x00, 60, 0,              // a two-byte delta, velocity 0
        0x00, 0xC3, 5,                  // program change: one data byte
        0x00, 0xFF, 0x2F, 0x00,         // end of track
        0x00, 0x90, 1, 1,               // after the end: not read
    };
    // The unknown chunk has an odd length and no padding after it, so the track's 'MTrk' stands at
    // 14 + 8 + 3 = 25 and its events begin 8 bytes later, at 33.
    const Bytes file = header(1, 1, 480) + chunk("XFIH", {1, 2, 3}) + chunk("MTrk", events);
    const MidiFile read = readOrFail(file);
    EXPECT_EQ(read.format, 1);
    EXPECT_EQ(read.division, 480);
    ASSERT_EQ(read.tracks.size(), 1u);
    const std::vector<MidiEvent>& got = read.tracks[0].events;
    // The end of track is the last event read.
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got[7].kind, MidiEvent::Kind::Meta);
    EXPECT_EQ(got[7].status, MidiMetaEndOfTrack);
    EXPECT_EQ(read.tracks[0].offset, 25u);
    const std::uint32_t start = 33;
    // What each event must hold. The offset is that of the status byte or, under running status,
    // of the first data byte: the second note's delta is at start + 4 and its key at start + 5.
    // Meta and system exclusive events leave data1 and data2 at 0.
    struct Expected {
        MidiEvent::Kind kind;
        std::uint8_t status, data1, data2;
        std::uint64_t tick;
        std::uint32_t offset;
    };
    const Expected expected[] = {
        {MidiEvent::Kind::Channel, 0x90, 60, 100, 0, start + 1},
        {MidiEvent::Kind::Channel, 0x90, 62, 90, 16, start + 5},
        {MidiEvent::Kind::Meta, 0x01, 0, 0, 16, start + 8},
        {MidiEvent::Kind::Channel, 0x90, 64, 80, 24, start + 14},
        {MidiEvent::Kind::SystemExclusive, 0xF0, 0, 0, 24, start + 17},
        {MidiEvent::Kind::Channel, 0x90, 60, 0, 152, start + 23},
        {MidiEvent::Kind::Channel, 0xC3, 5, 0, 152, start + 26},
    };
    // Seven of the eight events; the end of track was checked above.
    for (std::size_t e = 0; e < 7; ++e) {
        SCOPED_TRACE(e);
        EXPECT_EQ(got[e].kind, expected[e].kind);
        EXPECT_EQ(got[e].status, expected[e].status);
        EXPECT_EQ(got[e].data1, expected[e].data1);
        EXPECT_EQ(got[e].data2, expected[e].data2);
        EXPECT_EQ(got[e].tick, expected[e].tick);
        EXPECT_EQ(got[e].offset, expected[e].offset);
    }
    // The text is not kept in the event's data bytes; it is looked up in the file's bytes through
    // the event, so the same bytes must be passed again.
    EXPECT_EQ(eventData(file, got[2]), "hi");
}

TEST(MidiFileReader, PairsEachNoteOnWithTheEventThatEndsIt)
{
    // C4 ended by a velocity-0 note-on; E4 struck again while it sounds; G4
    // on another channel never ended; a note-off of a key that is silent.
    const Bytes events = {
        0x00, 0x90, 60, 100, 0x00, 64, 70,  0x0A, 60, 0,   0x05, 0x80, 67, 0,
        0x05, 0x91, 67, 50,  0x05, 0x90, 64, 60,  0x05, 0x80, 64, 0,
        0x05, 0xFF, 0x2F, 0x00,
    };
    // The ticks run 0, 0, 10, 15, 20, 25, 30, 35. Key 64 struck again at 25 ends its first note
    // there and starts another, which the note-off at 30 ends. Key 67 on channel 1 lasts until the
    // end of track at 35, and the note-off at 15, for a key silent on channel 0, adds no note.
    const std::vector<MidiNote> notes = notesOfTrack(readOrFail(oneTrack(events)).tracks[0]);
    struct Expected {
        std::uint64_t start, end;
        std::uint8_t channel, key, velocity;
    };
    // The order is that of the starts, not of the ends: the note from 20 to 35 comes before the
    // one from 25 to 30.
    const Expected expected[] = {{0, 10, 0, 60, 100}, {0, 25, 0, 64, 70}, {20, 35, 1, 67, 50}, {25, 30, 0, 64, 60}};
    ASSERT_EQ(notes.size(), 4u);
    for (std::size_t n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(notes[n].start, expected[n].start);
        EXPECT_EQ(notes[n].end, expected[n].end);
        EXPECT_EQ(notes[n].channel, expected[n].channel);
        EXPECT_EQ(notes[n].key, expected[n].key);
        EXPECT_EQ(notes[n].velocity, expected[n].velocity);
    }
}

// A damaged file with the exact byte and words of its refusal. Where bytes are missing, the offset
// is the place where the next one was expected, which may equal the file's size.
struct DamagedFile {
    const char* name;
    Bytes bytes;
    std::size_t offset;
    std::string message;
};

// Failures then show the case's name and not its bytes.
void PrintTo(const DamagedFile& c, std::ostream* out)
{
    *out << c.name;
}

class DamagedMidiFiles : public ::testing::TestWithParam<DamagedFile> {};

// The reader must stop at the first fault. The message is compared in full, so a change of wording
// in the reader has to be made in the table too.
TEST_P(DamagedMidiFiles, AreRefusedAtTheirByteWithWhatWasExpected)
{
    MidiFile file;
    MidiReport fault;
    ASSERT_FALSE(readMidiFile(GetParam().bytes, file, fault));
    EXPECT_EQ(fault.offset, GetParam().offset);
    EXPECT_EQ(fault.message, GetParam().message);
}

// One note-on without an end of track. It is enough of a track for the reader to go on past it, as
// the case with a missing second track needs: that one is told at 14 + 8 + 4 = 26.
const Bytes Note = {0x00, 0x90, 60, 100};

// With a header of 14 bytes, the length is at 4, the format at 8 and the division at 12; the first
// chunk's length is at 18 and its events start at 22. A chunk that claims too much is told at its
// length, but a meta or system exclusive event at its status byte, 23. A cut is told at the end of
// the file: a note-on with one data byte ends at 22 + 3 = 25. In the division 0xE628 the high byte
// is -26 as a signed number, and 26 is no SMPTE rate.
INSTANTIATE_TEST_SUITE_P(
    Faults, DamagedMidiFiles,
    ::testing::Values(
        DamagedFile{"Empty", {}, 0, "not a Standard MIDI File: expected 'MThd' at its start, found an empty file"},
        DamagedFile{"Riff", text("RIFF") + bigEndian(4, 4), 0,
                    "not a Standard MIDI File: expected 'MThd' at its start, found 'RIFF'"},
        DamagedFile{"OddBytes", {0x00, 0x1B, 'M', 0xC3}, 0,
                    "not a Standard MIDI File: expected 'MThd' at its start, found '\\x00\\x1BM\\xC3'"},
        DamagedFile{"HeaderCut", text("MThd") + Bytes{0, 0}, 4,
                    "the file ends inside its header: expected the header's length"},
        DamagedFile{"HeaderTooShort", text("MThd") + bigEndian(2, 4) + Bytes{0, 0}, 4,
                    "the header claims 2 bytes, and a header holds 6"},
        DamagedFile{"HeaderLongerThanTheFile", text("MThd") + bigEndian(100, 4) + Bytes(6, 0), 4,
                    "the header claims 100 bytes, but the file ends after 6"},
        DamagedFile{"Format3", header(3, 1, 96), 8, "format 3 is none of a MIDI file's: expected 0, 1 or 2"},
        DamagedFile{"NoTicks", header(0, 1, 0), 12, "the time division is 0 ticks a quarter note: expected 1 or more"},
        DamagedFile{"SmpteRateUnknown", header(0, 1, 0xE628), 12,
                    "the time division gives no SMPTE frame rate of 24, 25, 29 or 30 frames a second, or no tick to a "
                    "frame"},
        DamagedFile{"TrackMissing", header(1, 2, 96) + chunk("MTrk", Note), 26,
                    "the header claims 2 tracks, but the file ends after 1: expected track 2's 'MTrk'"},
        DamagedFile{"TrackLongerThanTheFile", header(0, 1, 96) + text("MTrk") + bigEndian(50, 4) + Note, 18,
                    "track 1 claims 50 bytes, but the file ends after 4"},
        DamagedFile{"ChunkLongerThanTheFile", header(0, 1, 96) + text("junk") + bigEndian(9, 4), 18,
                    "the chunk 'junk' claims 9 bytes, but the file ends after 0"},
        DamagedFile{"DataWithoutStatus", oneTrack({0x00, 60, 100}), 23,
                    "expected a status byte (0x80 or above), found the data byte 0x3C with no status before it to "
                    "repeat"},
        DamagedFile{"NoteCutShort", oneTrack({0x00, 0x90, 60}), 25,
                    "track 1 ends inside a note-on event: expected 2 data bytes"},
        DamagedFile{"StatusForData", oneTrack({0x00, 0xC0, 0x90}), 24,
                    "expected a data byte (below 0x80) of the program change event at byte 23, found the status "
                    "byte 0x90"},
        DamagedFile{"LongDelta", oneTrack({0x81, 0x82, 0x83, 0x84, 0x05, 0x90, 60, 1}), 22,
                    "a delta time runs on past four bytes, the most it may have"},
        DamagedFile{"DeltaCut", oneTrack({0x00, 0x90, 60, 1, 0x81}), 27, "track 1 ends inside a delta time"},
        DamagedFile{"EventMissing", oneTrack({0x00, 0x90, 60, 1, 0x01}), 27,
                    "track 1 ends after a delta time: expected an event"},
        DamagedFile{"MetaLongerThanItsTrack", oneTrack({0x00, 0xFF, 0x03, 0x10, 'a'}), 23,
                    "a meta event claims 16 bytes of data, but track 1 ends after 1"},
        DamagedFile{"ExclusiveLongerThanItsTrack", oneTrack({0x00, 0xF0, 0x05, 0x01}), 23,
                    "a system exclusive event claims 5 bytes of data, but track 1 ends after 1"},
        DamagedFile{"MetaTypeMissing", oneTrack({0x00, 0xFF}), 24, "track 1 ends inside a meta event: expected its type"},
        DamagedFile{"MetaTypeHigh", oneTrack({0x00, 0xFF, 0x90, 0x00}), 24, "expected a meta type (below 0x80), found 0x90"},
        DamagedFile{"LiveMessage", oneTrack({0x00, 0xF8}), 23,
                    "status byte 0xF8 is a message for a live connection, which has no place in a MIDI file"}));

TEST(MidiFileReader, RefusesAFileLargerThanItsLimitBeforeReadingIt)
{
    // The header is sound and adds 14 bytes to a body already as long as the limit, so the size is
    // what must be told. The fault lies at the first byte past the limit, not at the file's end.
    const Bytes large = header(0, 1, 96) + Bytes(MidiFileMaxBytes, 0);
    MidiFile file;
    MidiReport fault;
    ASSERT_FALSE(readMidiFile(large, file, fault));
    EXPECT_EQ(fault.offset, MidiFileMaxBytes);
    EXPECT_EQ(fault.message, "the file is larger than 64 MB (67108864 bytes); a MIDI file of a song is far smaller");
}

TEST(MidiFileReader, TakesSmpteTimeAtItsFrameRates)
{
    struct Case {
        std::uint16_t division;
        double ticksPerSecond;
    };
    // The high byte is the frame rate negated and the low byte the ticks to a frame: 0xE7 is -25
    // and 0x28 is 40, giving 1000 ticks a second. 0xE3, -29, stands for 30000/1001 frames, not for
    // 29. 0x0060 has its top bit clear, so it counts ticks to the quarter note and gives 0.
    for (const Case c : {Case{0xE728, 25.0 * 40}, Case{0xE304, 29.97002997002997 * 4}, Case{0xE250, 30.0 * 80},
                         Case{0x0060, 0.0}}) {
        EXPECT_EQ(smpteTicksPerSecond(c.division), c.ticksPerSecond) << c.division;
    }
}

} // namespace
