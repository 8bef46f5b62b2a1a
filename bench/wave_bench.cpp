// The cost of each pass of the render, in milliseconds per pass, and of the
// whole piece beside the floor under it, the sine calls alone. The passes on
// their own run over the full 180-second buffers, so their time hardly
// depends on the music; what does matter is the silence after the piece,
// where the echo tails decay through subnormal numbers, so the inputs here
// are shaped like a real track: a minute of sound, then silence. The whole
// piece works only where there may be sound.

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numbers>
#include <string>
#include <algorithm>

#ifdef _WIN32
#include <io.h>
#else
#include <fcntl.h>
#include <unistd.h>
#endif

#include "effects/echo.h"
#include "effects/one_pole_filters.h"
#include "effects/post_chain.h"
#include "effects/threshold_shaper.h"
#include "output/pcm16.h"
#include "piece/track_schedule.h"
#include "song/song_render.h"
#include "sound/mix_track.h"
#include "sound/sound_buffers.h"
#include "synth/note_pitch.h"
#include "synth/random_source.h"
#include "synth/sine_lanes.h"
#include "synth/track_renderer.h"
#include "synth/voice.h"
#include "synth/voice_block.h"
#include "synth/waveforms.h"

namespace {

constexpr std::int32_t SoundingFrames = 64 * SND_SAMPLE_RATE;
constexpr std::int32_t MelodyUnits = 512;

// The buffers as the passes meet them, kept aside to restore between passes.
float RenderedTrack[SND_BUFFER_SAMPLES]; // after the step loop
float EchoedTrack[SND_BUFFER_SAMPLES]; // after the two echoes
float FinishedTrack[SND_BUFFER_SAMPLES]; // after the whole chain for channel 2
float FinishedMix[SND_BUFFER_SAMPLES]; // a track mixed in, before the conversion

StepCode Melody[MelodyUnits + 1];

// A tune of 512 units in bars of 16: notes of two and four units with holds,
// a rest at the end of each half bar, over two octaves.
void composeMelody()
{
    static const StepCode Bar[16] = {60, STEP_HOLD, 64, STEP_HOLD, 67, STEP_HOLD, STEP_HOLD, STEP_REST,
                                     72, STEP_HOLD, 71, STEP_HOLD, 67, STEP_HOLD, 64,        STEP_REST};
    for (std::int32_t unit = 0; unit < MelodyUnits; ++unit) {
        const StepCode code = Bar[unit % 16];
        const bool note = code != STEP_HOLD && code != STEP_REST;
        // Each bar a step higher, through a cycle of eight bars.
        Melody[unit] = note ? static_cast<StepCode>(code - 12 + 2 * ((unit / 16) % 8)) : code;
    }
    Melody[MelodyUnits] = STEP_END;
}

void prepareInputs()
{
    static bool prepared = false;
    if (prepared) {
        return;
    }
    prepared = true;
    composeMelody();
    clearSound();
    // Two partials with a slow swell, different on each side.
    for (std::int32_t f = 0; f < SoundingFrames; ++f) {
        const double t = static_cast<double>(f) / SND_SAMPLE_RATE;
        const double swell = 0.5 + 0.5 * std::sin(2.0 * std::numbers::pi * 0.25 * t);
        RenderedTrack[2 * f] = static_cast<float>(0.4 * swell * std::sin(2.0 * std::numbers::pi * 220.0 * t));
        RenderedTrack[2 * f + 1]
            = static_cast<float>(0.3 * swell * std::sin(2.0 * std::numbers::pi * 330.0 * t));
    }
    std::memcpy(TrackBuffer, RenderedTrack, sizeof TrackBuffer);
    addEcho(3500, 0.2f);
    addEcho(6000, 0.3f);
    std::memcpy(EchoedTrack, TrackBuffer, sizeof TrackBuffer);
    highBoostTrack(0.3f);
    std::memcpy(FinishedTrack, TrackBuffer, sizeof TrackBuffer);
    mixTrack(0.5f);
    std::memcpy(FinishedMix, MixBuffer, sizeof MixBuffer);
}

void reportPerPass(benchmark::State& state)
{
    state.SetItemsProcessed(state.iterations() * SND_BUFFER_SAMPLES);
}

// Runs one pass per iteration on a buffer restored from its kept copy; the
// restore is not timed.
template <typename Pass> void timePass(benchmark::State& state, float* buffer, const float* input, Pass pass)
{
    prepareInputs();
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(buffer, input, sizeof(float) * SND_BUFFER_SAMPLES);
        TrackSpan = WholeBuffer;
        MixSpan = WholeBuffer;
        state.ResumeTiming();
        pass();
        benchmark::ClobberMemory();
    }
    reportPerPass(state);
}

// The renderer's progress lines would land in the report: send them away
// while the timed loop runs.
class QuietStdout {
public:
    QuietStdout()
    {
        std::fflush(stdout);
        saved_ = dup(1);
#ifdef _WIN32
        const int sink = open("NUL", O_WRONLY);
#else
        const int sink = open("/dev/null", O_WRONLY);
#endif
        dup2(sink, 1);
        close(sink);
    }
    ~QuietStdout()
    {
        std::fflush(stdout);
        dup2(saved_, 1);
        close(saved_);
    }
    QuietStdout(const QuietStdout&) = delete;
    QuietStdout& operator=(const QuietStdout&) = delete;

private:
    int saved_;
};

// The clearing of the buffers that the reset after the piece does: the spans
// that the piece leaves, over pages that are resident.
void BM_clearSound(benchmark::State& state)
{
    SampleSpan track;
    SampleSpan mix;
    {
        QuietStdout quiet;
        renderPiece();
        convertToPcm16();
        track = TrackSpan;
        mix = MixSpan;
    }
    for (auto _ : state) {
        state.PauseTiming();
        TrackSpan = track;
        MixSpan = mix;
        state.ResumeTiming();
        clearSound();
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * 4 * static_cast<std::int64_t>(track.end - track.begin + mix.end - mix.begin));
}
BENCHMARK(BM_clearSound)->Unit(benchmark::kMillisecond);

void BM_mixTrack(benchmark::State& state)
{
    prepareInputs();
    std::memcpy(TrackBuffer, FinishedTrack, sizeof TrackBuffer);
    std::memset(MixBuffer, 0, sizeof MixBuffer);
    for (auto _ : state) {
        mixTrack(0.5f);
        benchmark::ClobberMemory();
    }
    reportPerPass(state);
}
BENCHMARK(BM_mixTrack)->Unit(benchmark::kMillisecond);

void BM_convertToPcm16(benchmark::State& state)
{
    timePass(state, MixBuffer, FinishedMix, [] { convertToPcm16(); });
}
BENCHMARK(BM_convertToPcm16)->Unit(benchmark::kMillisecond);

void BM_addEcho(benchmark::State& state)
{
    const auto delay = static_cast<std::uint32_t>(state.range(0));
    const float gain = static_cast<float>(state.range(1)) / 10.0f;
    timePass(state, TrackBuffer, RenderedTrack, [=] { addEcho(delay, gain); });
}
// The chain's two echoes: 3500 frames at 0.2, 6000 frames at 0.3.
BENCHMARK(BM_addEcho)->Args({3500, 2})->Args({6000, 3})->Unit(benchmark::kMillisecond);

void BM_lowPassTrack(benchmark::State& state)
{
    timePass(state, TrackBuffer, EchoedTrack, [] { lowPassTrack(0.5f); });
}
BENCHMARK(BM_lowPassTrack)->Unit(benchmark::kMillisecond);

void BM_highBoostTrack(benchmark::State& state)
{
    timePass(state, TrackBuffer, EchoedTrack, [] { highBoostTrack(0.3f); });
}
BENCHMARK(BM_highBoostTrack)->Unit(benchmark::kMillisecond);

void BM_shapeTrack(benchmark::State& state)
{
    timePass(state, TrackBuffer, EchoedTrack, [] { shapeTrack(0, 0.25f, 0.5f, 1.5f); });
}
BENCHMARK(BM_shapeTrack)->Unit(benchmark::kMillisecond);

void BM_applyPostChain(benchmark::State& state)
{
    const auto channel = static_cast<std::int32_t>(state.range(0));
    timePass(state, TrackBuffer, RenderedTrack, [=] { applyPostChain(channel); });
}
// Channel 2 takes the most: both echoes and the high boost.
BENCHMARK(BM_applyPostChain)->Arg(2)->Unit(benchmark::kMillisecond);

// One whole track: the clear, the step loop over 512 units, the chain and the
// mix. Channel 1 raises its amplitude on every frame, 2 is the pulse with
// the boost, 10 draws a noise value per frame.
void BM_renderTrack(benchmark::State& state)
{
    prepareInputs();
    const auto channel = static_cast<std::int32_t>(state.range(0));
    QuietStdout quiet;
    for (auto _ : state) {
        renderTrack({channel, Melody, 0.5f, 1.0f, 0.8f});
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_renderTrack)->Arg(1)->Arg(2)->Arg(10)->Unit(benchmark::kMillisecond);

void BM_noteIncrement(benchmark::State& state)
{
    const auto note = static_cast<std::int32_t>(state.range(0));
    for (auto _ : state) {
        benchmark::DoNotOptimize(noteIncrement(note));
    }
}
// The cost grows with the note: one multiplication per semitone.
BENCHMARK(BM_noteIncrement)->Arg(1)->Arg(60)->Arg(126);

// The piece from the reset to the words the device plays, once an
// iteration, as the program renders it: in time order.
void renderPieceAndConvertEachIteration(benchmark::State& state)
{
    prepareInputs();
    QuietStdout quiet;
    for (auto _ : state) {
        renderScheduleWords(TrackSchedule);
        benchmark::ClobberMemory();
    }
}

// The same track by track, each over the whole block, then the conversion
// of the whole mix: the render that the tests hold the other to.
void BM_renderPieceTrackByTrack(benchmark::State& state)
{
    prepareInputs();
    QuietStdout quiet;
    for (auto _ : state) {
        renderPiece();
        convertToPcm16();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_renderPieceTrackByTrack)->Unit(benchmark::kMillisecond);

// From the start of the render to the piece's first tile of words, which a
// player could begin to play.
void BM_firstTileOfThePiece(benchmark::State& state)
{
    prepareInputs();
    QuietStdout quiet;
    for (auto _ : state) {
        beginRenderSchedule(TrackSchedule);
        renderNextTile();
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_firstTileOfThePiece)->Unit(benchmark::kMillisecond);

// On the widest path to the sines this processor runs, as the program takes
// it.
void BM_renderPieceAndConvert(benchmark::State& state)
{
    renderPieceAndConvertEachIteration(state);
}
BENCHMARK(BM_renderPieceAndConvert)->Unit(benchmark::kMillisecond);

// The paths a processor may take, by their number: 0 AVX-512, 1 AVX2,
// 2 SSE2, 3 scalar. One it cannot run is skipped with the reason.
bool takePath(benchmark::State& state, SinePath& before)
{
    const auto path = static_cast<SinePath>(state.range(0));
    if (!canRunSinePath(path)) {
        state.SkipWithError((std::string("this processor cannot run the ") + sinePathName(path) + " path").c_str());
        return false;
    }
    before = activeSinePath();
    useSinePath(path);
    state.SetLabel(sinePathName(path));
    return true;
}

void BM_renderPieceOnSinePath(benchmark::State& state)
{
    SinePath before;
    if (!takePath(state, before)) {
        return;
    }
    renderPieceAndConvertEachIteration(state);
    useSinePath(before);
}
BENCHMARK(BM_renderPieceOnSinePath)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// One block of frames of an instrument's values, the voice already stepped:
// the stage of the render that takes the sines in lanes. Channel 1 takes
// three sines a frame, 3 two, 10 one; 2 none.
template <class Instrument> void timeInstrumentBlock(benchmark::State& state)
{
    VoiceBlock block;
    float phase = 0.0f;
    for (std::int32_t f = 0; f < BlockFrames; ++f) {
        phase = wrapPhase(phase + 0.010615937411785126f);
        block.phase[f] = phase;
        block.amplitude[f] = 1.0f;
        block.noise[f] = randomUnit();
    }
    float values[BlockFrames];
    for (auto _ : state) {
        Instrument::values(block, values, BlockFrames);
        benchmark::DoNotOptimize(values);
    }
    state.SetItemsProcessed(state.iterations() * BlockFrames);
}

void BM_instrumentBlock(benchmark::State& state)
{
    switch (state.range(0)) {
    case 1:
        timeInstrumentBlock<waveform::ModulatedSine>(state);
        break;
    case 2:
        timeInstrumentBlock<waveform::Pulse>(state);
        break;
    case 3:
        timeInstrumentBlock<waveform::SineOfSine>(state);
        break;
    default:
        timeInstrumentBlock<waveform::JitteredSine>(state);
        break;
    }
}
BENCHMARK(BM_instrumentBlock)->Arg(1)->Arg(2)->Arg(3)->Arg(10);

// The floor under the render: as many calls of the double sine as the piece
// makes, on arguments over the same ranges, and nothing else. Four
// instruments call it, each for the 1,411,072 frames of its 512 units:
// channel 1 three times a frame, channel 3 twice, channels 10 and 11 once,
// 9,877,504 calls in all. Their arguments are worked out beforehand, the
// same way the instruments work them out from a phase that runs through the
// cycle (and from the noise), so that the timed loop holds the calls alone.
constexpr std::int32_t PieceSineFrames = 512 * SND_UNIT_FRAMES;
constexpr std::int32_t PieceSineCalls = (3 + 2 + 1 + 1) * PieceSineFrames;
static_assert(PieceSineCalls == 9877504);

double SineArguments[PieceSineCalls];

void prepareSineArguments()
{
    using waveform::single;
    using waveform::sine;
    constexpr float Increment = 0.010615937411785126f; // note 58, 234 Hz
    std::int32_t n = 0;
    float phase = 0.0f;
    const std::uint32_t noiseStart = randomState;
    for (std::int32_t f = 0; f < PieceSineFrames; ++f) {
        phase = wrapPhase(phase + Increment);
        // channel 1
        const double x = phase * static_cast<double>(waveform::Pi);
        const double y = 2.0 * x;
        const float modulation = single(y * waveform::ModulationRate);
        const float push = single(3.0 * single(sine(modulation)));
        SineArguments[n++] = modulation;
        SineArguments[n++] = single(push + y);
        SineArguments[n++] = x * waveform::DetuneRate + push;
        // channel 3
        const float turn = single(phase * static_cast<double>(waveform::TwoPi));
        SineArguments[n++] = turn;
        SineArguments[n++] = single(sine(turn));
        // channels 10 and 11
        const double jitter = randomUnit();
        SineArguments[n++] = jitter * waveform::NoisePhasePush + 2.0 * phase * static_cast<double>(waveform::Pi);
        SineArguments[n++] = randomUnit();
    }
    randomState = noiseStart;
}

void BM_pieceSineCalls(benchmark::State& state)
{
    static bool prepared = false;
    if (!prepared) {
        prepareSineArguments();
        prepared = true;
    }
    for (auto _ : state) {
        double sum = 0.0;
        for (const double argument : SineArguments) {
            sum += waveform::sine(argument);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PieceSineCalls);
}
BENCHMARK(BM_pieceSineCalls)->Unit(benchmark::kMillisecond);

// The same arguments through the sines in lanes of each path, a block at a
// time as the instruments hand them over, by `take(path, x, count)`.
template <class Take> void timePieceSinesInLanes(benchmark::State& state, Take take)
{
    static bool prepared = false;
    if (!prepared) {
        prepareSineArguments();
        prepared = true;
    }
    const auto path = static_cast<SinePath>(state.range(0));
    if (!canRunSinePath(path)) {
        state.SkipWithError((std::string("this processor cannot run the ") + sinePathName(path) + " path").c_str());
        return;
    }
    state.SetLabel(sinePathName(path));
    for (auto _ : state) {
        double sum = 0.0;
        for (std::int32_t begin = 0; begin < PieceSineCalls; begin += BlockFrames) {
            const std::int32_t count = std::min(BlockFrames, PieceSineCalls - begin);
            sum += take(path, SineArguments + begin, count);
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * PieceSineCalls);
}

// The path's own doubles.
void BM_pieceSinesInLanes(benchmark::State& state)
{
    timePieceSinesInLanes(state, [](SinePath path, const double* x, std::int32_t count) {
        static double sines[BlockFrames];
        sinesOn(path, x, sines, count);
        return sines[0];
    });
}
BENCHMARK(BM_pieceSinesInLanes)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

// Rounded to singles as the render takes them, each lane checked for doubt
// and the few in doubt taking the C library's sine.
void BM_pieceRoundedSinesInLanes(benchmark::State& state)
{
    timePieceSinesInLanes(state, [](SinePath path, const double* x, std::int32_t count) {
        static float sines[BlockFrames];
        roundedSinesOn(path, x, sines, count);
        return static_cast<double>(sines[0]);
    });
}
BENCHMARK(BM_pieceRoundedSinesInLanes)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);

} // namespace
