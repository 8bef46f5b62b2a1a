#include "effects/track_chain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "effects/echo.h"
#include "effects/one_pole_filters.h"
#include "effects/post_chain.h"
#include "sound/mix_track.h"
#include "sound/sound_buffers.h"

bool KeepWholeTracks = false;

namespace {

// How far an echo advances at a time, so that all stages stay close together
// and the frames between them in cache: frames.
constexpr std::int32_t MaxStep = 4096;

// The track being rendered lives in a tile of frames that slides along
// behind the renderer: the frames [TileStart, TileStart + TileFrames). The
// frames that a stage or the mix-in may still read lie less than the two
// echoes' delays, a step of each stage and a unit behind the farthest one
// written, some 29,000 frames; the tile holds four times that, so that it
// slides seldom (1 MiB). Every frame of it that is read has been written
// for this track first: by the renderer, by a stage, or cleared where the
// renderer writes nothing (before the track's first sound, in units
// without sound, and past the render up to where the stages start); a
// stage past the end of its input does not read it. So what the last track
// left in the tile is never read.
constexpr std::int32_t TileFrames = 131072;
alignas(64) float Tile[2 * TileFrames];
std::int32_t TileStart;
// The frames of the tile from its start that hold frames of this track.
std::int32_t TileWritten;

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

TrackFrames tileFrames()
{
    return {Tile, TileStart};
}

// The first frame that a stage or the mix-in may still read: a stage reads
// back its lag behind where it stands, and the mix-in reads from where it
// stands.
std::int32_t firstLiveFrame()
{
    std::int32_t first = MixedFrames;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        if (!Stages[s].done) {
            first = std::min(first, Stages[s].processed - Stages[s].lag);
        }
    }
    return first;
}

// Moves the tile on so that it starts at `start`, keeping the frames from
// there on.
void slideTile(std::int32_t start)
{
    const std::int32_t shift = start - TileStart;
    const std::int32_t kept = std::max(0, TileWritten - shift);
    if (kept > 0) {
        std::memmove(Tile, Tile + 2 * static_cast<std::size_t>(shift), sizeof(float) * 2 * static_cast<std::size_t>(kept));
    }
    TileWritten = kept;
    TileStart = start;
}

// Makes the tile hold every frame before `last` that may still be read, so
// that the frames up to `last` may be written.
void holdUpTo(std::int32_t last)
{
    if (last - TileStart > TileFrames) {
        // Frames of 32 bytes each, so that a frame's place in the tile keeps
        // its alignment.
        slideTile(std::max(TileStart, firstLiveFrame() & ~7));
        if (last - TileStart > TileFrames) {
            std::abort(); // cannot be: the stages keep within the tile
        }
    }
    TileWritten = std::max(TileWritten, last - TileStart);
}

bool frameIsSilent(std::int32_t frame)
{
    std::uint64_t bits;
    std::memcpy(&bits, tileFrames().at(frame), sizeof bits);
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
    const TrackFrames track = tileFrames();
    switch (stage.operation.kind) {
    case ChainStage::Echo:
        (silentInput ? echoSilenceFrames : echoFrames)(track, first, last, stage.lag, parameter);
        break;
    case ChainStage::HighBoost:
        (silentInput ? highBoostSilenceFrames : highBoostFrames)(track, first, last, parameter);
        break;
    case ChainStage::LowPass:
        (silentInput ? lowPassSilenceFrames : lowPassFrames)(track, first, last, parameter);
        break;
    }
}

// Past the end of its input a stage need not read it: what the frames hold
// there may be left over from the last track, and is overwritten.
void runStage(const Stage& stage, std::int32_t first, std::int32_t last, bool inputDone, std::int32_t inputEnd)
{
    holdUpTo(last);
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
        const float* track = tileFrames().at(MixedFrames);
        mixFrames(track, MixedFrames, mixable, MixGain);
        if (KeepWholeTracks) {
            std::memcpy(TrackBuffer + 2 * static_cast<std::size_t>(MixedFrames), track,
                        sizeof(float) * 2 * static_cast<std::size_t>(mixable - MixedFrames));
        }
        MixedFrames = mixable;
    }
}

// Grows with every frame that a stage processes or the mix-in takes.
std::int64_t chainProgress()
{
    std::int64_t frames = MixedFrames;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        frames += Stages[s].processed;
    }
    return frames;
}

} // namespace

void startTrackChain(std::int32_t channel, float mixGain, std::int32_t firstFrame)
{
    MixGain = mixGain;
    FirstFrame = firstFrame;
    MixedFrames = firstFrame;
    const PostChain chain = postChainOf(channel);
    StageCount = chain.count;
    std::int32_t firstRead = firstFrame;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        Stages[s] = stageFor(chain.stages[s]);
        firstRead = std::min(firstRead, Stages[s].first - Stages[s].lag);
    }
    // A fresh tile: silence from the first frame that a stage reads to the
    // first that the renderer writes.
    TileStart = firstRead & ~7;
    TileWritten = firstFrame - TileStart;
    std::memset(Tile, 0, sizeof(float) * 2 * static_cast<std::size_t>(TileWritten));
    mixSilentSamples(0, 2 * firstFrame, mixGain);
}

float* trackFramesToWrite(std::int32_t first, std::int32_t last)
{
    holdUpTo(last);
    return tileFrames().at(first);
}

void clearTrackFrames(std::int32_t first, std::int32_t last)
{
    std::memset(trackFramesToWrite(first, last), 0, sizeof(float) * 2 * static_cast<std::size_t>(last - first));
}

void advanceTrackChain(std::int32_t renderedFrames)
{
    // A step at a time each, so that no stage runs far ahead of the next
    // and out of the tile; as many steps as the frames rendered allow, as a
    // unit may be longer than a step.
    for (std::int64_t before = -1; before != chainProgress();) {
        before = chainProgress();
        advanceStages(renderedFrames, false, 0);
    }
}

void finishTrackChain(std::int32_t renderEnd, std::int32_t renderedFrames)
{
    // The frames that a stage passes on unchanged, before its first, hold
    // its input as it stands. Past what the renderer wrote or cleared that
    // is silence, which the stages take without reading it; but a frame
    // before a stage's first is passed on as the tile holds it, so it is
    // cleared first. (No stage has reached those frames yet.)
    std::int32_t passedOn = renderedFrames;
    for (std::int32_t s = 0; s < StageCount; ++s) {
        passedOn = std::max(passedOn, Stages[s].first);
    }
    if (passedOn > renderedFrames) {
        clearTrackFrames(renderedFrames, passedOn);
    }
    while (!Stages[StageCount - 1].done) {
        advanceStages(SND_BUFFER_FRAMES, true, renderEnd);
    }
    const SampleSpan track = framesSpan(FirstFrame, Stages[StageCount - 1].soundEnd);
    mixSilentSamples(track.end, SND_BUFFER_SAMPLES, MixGain);
    TrackSpan = KeepWholeTracks ? track : NoSamples;
    MixSpan = unite(MixSpan, track);
}

void mixSilentTrack(float mixGain)
{
    mixSilentSamples(0, SND_BUFFER_SAMPLES, mixGain);
    TrackSpan = NoSamples;
}
