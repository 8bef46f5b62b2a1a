#include "import/notes_song.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <map>

#include "midi/midi_notes.h"
#include "song/midi_instruments.h"
#include "reader/step_text.h"

namespace {

// A drum hit rings until the next one of its track, a beat at most.
constexpr std::int32_t HitUnits = 4;
// The most of one kind of warning told one by one.
constexpr std::size_t MostToldOneByOne = 8;
constexpr StepCode HighestKey = 127;

// Units counted in ticks: `parts` units take `span` ticks.
struct UnitClock {
    std::uint64_t span = 1;
    std::uint64_t parts = 4;
    /// Ticks past which every unit is beyond any track: no arithmetic on
    /// them can overflow.
    std::uint64_t farTick = 0;

    /// The nearest unit, halves going to the later one.
    std::uint64_t unitOf(std::uint64_t tick) const
    {
        return tick > farTick ? farTick : (2 * tick * parts + span) / (2 * span);
    }
};

// What a unit is in the file's notes: a sixteenth, unless the tempo had to
// be doubled or halved.
std::string unitText(const UnitClock& clock, std::uint16_t division)
{
    if ((division & 0x8000) != 0) {
        return "a unit being 1/8 s";
    }
    const double perQuarter = static_cast<double>(clock.parts) * division / static_cast<double>(clock.span);
    if (perQuarter == 4.0) {
        return "a unit being a sixteenth note";
    }
    return perQuarter >= 1.0 ? "a unit being 1/" + tempoText(perQuarter) + " of a quarter note"
                             : "a unit being " + tempoText(1.0 / perQuarter) + " quarter notes";
}

// The song's time: its tempo and the clock of its units.
struct SongTime {
    double tempo = BuiltinTempo;
    UnitClock clock;
    std::int32_t capacity = SND_UNIT_NUM;
};

struct TempoEvent {
    std::uint64_t tick = 0;
    std::uint32_t microseconds = 0;
    std::uint32_t offset = 0;
};

std::vector<TempoEvent> tempoEvents(std::span<const unsigned char> bytes, const MidiFile& file)
{
    std::vector<TempoEvent> tempos;
    for (const MidiTrack& track : file.tracks) {
        for (const MidiEvent& event : track.events) {
            if (event.kind == MidiEvent::Kind::Meta && event.status == MidiMetaSetTempo) {
                const std::uint32_t microseconds = tempoOfEvent(bytes, event);
                if (microseconds > 0) {
                    tempos.push_back({event.tick, microseconds, event.offset});
                }
            }
        }
    }
    std::stable_sort(tempos.begin(), tempos.end(), [](const TempoEvent& a, const TempoEvent& b) { return a.tick < b.tick; });
    return tempos;
}

double beatsOf(std::uint32_t microseconds)
{
    return 60000000.0 / microseconds;
}

// The tempo in force at the start becomes the song's, doubled or halved
// into the tempos a song may have; later changes are told.
SongTime songTimeOf(std::span<const unsigned char> bytes, const MidiFile& file, ImportedSong& imported)
{
    SongTime time;
    UnitClock& clock = time.clock;
    const double smpte = smpteTicksPerSecond(file.division);
    if (smpte > 0.0) {
        // A unit of 1/8 s, a sixteenth at the built-in tempo.
        const int frames = -static_cast<int>(static_cast<std::int8_t>(file.division >> 8));
        const std::uint64_t ticks = file.division & 0xFFu;
        clock.span = frames == 29 ? 30000 * ticks : static_cast<std::uint64_t>(frames) * ticks;
        clock.parts = frames == 29 ? 8008 : 8;
    } else {
        clock.span = file.division;
        const std::vector<TempoEvent> tempos = tempoEvents(bytes, file);
        std::uint32_t start = 500000;
        std::size_t changes = 0;
        for (const TempoEvent& tempo : tempos) {
            if (tempo.tick == 0) {
                start = tempo.microseconds;
            }
        }
        std::uint32_t current = start;
        double beats = beatsOf(start);
        while (beats < SlowestTempo) {
            beats *= 2.0;
            clock.parts *= 2;
        }
        while (beats > FastestTempo) {
            beats /= 2.0;
            clock.span *= 2;
        }
        time.tempo = std::clamp(std::floor(beats * 100.0 + 0.5) / 100.0, SlowestTempo, FastestTempo);
        if (clock.parts != 4 || clock.span != file.division) {
            const bool slow = clock.parts != 4;
            imported.warnings.push_back(
                {NoByteOffset, "warning: the file's tempo, " + tempoText(beatsOf(start)) + " beats a minute, is "
                                   + (slow ? "below the slowest" : "above the fastest") + " a song may have ("
                                   + tempoText(slow ? SlowestTempo : FastestTempo) + "): the song has "
                                   + tempoText(time.tempo) + ", " + unitText(clock, file.division)});
        }
        clock.farTick = 0;
        const UnitClock counting{clock.span, clock.parts, ~std::uint64_t{0} / (4 * clock.parts + 4)};
        for (const TempoEvent& tempo : tempos) {
            if (tempo.tick == 0 || tempo.microseconds == current) {
                continue;
            }
            current = tempo.microseconds;
            if (++changes <= MostToldOneByOne) {
                imported.warnings.push_back(
                    {tempo.offset, "warning: the tempo changes to " + tempoText(beatsOf(current)) + " beats a minute in "
                                       + barOf(counting.unitOf(tempo.tick)) + ", which a song cannot follow: it keeps "
                                       + tempoText(time.tempo) + " throughout"});
            }
        }
        if (changes > MostToldOneByOne) {
            imported.warnings.push_back(
                {NoByteOffset, "warning: and " + number(changes - MostToldOneByOne) + " more tempo changes, not followed"});
        }
    }
    time.capacity = unitsThatFit(timingOf(time.tempo, EvenSwing));
    // Past a few units beyond the track, every tick is as far as any.
    clock.farTick = (static_cast<std::uint64_t>(time.capacity) + 2) * clock.span / clock.parts + clock.span;
    return time;
}

// A note placed on units: it sounds from `start` up to `end`.
struct PlacedNote {
    std::int32_t start = 0;
    std::int32_t end = 0;
    StepCode code = 0;
    std::uint8_t velocity = 0;
};

// The notes of one song track as they go into units, and what became of
// them on the way.
struct TrackNotes {
    std::size_t midiTrack = 0;
    std::uint8_t channel = 0;
    /// The renderer's channel.
    std::int32_t instrument = 0;
    std::vector<PlacedNote> notes;
    std::uint64_t firstTick = 0;
    std::uint64_t lastTick = 0;
};

// What befell the notes, told once for the whole file.
struct Tally {
    std::size_t moved = 0;
    double farthest = 0.0;
    std::size_t movedKeys = 0;
    std::size_t beyondTrack = 0;
    std::int32_t capacity = 0;
    std::size_t beyondChord = 0;
    std::int32_t firstBeyondChord = -1;
    std::size_t struckAgain = 0;
};

StepCode codeOfKey(std::uint8_t key, Tally& tally)
{
    if (key == 0 || key == HighestKey) {
        ++tally.movedKeys;
        return static_cast<StepCode>(key == 0 ? 12 : HighestKey - 12);
    }
    return key;
}

// How far `placed` lies from `tick`, in units.
double distance(const UnitClock& clock, std::uint64_t tick, std::int32_t placed)
{
    if (tick > clock.farTick) {
        return 0.0;
    }
    const double exact = static_cast<double>(tick * clock.parts) / static_cast<double>(clock.span);
    return std::fabs(exact - placed);
}

// Places a note; false when it starts beyond the track.
bool placeNote(const SongTime& time, const MidiNote& note, bool hit, TrackNotes& track, Tally& tally)
{
    const UnitClock& clock = time.clock;
    PlacedNote placed;
    placed.start = static_cast<std::int32_t>(clock.unitOf(note.start));
    placed.end = hit ? placed.start + HitUnits
                     : std::max(placed.start + 1, static_cast<std::int32_t>(clock.unitOf(note.end)));
    if (placed.start >= time.capacity) {
        ++tally.beyondTrack;
        return false;
    }
    const double moved =
        std::max(distance(clock, note.start, placed.start), hit ? 0.0 : distance(clock, note.end, placed.end));
    if (moved > 0.0) {
        ++tally.moved;
        tally.farthest = std::max(tally.farthest, moved);
    }
    placed.end = std::min(placed.end, time.capacity);
    placed.code = codeOfKey(note.key, tally);
    placed.velocity = note.velocity;
    track.notes.push_back(placed);
    return true;
}

// A drum hit rings until the next hit of its track.
void endHitsAtTheNext(std::vector<PlacedNote>& notes)
{
    std::stable_sort(notes.begin(), notes.end(), [](const PlacedNote& a, const PlacedNote& b) { return a.start < b.start; });
    for (std::size_t n = 0; n < notes.size(); ++n) {
        std::size_t next = n + 1;
        while (next < notes.size() && notes[next].start == notes[n].start) {
            ++next;
        }
        if (next < notes.size()) {
            notes[n].end = std::min(notes[n].end, notes[next].start);
        }
    }
}

// The program of each channel over the file: at what tick it changes to
// what, in the order of the ticks.
struct ProgramChange {
    std::uint64_t tick = 0;
    std::uint8_t program = 0;
    std::uint32_t offset = 0;
};
using ChannelPrograms = std::array<std::vector<ProgramChange>, 16>;

ChannelPrograms programsOf(const MidiFile& file)
{
    ChannelPrograms programs;
    for (const MidiTrack& track : file.tracks) {
        for (const MidiEvent& event : track.events) {
            if (event.kind == MidiEvent::Kind::Channel && (event.status & 0xF0) == MidiProgramChange) {
                programs[event.status & 0x0F].push_back({event.tick, event.data1, event.offset});
            }
        }
    }
    for (auto& changes : programs) {
        std::stable_sort(changes.begin(), changes.end(),
                         [](const ProgramChange& a, const ProgramChange& b) { return a.tick < b.tick; });
    }
    return programs;
}

// The song tracks that one MIDI track's notes become: one for each channel,
// two for the percussion channel (the thumps, then the rest).
std::vector<TrackNotes> tracksOfMidiTrack(const SongTime& time, std::size_t index, const MidiTrack& track,
                                          Tally& tally)
{
    std::map<std::pair<std::uint8_t, std::int32_t>, TrackNotes> byChannel;
    for (const MidiNote& note : notesOfTrack(track)) {
        const bool hit = note.channel == MidiPercussionChannel;
        const std::int32_t noise = hit ? channelOfPercussionKey(note.key) : 0;
        TrackNotes& notes = byChannel[{note.channel, noise}];
        if (notes.notes.empty()) {
            notes.midiTrack = index;
            notes.channel = note.channel;
            notes.instrument = noise;
            notes.firstTick = note.start;
        }
        if (placeNote(time, note, hit, notes, tally)) {
            notes.lastTick = std::max(notes.lastTick, note.start);
        }
    }
    std::vector<TrackNotes> tracks;
    for (auto& [key, notes] : byChannel) {
        if (notes.notes.empty()) {
            continue;
        }
        if (notes.channel == MidiPercussionChannel) {
            endHitsAtTheNext(notes.notes);
        }
        tracks.push_back(std::move(notes));
    }
    return tracks;
}

std::string programText(std::uint8_t program)
{
    return "General MIDI program " + number(program + 1u);
}

// The program a melodic track plays: the one its channel has at its first
// note. A later change that its notes would follow is told.
void chooseInstrument(const ChannelPrograms& programs, TrackNotes& track, std::string& note, ImportedSong& imported)
{
    const std::vector<ProgramChange>& changes = programs[track.channel];
    std::uint8_t program = 0;
    for (const ProgramChange& change : changes) {
        if (change.tick <= track.firstTick) {
            program = change.program;
        }
    }
    track.instrument = channelOfProgram(program);
    note = "channel " + number(track.channel + 1u) + ", " + programText(program) + ": wave channel "
           + number(static_cast<std::uint64_t>(track.instrument));
    for (const ProgramChange& change : changes) {
        if (change.tick > track.firstTick && change.tick <= track.lastTick && change.program != program) {
            imported.warnings.push_back(
                {change.offset, "warning: MIDI track " + number(track.midiTrack + 1) + ", channel "
                                    + number(track.channel + 1u) + " changes to " + programText(change.program)
                                    + " after its first note: the track keeps the instrument of "
                                    + programText(program)});
            return;
        }
    }
}

std::vector<StepCode> sortedCodes(const std::vector<StepCode>& codes)
{
    std::vector<StepCode> sorted = codes;
    std::sort(sorted.begin(), sorted.end());
    sorted.erase(std::unique(sorted.begin(), sorted.end()), sorted.end());
    return sorted;
}

// The voices of a track: on each unit the notes that sound, as a chord
// where one starts or stops, a hold where nothing changes, a rest where
// nothing sounds.
std::vector<std::vector<StepCode>> voicesOf(const TrackNotes& track, Tally& tally)
{
    std::int32_t units = 0;
    for (const PlacedNote& note : track.notes) {
        units = std::max(units, note.end);
    }
    std::vector<std::vector<StepCode>> sounding(static_cast<std::size_t>(units));
    std::vector<bool> starts(static_cast<std::size_t>(units), false);
    for (const PlacedNote& note : track.notes) {
        starts[static_cast<std::size_t>(note.start)] = true;
        for (std::int32_t unit = note.start; unit < note.end; ++unit) {
            sounding[static_cast<std::size_t>(unit)].push_back(note.code);
        }
    }
    std::vector<std::vector<StepCode>> chords(static_cast<std::size_t>(units));
    std::size_t voices = 1;
    std::vector<StepCode> before;
    for (std::size_t unit = 0; unit < sounding.size(); ++unit) {
        std::vector<StepCode> now = sortedCodes(sounding[unit]);
        const bool changes = starts[unit] || now != before;
        if (changes && !now.empty()) {
            if (now.size() > MostChordNotes) {
                tally.beyondChord += now.size() - MostChordNotes;
                if (tally.firstBeyondChord < 0) {
                    tally.firstBeyondChord = static_cast<std::int32_t>(unit);
                }
                now.resize(MostChordNotes);
            }
            chords[unit] = now;
            voices = std::max(voices, now.size());
        }
        before = sortedCodes(sounding[unit]);
    }
    // Notes that began before a unit where a chord starts are struck again.
    for (const PlacedNote& note : track.notes) {
        for (std::int32_t unit = note.start + 1; unit < note.end; ++unit) {
            const std::vector<StepCode>& chord = chords[static_cast<std::size_t>(unit)];
            if (std::find(chord.begin(), chord.end(), note.code) != chord.end()) {
                ++tally.struckAgain;
                break;
            }
        }
    }
    std::vector<std::vector<StepCode>> codes(voices, std::vector<StepCode>(static_cast<std::size_t>(units)));
    for (std::size_t unit = 0; unit < sounding.size(); ++unit) {
        const std::vector<StepCode>& chord = chords[unit];
        const bool silent = sounding[unit].empty();
        for (std::size_t v = 0; v < voices; ++v) {
            codes[v][unit] = silent ? STEP_REST : chord.empty() ? STEP_HOLD : v < chord.size() ? chord[v] : STEP_REST;
        }
    }
    return codes;
}

// The most a track can reach in the mix per unit of its mix gain: its
// voices, its waveform's largest value, and what its echoes and filter can
// add to that, at the most.
double loudestReach(std::int32_t channel, std::size_t voices)
{
    constexpr double Echoes = 1.0 / (1.0 - 0.2) / (1.0 - 0.3);
    double waveform = 1.0;
    if (channel == 0 || channel == 3 || channel == 11) {
        waveform = 0.8414709568023682;
    } else if (channel == 1) {
        waveform = 1.7077;
    } else if (channel == 2) {
        waveform = 1.0 / (1.0 - 0.3);
    }
    return static_cast<double>(voices) * waveform * Echoes;
}

double meanVelocity(const TrackNotes& track)
{
    double sum = 0.0;
    for (const PlacedNote& note : track.notes) {
        sum += note.velocity;
    }
    return sum / static_cast<double>(track.notes.size()) / 127.0;
}

// A gain written with three significant digits, rounded down.
float gainText(double gain)
{
    if (gain <= 0.0) {
        return 0.0f;
    }
    const double scale = std::pow(10.0, 2 - std::floor(std::log10(gain)));
    return static_cast<float>(std::floor(gain * scale) / scale);
}

void tellTally(const Tally& tally, ImportedSong& imported)
{
    const auto tell = [&](std::string message) { imported.warnings.push_back({NoByteOffset, "warning: " + std::move(message)}); };
    if (tally.moved > 0) {
        tell(number(tally.moved) + " note" + (tally.moved == 1 ? "" : "s")
             + " moved to the nearest unit, by at most " + decimal(tally.farthest, 2) + " of a unit");
    }
    if (tally.movedKeys > 0) {
        tell(number(tally.movedKeys) + " note" + (tally.movedKeys == 1 ? "" : "s")
             + " on key 0 or 127, which steps cannot write, moved an octave inwards");
    }
    if (tally.beyondTrack > 0) {
        tell(number(tally.beyondTrack) + " note" + (tally.beyondTrack == 1 ? "" : "s") + " after the "
             + number(static_cast<std::uint64_t>(tally.capacity)) + " units a track holds at this tempo left out");
    }
    if (tally.beyondChord > 0) {
        tell(number(tally.beyondChord) + " note" + (tally.beyondChord == 1 ? "" : "s")
             + " beyond the 16 a chord holds left out, the first in "
             + barOf(static_cast<std::uint64_t>(tally.firstBeyondChord)) + "; the lowest 16 play");
    }
    if (tally.struckAgain > 0) {
        tell(number(tally.struckAgain) + " held note" + (tally.struckAgain == 1 ? " is" : "s are")
             + " struck again where another starts or stops beside it, as a track's voices change together");
    }
}

} // namespace

bool readSongOfNotes(std::span<const unsigned char> bytes, const MidiFile& file, std::string_view name,
                     ImportedSong& imported, MidiReport& fault)
{
    if (file.format == 2) {
        fault = {8, "format 2, whose tracks play one after another, is not read: a song comes from a MIDI file of "
                    "format 0 or 1"};
        return false;
    }
    const SongTime time = songTimeOf(bytes, file, imported);
    Tally tally;
    tally.capacity = time.capacity;
    const ChannelPrograms programs = programsOf(file);
    std::vector<TrackNotes> tracks;
    for (std::size_t t = 0; t < file.tracks.size(); ++t) {
        std::vector<TrackNotes> more = tracksOfMidiTrack(time, t, file.tracks[t], tally);
        tracks.insert(tracks.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
    }
    if (tracks.empty()) {
        fault = {NoByteOffset, "the file holds no note, of which a song could be made"};
        return false;
    }
    Song& song = imported.song;
    song.tempo = time.tempo;
    song.timing = timingOf(song.tempo, song.swing);
    for (const MidiTrack& track : file.tracks) {
        if (song.title.empty()) {
            song.title = std::string(firstName(bytes, track));
        }
    }
    // The tracks that fit in a song, with their voices, comments and reach.
    struct Kept {
        const TrackNotes* notes;
        std::vector<std::vector<StepCode>> voices;
        double reach;
    };
    std::vector<Kept> kept;
    double loudest = 0.0;
    std::size_t renders = 0;
    std::size_t leftOut = 0;
    for (TrackNotes& track : tracks) {
        std::string note;
        if (track.channel == MidiPercussionChannel) {
            note = std::string("the percussion channel: ")
                   + (track.instrument == 10 ? "its bass drums and toms" : "its drums but the bass drums and toms");
        } else {
            chooseInstrument(programs, track, note, imported);
        }
        std::vector<std::vector<StepCode>> codes = voicesOf(track, tally);
        if (renders + codes.size() > SongMostRenders) {
            ++leftOut;
            continue;
        }
        renders += codes.size();
        const std::string_view trackName = firstName(bytes, file.tracks[track.midiTrack]);
        const std::string line = "MIDI track " + number(track.midiTrack + 1) + ", " + note;
        imported.trackNotes.push_back({trackName.empty() ? line : std::string(trackName) + ": " + line});
        const double reach = meanVelocity(track) * loudestReach(track.instrument, codes.size());
        loudest += reach;
        kept.push_back({&track, std::move(codes), reach});
    }
    if (leftOut > 0) {
        imported.warnings.push_back(
            {NoByteOffset, "warning: " + number(leftOut) + " of the file's tracks and channels left out: a song holds at most "
                               + number(SongMostRenders) + " renders, each voice of a chord one"});
    }
    // Below full scale, with a little room, whatever sounds at once.
    const double scale = 0.98 / loudest;
    for (std::size_t t = 0; t < kept.size(); ++t) {
        TrackSpec render;
        render.track = static_cast<std::int32_t>(t + 1);
        render.channel = kept[t].notes->instrument;
        render.mixGain = gainText(scale * meanVelocity(*kept[t].notes));
        render.leftGain = 1.0f;
        render.rightGain = 1.0f;
        for (std::size_t v = 0; v < kept[t].voices.size(); ++v) {
            render.voice = static_cast<std::int32_t>(v + 1);
            song.addRender(render, rendererCodes(std::move(kept[t].voices[v]), time.capacity));
        }
    }
    tellTally(tally, imported);
    imported.heading = {
        "Imported from " + std::string(name) + " by wave-import: " + number(kept.size()) + " track"
            + (kept.size() == 1 ? "" : "s") + " at " + tempoText(song.tempo) + " beats a minute, " + unitText(time.clock, file.division) + ",",
        "16 units to a bar; the comment before each track says where in the file it comes from."};
    return true;
}
