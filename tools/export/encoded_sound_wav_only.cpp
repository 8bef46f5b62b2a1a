// writeSoundFile where no FLAC encoder is built in (Windows): WAV only. The
// command line refuses FLAC before this is reached.

#include "export/encoded_sound.h"

#include "export/wav_writing.h"

const bool FlacEncoderAvailable = false;

bool writeSoundFile(int descriptor, const std::int16_t* words, std::int32_t frames, SoundContainer container,
                    std::string& problem)
{
    if (container == SoundContainer::Flac) {
        problem = "FLAC is not available in this build";
        return false;
    }
    return writeWav(descriptor, words, frames, problem);
}
