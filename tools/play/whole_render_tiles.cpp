/*
 * Tracks one render in file-wide state: beginRender resets it, the first renderNextTile then does
 * all the rendering, and later calls only move Done on to its cap.
 */
#include "play/whole_render_tiles.h"

#include <algorithm>

#include "song/song_render.h"
#include "sound/sound_constants.h"

namespace {

constexpr std::int32_t TileFrames = 4096;

const Song* Rendering = nullptr;
bool Begun = false;
std::int32_t Done = 0;

} // namespace

void beginRender(const Song* song)
{
    Rendering = song;
    Begun = false;
    Done = 0;
}

std::int32_t renderNextTile()
{
    if (!Begun) {
        renderPcm(Rendering);
        Begun = true;
    }
    Done = std::min(Done + TileFrames, SND_BUFFER_FRAMES);
    return Done;
}

std::int32_t renderedFrames()
{
    return Done;
}
