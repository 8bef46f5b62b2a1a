/*
 * Writes a song as a format 1 MIDI file in memory. midiSongOf checks the number of renders that
 * sound, has midiRenderTracksOf plan a channel, a program and timed notes for each, and then
 * writes the header, the tempo track and one track per plan. The events of a track gather in a
 * TrackEvents, whose lastTick turns absolute ticks into the deltas MIDI stores, so they must be
 * added in tick order. appendTrack closes a track and puts its length in front.
 */
#include "song/midi_song.h"

#include <array>
#include <map>
#include <string_view>

#include "midi/midi_file.h"
#include "song/midi_instruments.h"
#include "song/midi_song_record.h"
#include "synth/track_renderer.h"

namespace {

// Two sixteenths, 480 / 2 = 240 ticks. Swing moves the border inside a pair and leaves its sum
// alone, so pairs stay on the beat.
constexpr std::uint32_t TicksPerPair = MidiTicksPerQuarter / 2;
constexpr unsigned char Velocity = 100;
constexpr unsigned char ReleaseVelocity = 64;
constexpr StepCode HighestMidiNote = 127;

// The channels a melodic render may take: all but percussion.
constexpr std::array<std::uint8_t, 15> MelodicChannels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

using Bytes = std::vector<unsigned char>;

// Writes the lowest `width` bytes of `value`, highest first: 480 in two bytes is 01 E0. `width` is
// at most 4, since shifting 32 bits by 32 or more is undefined.
void appendBigEndian(Bytes& bytes, std::uint32_t value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

void appendText(Bytes& bytes, std::string_view text)
{
    bytes.insert(bytes.end(), text.begin(), text.end());
}

// A delta time: seven bits to a byte, the first ones flagged as continued.
void appendVariableLength(Bytes& bytes, std::uint32_t value)
{
    // Five groups of seven bits hold any 32-bit value. They are split off lowest first and written
    // in reverse: 480 gives 60 and 03 in hex, and goes out as 83 60.
    std::array<unsigned char, 5> groups{};
    int count = 0;
    // The test stands at the end so that 0 still gives one byte; a delta of 0 must be written too.
    do {
        groups[static_cast<std::size_t>(count++)] = static_cast<unsigned char>(value & 0x7F);
        value >>= 7;
    } while (value != 0);
    while (count > 1) {
        bytes.push_back(static_cast<unsigned char>(groups[static_cast<std::size_t>(--count)] | 0x80));
    }
    bytes.push_back(groups[0]);
}

// The events of one track, timed in ticks from its start.
struct TrackEvents {
    Bytes bytes;
    std::uint32_t lastTick = 0;
};

// `tick` must not lie before lastTick: the difference is unsigned and would wrap round to a huge
// delta.
void addEvent(TrackEvents& track, std::uint32_t tick, std::initializer_list<unsigned char> event)
{
    appendVariableLength(track.bytes, tick - track.lastTick);
    track.lastTick = tick;
    track.bytes.insert(track.bytes.end(), event);
}

void addMeta(TrackEvents& track, std::uint32_t tick, unsigned char type, std::string_view data)
{
    appendVariableLength(track.bytes, tick - track.lastTick);
    track.lastTick = tick;
    track.bytes.push_back(0xFF);
    track.bytes.push_back(type);
    appendVariableLength(track.bytes, static_cast<std::uint32_t>(data.size()));
    appendText(track.bytes, data);
}

// Takes the track by value because it adds the end event to it, at the tick of the last event.
// That event must be in before the size is taken, as the chunk's length counts it.
void appendTrack(Bytes& file, TrackEvents track)
{
    addMeta(track, track.lastTick, MidiMetaEndOfTrack, {});
    appendText(file, "MTrk");
    appendBigEndian(file, static_cast<std::uint32_t>(track.bytes.size()), 4);
    file.insert(file.end(), track.bytes.begin(), track.bytes.end());
}

TrackEvents tempoTrack(const Song& song)
{
    TrackEvents track;
    const std::string title = song.title.substr(0, song.title.find('\0'));
    if (!title.empty()) {
        addMeta(track, 0, MidiMetaTrackName, title);
    }
    // The event has three bytes for this: 500,000 is 07 A1 20 in hex. The value must stay below
    // 2^24, which holds for tempos from about 3.58 beats a minute up.
    const std::uint32_t quarter = microsecondsPerQuarter(song.tempo);
    const char tempo[] = {static_cast<char>(quarter >> 16), static_cast<char>(quarter >> 8), static_cast<char>(quarter)};
    addMeta(track, 0, MidiMetaSetTempo, std::string_view(tempo, sizeof tempo));
    // 4/4, a click every quarter, eight 32nds to the quarter.
    const char time[] = {4, 2, 24, 8};
    addMeta(track, 0, MidiMetaTimeSignature, std::string_view(time, sizeof time));
    addMeta(track, 0, MidiMetaSequencerSpecific, songRecordOf(song));
    return track;
}

// The count in midiSongOf and both passes of midiRenderTracksOf ask this one test, so the limit,
// the channels set aside and the tracks written agree.
bool sounds(const TrackSpec& render)
{
    return !render.muted && render.channel <= HighestRenderedChannel;
}

std::string renderName(const TrackSpec& render, bool chordTrack)
{
    std::string name = "track " + std::to_string(render.track);
    if (chordTrack) {
        name += ", voice " + std::to_string(render.voice);
    }
    return name + " (wave channel " + std::to_string(render.channel) + ")";
}

// The notes of a render: a note starts on its unit, and a rest, the next
// note or the end of the steps ends it.
void addNotes(const Song& song, std::size_t index, MidiRenderTrack& track)
{
    const TrackSpec& render = song.renders[index];
    const std::vector<StepCode>& codes = song.codesOf(index);
    const bool noise = isNoiseChannel(render.channel);
    // True while the last of track.notes still waits for its end.
    bool sounding = false;
    const auto release = [&](std::int32_t unit) {
        if (sounding) {
            track.notes.back().end = unitTick(song.swing, unit);
            sounding = false;
        }
    };
    std::int32_t unit = 0;
    for (; static_cast<std::size_t>(unit) < codes.size(); ++unit) {
        const StepCode code = codes[static_cast<std::size_t>(unit)];
        if (code == STEP_END) {
            break;
        }
        if (code == STEP_HOLD) {
            continue;
        }
        // Comes before the check for notes above 127, so that a note left out still ends the one
        // before it. Holds after such a note then lengthen nothing.
        release(unit);
        if (code == STEP_REST) {
            continue;
        }
        if (code > HighestMidiNote) {
            ++track.notesLeftOut;
            continue;
        }
        const std::uint8_t key = noise ? percussionKeyOfChannel(render.channel) : code;
        // The end stays 0 until release fills it in.
        track.notes.push_back({unitTick(song.swing, unit), 0, key});
        sounding = true;
    }
    // `unit` now stands on the end code, or just past the codes of a full track, and closes a note
    // that is still held. With swing 0.5, a note and one hold before the end run from tick 0 to
    // 240.
    release(unit);
}

// Melodic channels, each for one program: a render takes a channel of its
// own while enough are left for the programs still to come, and then the
// channels of its program in turn.
class ChannelAssignment {
public:
    // `programs` is the number of different programs that will be asked for, at most the 15
    // channels there are; a larger number would run past MelodicChannels.
    explicit ChannelAssignment(std::size_t programs) : programsWithout(programs) {}

    std::uint8_t channelFor(std::uint8_t program)
    {
        std::vector<std::uint8_t>& mine = byProgram[program];
        const std::size_t free = MelodicChannels.size() - taken;
        // Keeps at least one free channel for each program not yet seen. With two programs, the
        // first can take 14 channels; its 15th render shares, and the second program still gets
        // channel 15. Once both numbers are equal they fall together, so a program that has begun
        // to share gets no further channel.
        if (mine.empty() || free > programsWithout) {
            programsWithout -= mine.empty() ? 1 : 0;
            mine.push_back(MelodicChannels[taken++]);
            return mine.back();
        }
        std::size_t& turn = turns[program];
        return mine[turn++ % mine.size()];
    }

private:
    std::size_t programsWithout;
    std::size_t taken = 0;
    std::map<std::uint8_t, std::vector<std::uint8_t>> byProgram;
    std::map<std::uint8_t, std::size_t> turns;
};

TrackEvents renderTrackEvents(const Song& song, const MidiRenderTrack& planned)
{
    const std::vector<TrackSpec>& renders = song.renders;
    const TrackSpec& render = renders[planned.render];
    // The voices of one track stand together.
    const std::size_t next = planned.render + 1;
    // Looks at the song's renders, not at the planned tracks, so a voice whose neighbour is muted
    // is still named as part of a chord.
    const bool chordTrack = render.voice > 1 || (next < renders.size() && renders[next].track == render.track);
    TrackEvents track;
    addMeta(track, 0, MidiMetaTrackName, renderName(render, chordTrack));
    if (planned.channel != MidiPercussionChannel) {
        addEvent(track, 0, {static_cast<unsigned char>(MidiProgramChange | planned.channel), planned.program});
    }
    const auto on = static_cast<unsigned char>(MidiNoteOn | planned.channel);
    const auto off = static_cast<unsigned char>(MidiNoteOff | planned.channel);
    // Notes come in order and do not overlap, so the ticks never go back. Where one note ends as
    // the next starts, the note-off is written first, and a repeated key is struck anew instead of
    // being cut off.
    for (const MidiSongNote& note : planned.notes) {
        addEvent(track, note.start, {on, note.key, Velocity});
        addEvent(track, note.end, {off, note.key, ReleaseVelocity});
    }
    return track;
}

} // namespace

std::uint32_t microsecondsPerQuarter(double tempo)
{
    return static_cast<std::uint32_t>(60000000.0 / tempo + 0.5);
}

std::uint32_t unitTick(double swing, std::int32_t unit)
{
    // Rounded once per pair and added to odd units alone: with swing 2/3 the first unit takes 160
    // ticks, and unit 3 starts at 240 + 160 = 400.
    const auto first = static_cast<std::uint32_t>(TicksPerPair * swing + 0.5);
    const auto pairs = static_cast<std::uint32_t>(unit / 2);
    return pairs * TicksPerPair + (unit % 2 == 1 ? first : 0);
}

std::vector<MidiRenderTrack> midiRenderTracksOf(const Song& song)
{
    // A first pass collects the different programs, because ChannelAssignment must know their
    // number before it gives out the first channel. The map serves as a set; its values are not
    // read.
    std::map<std::uint8_t, bool> programs;
    for (const TrackSpec& render : song.renders) {
        if (sounds(render) && !isNoiseChannel(render.channel)) {
            programs[programOfChannel(render.channel)] = true;
        }
    }
    ChannelAssignment channels(programs.size());
    std::vector<MidiRenderTrack> tracks;
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        const TrackSpec& render = song.renders[r];
        if (!sounds(render)) {
            continue;
        }
        MidiRenderTrack track;
        track.render = r;
        if (isNoiseChannel(render.channel)) {
            track.channel = MidiPercussionChannel;
        } else {
            track.program = programOfChannel(render.channel);
            track.channel = channels.channelFor(track.program);
        }
        addNotes(song, r, track);
        tracks.push_back(std::move(track));
    }
    return tracks;
}

bool midiSongOf(const Song& song, MidiSong& midi, std::string& problem)
{
    midi = MidiSong{};
    std::size_t soundingRenders = 0;
    for (const TrackSpec& render : song.renders) {
        soundingRenders += sounds(render) ? 1 : 0;
    }
    // Checked before any track is built. Past this point the number of tracks, with the tempo's,
    // is at most 65,535 and fits the header's two bytes.
    if (soundingRenders > MostMidiRenders) {
        problem = "the song has " + std::to_string(soundingRenders) + " renders that sound, more than the "
                  + std::to_string(MostMidiRenders) + " a MIDI file can hold";
        return false;
    }
    const std::vector<MidiRenderTrack> tracks = midiRenderTracksOf(song);
    Bytes& file = midi.bytes;
    appendText(file, "MThd");
    // The header's length, then format 1, the number of tracks and the ticks per quarter. The top
    // bit of the last must be clear, as it is in 480, or readers take it for a SMPTE time code
    // division.
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, static_cast<std::uint32_t>(tracks.size() + 1), 2);
    appendBigEndian(file, MidiTicksPerQuarter, 2);
    appendTrack(file, tempoTrack(song));
    for (const MidiRenderTrack& track : tracks) {
        appendTrack(file, renderTrackEvents(song, track));
        const std::int32_t number = song.renders[track.render].track;
        // Adds the track's number once per note left out: two such notes in track 3 add 3, 3.
        midi.tracksOfNotesLeftOut.insert(midi.tracksOfNotesLeftOut.end(), static_cast<std::size_t>(track.notesLeftOut),
                                         number);
    }
    return true;
}
