#include "common/whole_render_tiles.h"

namespace {

constexpr std::int32_t TileFrames = 4096;

const Song* Rendering = nullptr;
bool Begun = false;
std::int32_t Done = 0;
// Past the last sound the rest is silence, which the render hands out at once.
std::int32_t Audible = 0;
MixPeak Peak;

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
        const RenderedPcm rendered = renderPcm(Rendering);
        Audible = audibleFrameCount(rendered.words, SND_BUFFER_FRAMES);
        Peak = rendered.peak;
        Begun = true;
    }
    Done = Done + TileFrames >= Audible ? SND_BUFFER_FRAMES : Done + TileFrames;
    return Done;
}

std::int32_t renderedFrames()
{
    return Done;
}

MixPeak renderedPeak()
{
    return Peak;
}
