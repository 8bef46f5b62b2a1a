#include "synth/track_voice.h"

#include <algorithm>
#include <cstring>

#include "sound/float_bits.h"
#include "sound/sound_constants.h"
#include "sound/vector_clones.h"
#include "synth/note_pitch.h"
#include "synth/random_source.h"
#include "synth/voice_block.h"
#include "synth/waveforms.h"

namespace {

// A gain that turns a +0.0 into +0.0: finite, and without sign.
bool keepsSilencePositive(float gain)
{
    constexpr std::uint32_t PositiveInfinity = 0x7F800000u;
    return bitsOf(gain) < PositiveInfinity;
}

// The first pass over a block: the frame step's serial part, the phase and
// the amplitude, frame after frame, kept for the others; and the noise
// draws, which depend on nothing else, in lanes. The voice is copied in and
// out so that the compiler keeps it in registers.
template <class Instrument, bool Falling>
void stepVoice(Voice& voice, VoiceBlock& block, std::int32_t count)
{
    constexpr EnvelopeClass Envelope = Falling ? FallingPitch : SteadyPitch;
    if constexpr (Instrument::DrawsNoise) {
        randomUnits(block.noise, count);
    }
    Voice v = voice;
    for (std::int32_t f = 0; f < count; ++f) {
        advancePhase(v, Envelope);
        block.phase[f] = v.phase;
        // The frame is scaled by the amplitude after the instrument's call:
        // channel 1 raises it there.
        if constexpr (Instrument::RaisesAmplitude) {
            v.amplitude = Instrument::raisedAmplitude(v.amplitude);
        }
        block.amplitude[f] = v.amplitude;
        v.amplitude = v.amplitude * Envelope.amplitudeDecay;
    }
    voice = v;
}

// The last pass: each value times its amplitude, then times the side gains.
void scaleIntoFrames(const VoiceBlock& block, const float* value, SideGains gains, float* frame, std::int32_t count)
{
    for (std::int32_t f = 0; f < count; ++f) {
        const double scaled = static_cast<double>(value[f]) * block.amplitude[f];
        frame[2 * f] = static_cast<float>(gains.left * scaled);
        frame[2 * f + 1] = static_cast<float>(scaled * gains.right);
    }
}

// `frames` frames of a sounding voice, block by block. The passes over a
// block's arrays go as wide as the processor's registers.
template <class Instrument, bool Falling>
WAVE_WIDEST_LANES void playFrames(Voice& voice, SideGains gains, float* frame, std::int32_t frames)
{
    VoiceBlock block;
    float value[BlockFrames];
    for (std::int32_t begin = 0; begin < frames; begin += BlockFrames) {
        const std::int32_t count = std::min(BlockFrames, frames - begin);
        stepVoice<Instrument, Falling>(voice, block, count);
        Instrument::values(block, value, count);
        scaleIntoFrames(block, value, gains, frame + 2 * begin, count);
    }
}

// A voice stopped by a rest (or not yet started) keeps phase and increment
// at +0.0 through a hold. Where the instrument is +0.0 at that phase, or the
// amplitude is +0.0 (the noise and the pulse are finite and not negative
// there), every frame of the unit is +0.0 times a gain: +0.0 again. Its
// amplitude goes on following the envelope, but nothing can hear it: the
// voice stays stopped through holds and rests, and only a note starts it
// again, at amplitude 1.0.
template <class Instrument>
bool isStopped(const Voice& voice)
{
    return isPositiveZero(voice.increment) && isPositiveZero(voice.phase)
           && (Instrument::SilentAtZeroPhase || isPositiveZero(voice.amplitude));
}

} // namespace

void startTrackVoice(TrackVoice& track, std::int32_t channel, StepString steps, float leftGain, float rightGain,
                     const UnitTiming& timing)
{
    track.steps = steps;
    track.gains = {leftGain, rightGain};
    track.stoppedIsSilent = keepsSilencePositive(leftGain) && keepsSilencePositive(rightGain);
    waveform::withInstrument(channel, [&](auto instrument) {
        using Instrument = decltype(instrument);
        track.drawsNoise = Instrument::DrawsNoise;
        track.isStopped = isStopped<Instrument>;
        track.play = fallsInPitch(channel) ? playFrames<Instrument, true> : playFrames<Instrument, false>;
    });
    track.timing = timing;
    track.capacity = unitsThatFit(timing);
    track.voice = Voice{};
    track.unit = -1;
    track.unitFirst = 0;
    track.unitLast = 0;
    track.unitSounds = false;
    track.unitDraws = false;
    track.ended = false;
}

bool enterNextUnit(TrackVoice& track)
{
    if (track.ended) {
        return false;
    }
    const std::int32_t unit = track.unit + 1;
    track.unitFirst = track.unitLast;
    const StepCode code = unit < track.capacity ? track.steps[unit] : STEP_END;
    if (code == STEP_END) {
        track.ended = true;
        track.unitLast = SND_BUFFER_FRAMES;
        track.unitSounds = false;
        track.unitDraws = false;
        return false;
    }
    track.unit = unit;
    track.unitLast = track.unitFirst + unitLength(track.timing, unit);
    Voice& voice = track.voice;
    if (code == STEP_REST) {
        voice.increment = 0.0f;
        voice.phase = 0.0f;
        track.unitSounds = false;
        track.unitDraws = false;
        return true;
    }
    if (code != STEP_HOLD) {
        voice.increment = noteIncrement(code);
        voice.amplitude = 1.0f;
        voice.phase = 0.0f;
    }
    track.unitSounds = !(track.stoppedIsSilent && track.isStopped(voice));
    track.unitDraws = !track.unitSounds && track.drawsNoise;
    return true;
}

void playUnitFrames(TrackVoice& track, float* frame, std::int32_t frames)
{
    track.play(track.voice, track.gains, frame, frames);
}

void passUnitFrames(TrackVoice& track, std::int32_t frames)
{
    if (track.unitDraws) {
        randomSkip(static_cast<std::uint32_t>(frames));
    }
}

bool playTrackFrames(TrackVoice& track, std::int32_t first, std::int32_t last, float* frame)
{
    // Silent frames are cleared only once a frame of the range sounds.
    bool sounds = false;
    std::int32_t cleared = first;
    const auto clearUpTo = [&](std::int32_t end) {
        std::memset(frame + 2 * (cleared - first), 0, sizeof(float) * 2 * static_cast<std::size_t>(end - cleared));
        cleared = end;
    };
    std::int32_t at = first;
    while (at < last) {
        if (at == track.unitLast && !enterNextUnit(track)) {
            break;
        }
        const std::int32_t end = std::min(last, track.unitLast);
        if (track.unitSounds) {
            clearUpTo(at);
            sounds = true;
            playUnitFrames(track, frame + 2 * (at - first), end - at);
            cleared = end;
        } else {
            passUnitFrames(track, end - at);
        }
        at = end;
    }
    if (sounds) {
        clearUpTo(last);
    }
    return sounds;
}
