#include "synth/note_envelope.h"

#include "synth/voice.h"
#include "synth/waveforms.h"

namespace {

// What frame k scales by; the voice's amplitude after frame k is that
// times the decay (on channel 1 too: it raises the amplitude before the
// frame, not after).
struct NoteEnvelope {
    float used[NoteEnvelopeFrames];
    std::int32_t filled = 0; ///< frames worked out so far
};

// Steady or falling, raised or not.
NoteEnvelope Envelopes[2][2];

NoteEnvelope& envelopeOf(float decay, bool raises)
{
    return Envelopes[decay == FallingPitch.amplitudeDecay ? 1 : 0][raises ? 1 : 0];
}

// The amplitude after `used`, as the frame step stores it.
float decayed(float used, float decay)
{
    return static_cast<float>(static_cast<double>(used) * decay);
}

// The operations of the frame step on the amplitude, as the voice takes
// them, one frame after the other.
void fillUpTo(NoteEnvelope& envelope, float decay, bool raises, std::int32_t frames)
{
    float amplitude = envelope.filled == 0 ? 1.0f : decayed(envelope.used[envelope.filled - 1], decay);
    for (std::int32_t k = envelope.filled; k < frames; ++k) {
        const float used = raises ? waveform::ModulatedSine::raisedAmplitude(amplitude) : amplitude;
        envelope.used[k] = used;
        amplitude = decayed(used, decay);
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
    after = decayed(envelope.used[end - 1], decay);
    return envelope.used + from;
}
