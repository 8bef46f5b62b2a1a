#include "piece/song_strings.h"

#include <cstddef>

namespace {

constexpr std::int32_t HALF_BAR_UNITS = SONG_BAR_UNITS / 2;
constexpr std::int32_t HALF_BARS = SONG_UNITS / HALF_BAR_UNITS;

// Every string starts out as holds, which stay silent until its first note.
constexpr SongString silentString()
{
    SongString steps{};
    steps[SONG_UNITS] = STEP_END;
    return steps;
}

constexpr std::int32_t unitAt(std::int32_t bar, std::int32_t position)
{
    return bar * SONG_BAR_UNITS + position;
}

// Positions from..to of the bar, both included, become holds.
constexpr void holdOnly(SongString& steps, std::int32_t bar, std::int32_t from, std::int32_t to)
{
    for (std::int32_t position = from; position <= to; ++position) {
        steps[unitAt(bar, position)] = STEP_HOLD;
    }
}

template <std::size_t Count>
constexpr void notesAt(SongString& steps, std::int32_t bar, const std::int32_t (&positions)[Count],
                       StepCode note)
{
    for (const std::int32_t position : positions) {
        steps[unitAt(bar, position)] = note;
    }
}

// The chord cycle of strings 1 to 4: two bars, four half bars, each half bar
// with its own chord. Bars with an even number hold half bars 1 and 2, bars
// with an odd number half bars 3 and 4: Gb major, Ab major, Bb minor, Ab
// major, a cycle the melody is written over.

// In a half-bar rhythm, n stands for the half bar's next note number; every
// other entry is a step code (0 is STEP_HOLD).
constexpr int n = -1;
using HalfBarRhythm = std::array<int, HALF_BAR_UNITS>;

// The note numbers of one half bar of one string, which the rhythm's notes
// take in turn, starting over when all are used.
struct HalfBarNotes {
    std::array<StepCode, 5> numbers{};
    std::int32_t count = 0;

    template <typename... Numbers>
    constexpr HalfBarNotes(Numbers... given) : numbers{static_cast<StepCode>(given)...}, count(sizeof...(given))
    {
    }
};
using ChordCycle = std::array<HalfBarNotes, 4>;

constexpr HalfBarRhythm ChordRhythm = {STEP_REST, 0, n, 0, 0, n, 0, 0, n, 0, 0, n, 0, 0, n, 0};
constexpr HalfBarRhythm BassRhythm = {n, 0, 0, 0, n, 0, 0, 0, n, 0, 0, 0, n, 0, 0, 0};
constexpr HalfBarRhythm ArpeggioRhythm = {n, n, n, n, n, n, n, n, n, n, n, n, n, n, n, n};

constexpr ChordCycle String1Notes = {{{58}, {60}, {61}, {60}}};
constexpr ChordCycle String2Notes = {{{54}, {56}, {58}, {58, 58, 56, 56, 56}}};
constexpr ChordCycle String3Notes = {{{42}, {44}, {46}, {44}}};
constexpr ChordCycle String4Notes = {{{42, 49, 58}, {44, 51, 60}, {46, 53, 61}, {44, 51, 60}}};

// The cycle from firstBar, which must be even, to the end of the piece.
constexpr SongString chordString(const HalfBarRhythm& rhythm, const ChordCycle& cycle, std::int32_t firstBar)
{
    SongString steps = silentString();
    for (std::int32_t half = 2 * firstBar; half < HALF_BARS; ++half) {
        const HalfBarNotes& notes = cycle[static_cast<std::size_t>(half % 4)];
        std::int32_t next = 0;
        for (std::int32_t position = 0; position < HALF_BAR_UNITS; ++position) {
            const int entry = rhythm[static_cast<std::size_t>(position)];
            StepCode code = static_cast<StepCode>(entry);
            if (entry == n) {
                code = notes.numbers[static_cast<std::size_t>(next % notes.count)];
                ++next;
            }
            steps[static_cast<std::size_t>(half * HALF_BAR_UNITS + position)] = code;
        }
    }
    return steps;
}

constexpr SongString arpeggioString()
{
    SongString steps = chordString(ArpeggioRhythm, String4Notes, 2);
    // A break before the melody enters at bar 8: the 46 begun at position 15
    // sounds on through the whole second half.
    holdOnly(steps, 7, 16, 31);
    return steps;
}

constexpr StepCode FALLING_NOISE_NOTE = 40;
constexpr StepCode FILTERED_NOISE_NOTE = 64;

constexpr SongString fallingNoiseString()
{
    SongString steps = silentString();
    for (std::int32_t bar = 4; bar < SONG_BARS; ++bar) {
        notesAt(steps, bar, {0, 4, 8, 12, 16, 20, 24, 28}, FALLING_NOISE_NOTE);
    }
    notesAt(steps, 5, {30}, FALLING_NOISE_NOTE);
    // The break before the melody: silence but for two beats that lead in.
    holdOnly(steps, 7, 16, 29);
    notesAt(steps, 7, {30, 31}, FALLING_NOISE_NOTE);
    notesAt(steps, 11, {28, 29, 30, 31}, FALLING_NOISE_NOTE);
    notesAt(steps, 15, {28, 29, 30, 31}, FALLING_NOISE_NOTE);
    return steps;
}

constexpr SongString filteredNoiseString()
{
    SongString steps = silentString();
    notesAt(steps, 3, {30, 31}, FILTERED_NOISE_NOTE);
    for (std::int32_t bar = 4; bar < SONG_BARS; ++bar) {
        notesAt(steps, bar, {4, 12, 20, 28}, FILTERED_NOISE_NOTE);
    }
    notesAt(steps, 5, {31}, FILTERED_NOISE_NOTE);
    notesAt(steps, 9, {31}, FILTERED_NOISE_NOTE);
    // The break before the melody: one hit left out, then a roll that leads in.
    holdOnly(steps, 7, 20, 20);
    for (const std::int32_t bar : {7, 11, 13, 15}) {
        notesAt(steps, bar, {28, 29, 30, 31}, FILTERED_NOISE_NOTE);
    }
    return steps;
}

// The melody, bars 8 to 15. A note number k sounds at about 8.21 Hz x
// 2^(k/12), so note 60 is the C at about 263 Hz; the names below say which
// pitch each number sounds.
constexpr StepCode F3 = 53;
constexpr StepCode Bb3 = 58;
constexpr StepCode C4 = 60;
constexpr StepCode Db4 = 61;
constexpr StepCode Eb4 = 63;
constexpr StepCode F4 = 65;
constexpr StepCode Ab4 = 68;
constexpr StepCode Bb4 = 70;
constexpr StepCode C5 = 72;
constexpr StepCode Db5 = 73;

// One note: its position in the bar, 0 to 31, and its note number. Every
// note sounds until the next one; the melody has no rest.
struct MelodyNote {
    std::int32_t position;
    StepCode note;
};

// Each of bars 8 to 14 has a run in its first half, ending on a note held
// across the change of chord, and a second run of quick notes from position
// 20 or 22. Held notes are chosen to fit both chords they sound over: Eb and F
// over Gb then Ab, F over Bb minor then Ab.

// Bars 8 and 10: the opening, rising from the Bb to an Eb held into the Ab
// chord, then circling round F and Eb.
constexpr MelodyNote Opening[] = {{0, Bb3}, {2, Bb3}, {4, Eb4}, {6, F4},  {8, Eb4},  {20, F4},
                                  {22, Eb4}, {24, C4}, {26, Eb4}, {28, F4}, {30, Eb4}};
// Bar 9: the first answer, on the Bb minor chord, back down to F.
constexpr MelodyNote FirstAnswer[] = {{0, F4},   {2, Db4},  {4, F4},   {6, Ab4}, {8, F4},
                                      {22, Eb4}, {24, F4}, {26, Eb4}, {28, F4}};
// Bar 11, first half: the second answer, lower, climbing back to F.
constexpr MelodyNote SecondAnswer[] = {{0, Db4}, {2, Bb3}, {4, Db4}, {6, Eb4}, {8, F4}};
// Bars 11 and 13, second half: up the Ab chord towards the top.
constexpr MelodyNote RiseToPeak[] = {{20, C4}, {24, Eb4}, {26, F4}, {28, Ab4}};
// Bars 12 and 14, first half: the top of the piece, falling from the high Db
// onto an F that comes early, on position 7, and is held.
constexpr MelodyNote Peak[] = {{0, Db5}, {2, C5}, {4, Bb4}, {6, Ab4}, {7, F4}};
// Bar 12, second half: up once more to the high C.
constexpr MelodyNote PeakAnswer[] = {{20, Eb4}, {22, F4}, {24, Ab4}, {26, C5}, {28, Ab4}};
// Bar 13, first half: down to the Bb, then the early held F again.
constexpr MelodyNote Settle[] = {{0, F4}, {2, Db4}, {4, Bb3}, {7, F4}};
// Bar 14, second half: circling down towards the close.
constexpr MelodyNote Descent[] = {{22, Ab4}, {24, F4}, {26, Eb4}, {28, F4}, {30, Eb4}};
// Bar 15: the close, slowing to the low F, then up the Ab chord to its root,
// which sounds on to the end.
constexpr MelodyNote Close[] = {{0, F4}, {3, Eb4}, {4, Db4}, {8, Bb3}, {12, F3}, {16, C4}, {20, Eb4}, {28, Ab4}};

template <std::size_t Count>
constexpr void play(SongString& steps, std::int32_t bar, const MelodyNote (&notes)[Count])
{
    for (const MelodyNote& note : notes) {
        steps[unitAt(bar, note.position)] = note.note;
    }
}

constexpr SongString melodyString()
{
    SongString steps = silentString();
    play(steps, 8, Opening);
    play(steps, 9, FirstAnswer);
    play(steps, 10, Opening);
    play(steps, 11, SecondAnswer);
    play(steps, 11, RiseToPeak);
    play(steps, 12, Peak);
    play(steps, 12, PeakAnswer);
    play(steps, 13, Settle);
    play(steps, 13, RiseToPeak);
    play(steps, 14, Peak);
    play(steps, 14, Descent);
    play(steps, 15, Close);
    return steps;
}

} // namespace

constinit const SongString StepString1 = chordString(ChordRhythm, String1Notes, 0);
constinit const SongString StepString2 = chordString(ChordRhythm, String2Notes, 0);
constinit const SongString StepString3 = chordString(BassRhythm, String3Notes, 0);
constinit const SongString StepString4 = arpeggioString();
constinit const SongString StepString5 = melodyString();
constinit const SongString StepString6 = fallingNoiseString();
constinit const SongString StepString7 = filteredNoiseString();
