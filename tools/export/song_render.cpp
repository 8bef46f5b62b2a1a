#include "export/song_render.h"

#include <cmath>
#include <cstdio>

#include "driver/program_flow.h"
#include "driver/sound_buffers.h"
#include "synth/track_renderer.h"

namespace {

// The conversion keeps the low 16 bits of sample x 32767: from here on a
// sample wraps around to the other sign.
constexpr double FirstWrappingMagnitude = 32768.0 / 32767.0;

} // namespace

MixPeak mixPeak()
{
    // Outside its span the mix is +0.0.
    MixPeak peak;
    for (std::int32_t i = MixSpan.begin; i < MixSpan.end; ++i) {
        const double magnitude = std::fabs(static_cast<double>(MixBuffer[i]));
        if (magnitude > peak.magnitude) {
            peak = {magnitude, i / 2};
        }
    }
    return peak;
}

void renderSong(const Song& song)
{
    beginRender();
    for (const SongRender& render : song.renders) {
        renderTrack(render.channel, render.steps.data(), render.mixGain, render.leftGain, render.rightGain);
    }
    const MixPeak peak = mixPeak();
    if (peak.magnitude >= FirstWrappingMagnitude) {
        std::fprintf(stderr,
                     "wave-export: warning: the mix reaches %.2f times full scale at %.2f s; beyond 1.0 "
                     "its 16-bit words wrap around to the other sign: lower the gains\n",
                     peak.magnitude, peak.frame / double{SND_SAMPLE_RATE});
    }
}
