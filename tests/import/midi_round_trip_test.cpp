// Songs generated at random, from a fixed seed, through the song writer and
// through a MIDI file and back: a song's text reads back as the song, and
// its MIDI file brings back the same renders, voice for voice, so that it
// renders to the same words. Read as any other program's file, the same
// MIDI file still gives each melodic track's notes on the same units.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "import/midi_import.h"
#include "reader/song_file.h"
#include "reader/song_text_writer.h"
#include "reader/step_text.h"
#include "song/midi_song.h"
#include "song/song.h"
#include "support/report_lines.h"

namespace {

std::size_t unitsOf(const std::vector<StepCode>& codes)
{
    return !codes.empty() && codes.back() == STEP_END ? codes.size() - 1 : codes.size();
}

std::vector<StepCode> unitCodes(const std::vector<StepCode>& codes)
{
    return {codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(unitsOf(codes))};
}

bool sameBits(float a, float b)
{
    return std::memcmp(&a, &b, sizeof a) == 0;
}

// The same renders in the same order, unit for unit.
void expectSameSong(const Song& expected, const Song& got)
{
    EXPECT_EQ(got.title, expected.title);
    EXPECT_EQ(got.tempo, expected.tempo);
    EXPECT_EQ(got.swing, expected.swing);
    ASSERT_EQ(got.renders.size(), expected.renders.size());
    for (std::size_t r = 0; r < got.renders.size(); ++r) {
        SCOPED_TRACE("render " + std::to_string(r));
        const TrackSpec& a = expected.renders[r];
        const TrackSpec& b = got.renders[r];
        EXPECT_EQ(b.track, a.track);
        EXPECT_EQ(b.voice, a.voice);
        EXPECT_EQ(b.channel, a.channel);
        EXPECT_EQ(b.muted, a.muted);
        EXPECT_TRUE(sameBits(b.mixGain, a.mixGain) && sameBits(b.leftGain, a.leftGain)
                    && sameBits(b.rightGain, a.rightGain))
            << a.mixGain << " " << b.mixGain;
        EXPECT_EQ(unitCodes(got.codesOf(r)), unitCodes(expected.codesOf(r)));
    }
}

class SongMaker {
public:
    explicit SongMaker(std::uint32_t seed) : random(seed) {}

    std::size_t below(std::size_t count)
    {
        return std::uniform_int_distribution<std::size_t>(0, count - 1)(random);
    }

    template <typename Value>
    Value oneOf(std::initializer_list<Value> values)
    {
        return values.begin()[below(values.size())];
    }

    StepCode note(bool midiRange)
    {
        const auto code = static_cast<StepCode>(1 + below(midiRange ? 126 : 253));
        return code >= STEP_REST && !midiRange ? static_cast<StepCode>(code + 1) : code;
    }

    float gain()
    {
        if (below(3) == 0) {
            return oneOf<float>({0.0f, -0.0f, 1.0f, 0.052f, -2.5f, 1e-45f, 3.4028235e38f, 0.1f});
        }
        return std::uniform_real_distribution<float>(-2.0f, 2.0f)(random);
    }

    // One track's voices: on each unit a hold, a rest or a chord of up to
    // `voices` notes, the widest chord as wide as there are voices.
    std::vector<std::vector<StepCode>> voicesOf(std::size_t voices, std::size_t units, bool midiRange)
    {
        std::vector<std::vector<StepCode>> codes(voices, std::vector<StepCode>(units));
        const std::size_t widest = units == 0 ? 0 : below(units);
        for (std::size_t unit = 0; unit < units; ++unit) {
            const std::size_t kind = below(10);
            const std::size_t width = unit == widest ? voices : 1 + below(voices);
            for (std::size_t v = 0; v < voices; ++v) {
                if (kind < 3 && unit != widest) {
                    codes[v][unit] = STEP_HOLD;
                } else if (kind < 5 && unit != widest) {
                    codes[v][unit] = STEP_REST;
                } else {
                    codes[v][unit] = v < width ? note(midiRange) : STEP_REST;
                }
            }
        }
        return codes;
    }

    std::size_t units(std::int32_t capacity)
    {
        const auto full = static_cast<std::size_t>(capacity);
        return oneOf<std::size_t>({0, 1, 2, 15, 16, 17, 33, below(200), below(full + 1), full});
    }

    Song song()
    {
        Song song;
        song.title = oneOf<std::string>({"", "Tune", "Caf\u00e9 \"quoted\" \\ and \u266a", "tab\tand\x1b[2J"});
        song.tempo = oneOf<double>({BuiltinTempo, SlowestTempo, FastestTempo, 97.3, 133.25});
        song.swing = oneOf<double>({EvenSwing, MostSwing, 0.6180339887498949, 0.55});
        song.timing = timingOf(song.tempo, song.swing);
        const std::int32_t capacity = unitsThatFit(song.timing);
        const std::size_t tracks = 1 + below(5);
        for (std::size_t t = 0; t < tracks; ++t) {
            TrackSpec render;
            render.track = static_cast<std::int32_t>(t + 1);
            render.channel = oneOf<std::int32_t>({-3, 0, 1, 2, 3, 4, 9, 10, 11, 12, 16, 17, 2147483647});
            render.mixGain = gain();
            render.leftGain = gain();
            render.rightGain = gain();
            render.muted = below(6) == 0;
            const std::size_t count = units(capacity);
            const auto voices = voicesOf(count == 0 ? 1 : 1 + below(4), count, false);
            for (std::size_t v = 0; v < voices.size(); ++v) {
                render.voice = static_cast<std::int32_t>(v + 1);
                std::vector<StepCode> codes = voices[v];
                if (count < static_cast<std::size_t>(capacity)) {
                    codes.push_back(STEP_END);
                }
                song.addRender(render, std::move(codes));
            }
        }
        return song;
    }

private:
    std::mt19937 random;
};

Song readBack(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_TRUE(parseSong(text, "written.toml", song, report)) << wave_test::problemLine(report) << "\n" << text;
    return song;
}

ImportedSong imported(const std::vector<unsigned char>& bytes)
{
    ImportedSong song;
    MidiReport fault;
    EXPECT_TRUE(importMidi(bytes, "song.mid", song, fault)) << fault.offset << ": " << fault.message;
    return song;
}

std::vector<unsigned char> midiOf(const Song& song)
{
    MidiSong midi;
    std::string problem;
    EXPECT_TRUE(midiSongOf(song, midi, problem)) << problem;
    return midi.bytes;
}

constexpr int Songs = 300;

TEST(MidiRoundTrip, ASongsTextReadsBackAsTheSong)
{
    SongMaker maker(20240601);
    for (int s = 0; s < Songs; ++s) {
        SCOPED_TRACE("song " + std::to_string(s));
        const Song song = maker.song();
        expectSameSong(song, readBack(songText(song, {}, {})));
    }
}

TEST(MidiRoundTrip, ASongsMidiFileBringsBackTheSameRenders)
{
    SongMaker maker(7);
    for (int s = 0; s < Songs; ++s) {
        SCOPED_TRACE("song " + std::to_string(s));
        const Song song = readBack(songText(maker.song(), {}, {}));
        const ImportedSong back = imported(midiOf(song));
        EXPECT_TRUE(back.warnings.empty()) << back.warnings[0].message;
        expectSameSong(song, readBack(songText(back.song, back.heading, back.trackNotes)));
    }
}

// The record made unknown, by its version: the file is then read as any
// other program's MIDI file would be.
std::vector<unsigned char> withoutRecord(std::vector<unsigned char> bytes)
{
    const std::string mark = "\x7D" "wave" "\x01";
    const auto at = std::search(bytes.begin(), bytes.end(), mark.begin(), mark.end());
    EXPECT_NE(at, bytes.end());
    at[5] = 0x7F;
    return bytes;
}

// What another program hears of a melodic track: its notes, each held as
// written; a hold with nothing before it to hold is silence, and the track
// ends with its last note.
std::vector<StepCode> heardCodes(const std::vector<StepCode>& codes)
{
    std::vector<StepCode> heard;
    bool sounding = false;
    std::size_t end = 0;
    for (const StepCode code : unitCodes(codes)) {
        sounding = code == STEP_HOLD ? sounding : code != STEP_REST;
        heard.push_back(sounding ? code : STEP_REST);
        end = sounding ? heard.size() : end;
    }
    heard.resize(end);
    return heard;
}

TEST(MidiRoundTrip, AnyReaderOfTheFileFindsEachMelodicTracksNotesOnTheirUnits)
{
    SongMaker maker(99);
    for (int s = 0; s < Songs; ++s) {
        SCOPED_TRACE("song " + std::to_string(s));
        Song song;
        const std::size_t tracks = 1 + maker.below(20);
        for (std::size_t t = 0; t < tracks; ++t) {
            TrackSpec render;
            render.track = static_cast<std::int32_t>(t + 1);
            render.channel = maker.oneOf<std::int32_t>({0, 1, 2, 3});
            render.mixGain = 0.1f;
            render.leftGain = render.rightGain = 1.0f;
            std::vector<StepCode> codes;
            while (heardCodes(codes).empty()) {
                codes = maker.voicesOf(1, 1 + maker.below(SND_UNIT_NUM), true)[0];
            }
            std::vector<StepCode> steps = codes;
            if (codes.size() < static_cast<std::size_t>(SND_UNIT_NUM)) {
                steps.push_back(STEP_END);
            }
            song.addRender(render, std::move(steps));
        }
        const ImportedSong back = imported(withoutRecord(midiOf(song)));
        ASSERT_EQ(back.song.renders.size(), song.renders.size());
        for (std::size_t r = 0; r < song.renders.size(); ++r) {
            SCOPED_TRACE("render " + std::to_string(r));
            EXPECT_EQ(back.song.renders[r].channel, song.renders[r].channel);
            EXPECT_EQ(unitCodes(back.song.codesOf(r)), heardCodes(song.codesOf(r)));
        }
        // A record of another version is another program's event, and the
        // notes are on their units: nothing to tell.
        EXPECT_TRUE(back.warnings.empty()) << back.warnings[0].message;
    }
}

} // namespace
