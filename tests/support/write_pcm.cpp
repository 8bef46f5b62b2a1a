// Renders the piece in this process through the library's face, exactly as
// the program does up to its PCM conversion, and writes the 15,876,000 bytes
// that the device would be handed to the file named by the first argument.
// Tests compare what a run of the program delivered (or another platform's
// build) with this.

#include <cstdio>

#include "face/wave.h"

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_pcm OUTPUT\n");
        return 2;
    }
    const std::int16_t* words = renderPcm(nullptr).words;
    std::FILE* out = std::fopen(argv[1], "wb");
    if (out == nullptr) {
        std::perror(argv[1]);
        return 1;
    }
    const std::size_t bytes = 2 * static_cast<std::size_t>(SND_BUFFER_SAMPLES);
    const bool written = std::fwrite(words, 1, bytes, out) == bytes;
    if (std::fclose(out) != 0 || !written) {
        std::perror(argv[1]);
        return 1;
    }
    return 0;
}
