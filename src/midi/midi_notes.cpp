/*
 * Walks a track's events once and keeps, for each channel and key, the index of the note still
 * sounding there, so that a note-off finds its note without a search. A note is appended at its
 * note-on with its end equal to its start, and the real end is filled in later through that index.
 */
#include "midi/midi_notes.h"

#include <array>
#include <limits>

namespace {

constexpr std::size_t NotSounding = std::numeric_limits<std::size_t>::max();

} // namespace

std::vector<MidiNote> notesOfTrack(const MidiTrack& track)
{
    std::vector<MidiNote> notes;
    // For each channel and key, the note that sounds: its index in `notes`.
    std::array<std::array<std::size_t, 128>, 16> sounding{};
    for (auto& keys : sounding) {
        keys.fill(NotSounding);
    }
    const auto end = [&](std::uint8_t channel, std::uint8_t key, std::uint64_t tick) {
        std::size_t& index = sounding[channel][key];
        if (index != NotSounding) {
            notes[index].end = tick;
            index = NotSounding;
        }
    };
    std::uint64_t lastTick = 0;
    for (const MidiEvent& event : track.events) {
        // Taken before the kind is tested, so an event that is no channel message still moves the
        // end of hanging notes.
        lastTick = event.tick;
        if (event.kind != MidiEvent::Kind::Channel) {
            continue;
        }
        const auto message = static_cast<std::uint8_t>(event.status & 0xF0);
        const auto channel = static_cast<std::uint8_t>(event.status & 0x0F);
        if (message == MidiNoteOff || (message == MidiNoteOn && event.data2 == 0)) {
            end(channel, event.data1, event.tick);
        } else if (message == MidiNoteOn) {
            end(channel, event.data1, event.tick);
            // The size before the push is the index the new note will get.
            sounding[channel][event.data1] = notes.size();
            notes.push_back({event.tick, event.tick, event.offset, channel, event.data1, event.data2});
        }
    }
    for (std::uint8_t channel = 0; channel < 16; ++channel) {
        for (std::uint8_t key = 0; key < 128; ++key) {
            end(channel, key, lastTick);
        }
    }
    return notes;
}
