#include "synth/note_envelope.h"

#include "synth/voice.h"
#include "synth/waveforms.h"

namespace {

struct NoteEnvelope {
    float used[NoteEnvelopeFrames];      ///< what frame k scales by
    float state[NoteEnvelopeFrames + 1]; ///< the voice's amplitude before frame k
    std::int32_t filled = 0;             ///< frames worked out so far
};

// Steady or falling, raised or not.
NoteEnvelope Envelopes[2][2];

NoteEnvelope& envelopeOf(float decay, bool raises)
{
    return Envelopes[decay == FallingPitch.amplitudeDecay ? 1 : 0][raises ? 1 : 0];
}

// The operations of the frame step on the amplitude, as the voice takes
// them, one frame after the other.
void fillUpTo(NoteEnvelope& envelope, float decay, bool raises, std::int32_t frames)
{
    if (envelope.filled == 0) {
        envelope.state[0] = 1.0f;
    }
    for (std::int32_t k = envelope.filled; k < frames; ++k) {
        const float amplitude = envelope.state[k];
        const float used = raises ? waveform::ModulatedSine::raisedAmplitude(amplitude) : amplitude;
        envelope.used[k] = used;
        envelope.state[k + 1] = used * decay;
    }
    envelope.filled = frames > envelope.filled ? frames : envelope.filled;
}

} // namespace

const float* noteAmplitudes(float decay, bool raises, std::int32_t from, std::int32_t count, float& after)
{
    const std::int32_t end = from + count;
    if (from < 0 || end > NoteEnvelopeFrames) {
        return nullptr;
    }
    NoteEnvelope& envelope = envelopeOf(decay, raises);
    if (end > envelope.filled) {
        fillUpTo(envelope, decay, raises, end);
    }
    after = envelope.state[end];
    return envelope.used + from;
}
