/*
 * Writes a WAV to an open descriptor in two steps, header then samples, and gives up at the first
 * write that falls short; the descriptor stays open for the caller.
 */
#include "export/wav_writing.h"

#include <cstring>
#include <vector>

#include "common/descriptor_io.h"
#include "face/wave.h"

bool writeWav(int descriptor, const std::int16_t* words, std::int32_t frames, std::string_view title,
              std::string& problem)
{
    const std::vector<unsigned char> header = wavHeader(frames, title);
    const std::size_t data = wavDataBytes(frames);
    int error = 0;
    if (writeBytes(descriptor, header.data(), header.size(), error) != header.size()
        || writeBytes(descriptor, words, data, error) != data) {
        problem = std::strerror(error);
        return false;
    }
    return true;
}
