/*
 * Builds the 44-byte header of a WAV file in memory, field by field in file order. Both chunk
 * sizes are computed from the frame count beforehand, so nothing has to be patched once the words
 * are written.
 */
#include "output/wav_file.h"

#include <string_view>

#include "sound/sound_constants.h"

// The words are handed over as they lie in memory.
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "the words are little-endian only on such a machine");

namespace {

constexpr std::uint16_t PcmFormat = 1;
constexpr std::uint16_t BitsPerSample = 16;
constexpr std::uint32_t FormatChunkBytes = 16;

void appendMark(std::vector<unsigned char>& bytes, std::string_view mark)
{
    bytes.insert(bytes.end(), mark.begin(), mark.end());
}

void appendLittleEndian(std::vector<unsigned char>& bytes, std::uint32_t value, int width)
{
    // Lowest byte first, whatever the machine: 0x1234 at width 2 gives 0x34, 0x12. The width must
    // be at most 4, as a shift by 32 is undefined.
    for (int i = 0; i < width; ++i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
}

} // namespace

std::size_t wavDataBytes(std::int32_t frames)
{
    // Widened before the multiplication, so the product is formed in std::size_t.
    return static_cast<std::size_t>(frames) * SND_PCM_FRAME_BYTES;
}

std::vector<unsigned char> wavHeader(std::int32_t frames)
{
    const auto data = static_cast<std::uint32_t>(wavDataBytes(frames));
    std::vector<unsigned char> header;
    appendMark(header, "RIFF");
    // What follows the RIFF chunk's size: the WAVE mark, the format chunk
    // and the data chunk.
    appendLittleEndian(header, 4 + (8 + FormatChunkBytes) + (8 + data), 4);
    appendMark(header, "WAVE");
    // The space belongs to the mark: chunk marks are four characters long.
    appendMark(header, "fmt ");
    appendLittleEndian(header, FormatChunkBytes, 4);
    appendLittleEndian(header, PcmFormat, 2);
    appendLittleEndian(header, SND_CHANNELS, 2);
    appendLittleEndian(header, SND_SAMPLE_RATE, 4);
    appendLittleEndian(header, SND_SAMPLE_RATE * SND_PCM_FRAME_BYTES, 4);
    appendLittleEndian(header, SND_PCM_FRAME_BYTES, 2);
    appendLittleEndian(header, BitsPerSample, 2);
    appendMark(header, "data");
    appendLittleEndian(header, data, 4);
    return header;
}
