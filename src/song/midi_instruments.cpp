#include "song/midi_instruments.h"

#include <array>

namespace {

// General MIDI programs, counted from 0.
constexpr std::uint8_t Celesta = 8;
constexpr std::uint8_t Vibraphone = 11;
constexpr std::uint8_t Oboe = 68;
constexpr std::uint8_t SquareLead = 80;
constexpr std::uint8_t SawtoothLead = 81;
constexpr std::uint8_t SynthDrum = 118;

constexpr std::uint8_t BassDrum = 36;
constexpr std::uint8_t Snare = 38;

// The channel of each run of programs, from its first program to the next
// run's: struck and plucked tones on the fading sawtooth (0), held ones on
// the reed that does not fade (1), basses and the square lead on the pulse
// (2), mallets and soft keys on the round tone (3), bells on the plain sine
// (4), drums and effects on the falling sine (12).
struct ProgramRun {
    std::uint8_t first;
    std::int32_t channel;
};

constexpr std::array<ProgramRun, 29> ProgramRuns = {{
    {0, 0},    // pianos
    {4, 3},    // electric pianos
    {6, 0},    // harpsichord, clavinet
    {8, 4},    // celesta, glockenspiel, music box
    {11, 3},   // vibraphone, marimba, xylophone
    {14, 4},   // tubular bells
    {15, 0},   // dulcimer
    {16, 1},   // organs, accordions, harmonica
    {24, 0},   // guitars
    {32, 2},   // basses
    {40, 1},   // bowed strings
    {45, 0},   // pizzicato strings
    {46, 3},   // harp, timpani
    {48, 1},   // ensembles, choirs
    {55, 0},   // orchestra hit
    {56, 1},   // brass, reeds, pipes
    {80, 2},   // square lead
    {81, 0},   // sawtooth lead
    {82, 1},   // calliope to fifths
    {87, 2},   // bass and lead
    {88, 1},   // pads
    {96, 3},   // effects
    {104, 0},  // sitar, banjo, shamisen, koto
    {108, 3},  // kalimba
    {109, 1},  // bagpipe, fiddle, shanai
    {112, 4},  // tinkle bell
    {113, 3},  // agogo, steel drums, woodblock
    {116, 12}, // taiko, melodic tom, synth drum, reverse cymbal
    {120, 12}, // sound effects
}};

} // namespace

bool isNoiseChannel(std::int32_t channel)
{
    return channel == 10 || channel == 11;
}

std::uint8_t programOfChannel(std::int32_t channel)
{
    switch (channel) {
    case 0:
        return SawtoothLead;
    case 1:
        return Oboe;
    case 2:
        return SquareLead;
    case 3:
        return Vibraphone;
    default:
        return channel >= 12 && channel <= 16 ? SynthDrum : Celesta;
    }
}

std::uint8_t percussionKeyOfChannel(std::int32_t channel)
{
    return channel == 10 ? BassDrum : Snare;
}

std::int32_t channelOfProgram(std::uint8_t program)
{
    std::int32_t channel = 0;
    for (const ProgramRun& run : ProgramRuns) {
        if (program >= run.first) {
            channel = run.channel;
        }
    }
    return channel;
}

std::int32_t channelOfPercussionKey(std::uint8_t key)
{
    // The two bass drums; the six toms, low floor to high.
    constexpr std::array<std::uint8_t, 8> Thumps = {35, 36, 41, 43, 45, 47, 48, 50};
    for (const std::uint8_t thump : Thumps) {
        if (key == thump) {
            return 10;
        }
    }
    return 11;
}
