#pragma once

#include <cstdint>

#include "synth/step_string.h"

// What the instruments are called in General MIDI, both ways: the program
// (or, for the noise instruments, the percussion key) that sounds most like
// each channel of the renderer, for a MIDI file that sounds right in another
// synthesizer; and the channel that sounds most like each program and key,
// for a MIDI file brought in as a song. docs/midi.md holds both tables.

/// The percussion channel, MIDI's channel 10, counted from 0.
inline constexpr std::uint8_t MidiPercussionChannel = 9;

/// The noise instruments: channels 10 (a falling thump) and 11 (a hiss).
bool isNoiseChannel(std::int32_t channel);

/// The General MIDI program, 0 to 127 as a program change carries it, that
/// sounds most like `channel`, which is not a noise channel: the sawtooth
/// lead for 0, the oboe for 1, the square lead for 2, the vibraphone for 3,
/// the synth drum for the falling sines of 12 to 16, and the celesta for the
/// plain sine of every other channel.
std::uint8_t programOfChannel(std::int32_t channel);

/// The percussion key of noise channel `channel`: the bass drum (36) for the
/// thump of 10, the snare (38) for the hiss of 11.
std::uint8_t percussionKeyOfChannel(std::int32_t channel);

/// The melodic channel, 0 to 4 or 12, that sounds most like General MIDI
/// program `program` (0 to 127).
std::int32_t channelOfProgram(std::uint8_t program);

/// The noise channel that a percussion key (0 to 127) becomes: 10 for the
/// bass drums and toms, which thump, 11 for every other key.
std::int32_t channelOfPercussionKey(std::uint8_t key);
