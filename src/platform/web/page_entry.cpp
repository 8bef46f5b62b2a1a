// The module's entry for the web page. The page renders the piece in a fresh
// instance of the module for every Play: the program's own flow up to and
// including the PCM conversion, so that the same renders draw the same noise
// and the words are bit for bit those the program hands its device. The page
// then plays them through Web Audio and shows the notice from the program's
// own bytes. Names are unmangled, for JavaScript.

#include <emscripten/emscripten.h>

#include <cstdint>

#include "driver/notice_text.h"
#include "driver/program_flow.h"
#include "driver/sound_buffers.h"
#include "output/pcm16.h"

extern "C" {

/// Renders the piece and converts the mix to PCM; the progress lines go to
/// the module's standard output as they happen. Returns the address, in the
/// module's memory, of the first of wavePcmSamples() signed 16-bit
/// little-endian words, frames interleaved left then right. Once per
/// instance: the noise source goes on from where the last render left it.
EMSCRIPTEN_KEEPALIVE const std::int16_t* waveRenderPcm()
{
    renderPiece();
    convertToPcm16();
    return pcmWords();
}

/// Words that waveRenderPcm() gives: 7,938,000.
EMSCRIPTEN_KEEPALIVE std::int32_t wavePcmSamples()
{
    return SND_BUFFER_SAMPLES;
}

/// Interleaved channels per frame: 2.
EMSCRIPTEN_KEEPALIVE std::int32_t wavePcmChannels()
{
    return SND_BUFFER_SAMPLES / SND_BUFFER_FRAMES;
}

/// Frames per second of the words: 22,050.
EMSCRIPTEN_KEEPALIVE std::int32_t wavePcmFrameRate()
{
    return SND_SAMPLE_RATE;
}

/// The notice's caption: ASCII, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveNoticeCaption()
{
    return NoticeCaption;
}

/// The notice's text: code page 932 bytes, zero-terminated.
EMSCRIPTEN_KEEPALIVE const char* waveNoticeText()
{
    return NoticeText;
}

} // extern "C"
