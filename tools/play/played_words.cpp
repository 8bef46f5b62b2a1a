#include "play/played_words.h"

#include <cstring>

namespace {

// Two homes for songs, so that the one played keeps its place while the
// other is rendered; the renderer reads the song it renders through its
// address.
Song Songs[2];
int Played = -1;
int Offered = -1;
// The played song's words while an offered one renders: touched only then.
std::int16_t HeldWords[SND_BUFFER_SAMPLES];
// Where the played song's words are: the render's, or HeldWords.
const std::int16_t* Words = nullptr;
std::int32_t Ready = 0;
std::int32_t End = -1;

int otherHome()
{
    return Played == 0 ? 1 : 0;
}

// The render's words are the played song's, `rendered` frames of them final.
void takeRenderedWords(std::int32_t rendered)
{
    Words = pcmWords();
    Ready = rendered;
    End = Ready == SND_BUFFER_FRAMES ? audibleFrameCount(Words, SND_BUFFER_FRAMES) : -1;
}

} // namespace

const Song* playedSong()
{
    return Played >= 0 ? &Songs[Played] : nullptr;
}

const std::int16_t* playedWords()
{
    return Words;
}

void makePlayedSong(Song song)
{
    Played = otherHome();
    Offered = -1;
    Songs[Played] = std::move(song);
    beginRenderAnew(&Songs[Played]);
    takeRenderedWords(0);
}

void offerSong(Song song)
{
    if (Offered < 0) {
        std::memcpy(HeldWords, Words, SND_PCM_FRAME_BYTES * static_cast<std::size_t>(Ready));
        Words = HeldWords;
    }
    Offered = otherHome();
    Songs[Offered] = std::move(song);
    beginRenderAnew(&Songs[Offered]);
}

bool songOffered()
{
    return Offered >= 0;
}

bool renderNextPlayedTile()
{
    if (Offered >= 0) {
        return renderedFrames() < SND_BUFFER_FRAMES && renderNextTile() < SND_BUFFER_FRAMES;
    }
    if (Played < 0 || Ready == SND_BUFFER_FRAMES) {
        return false;
    }
    takeRenderedWords(renderNextTile());
    return Ready < SND_BUFFER_FRAMES;
}

bool switchOfferedSong(std::int32_t frame, std::int32_t ahead)
{
    const std::int32_t rendered = renderedFrames();
    if (Offered < 0 || (rendered < SND_BUFFER_FRAMES && rendered - frame < ahead)) {
        return false;
    }
    Played = Offered;
    Offered = -1;
    takeRenderedWords(rendered);
    return true;
}

std::int32_t playedReady()
{
    return Ready;
}

std::int32_t playedEnd()
{
    return End;
}
