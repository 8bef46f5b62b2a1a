#include "effects/track_chain.h"

#include <algorithm>
#include <cstring>

#include "effects/echo.h"
#include "effects/one_pole_filters.h"
#include "effects/post_chain.h"
#include "sound/mix_track.h"
#include "sound/sound_buffers.h"

namespace {

// How far an echo advances at a time, so that all stages stay close together
// and the frames between them in cache: frames.
constexpr std::int32_t MaxStep = 4096;

struct Stage {
    ChainStage operation;
    std::int32_t lag;       ///< how far back it reads its own output: frames
    std::int32_t first;     ///< the frames before it are passed on unchanged
    std::int32_t processed; ///< the frames from its first to this are done
    std::int32_t soundEnd;  ///< one past the last frame that may be non-zero
    bool done;              ///< nothing after soundEnd will ever be non-zero
};

Stage Stages[3];
std::int32_t StageCount;
float MixGain;
std::int32_t FirstFrame;
std::int32_t MixedFrames; ///< the frames before this are mixed in

bool frameIsSilent(std::int32_t frame)
{
    std::uint64_t bits;
    std::memcpy(&bits, TrackBuffer + 2 * frame, sizeof bits);
    return bits == 0;
}

// One past the last frame of [first, last) that holds anything but +0.0 on
// either side, or 0 when none does.
std::int32_t soundEndIn(std::int32_t first, std::int32_t last)
{
    for (std::int32_t frame = last; frame > first; --frame) {
        if (!frameIsSilent(frame - 1)) {
            return frame;
        }
    }
    return 0;
}

// On silent input the stage need not read it: see runStage.
void runOn(const Stage& stage, std::int32_t first, std::int32_t last, bool silentInput)
{
    const float parameter = stage.operation.parameter;
    switch (stage.operation.kind) {
    case ChainStage::Echo:
        (silentInput ? echoSilenceFrames : echoFrames)(first, last, stage.lag, parameter);
        break;
    case ChainStage::HighBoost:
        (silentInput ? highBoostSilenceFrames : highBoostFrames)(first, last, parameter);
        break;
    case ChainStage::LowPass:
        (silentInput ? lowPassSilenceFrames : lowPassFrames)(first, last, parameter);
        break;
    }
}

// Past the end of its input a stage need not read it: what the frames hold
// there may be left over from the last track, and is overwritten.
void runStage(const Stage& stage, std::int32_t first, std::int32_t last, bool inputDone, std::int32_t inputEnd)
{
    const std::int32_t silenceFrom = inputDone ? std::clamp(inputEnd, first, last) : last;
    if (silenceFrom > first) {
        runOn(stage, first, silenceFrom, false);
    }
    if (last > silenceFrom) {
        runOn(stage, silenceFrom, last, true);
    }
}

// Frames before the lag are left alone by an echo, and frame 0 by a filter;
// frames before the sound hold +0.0 and stay so.
Stage stageFor(const ChainStage& operation)
{
    const std::int32_t lag = operation.kind == ChainStage::Echo ? operation.delay : 1;
    const std::int32_t first = std::max(lag, FirstFrame);
    return {operation, lag, first, first, first, false};
}

std::int32_t stepOf(const Stage& stage)
{
    return stage.operation.kind == ChainStage::Echo ? MaxStep : FilterStepFrames;
}

// `limit`: the frames before it may be processed. The stage's input ends
// at `inputEnd` once `inputDone`.
void advanceStage(Stage& stage, std::int32_t limit, bool inputDone, std::int32_t inputEnd)
{
    if (stage.done) {
        return;
    }
    const std::int32_t step = stepOf(stage);
    const std::int32_t last = std::min({limit, stage.processed + step, SND_BUFFER_FRAMES});
    // A filter runs fastest over long steps, so while its input is still
    // coming it waits for a whole one; echoes take what there is.
    const bool waitsForMore = stage.operation.kind != ChainStage::Echo && !inputDone
                              && last < stage.processed + step && last < SND_BUFFER_FRAMES;
    if (last > stage.processed && !waitsForMore) {
        runStage(stage, stage.processed, last, inputDone, inputEnd);
        stage.soundEnd = std::max(stage.soundEnd, soundEndIn(stage.processed, last));
        stage.processed = last;
    }
    stage.done = stage.processed == SND_BUFFER_FRAMES
                 || (inputDone && stage.processed >= inputEnd && stage.soundEnd <= stage.processed - stage.lag);
}

void advanceStages(std::int32_t inputFrames, bool inputDone, std::int32_t inputEnd)
{
    std::int32_t inputFinal = inputFrames;
    std::int32_t limit = inputFrames;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        Stage& stage = Stages[s];
        advanceStage(stage, limit, inputDone, inputEnd);
        // The frames a stage leaves alone (those before an echo's delay) are
        // final only where its input is.
        const std::int32_t final = stage.done ? SND_BUFFER_FRAMES : std::min(stage.processed, inputFinal);
        // The next stage overwrites this one's output, which this one reads
        // back lag frames behind where it stands until it is done.
        limit = stage.done ? SND_BUFFER_FRAMES : std::min(final, stage.processed - stage.lag);
        inputFinal = final;
        inputDone = stage.done;
        inputEnd = stage.soundEnd;
    }
    const Stage& last = Stages[StageCount - 1];
    const std::int32_t mixable = last.done ? last.soundEnd : inputFinal;
    if (mixable > MixedFrames) {
        mixFrames(MixedFrames, mixable, MixGain);
        MixedFrames = mixable;
    }
}

} // namespace

void startTrackChain(std::int32_t channel, float mixGain, std::int32_t firstFrame)
{
    MixGain = mixGain;
    FirstFrame = firstFrame;
    MixedFrames = firstFrame;
    const PostChain chain = postChainOf(channel);
    StageCount = chain.count;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        Stages[s] = stageFor(chain.stages[s]);
    }
    mixSilentSamples(0, 2 * firstFrame, mixGain);
}

void advanceTrackChain(std::int32_t renderedFrames)
{
    advanceStages(renderedFrames, false, 0);
}

void finishTrackChain(std::int32_t renderEnd, SampleSpan stale)
{
    // The frames that a stage passes on unchanged, before its first, hold
    // its input as it stands. Past the render that is silence, which the
    // stages take without reading it: what the last track left there is
    // cleared before any stage passes it on or reads it as its input.
    std::int32_t passedOn = 0;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        passedOn = std::max(passedOn, Stages[s].first);
    }
    clearSamples(TrackBuffer, clip(stale, 0, 2 * passedOn));
    while (!Stages[StageCount - 1].done) {
        advanceStages(SND_BUFFER_FRAMES, true, renderEnd);
    }
    std::int32_t written = renderEnd;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        written = std::max(written, Stages[s].processed);
    }
    clearSamples(TrackBuffer, clip(stale, 2 * written, SND_BUFFER_SAMPLES));
    const SampleSpan track = framesSpan(FirstFrame, Stages[StageCount - 1].soundEnd);
    mixSilentSamples(track.end, SND_BUFFER_SAMPLES, MixGain);
    TrackSpan = track;
    MixSpan = unite(MixSpan, track);
}

void mixSilentTrack(float mixGain)
{
    mixSilentSamples(0, SND_BUFFER_SAMPLES, mixGain);
    TrackSpan = NoSamples;
}
