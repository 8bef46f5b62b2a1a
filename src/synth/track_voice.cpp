#include "synth/track_voice.h"

#include <algorithm>
#include <cstring>

#include "sound/float_bits.h"
#include "sound/simd128_samples.h"
#include "sound/sound_constants.h"
#include "sound/vector_clones.h"
#include "synth/note_envelope.h"
#include "synth/note_pitch.h"
#include "synth/note_timeline.h"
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

// The amplitudes of the next `count` frames of the track's note, from the
// table that every note shares, and the voice's amplitude after them; null
// before the first note and past the table's end.
const float* tableAmplitudes(TrackVoice& track, std::int32_t count, float& after)
{
    return track.noteFrames < 0 ? nullptr
                                : noteAmplitudes(track.envelope.amplitudeDecay, track.raisesAmplitude,
                                                 track.noteFrames, count, after);
}

// The first pass over a block: the frame step's serial part, the phase and
// the amplitude, frame after frame, kept for the others; and the noise
// draws, which depend on nothing else, in lanes. The voice is copied in and
// out so that the compiler keeps it in registers. Where the table of the
// note's amplitudes reaches, they are taken from it.
template <class Instrument, bool Falling>
void stepVoice(TrackVoice& track, VoiceBlock& block, std::int32_t count)
{
    constexpr EnvelopeClass Envelope = Falling ? FallingPitch : SteadyPitch;
    if constexpr (Instrument::DrawsNoise) {
        randomUnits(block.noise, count);
    }
    float after = 0.0f;
    const float* amplitudes = tableAmplitudes(track, count, after);
    Voice v = track.voice;
    if (amplitudes != nullptr) {
        std::memcpy(block.amplitude, amplitudes, sizeof(float) * static_cast<std::size_t>(count));
        for (std::int32_t f = 0; f < count; ++f) {
            advancePhase(v, Envelope);
            block.phase[f] = v.phase;
        }
        v.amplitude = after;
    } else {
        for (std::int32_t f = 0; f < count; ++f) {
            advancePhase(v, Envelope);
            block.phase[f] = v.phase;
            // The frame is scaled by the amplitude after the instrument's
            // call: channel 1 raises it there.
            if constexpr (Instrument::RaisesAmplitude) {
                v.amplitude = Instrument::raisedAmplitude(v.amplitude);
            }
            block.amplitude[f] = v.amplitude;
            v.amplitude = v.amplitude * Envelope.amplitudeDecay;
        }
    }
    track.voice = v;
    if (track.noteFrames >= 0) {
        track.noteFrames += count;
    }
}

// The last pass: each value times its amplitude, then times the side gains.
void scaleIntoFrames(const float* amplitude, const float* value, SideGains gains, float* frame, std::int32_t count)
{
    std::int32_t f = 0;
#if defined(__wasm_simd128__)
    for (; f + 4 <= count; f += 4) {
        const WideSamples values = widenSamples(value + f);
        const WideSamples amplitudes = widenSamples(amplitude + f);
        const WideSamples scaled = {wasm_f64x2_mul(values.low, amplitudes.low),
                                    wasm_f64x2_mul(values.high, amplitudes.high)};
        const v128_t left = roundedSamples(gains.left * scaled);
        const v128_t right = roundedSamples(gains.right * scaled);
        wasm_v128_store(frame + 2 * f, wasm_i32x4_shuffle(left, right, 0, 4, 1, 5));
        wasm_v128_store(frame + 2 * f + 4, wasm_i32x4_shuffle(left, right, 2, 6, 3, 7));
    }
#endif
    for (; f < count; ++f) {
        const double scaled = static_cast<double>(value[f]) * amplitude[f];
        frame[2 * f] = static_cast<float>(gains.left * scaled);
        frame[2 * f + 1] = static_cast<float>(scaled * gains.right);
    }
}

WAVE_WIDEST_LANES void scaleTimelineValues(const float* amplitude, const float* value, SideGains gains, float* frame,
                                           std::int32_t count)
{
    scaleIntoFrames(amplitude, value, gains, frame, count);
}

// `frames` frames of a sounding voice, block by block. The passes over a
// block's arrays go as wide as the processor's registers.
template <class Instrument, bool Falling>
WAVE_WIDEST_LANES void playFrames(TrackVoice& track, float* frame, std::int32_t frames)
{
    VoiceBlock block;
    float value[BlockFrames];
    for (std::int32_t begin = 0; begin < frames; begin += BlockFrames) {
        const std::int32_t count = std::min(BlockFrames, frames - begin);
        stepVoice<Instrument, Falling>(track, block, count);
        Instrument::values(block, value, count);
        scaleIntoFrames(block.amplitude, value, track.gains, frame + 2 * begin, count);
    }
}

// The last two passes over a block whose voice has been stepped, as wide
// as the processor's registers: for the render in time order, which takes
// the instrument's values in time where it has them.
template <class Instrument>
WAVE_WIDEST_LANES void finishBlock(const VoiceBlock& block, SideGains gains, float* frame, std::int32_t count)
{
    if (count <= 0) {
        return;
    }
    float value[BlockFrames];
    if constexpr (requires { Instrument::valuesInTime(block, value, count); }) {
        Instrument::valuesInTime(block, value, count);
    } else {
        Instrument::values(block, value, count);
    }
    scaleIntoFrames(block.amplitude, value, gains, frame, count);
}

// The frame step's phases from where the timeline's voice stands, and what
// the timeline keeps of them.
template <class Instrument, bool Falling>
WAVE_WIDEST_LANES void growTimeline(NoteTimeline& timeline, float* out, std::int32_t count)
{
    constexpr EnvelopeClass Envelope = Falling ? FallingPitch : SteadyPitch;
    if (count <= 0) {
        return;
    }
    VoiceBlock block;
    Voice v{timeline.phase, timeline.increment, 0.0f};
    for (std::int32_t f = 0; f < count; ++f) {
        advancePhase(v, Envelope);
        block.phase[f] = v.phase;
    }
    timeline.phase = v.phase;
    timeline.increment = v.increment;
    timeline.filled += count;
    if constexpr (Instrument::DrawsNoise) {
        std::memcpy(out, block.phase, sizeof(float) * static_cast<std::size_t>(count));
    } else {
        Instrument::values(block, out, count);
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
        track.finish = finishBlock<Instrument>;
        track.raisesAmplitude = Instrument::RaisesAmplitude;
        track.instrument = Instrument::Kind;
        track.play = fallsInPitch(channel) ? playFrames<Instrument, true> : playFrames<Instrument, false>;
        track.grow = fallsInPitch(channel) ? growTimeline<Instrument, true> : growTimeline<Instrument, false>;
    });
    track.envelope = envelopeClassOf(channel);
    track.timing = timing;
    track.capacity = unitsThatFit(timing);
    track.voice = Voice{};
    track.noteFrames = -1;
    track.timeline = nullptr;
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
        track.timeline = nullptr;
        track.unitSounds = false;
        track.unitDraws = false;
        return true;
    }
    if (code != STEP_HOLD) {
        voice.increment = noteIncrement(code);
        voice.amplitude = 1.0f;
        voice.phase = 0.0f;
        track.noteFrames = 0;
        track.timeline = &noteTimelineOf(track.instrument, track.envelope.amplitudeDecay == FallingPitch.amplitudeDecay, code);
    }
    track.unitSounds = !(track.stoppedIsSilent && track.isStopped(voice));
    track.unitDraws = !track.unitSounds && track.drawsNoise;
    return true;
}

void playUnitFrames(TrackVoice& track, float* frame, std::int32_t frames)
{
    track.play(track, frame, frames);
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

void leaveNoteTimeline(TrackVoice& track)
{
    if (track.timeline == nullptr) {
        return;
    }
    Voice v{0.0f, track.timeline->startIncrement, track.voice.amplitude};
    for (std::int32_t f = 0; f < track.noteFrames; ++f) {
        advancePhase(v, track.envelope);
    }
    track.voice = v;
    track.timeline = nullptr;
}

namespace {

// The voices of up to eight tracks, one to a lane, for the frame step's
// serial part: each lane's operations are those of stepVoice on its own
// voice, single precision where it stores a single.
constexpr std::int32_t Lanes = 8;
using LaneFloats = float __attribute__((vector_size(4 * Lanes)));
using LaneInts = std::int32_t __attribute__((vector_size(4 * Lanes)));
using LaneDoubles = double __attribute__((vector_size(8 * Lanes)));

struct VoiceLanes {
    LaneFloats increment;
    LaneFloats phase;
    LaneFloats amplitude;
    LaneFloats pitchMultiplier;
    LaneFloats amplitudeDecay;
    LaneDoubles raise; ///< AmplitudeFloorRaise where the instrument raises, else +0.0, which changes nothing
};

bool anyLane(LaneInts mask)
{
    std::uint64_t words[Lanes / 2];
    std::memcpy(words, &mask, sizeof words);
    std::uint64_t any = 0;
    for (const std::uint64_t word : words) {
        any |= word;
    }
    return any != 0;
}

// Frames of fewer than a block, so that the lanes' phases and amplitudes
// stay in the first level of cache until each track takes its own.
constexpr std::int32_t LaneBlockFrames = BlockFrames / 2;

// Each lane's phases and amplitudes, frame by frame, as stepVoice keeps
// them for one voice.
alignas(64) float LanePhases[Lanes][LaneBlockFrames];
alignas(64) float LaneAmplitudes[Lanes][LaneBlockFrames];

// The frame step's serial part in every lane: the phase, and with
// `Amplitudes` the amplitude (raised first with `Raises`), where the notes'
// table does not give it. The wrap of wrapPhase is worked out in every lane
// when one of them needs it; a lane below 0.5 keeps its phase.
template <bool Raises, bool Amplitudes>
WAVE_WIDEST_LANES void stepLanes(VoiceLanes& lanes, std::int32_t count)
{
    VoiceLanes v = lanes;
    const LaneFloats half = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    for (std::int32_t f = 0; f < count; ++f) {
        v.increment = v.increment * v.pitchMultiplier;
        LaneFloats p = v.increment + v.phase;
        const LaneInts wraps = p >= half;
        if (anyLane(wraps)) {
            const LaneDoubles wide = __builtin_convertvector(p, LaneDoubles);
            const LaneDoubles whole
                = __builtin_convertvector(__builtin_convertvector(wide + 0.5, LaneInts), LaneDoubles);
            const LaneFloats wrapped = __builtin_convertvector(wide - whole, LaneFloats);
            p = wraps ? wrapped : p;
        }
        v.phase = p;
        // Each lane to its own voice's row: these stores wait for nothing,
        // while each frame waits for the frame before.
        for (std::int32_t k = 0; k < Lanes; ++k) {
            LanePhases[k][f] = p[k];
        }
        if constexpr (Amplitudes) {
            if constexpr (Raises) {
                v.amplitude
                    = __builtin_convertvector(__builtin_convertvector(v.amplitude, LaneDoubles) + v.raise, LaneFloats);
            }
            for (std::int32_t k = 0; k < Lanes; ++k) {
                LaneAmplitudes[k][f] = v.amplitude[k];
            }
            v.amplitude = v.amplitude * v.amplitudeDecay;
        }
    }
    lanes = v;
}

// Lane k's phases, and its amplitudes unless they come from the table.
void takeLane(std::int32_t k, std::int32_t count, VoiceBlock& block, const float* table)
{
    const auto bytes = sizeof(float) * static_cast<std::size_t>(count);
    std::memcpy(block.phase, LanePhases[k], bytes);
    std::memcpy(block.amplitude, table != nullptr ? table : LaneAmplitudes[k], bytes);
}

void loadLane(VoiceLanes& lanes, std::int32_t k, const TrackVoice& track)
{
    lanes.increment[k] = track.voice.increment;
    lanes.phase[k] = track.voice.phase;
    lanes.amplitude[k] = track.voice.amplitude;
    lanes.pitchMultiplier[k] = track.envelope.pitchMultiplier;
    lanes.amplitudeDecay[k] = track.envelope.amplitudeDecay;
    lanes.raise[k] = track.raisesAmplitude ? waveform::AmplitudeFloorRaise : 0.0;
}

void storeLane(const VoiceLanes& lanes, std::int32_t k, TrackVoice& track)
{
    track.voice.increment = lanes.increment[k];
    track.voice.phase = lanes.phase[k];
    track.voice.amplitude = lanes.amplitude[k];
}

// A voice stepped on its own: one in lanes would wait for the slowest of
// the operations in every frame.
void playOnItsOwn(VoicePart& part, std::int32_t offset, std::int32_t frames)
{
    const std::uint32_t noise = randomState;
    randomState = *part.noise;
    playUnitFrames(*part.track, part.frame + 2 * offset, frames);
    *part.noise = randomState;
    randomState = noise;
}

// The frames [at, at + frames) of up to Lanes tracks whose units sound
// there, written `offset` frames into each one's frames.
void playInLanes(VoicePart* const* group, std::int32_t count, std::int32_t offset, std::int32_t frames)
{
    if (count == 1) {
        playOnItsOwn(*group[0], offset, frames);
        return;
    }
    VoiceLanes lanes{};
    bool raises = false;
    for (std::int32_t k = 0; k < count; ++k) {
        loadLane(lanes, k, *group[k]->track);
        raises |= group[k]->track->raisesAmplitude;
    }
    VoiceBlock block;
    for (std::int32_t begin = 0; begin < frames; begin += LaneBlockFrames) {
        const std::int32_t n = std::min(LaneBlockFrames, frames - begin);
        // The amplitudes from the notes' table where it reaches every lane:
        // then only the phases step.
        const float* tables[Lanes] = {};
        float after[Lanes] = {};
        bool fromTables = true;
        for (std::int32_t k = 0; k < count && fromTables; ++k) {
            tables[k] = tableAmplitudes(*group[k]->track, n, after[k]);
            fromTables = tables[k] != nullptr;
        }
        if (fromTables) {
            stepLanes<false, false>(lanes, n);
            for (std::int32_t k = 0; k < count; ++k) {
                lanes.amplitude[k] = after[k];
            }
        } else {
            std::fill(tables, tables + Lanes, nullptr);
            (raises ? stepLanes<true, true> : stepLanes<false, true>)(lanes, n);
        }
        for (std::int32_t k = 0; k < count; ++k) {
            if (group[k]->track->noteFrames >= 0) {
                group[k]->track->noteFrames += n;
            }
        }
        for (std::int32_t k = 0; k < count; ++k) {
            VoicePart& part = *group[k];
            if (part.track->drawsNoise) {
                const std::uint32_t noise = randomState;
                randomState = *part.noise;
                randomUnits(block.noise, n);
                *part.noise = randomState;
                randomState = noise;
            }
            takeLane(k, n, block, tables[k]);
            part.track->finish(block, part.track->gains, part.frame + 2 * (offset + begin), n);
        }
    }
    for (std::int32_t k = 0; k < count; ++k) {
        storeLane(lanes, k, *group[k]->track);
    }
}

// The next `frames` frames of a voice that follows its note's timeline,
// written `offset` frames into its part's frames, as far as the timeline
// holds them or can grow: the values, or the phases with the noise drawn,
// from the timeline, the amplitudes from the notes' table. Returns how many
// frames it wrote; where it stops short, the voice leaves the timeline with
// the timeline's phase and increment, which are then the voice's own.
std::int32_t playFromTimeline(VoicePart& part, std::int32_t offset, std::int32_t frames)
{
    TrackVoice& track = *part.track;
    NoteTimeline& timeline = *track.timeline;
    std::int32_t done = 0;
    while (done < frames) {
        const std::int32_t k = track.noteFrames;
        float* const chunk = timelineChunk(timeline, k);
        if (chunk == nullptr) {
            break; // here k is where the timeline ends
        }
        const std::int32_t inChunk = k % TimelineChunkFrames;
        const std::int32_t count = std::min({frames - done, TimelineChunkFrames - inChunk, BlockFrames});
        if (k + count > timeline.filled) {
            track.grow(timeline, chunk + timeline.filled % TimelineChunkFrames, k + count - timeline.filled);
        }
        float after = 0.0f;
        const float* const amplitudes = tableAmplitudes(track, count, after);
        float* const frame = part.frame + 2 * (offset + done);
        if (track.drawsNoise) {
            VoiceBlock block;
            std::memcpy(block.phase, chunk + inChunk, sizeof(float) * static_cast<std::size_t>(count));
            std::memcpy(block.amplitude, amplitudes, sizeof(float) * static_cast<std::size_t>(count));
            const std::uint32_t noise = randomState;
            randomState = *part.noise;
            randomUnits(block.noise, count);
            *part.noise = randomState;
            randomState = noise;
            track.finish(block, track.gains, frame, count);
        } else {
            scaleTimelineValues(amplitudes, chunk + inChunk, track.gains, frame, count);
        }
        track.voice.amplitude = after;
        track.noteFrames += count;
        done += count;
    }
    if (done < frames) {
        track.voice.phase = timeline.phase;
        track.voice.increment = timeline.increment;
        track.timeline = nullptr;
    }
    return done;
}

void clearFrames(float* frame, std::int32_t from, std::int32_t to)
{
    std::memset(frame + 2 * from, 0, sizeof(float) * 2 * static_cast<std::size_t>(to - from));
}

} // namespace

void playTracksFrames(VoicePart* tracks, std::int32_t count, std::int32_t first, std::int32_t last)
{
    static std::int32_t cleared[MostVoiceParts];
    static VoicePart* sounding[MostVoiceParts];
    static VoicePart* raising[MostVoiceParts];
    for (std::int32_t t = 0; t < count; ++t) {
        tracks[t].sounds = false;
        cleared[t] = 0;
    }
    for (std::int32_t at = first; at < last;) {
        std::int32_t end = last;
        std::int32_t plain = 0;
        std::int32_t raised = 0;
        for (std::int32_t t = 0; t < count; ++t) {
            VoicePart& part = tracks[t];
            TrackVoice& track = *part.track;
            if (at == track.unitLast) {
                enterNextUnit(track);
            }
            end = std::min(end, track.unitLast);
        }
        for (std::int32_t t = 0; t < count; ++t) {
            VoicePart& part = tracks[t];
            TrackVoice& track = *part.track;
            if (!track.unitSounds) {
                if (track.unitDraws) {
                    const std::uint32_t noise = randomState;
                    randomState = *part.noise;
                    passUnitFrames(track, end - at);
                    *part.noise = randomState;
                    randomState = noise;
                }
                continue;
            }
            clearFrames(part.frame, cleared[t], at - first);
            cleared[t] = end - first;
            part.sounds = true;
            if (track.timeline != nullptr) {
                const std::int32_t done = playFromTimeline(part, at - first, end - at);
                if (done < end - at) {
                    playOnItsOwn(part, at - first + done, end - at - done);
                }
                continue;
            }
            // A voice that raises its amplitude steps on its own, so that the
            // others need not wait for the raise in every frame, unless its
            // amplitudes come from the notes' table.
            const bool inTable = track.noteFrames >= 0 && track.noteFrames + (end - at) <= NoteEnvelopeFrames;
            (track.raisesAmplitude && !inTable ? raising[raised++] : sounding[plain++]) = &part;
        }
        for (std::int32_t g = 0; g < plain; g += Lanes) {
            playInLanes(sounding + g, std::min(Lanes, plain - g), at - first, end - at);
        }
        for (std::int32_t r = 0; r < raised; ++r) {
            playOnItsOwn(*raising[r], at - first, end - at);
        }
        at = end;
    }
    for (std::int32_t t = 0; t < count; ++t) {
        if (tracks[t].sounds) {
            clearFrames(tracks[t].frame, cleared[t], last - first);
        }
    }
}
