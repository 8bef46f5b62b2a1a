#include "song/midi_song.h"

#include <array>
#include <string_view>

#include "sound/sound_constants.h"
#include "synth/track_renderer.h"

namespace {

constexpr std::uint16_t TicksPerQuarter = 480;
constexpr std::uint32_t TicksPerUnit = TicksPerQuarter / 4;
// 120 beats a minute: half a second to the quarter.
constexpr std::uint32_t MicrosecondsPerQuarter = 500000;
constexpr unsigned char PercussionChannel = 9;
constexpr unsigned char Velocity = 100;
constexpr unsigned char ReleaseVelocity = 64;
constexpr StepCode HighestMidiNote = 127;

// The channels a melodic render may take, in turn: all but percussion.
constexpr std::array<unsigned char, 15> MelodicChannels = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 12, 13, 14, 15};

using Bytes = std::vector<unsigned char>;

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
    std::array<unsigned char, 5> groups{};
    int count = 0;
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

void appendTrack(Bytes& file, TrackEvents track)
{
    addMeta(track, track.lastTick, 0x2F, {});
    appendText(file, "MTrk");
    appendBigEndian(file, static_cast<std::uint32_t>(track.bytes.size()), 4);
    file.insert(file.end(), track.bytes.begin(), track.bytes.end());
}

TrackEvents tempoTrack(const Song& song)
{
    TrackEvents track;
    const std::string title = song.title.substr(0, song.title.find('\0'));
    if (!title.empty()) {
        addMeta(track, 0, 0x03, title);
    }
    const unsigned char tempo[] = {static_cast<unsigned char>(MicrosecondsPerQuarter >> 16),
                                   static_cast<unsigned char>(MicrosecondsPerQuarter >> 8),
                                   static_cast<unsigned char>(MicrosecondsPerQuarter)};
    addMeta(track, 0, 0x51, std::string_view(reinterpret_cast<const char*>(tempo), sizeof tempo));
    // 4/4, a click every quarter, eight 32nds to the quarter.
    const unsigned char time[] = {4, 2, 24, 8};
    addMeta(track, 0, 0x58, std::string_view(reinterpret_cast<const char*>(time), sizeof time));
    return track;
}

bool isNoise(const TrackSpec& render)
{
    return render.channel == 10 || render.channel == 11;
}

std::string renderName(const TrackSpec& render, bool chordTrack)
{
    std::string name = "track " + std::to_string(render.track);
    if (chordTrack) {
        name += ", voice " + std::to_string(render.voice);
    }
    return name + " (wave channel " + std::to_string(render.channel) + ")";
}

TrackEvents renderTrackEvents(const TrackSpec& render, bool chordTrack, unsigned char channel, MidiSong& midi)
{
    TrackEvents track;
    addMeta(track, 0, 0x03, renderName(render, chordTrack));
    const auto on = static_cast<unsigned char>(0x90 | channel);
    const auto off = static_cast<unsigned char>(0x80 | channel);
    int sounding = -1;
    const auto release = [&](std::uint32_t tick) {
        if (sounding >= 0) {
            addEvent(track, tick, {off, static_cast<unsigned char>(sounding), ReleaseVelocity});
            sounding = -1;
        }
    };
    std::uint32_t unit = 0;
    for (; unit < static_cast<std::uint32_t>(SND_UNIT_NUM); ++unit) {
        const StepCode code = render.steps[unit];
        const std::uint32_t tick = unit * TicksPerUnit;
        if (code == STEP_END) {
            break;
        }
        if (code == STEP_HOLD) {
            continue;
        }
        release(tick);
        if (code == STEP_REST) {
            continue;
        }
        if (code > HighestMidiNote) {
            midi.tracksOfNotesLeftOut.push_back(render.track);
            continue;
        }
        addEvent(track, tick, {on, code, Velocity});
        sounding = code;
    }
    release(unit * TicksPerUnit);
    return track;
}

} // namespace

bool midiSongOf(const Song& song, MidiSong& midi, std::string& problem)
{
    midi = MidiSong{};
    const auto sounds = [](const TrackSpec& render) {
        return !render.muted && render.channel <= HighestRenderedChannel;
    };
    std::size_t soundingRenders = 0;
    for (const TrackSpec& render : song.renders) {
        soundingRenders += sounds(render) ? 1 : 0;
    }
    if (soundingRenders > MostMidiRenders) {
        problem = "the song has " + std::to_string(soundingRenders) + " renders that sound, more than the "
                  + std::to_string(MostMidiRenders) + " a MIDI file can hold";
        return false;
    }
    Bytes& file = midi.bytes;
    appendText(file, "MThd");
    appendBigEndian(file, 6, 4);
    appendBigEndian(file, 1, 2);
    appendBigEndian(file, static_cast<std::uint32_t>(soundingRenders + 1), 2);
    appendBigEndian(file, TicksPerQuarter, 2);
    appendTrack(file, tempoTrack(song));
    std::size_t melodic = 0;
    const std::vector<TrackSpec>& renders = song.renders;
    for (std::size_t r = 0; r < renders.size(); ++r) {
        const TrackSpec& render = renders[r];
        if (!sounds(render)) {
            continue;
        }
        // The voices of one track stand together.
        const bool chordTrack = render.voice > 1 || (r + 1 < renders.size() && renders[r + 1].track == render.track);
        const unsigned char channel =
            isNoise(render) ? PercussionChannel : MelodicChannels[melodic++ % MelodicChannels.size()];
        appendTrack(file, renderTrackEvents(render, chordTrack, channel, midi));
    }
    return true;
}
