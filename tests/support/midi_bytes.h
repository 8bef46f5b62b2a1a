#pragma once

// MIDI files made byte by byte, for tests of the reader and the import.

#include <cstdint>
#include <string>
#include <vector>

namespace midi_bytes {

using Bytes = std::vector<unsigned char>;

inline Bytes operator+(Bytes a, const Bytes& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline Bytes bigEndian(std::uint32_t value, int width)
{
    Bytes bytes;
    for (int i = width - 1; i >= 0; --i) {
        bytes.push_back(static_cast<unsigned char>(value >> (8 * i)));
    }
    return bytes;
}

inline Bytes text(const std::string& letters)
{
    return Bytes(letters.begin(), letters.end());
}

inline Bytes header(std::uint16_t format, std::uint16_t tracks, std::uint16_t division)
{
    return text("MThd") + bigEndian(6, 4) + bigEndian(format, 2) + bigEndian(tracks, 2) + bigEndian(division, 2);
}

inline Bytes chunk(const std::string& type, const Bytes& body)
{
    return text(type) + bigEndian(static_cast<std::uint32_t>(body.size()), 4) + body;
}

/// A file of format 0 of one track of `events`, 96 ticks to the quarter.
inline Bytes oneTrack(const Bytes& events, std::uint16_t division = 96)
{
    return header(0, 1, division) + chunk("MTrk", events);
}

/// A variable-length quantity.
inline Bytes variableLength(std::uint32_t value)
{
    Bytes groups = {static_cast<unsigned char>(value & 0x7F)};
    while ((value >>= 7) != 0) {
        groups.insert(groups.begin(), static_cast<unsigned char>(0x80 | (value & 0x7F)));
    }
    return groups;
}

/// A set-tempo event after `delta` ticks.
inline Bytes setTempo(std::uint32_t delta, std::uint32_t microseconds)
{
    return variableLength(delta) + Bytes{0xFF, 0x51, 0x03} + bigEndian(microseconds, 3);
}

/// A note on `channel` after `delta` ticks, `length` ticks long.
inline Bytes note(std::uint32_t delta, std::uint8_t channel, std::uint8_t key, std::uint32_t length,
                  std::uint8_t velocity = 100)
{
    return variableLength(delta) + Bytes{static_cast<unsigned char>(0x90 | channel), key, velocity}
           + variableLength(length) + Bytes{static_cast<unsigned char>(0x80 | channel), key, 0};
}

} // namespace midi_bytes
