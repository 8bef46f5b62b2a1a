// Everything the song language adds is text: seeded random songs written
// with repeats, patterns and chords read as, and render to the PCM of, the
// same songs that this test writes out flat itself, one render per voice in
// plain note numbers. The test's own expansion works on the tree it
// generated, never on the text. Half the songs set a tempo, a swing or
// both, and some of those fill a track to the last unit that their time
// leaves in the block, which reads without an end code, one more unit
// being refused.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "face/wave.h"
#include "output/pcm16.h"
#include "reader/song_file.h"
#include "sound/unit_timing.h"
#include "support/exact_float.h"
#include "support/golden_digests.h"
#include "support/report_lines.h"
#include "support/sha256.h"
#include "synth/random_source.h"

namespace {

constexpr int Hold = 0;
constexpr int Rest = 127;

// One unit as generated: a hold, a rest, or a chord of one note or more.
using Unit = std::vector<int>;
using Units = std::vector<Unit>;

class SongWriter {
public:
    explicit SongWriter(std::uint32_t seed) : engine_(seed) {}

    /// A random song with the language's features, and the same song flat.
    void write(std::string& fancy, std::string& flat)
    {
        fancy.clear();
        flat.clear();
        patternUnits_.clear();
        patternNames_.clear();
        fullSteps_.clear();
        const std::string time = songTime();
        std::string patterns;
        const int patternCount = static_cast<int>(below(4));
        for (int p = 0; p < patternCount; ++p) {
            Units units;
            const std::string text = items(units, 1 + below(4), 1, 24);
            const std::string name = std::array{"beat", "fill", "p-2", "Bass_line"}[p];
            patterns += name + " = " + quoted(text) + "\n";
            patternNames_.push_back(name);
            patternUnits_.push_back(units);
        }
        const std::string title = "title = \"Seed song\"\n" + time;
        fancy += title;
        flat += title;
        const bool patternsFirst = below(2) == 0;
        if (patternCount > 0 && patternsFirst) {
            fancy += "[patterns]\n" + patterns;
        }
        const int tracks = 1 + static_cast<int>(below(4));
        for (int t = 0; t < tracks; ++t) {
            writeTrack(fancy, flat);
        }
        if (!time.empty() && below(3) == 0) {
            writeFullTrack(fancy, flat);
        }
        if (patternCount > 0 && !patternsFirst) {
            fancy += "[patterns]\n" + patterns;
        }
    }

    /// The units a track of the song holds.
    std::int32_t capacity() const { return capacity_; }
    /// The steps of the track that fills them, empty when there is none.
    const std::string& fullSteps() const { return fullSteps_; }

private:
    std::uint32_t below(std::uint32_t bound) { return engine_() % bound; }

    // For half the songs, a tempo (whole or with a decimal, 40 to 300), a
    // swing (0.5 to 0.75), or both; the units a track then holds.
    std::string songTime()
    {
        capacity_ = SND_UNIT_NUM;
        if (below(2) == 0) {
            return "";
        }
        std::string tempo = std::to_string(40 + below(261));
        if (below(2) == 0 && tempo != "300") {
            tempo += "." + std::to_string(below(10));
        }
        const std::string swing = "0." + std::to_string(50 + below(26));
        const std::uint32_t which = below(3);
        const double beats = which == 1 ? BuiltinTempo : std::strtod(tempo.c_str(), nullptr);
        const double share = which == 0 ? EvenSwing : std::strtod(swing.c_str(), nullptr);
        capacity_ = unitsThatFit(timingOf(beats, share));
        return (which != 1 ? "tempo = " + tempo + "\n" : "") + (which != 0 ? "swing = " + swing + "\n" : "");
    }

    std::string quoted(const std::string& text)
    {
        if (text.find('\n') != std::string::npos) {
            return below(2) == 0 ? "\"\"\"\n" + text + "\"\"\"" : "'''\n" + text + "'''";
        }
        return below(2) == 0 ? "\"" + text + "\"" : "'" + text + "'";
    }

    // A note by name, with a sharp or a flat where it has one, or by number.
    std::string noteToken(int note)
    {
        static constexpr std::array<const char*, 12> Sharps = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
        static constexpr std::array<const char*, 12> Flats = {"C", "Db", "D", "Eb", "E", "F", "Gb", "G", "Ab", "A", "Bb", "B"};
        if (note > 126 || below(3) == 0) {
            return "n" + std::to_string(note);
        }
        const auto& names = below(2) == 0 ? Sharps : Flats;
        return std::string(names[static_cast<std::size_t>(note % 12)]) + std::to_string(note / 12 - 1);
    }

    int randomNote()
    {
        if (below(16) == 0) {
            return 128 + static_cast<int>(below(127));
        }
        return 1 + static_cast<int>(below(126));
    }

    std::string separator(bool lines)
    {
        switch (below(lines ? 6 : 4)) {
        case 0:
            return "\t";
        case 1:
            return " | ";
        case 2:
            return "|";
        case 4:
            return "\n";
        case 5:
            return " # a comment ( @beat )*3 C4+E4\n";
        default:
            return " ";
        }
    }

    // A unit token, its unit appended to `units`.
    std::string unitToken(Units& units)
    {
        switch (below(6)) {
        case 0:
            units.push_back({Hold});
            return "-";
        case 1:
            units.push_back({Rest});
            return ".";
        case 2: {
            Unit chord;
            std::string token;
            const std::uint32_t notes = 2 + below(3);
            for (std::uint32_t n = 0; n < notes; ++n) {
                chord.push_back(randomNote());
                token += (n == 0 ? "" : "+") + noteToken(chord.back());
            }
            units.push_back(chord);
            return token;
        }
        default:
            units.push_back({randomNote()});
            return noteToken(units.back()[0]);
        }
    }

    // Up to `count` items, each a unit, a group or a use of an earlier
    // pattern, within `budget` units; their units appended to `units`.
    std::string items(Units& units, std::uint32_t count, int depth, std::size_t budget)
    {
        const bool lines = below(3) == 0;
        std::string text;
        for (std::uint32_t i = 0; i < count && units.size() < budget; ++i) {
            text += separator(lines);
            const std::uint32_t kind = below(8);
            if (kind == 0 && depth < 4) {
                Units inner;
                const std::string content = items(inner, 1 + below(4), depth + 1, budget - units.size());
                std::uint32_t times = 1 + below(4);
                while (times > 1 && units.size() + times * inner.size() > budget) {
                    --times;
                }
                for (std::uint32_t t = 0; t < times; ++t) {
                    units.insert(units.end(), inner.begin(), inner.end());
                }
                text += (below(2) == 0 ? "( " : "(") + content + (below(2) == 0 ? " )*" : ")*") + std::to_string(times);
            } else if (kind == 1 && !patternUnits_.empty()) {
                const std::size_t p = below(static_cast<std::uint32_t>(patternUnits_.size()));
                if (units.size() + patternUnits_[p].size() <= budget) {
                    units.insert(units.end(), patternUnits_[p].begin(), patternUnits_[p].end());
                    text += "@" + patternNames_[p];
                }
            } else {
                text += unitToken(units);
            }
        }
        return text + separator(lines);
    }

    // Voice k plays the k-th note of each chord and rests where a chord has
    // fewer; holds and rests are every voice's.
    static std::string voiceSteps(const Units& units, std::size_t voice)
    {
        std::string steps;
        for (const Unit& unit : units) {
            const int code = unit[0] == Hold || unit[0] == Rest ? unit[0] : voice < unit.size() ? unit[voice] : Rest;
            steps += code == Hold ? "- " : code == Rest ? ". " : "n" + std::to_string(code) + " ";
        }
        return steps;
    }

    void writeTrack(std::string& fancy, std::string& flat)
    {
        static constexpr std::array<int, 10> Channels = {0, 1, 2, 3, 4, 10, 11, 12, -1, 17};
        const int channel = Channels[below(Channels.size())];
        const std::string mute = below(6) == 0 ? "mute = true\n" : "";
        Units units;
        const std::string steps = items(units, 1 + below(12), 1, 160);
        writeRender(fancy, flat, channel, mute, steps, units);
    }

    void writeRender(std::string& fancy, std::string& flat, int channel, const std::string& mute,
                     const std::string& steps, const Units& units)
    {
        const std::string gains = "mix = 0." + std::to_string(1 + below(9)) + "\nleft = 1.0\nright = 0.8\n";
        fancy += "[[render]]\nchannel = " + std::to_string(channel) + "\n" + gains + mute + "steps = " + quoted(steps) + "\n";
        std::size_t voices = 1;
        for (const Unit& unit : units) {
            voices = std::max(voices, unit.size());
        }
        for (std::size_t voice = 0; voice < voices; ++voice) {
            flat += "[[render]]\nchannel = " + std::to_string(channel) + "\n" + gains + mute + "steps = \""
                    + voiceSteps(units, voice) + "\"\n";
        }
    }

    // A track whose units end with the last that fits: a group of one
    // unit, and a few units after it.
    void writeFullTrack(std::string& fancy, std::string& flat)
    {
        Units units;
        const std::string repeated = unitToken(units);
        const int times = capacity_ - 3;
        std::string steps = "( " + repeated + " )*" + std::to_string(times);
        units.resize(static_cast<std::size_t>(times), units[0]);
        for (int extra = 0; extra < 3; ++extra) {
            steps += " " + unitToken(units);
        }
        fullSteps_ = steps;
        writeRender(fancy, flat, 3, "", steps, units);
    }

    std::mt19937 engine_;
    std::int32_t capacity_ = SND_UNIT_NUM;
    std::string fullSteps_;
    std::vector<std::string> patternNames_;
    std::vector<Units> patternUnits_;
};

Song parsed(const std::string& text)
{
    Song song;
    SongReport report;
    EXPECT_TRUE(parseSong(text, "generated.toml", song, report)) << wave_test::problemLine(report) << "\n" << text;
    return song;
}

std::string pcmDigest(const Song& song)
{
    randomState = 1;
    return sha256Hex(renderPcm(&song).words, PcmBytes);
}

constexpr int SongsRead = 400;
// Each a whole render of a few short tracks: a few dozen keep it quick.
constexpr int SongsRendered = 40;

TEST(SongExpansion, RandomSongsReadAndRenderAsTheirFlatForms)
{
    SongWriter writer(20240611);
    std::string fancy;
    std::string flat;
    for (int s = 0; s < SongsRead; ++s) {
        writer.write(fancy, flat);
        SCOPED_TRACE(::testing::Message() << "song " << s << ":\n" << fancy);
        const Song expanded = parsed(fancy);
        const Song written = parsed(flat);
        EXPECT_EQ(expanded.tempo, written.tempo);
        EXPECT_EQ(expanded.swing, written.swing);
        EXPECT_TRUE(expanded.timing == timingOf(expanded.tempo, expanded.swing));
        ASSERT_EQ(expanded.renders.size(), written.renders.size());
        for (std::size_t r = 0; r < expanded.renders.size(); ++r) {
            SCOPED_TRACE(r);
            const TrackSpec& got = expanded.renders[r];
            const TrackSpec& want = written.renders[r];
            EXPECT_EQ(got.channel, want.channel);
            EXPECT_EQ(got.muted, want.muted);
            EXPECT_TRUE(wave_test::sameBits(got.mixGain, want.mixGain));
            ASSERT_EQ(expanded.codesOf(r), written.codesOf(r));
            EXPECT_LE(expanded.codesOf(r).size(), static_cast<std::size_t>(writer.capacity()));
        }
        if (!writer.fullSteps().empty()) {
            EXPECT_EQ(expanded.codesOf(expanded.renders.size() - 1).size(), static_cast<std::size_t>(writer.capacity()))
                << "a full track has no end code";
            Song longer;
            SongReport report;
            std::string beyond = fancy;
            beyond.insert(beyond.rfind(writer.fullSteps()) + writer.fullSteps().size(), " C4");
            EXPECT_FALSE(parseSong(beyond, "generated.toml", longer, report));
            const std::string problem = wave_test::problemLine(report);
            EXPECT_NE(problem.find("more than " + std::to_string(writer.capacity()) + " units"), std::string::npos)
                << problem;
        }
        if (s < SongsRendered) {
            EXPECT_EQ(pcmDigest(expanded), pcmDigest(written));
        }
    }
}

} // namespace
