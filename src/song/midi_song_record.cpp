/*
 * Turns a song's tempo, swing and renders into a string of bytes and back. songRecordOf appends
 * each value in a fixed order, and readSongRecord takes them through a Cursor in the same order
 * and widths, so a change to one needs the same change in the other and in RenderHeadBytes. Real
 * numbers travel as their bit patterns, which brings them back exactly where decimal text might
 * round them.
 */
#include "song/midi_song_record.h"

#include <cstdint>
#include <cstring>

namespace {

// The non-commercial manufacturer's byte, our name and the version.
constexpr std::string_view Mark = "\x7D" "wave" "\x01";
// A render's bytes before its codes.
constexpr std::size_t RenderHeadBytes = 4 + 4 + 4 + 3 * 4 + 1 + 4;

template <typename Value>
void append(std::string& data, Value value, int width)
{
    for (int i = width - 1; i >= 0; --i) {
        // Widened to 64 bits before the shift, since a shift by 56 is undefined on a narrower
        // type.
        data.push_back(static_cast<char>(static_cast<std::uint64_t>(value) >> (8 * i)));
    }
}

template <typename Bits, typename Real>
Bits bitsOf(Real value)
{
    static_assert(sizeof(Bits) == sizeof(Real));
    Bits bits;
    std::memcpy(&bits, &value, sizeof bits);
    return bits;
}

// `Bits` must be as wide as `Real`, which is why the callers narrow a taken value to 32 bits
// before making a float of it.
template <typename Real, typename Bits>
Real realOf(Bits bits)
{
    Real value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// Reads big-endian values from the front of the data, as long as it lasts.
struct Cursor {
    std::string_view data;
    bool cutShort = false;

    // Once the data runs short it is emptied, so later calls give 0 as well and cutShort stays
    // set. A caller can thus take several values and check once. `width` is at most 8.
    std::uint64_t take(std::size_t width)
    {
        if (data.size() < width) {
            cutShort = true;
            data = {};
            return 0;
        }
        std::uint64_t value = 0;
        for (std::size_t i = 0; i < width; ++i) {
            // Without the cast, a signed char from 0x80 up would extend its sign over the bytes
            // already read.
            value = (value << 8) | static_cast<unsigned char>(data[i]);
        }
        data.remove_prefix(width);
        return value;
    }
};

} // namespace

std::string songRecordOf(const Song& song)
{
    std::string data(Mark);
    append(data, bitsOf<std::uint64_t>(song.tempo), 8);
    append(data, bitsOf<std::uint64_t>(song.swing), 8);
    append(data, song.renders.size(), 4);
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        const TrackSpec& render = song.renders[r];
        const std::vector<StepCode>& codes = song.codesOf(r);
        append(data, static_cast<std::uint32_t>(render.track), 4);
        append(data, static_cast<std::uint32_t>(render.voice), 4);
        append(data, static_cast<std::uint32_t>(render.channel), 4);
        append(data, bitsOf<std::uint32_t>(render.mixGain), 4);
        append(data, bitsOf<std::uint32_t>(render.leftGain), 4);
        append(data, bitsOf<std::uint32_t>(render.rightGain), 4);
        append(data, render.muted ? 1 : 0, 1);
        append(data, codes.size(), 4);
        data.append(codes.begin(), codes.end());
    }
    return data;
}

SongRecordReading readSongRecord(std::string_view data, Song& song)
{
    // Data shorter than the mark compares unequal too, and `song` is still untouched here.
    if (data.substr(0, Mark.size()) != Mark) {
        return SongRecordReading::NotOurs;
    }
    Cursor cursor{data.substr(Mark.size())};
    song.tempo = realOf<double>(cursor.take(8));
    song.swing = realOf<double>(cursor.take(8));
    // A head is 29 bytes, so with 100 bytes left a count above 3 is refused before the loop
    // starts.
    const std::uint64_t renders = cursor.take(4);
    // Each render takes at least its head: a count beyond that is a lie.
    if (cursor.cutShort || renders > cursor.data.size() / RenderHeadBytes) {
        return SongRecordReading::Damaged;
    }
    for (std::uint64_t r = 0; r < renders; ++r) {
        TrackSpec render;
        render.track = static_cast<std::int32_t>(cursor.take(4));
        render.voice = static_cast<std::int32_t>(cursor.take(4));
        render.channel = static_cast<std::int32_t>(static_cast<std::uint32_t>(cursor.take(4)));
        render.mixGain = realOf<float>(static_cast<std::uint32_t>(cursor.take(4)));
        render.leftGain = realOf<float>(static_cast<std::uint32_t>(cursor.take(4)));
        render.rightGain = realOf<float>(static_cast<std::uint32_t>(cursor.take(4)));
        const std::uint64_t muted = cursor.take(1);
        const std::uint64_t codes = cursor.take(4);
        // The count of codes must be checked before the iterators below are formed from it, or
        // they could pass the end of the data.
        if (cursor.cutShort || muted > 1 || codes > cursor.data.size()) {
            return SongRecordReading::Damaged;
        }
        render.muted = muted == 1;
        // Appends to whatever renders `song` already has, so it should come in without any. When a
        // later render is damaged, the ones added before it stay.
        song.addRender(render, {cursor.data.begin(), cursor.data.begin() + static_cast<std::ptrdiff_t>(codes)});
        cursor.data.remove_prefix(codes);
    }
    if (!cursor.data.empty()) {
        return SongRecordReading::Damaged;
    }
    return SongRecordReading::Read;
}
