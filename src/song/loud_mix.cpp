#include "song/loud_mix.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <vector>

#include "sound/sound_constants.h"

namespace {

constexpr std::size_t MostNamedTracks = 3;

// The peak after the factor stays this far below 1.0, so that the
// roundings of a mix of many tracks cannot bring it back up to it.
constexpr double Room = 0.999;

std::string formatted(const char* format, double value)
{
    char text[64];
    std::snprintf(text, sizeof text, format, value);
    return text;
}

struct TrackShare {
    std::int32_t track;
    double share; ///< toward the peak's own sign
};

// The tracks that push the peak furthest, in that order, with what they
// add; a share against the peak's sign is no cause of it.
std::vector<TrackShare> largestShares(std::span<const TrackSpec> renders, std::span<const double> shares, double sign)
{
    std::map<std::int32_t, double> byTrack;
    for (std::size_t r = 0; r < shares.size() && r < renders.size(); ++r) {
        byTrack[renders[r].track] += shares[r] * sign;
    }
    std::vector<TrackShare> largest;
    for (const auto& [track, share] : byTrack) {
        if (share > 0.0) {
            largest.push_back({track, share});
        }
    }
    std::stable_sort(largest.begin(), largest.end(),
                     [](const TrackShare& a, const TrackShare& b) { return a.share > b.share; });
    if (largest.size() > MostNamedTracks) {
        largest.resize(MostNamedTracks);
    }
    return largest;
}

std::string namedTracks(const std::vector<TrackShare>& tracks)
{
    std::string text = tracks.size() == 1 ? "track " : "tracks ";
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        if (i > 0) {
            text += i + 1 == tracks.size() ? " and " : ", ";
        }
        text += std::to_string(tracks[i].track) + formatted(" (%.2f)", tracks[i].share);
    }
    return text;
}

} // namespace

double quieterGainFactor(double magnitude)
{
    const double most = Room / magnitude;
    const double scale = most >= 0.01 ? 0.01 : std::pow(10.0, std::floor(std::log10(most)) - 1.0);
    return std::floor(most / scale) * scale;
}

std::string loudMixWarning(std::span<const TrackSpec> renders, const MixPeak& peak, std::span<const double> shares)
{
    if (!(peak.magnitude >= FirstWrappingMagnitude)) {
        return {};
    }
    double total = 0.0;
    for (const double share : shares) {
        total += share;
    }
    const std::vector<TrackShare> tracks = largestShares(renders, shares, total < 0.0 ? -1.0 : 1.0);
    std::string text = "warning: the mix reaches " + formatted("%.2f", peak.magnitude) + " times full scale at "
                       + formatted("%.2f", peak.frame / double{SND_SAMPLE_RATE}) + " s";
    if (!tracks.empty()) {
        text += ", most of it from " + namedTracks(tracks);
    }
    const double factor = quieterGainFactor(peak.magnitude);
    text += "; beyond 1.0 its 16-bit words wrap around to the other sign: multiply every mix gain by "
            + formatted(factor >= 0.01 ? "%.2f" : "%.2g", factor) + " or less";
    return text;
}
