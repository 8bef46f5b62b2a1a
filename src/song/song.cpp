/*
 * Keeps each render's steps pointing into code storage that its own song owns, when a render is
 * added and when a song is copied.
 */
#include "song/song.h"

#include <utility>

namespace {

// Points each of `renders`, copied from `originalRenders`, into `codes`,
// the copy of `originalCodes`, wherever it pointed into the original.
void pointIntoOwnCodes(const std::vector<TrackSpec>& originalRenders,
                       const std::vector<std::vector<StepCode>>& originalCodes, std::vector<TrackSpec>& renders,
                       const std::vector<std::vector<StepCode>>& codes)
{
    for (std::size_t r = 0; r < renders.size() && r < codes.size(); ++r) {
        // Steps that point anywhere else are left as they were copied.
        if (originalRenders[r].steps == originalCodes[r].data()) {
            renders[r].steps = codes[r].data();
        }
    }
}

} // namespace

Song::Song(const Song& other)
    : title(other.title), tempo(other.tempo), swing(other.swing), timing(other.timing), renders(other.renders),
      codes_(other.codes_)
{
    pointIntoOwnCodes(other.renders, other.codes_, renders, codes_);
}

Song& Song::operator=(const Song& other)
{
    if (this != &other) {
        // Copying first leaves this song unchanged if memory runs out; the move then takes over
        // the copy's buffers, so its step pointers stay valid.
        Song copy(other);
        *this = std::move(copy);
    }
    return *this;
}

void Song::addRender(const TrackSpec& render, std::vector<StepCode> codes)
{
    codes_.push_back(std::move(codes));
    renders.push_back(render);
    // Growing codes_ moves the inner vectors but not their buffers, so earlier pointers hold.
    renders.back().steps = codes_.back().data();
}

const std::vector<StepCode>& Song::codesOf(std::size_t index) const
{
    return codes_[index];
}
