#include "synth/track_renderer.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>

#include "effects/track_chain.h"
#include "sound/float_bits.h"
#include "sound/sound_buffers.h"
#include "sound/vector_clones.h"
#include "synth/note_pitch.h"
#include "synth/voice.h"
#include "synth/voice_block.h"
#include "synth/waveforms.h"

namespace {

struct SideGains {
    double left;
    double right;
};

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
WAVE_WIDEST_LANES void renderUnit(Voice& voice, SideGains gains, float* frame, std::int32_t frames)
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
// there), every frame of the unit is +0.0 times a gain: +0.0 again.
template <class Instrument>
bool isStopped(const Voice& voice)
{
    return isPositiveZero(voice.increment) && isPositiveZero(voice.phase)
           && (Instrument::SilentAtZeroPhase || isPositiveZero(voice.amplitude));
}

// What a stopped unit still does: the noise instruments draw their numbers.
// Its amplitude goes on following the envelope too, but nothing can hear it:
// the voice stays stopped through holds and rests, and only a note starts it
// again, at amplitude 1.0.
template <class Instrument>
void passStoppedUnit(std::int32_t frames)
{
    if constexpr (Instrument::DrawsNoise) {
        randomSkip(static_cast<std::uint32_t>(frames));
    }
}

struct TrackRender {
    std::int32_t channel;
    StepString steps;
    float mixGain;
    SideGains gains;
    bool stoppedIsSilent; ///< the gains turn the +0.0 of a stopped voice into +0.0
    UnitTiming timing;
};

// The step loop, with the chain and the mix-in trailing it unit by unit from
// the first unit with sound. Units without sound are not rendered, only
// cleared once the track sounds: before, the chain knows them as silence.
template <class Instrument, bool Falling>
void renderSteps(const TrackRender& track)
{
    Voice voice;
    bool sounding = false;
    std::int32_t renderEnd = 0;
    std::int32_t unit = 0;
    const std::int32_t capacity = unitsThatFit(track.timing);
    for (; unit < capacity; ++unit) {
        const StepCode code = track.steps[unit];
        if (code == STEP_END) {
            break;
        }
        const std::int32_t first = unitStart(track.timing, unit);
        const std::int32_t last = first + unitLength(track.timing, unit);
        bool written = false;
        if (code == STEP_REST) {
            voice.increment = 0.0f;
            voice.phase = 0.0f;
        } else {
            if (code != STEP_HOLD) {
                voice.increment = noteIncrement(code);
                voice.amplitude = 1.0f;
                voice.phase = 0.0f;
            }
            written = !(track.stoppedIsSilent && isStopped<Instrument>(voice));
        }
        if (written) {
            if (!sounding) {
                startTrackChain(track.channel, track.mixGain, first);
                sounding = true;
            }
            renderUnit<Instrument, Falling>(voice, track.gains, trackFramesToWrite(first, last), last - first);
            renderEnd = last;
        } else {
            if (code != STEP_REST) {
                passStoppedUnit<Instrument>(last - first);
            }
            if (sounding) {
                clearTrackFrames(first, last);
            }
        }
        if (sounding) {
            advanceTrackChain(last);
        }
    }
    if (sounding) {
        finishTrackChain(renderEnd, unitStart(track.timing, unit));
    } else {
        mixSilentTrack(track.mixGain);
    }
}

} // namespace

void renderTrack(std::int32_t channel, StepString steps, float mixGain, float leftGain, float rightGain,
                 const UnitTiming& timing)
{
    if (channel > HighestRenderedChannel) {
        return;
    }
    std::printf("Render Track ch[%d]\n", static_cast<int>(channel));
    // The progress must show while rendering, also through a pipe.
    std::fflush(stdout);
    // TrackBuffer holds the finished track, when the chain keeps it, or
    // silence.
    clearSamples(TrackBuffer, TrackSpan);
    TrackSpan = NoSamples;
    const TrackRender track{channel, steps, mixGain, SideGains{leftGain, rightGain},
                            keepsSilencePositive(leftGain) && keepsSilencePositive(rightGain), timing};
    waveform::withInstrument(channel, [&](auto instrument) {
        using Instrument = decltype(instrument);
        if (fallsInPitch(channel)) {
            renderSteps<Instrument, true>(track);
        } else {
            renderSteps<Instrument, false>(track);
        }
    });
}
