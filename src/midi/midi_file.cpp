/*
 * Turns the bytes of a MIDI file into tracks of events timed in ticks from the track's start.
 * readMidiFile reads the header, then steps from chunk to chunk, and hands each track chunk to
 * readTrackEvents as a TrackReading, whose cursor the smaller readers move forward. Lengths are
 * checked against the bytes left before they are used. A failure fills the caller's fault through
 * refuse and passes up as false. Events keep offsets and not copies of their data, so eventData
 * and tempoOfEvent must be given the same bytes that were read.
 */
#include "midi/midi_file.h"

#include <cstdio>

namespace {

// Four bytes of type, then four bytes of length, which does not count these eight.
constexpr std::size_t ChunkHeaderBytes = 8;
// Format, number of tracks and time division, two bytes each. A longer header is accepted and its
// further bytes are skipped.
constexpr std::size_t LeastHeaderLength = 6;
// A variable-length quantity holds 28 bits in at most four bytes.
constexpr int MostVariableLengthBytes = 4;

std::string hexByte(unsigned value)
{
    char text[8];
    std::snprintf(text, sizeof text, "0x%02X", value & 0xFFu);
    return text;
}

std::string number(std::size_t value)
{
    return std::to_string(value);
}

// The bytes of a chunk's type as they stand: letters as themselves, any
// other byte in hexadecimal, so that a message shows what is there.
std::string shownType(std::span<const unsigned char> type)
{
    std::string shown = "'";
    for (const unsigned char byte : type) {
        // The space is escaped along with the control bytes, and so are the quote and the
        // backslash, which would otherwise blur where the shown type ends or what was escaped.
        if (byte >= 0x21 && byte <= 0x7E && byte != '\'' && byte != '\\') {
            shown += static_cast<char>(byte);
        } else {
            // hexByte gives "0x0A" for a line feed; without its first two characters the byte is
            // shown as \x0A.
            shown += "\\x" + hexByte(byte).substr(2);
        }
    }
    return shown + "'";
}

// The default stands for 0xE0 alone, because readTrackEvents lets only statuses from 0x80 to 0xEF
// through to here.
const char* channelMessageName(std::uint8_t status)
{
    switch (status & 0xF0) {
    case MidiNoteOff:
        return "note-off";
    case MidiNoteOn:
        return "note-on";
    case MidiKeyPressure:
        return "key pressure";
    case MidiControlChange:
        return "control change";
    case MidiProgramChange:
        return "program change";
    case MidiChannelPressure:
        return "channel pressure";
    default:
        return "pitch bend";
    }
}

int dataBytesOf(std::uint8_t status)
{
    const std::uint8_t message = status & 0xF0;
    return message == MidiProgramChange || message == MidiChannelPressure ? 1 : 2;
}

// Checks no bounds: the caller must know that `width` bytes stand at `at`. Width may be at most 4,
// or the first bytes are shifted out. The bytes 07 A1 20 give 500,000.
std::uint32_t bigEndian(std::span<const unsigned char> bytes, std::size_t at, int width)
{
    std::uint32_t value = 0;
    for (int i = 0; i < width; ++i) {
        value = (value << 8) | bytes[at + static_cast<std::size_t>(i)];
    }
    return value;
}

// The reading of one track chunk, [at, end) of the file.
struct TrackReading {
    std::span<const unsigned char> bytes;
    // The cursor: the offset in the whole file, not in the chunk, of the next byte to read. It
    // never passes `end`.
    std::size_t at = 0;
    std::size_t end = 0;
    // Counted from 1, for messages only.
    std::size_t track = 0;
    MidiReport& fault;
};

// Returns false always, so that a reader can set the fault and give up in one return statement.
bool refuse(MidiReport& fault, std::size_t offset, std::string message)
{
    fault = {offset, std::move(message)};
    return false;
}

std::string trackName(const TrackReading& reading)
{
    return "track " + number(reading.track);
}

// Takes seven bits from each byte, high ones first, until a byte with its top bit clear. 0x81 0x48
// gives 1 * 128 + 72 = 200. When the track runs out, the fault points at its end; when the number
// is too long, at its first byte.
bool readVariableLength(TrackReading& reading, const char* what, std::uint32_t& value)
{
    const std::size_t first = reading.at;
    value = 0;
    for (int count = 0; count < MostVariableLengthBytes; ++count) {
        if (reading.at == reading.end) {
            return refuse(reading.fault, reading.at, trackName(reading) + " ends inside " + what);
        }
        const unsigned char byte = reading.bytes[reading.at++];
        value = (value << 7) | (byte & 0x7Fu);
        if ((byte & 0x80) == 0) {
            return true;
        }
    }
    return refuse(reading.fault, first, std::string(what) + " runs on past four bytes, the most it may have");
}

// A meta or system exclusive event's length and data, which must lie
// within the track.
bool readEventData(TrackReading& reading, const char* what, MidiEvent& event)
{
    std::uint32_t length = 0;
    if (!readVariableLength(reading, (std::string("the length of ") + what).c_str(), length)) {
        return false;
    }
    const std::size_t left = reading.end - reading.at;
    // Compared with what is left, and not by adding to the cursor, so that no claimed length can
    // overflow the sum. The fault points at the event's start, not at its data.
    if (length > left) {
        return refuse(reading.fault, event.offset,
                      std::string(what) + " claims " + number(length) + " bytes of data, but " + trackName(reading)
                          + " ends after " + number(left));
    }
    // The cast loses nothing, since readMidiFile refuses files above 64 MB before any event is
    // read.
    event.dataOffset = static_cast<std::uint32_t>(reading.at);
    event.dataLength = length;
    reading.at += length;
    return true;
}

bool readChannelData(TrackReading& reading, MidiEvent& event)
{
    const int count = dataBytesOf(event.status);
    for (int i = 0; i < count; ++i) {
        if (reading.at == reading.end) {
            return refuse(reading.fault, reading.at,
                          trackName(reading) + " ends inside a " + channelMessageName(event.status) + " event: expected "
                              + number(static_cast<std::size_t>(count)) + " data byte" + (count == 1 ? "" : "s"));
        }
        // The cursor stays on the byte until it has passed the check, so the fault points at the
        // byte that was found there.
        const unsigned char byte = reading.bytes[reading.at];
        if (byte >= 0x80) {
            return refuse(reading.fault, reading.at,
                          "expected a data byte (below 0x80) of the " + std::string(channelMessageName(event.status))
                              + " event at byte " + number(event.offset) + ", found the status byte " + hexByte(byte));
        }
        (i == 0 ? event.data1 : event.data2) = byte;
        ++reading.at;
    }
    return true;
}

bool readTrackEvents(TrackReading& reading, MidiTrack& track)
{
    // Delta times add up to the tick. They need 64 bits: each may reach 268,435,455, and seventeen
    // of those already exceed 32 bits.
    std::uint64_t tick = 0;
    // -1 until the track has had a channel status. It is local to the call, so no status is
    // carried from one track into the next.
    int runningStatus = -1;
    while (reading.at < reading.end) {
        std::uint32_t delta = 0;
        if (!readVariableLength(reading, "a delta time", delta)) {
            return false;
        }
        tick += delta;
        if (reading.at == reading.end) {
            return refuse(reading.fault, reading.at, trackName(reading) + " ends after a delta time: expected an event");
        }
        MidiEvent event;
        event.tick = tick;
        event.offset = static_cast<std::uint32_t>(reading.at);
        const unsigned char first = reading.bytes[reading.at];
        // Meta and system exclusive events are handled before the running status is touched, which
        // is how it survives them.
        if (first == 0xFF) {
            ++reading.at;
            if (reading.at == reading.end) {
                return refuse(reading.fault, reading.at, trackName(reading) + " ends inside a meta event: expected its type");
            }
            event.kind = MidiEvent::Kind::Meta;
            event.status = reading.bytes[reading.at++];
            // The cursor has already passed the type, hence the step back by one in the fault's
            // offset.
            if (event.status >= 0x80) {
                return refuse(reading.fault, reading.at - 1,
                              "expected a meta type (below 0x80), found " + hexByte(event.status));
            }
            if (!readEventData(reading, "a meta event", event)) {
                return false;
            }
            track.events.push_back(event);
            // Whatever stands in the chunk after this event is left unread; readMidiFile goes on
            // by the chunk's length, not by this cursor.
            if (event.status == MidiMetaEndOfTrack) {
                return true;
            }
            continue;
        }
        if (first == 0xF0 || first == 0xF7) {
            ++reading.at;
            event.kind = MidiEvent::Kind::SystemExclusive;
            event.status = first;
            if (!readEventData(reading, "a system exclusive event", event)) {
                return false;
            }
            track.events.push_back(event);
            continue;
        }
        // What is left here is 0xF1 to 0xFE without 0xF7.
        if (first > 0xF0) {
            return refuse(reading.fault, reading.at,
                          "status byte " + hexByte(first)
                              + " is a message for a live connection, which has no place in a MIDI file");
        }
        // Without a new status the cursor does not move, so `first` is read again as the first
        // data byte. After 90 3C 40, the bytes 00 3E 40 are a delta time of 0 and another note-on,
        // for key 62.
        if (first >= 0x80) {
            runningStatus = first;
            ++reading.at;
        } else if (runningStatus < 0) {
            return refuse(reading.fault, reading.at,
                          "expected a status byte (0x80 or above), found the data byte " + hexByte(first)
                              + " with no status before it to repeat");
        }
        event.kind = MidiEvent::Kind::Channel;
        event.status = static_cast<std::uint8_t>(runningStatus);
        if (!readChannelData(reading, event)) {
            return false;
        }
        track.events.push_back(event);
    }
    return true;
}

// On success `at` is the offset of the first chunk after the header, and file.tracks has its final
// size, with the tracks still empty.
bool readHeader(std::span<const unsigned char> bytes, MidiFile& file, std::size_t& at, MidiReport& fault)
{
    // The size is tested first, as bigEndian would read past the end of a shorter file.
    if (bytes.size() < 4 || bigEndian(bytes, 0, 4) != 0x4D546864) {
        const std::size_t shown = bytes.size() < 4 ? bytes.size() : 4;
        return refuse(fault, 0,
                      "not a Standard MIDI File: expected 'MThd' at its start, found "
                          + (shown == 0 ? std::string("an empty file") : shownType(bytes.first(shown))));
    }
    if (bytes.size() < ChunkHeaderBytes) {
        return refuse(fault, 4, "the file ends inside its header: expected the header's length");
    }
    const std::uint32_t length = bigEndian(bytes, 4, 4);
    if (length < LeastHeaderLength) {
        return refuse(fault, 4, "the header claims " + number(length) + " bytes, and a header holds 6");
    }
    // The subtraction cannot wrap, as at least eight bytes are known to be there. With the length
    // at least 6, the fields at offsets 8 to 13 lie within the file from here on.
    if (length > bytes.size() - ChunkHeaderBytes) {
        return refuse(fault, 4,
                      "the header claims " + number(length) + " bytes, but the file ends after "
                          + number(bytes.size() - ChunkHeaderBytes));
    }
    file.format = static_cast<std::uint16_t>(bigEndian(bytes, 8, 2));
    const std::uint32_t tracks = bigEndian(bytes, 10, 2);
    file.division = static_cast<std::uint16_t>(bigEndian(bytes, 12, 2));
    if (file.format > 2) {
        return refuse(fault, 8, "format " + number(file.format) + " is none of a MIDI file's: expected 0, 1 or 2");
    }
    const bool smpte = (file.division & 0x8000) != 0;
    if (smpte ? smpteTicksPerSecond(file.division) == 0.0 : file.division == 0) {
        return refuse(fault, 12,
                      smpte ? "the time division gives no SMPTE frame rate of 24, 25, 29 or 30 frames a second, or no tick "
                              "to a frame"
                            : "the time division is 0 ticks a quarter note: expected 1 or more");
    }
    // The count comes from two bytes, so a damaged header can ask for no more than 65,535 empty
    // tracks.
    file.tracks.resize(tracks);
    at = ChunkHeaderBytes + length;
    return true;
}

} // namespace

// The high byte is the frame rate as a negative number, the low byte the ticks in a frame. 0xE728
// has -25 and 40, so 25 * 40 = 1000 ticks a second. An unknown rate or 0 ticks a frame also gives
// 0, which readHeader takes as a fault.
double smpteTicksPerSecond(std::uint16_t division)
{
    if ((division & 0x8000) == 0) {
        return 0.0;
    }
    const int frames = -static_cast<int>(static_cast<std::int8_t>(division >> 8));
    const int ticks = division & 0xFF;
    const double rate = frames == 29 ? 30000.0 / 1001.0 : frames;
    const bool known = frames == 24 || frames == 25 || frames == 29 || frames == 30;
    return known && ticks > 0 ? rate * ticks : 0.0;
}

// Clears both results first, so nothing of an earlier reading remains. After a failure `file` may
// hold the tracks and events read up to the fault.
bool readMidiFile(std::span<const unsigned char> bytes, MidiFile& file, MidiReport& fault)
{
    file = MidiFile{};
    fault = MidiReport{};
    // This limit also keeps every offset within the 32 bits that events and tracks store.
    if (bytes.size() > MidiFileMaxBytes) {
        return refuse(fault, MidiFileMaxBytes,
                      "the file is larger than 64 MB (" + number(MidiFileMaxBytes)
                          + " bytes); a MIDI file of a song is far smaller");
    }
    std::size_t at = 0;
    if (!readHeader(bytes, file, at, fault)) {
        return false;
    }
    std::size_t track = 0;
    // Only track chunks are counted, so the loop ends with the last track that the header claims,
    // and bytes after it are not looked at.
    while (track < file.tracks.size()) {
        // `at` never passes the end, because each chunk's length is checked before it is added;
        // the subtraction therefore cannot wrap.
        if (bytes.size() - at < ChunkHeaderBytes) {
            return refuse(fault, at,
                          "the header claims " + number(file.tracks.size()) + " tracks, but the file ends after "
                              + number(track) + ": expected track " + number(track + 1) + "'s 'MTrk'");
        }
        const std::uint32_t length = bigEndian(bytes, at + 4, 4);
        const std::size_t left = bytes.size() - at - ChunkHeaderBytes;
        const bool isTrack = bigEndian(bytes, at, 4) == 0x4D54726B;
        const std::string what = isTrack ? "track " + number(track + 1) : "the chunk " + shownType(bytes.subspan(at, 4));
        if (length > left) {
            return refuse(fault, at + 4,
                          what + " claims " + number(length) + " bytes, but the file ends after " + number(left));
        }
        if (isTrack) {
            MidiTrack& read = file.tracks[track];
            read.offset = static_cast<std::uint32_t>(at);
            TrackReading reading{bytes, at + ChunkHeaderBytes, at + ChunkHeaderBytes + length, track + 1, fault};
            if (!readTrackEvents(reading, read)) {
                return false;
            }
            ++track;
        }
        // Tracks and skipped chunks alike are passed by their claimed length, wherever the reading
        // of events stopped.
        at += ChunkHeaderBytes + length;
    }
    return true;
}

// A view into `bytes`, valid only as long as they are. It has no terminating zero and may hold
// zero bytes.
std::string_view eventData(std::span<const unsigned char> bytes, const MidiEvent& event)
{
    return {reinterpret_cast<const char*>(bytes.data()) + event.dataOffset, event.dataLength};
}

std::uint32_t tempoOfEvent(std::span<const unsigned char> bytes, const MidiEvent& event)
{
    // The length check also keeps the reading within the file, as readEventData has made sure that
    // the event's data lies inside its track.
    return event.dataLength == 3 ? bigEndian(bytes, event.dataOffset, 3) : 0;
}
