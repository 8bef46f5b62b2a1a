#include "synth/track_renderer.h"

#include <cstdio>
#include <cstring>

#include "driver/mix_track.h"
#include "driver/sound_buffers.h"
#include "effects/post_chain.h"
#include "synth/channel_waveform.h"
#include "synth/note_pitch.h"
#include "synth/voice.h"

namespace {

constexpr std::int32_t HighestChannel = 16;

struct SideGains {
    double left;
    double right;
};

// Writes one frame: the waveform at the wrapped phase, scaled by the
// amplitude that holds after the waveform call (channel 1 raises it), then
// by each side's gain; then the amplitude decays.
void renderFrame(std::int32_t channel, Voice& voice, const EnvelopeClass& envelope, SideGains gains,
                 float* frame)
{
    advancePhase(voice, envelope);
    const float value = channelWaveform(channel, voice.phase, voice.amplitude);
    const double scaled = static_cast<double>(value) * voice.amplitude;
    frame[0] = static_cast<float>(gains.left * scaled);
    frame[1] = static_cast<float>(scaled * gains.right);
    voice.amplitude = static_cast<float>(static_cast<double>(voice.amplitude) * envelope.amplitudeDecay);
}

void renderSteps(std::int32_t channel, StepString steps, SideGains gains)
{
    const EnvelopeClass envelope = envelopeClassOf(channel);
    Voice voice;
    float* frame = TrackBuffer;
    for (std::int32_t unit = 0; unit < SND_UNIT_NUM; ++unit, frame += 2 * SND_UNIT_FRAMES) {
        const StepCode code = steps[unit];
        if (code == STEP_END) {
            return;
        }
        if (code == STEP_REST) {
            voice.increment = 0.0f;
            voice.phase = 0.0f;
            continue;
        }
        if (code != STEP_HOLD) {
            voice.increment = noteIncrement(code);
            voice.amplitude = 1.0f;
            voice.phase = 0.0f;
        }
        for (std::int32_t f = 0; f < SND_UNIT_FRAMES; ++f) {
            renderFrame(channel, voice, envelope, gains, frame + 2 * f);
        }
    }
}

} // namespace

void renderTrack(std::int32_t channel, StepString steps, float mixGain, float leftGain, float rightGain)
{
    if (channel > HighestChannel) {
        return;
    }
    std::printf("Render Track ch[%d]\n", static_cast<int>(channel));
    // The progress must show while rendering, also through a pipe.
    std::fflush(stdout);
    std::memset(TrackBuffer, 0, sizeof TrackBuffer);
    renderSteps(channel, steps, SideGains{leftGain, rightGain});
    applyPostChain(channel);
    mixTrack(mixGain);
}
