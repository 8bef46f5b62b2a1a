// Damaged song files: the repository's songs with bytes flipped, cut and
// repeated, and pieces of the steps language (groups, patterns, chords)
// put in where they do not belong. Every one must be refused with one well-formed line or read into
// a song the renderer can take; a sample of the ones that read, each a song
// of its own, is rendered for real. Run under the sanitizers, any read out
// of bounds or undefined operation on the way is a failure too.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "output/pcm16.h"
#include "reader/song_file.h"
#include "song/song_render.h"
#include "sound/sound_buffers.h"
#include "support/report_lines.h"
#include "support/source_files.h"
#include "synth/random_source.h"

namespace {

constexpr int MutantsPerSong = 2000;
// Whole renders cost about a tenth of a second each, several times that
// under the sanitizers: a few dozen keep the run short.
constexpr std::size_t RenderedTracksPerSong = 32;
// Enough to push a track past its 1440 units, little enough to read fast.
constexpr std::size_t MostRepeatedBytes = 64 * 1024;

// FNV-1a: a seed of each song's own that is the same on every machine.
std::uint32_t seedOf(const std::string& name)
{
    std::uint32_t hash = 2166136261u;
    for (const char c : name) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

// A fixed sequence, so that a failure comes back on every run.
class Mutator {
public:
    explicit Mutator(std::uint32_t seed) : engine_(seed) {}

    std::string mutate(std::string text)
    {
        const std::uint32_t edits = 1 + below(3);
        for (std::uint32_t i = 0; i < edits && !text.empty(); ++i) {
            switch (below(5)) {
            case 0:
                flipBit(text);
                break;
            case 1:
                text[below(text.size())] = static_cast<char>(below(256));
                break;
            case 2:
                cut(text);
                break;
            case 3:
                insertFragment(text);
                break;
            default:
                repeat(text);
                break;
            }
        }
        return text;
    }

private:
    std::uint32_t below(std::size_t bound) { return static_cast<std::uint32_t>(engine_() % bound); }

    // Short spans most of the time, now and then a long one.
    std::size_t spanLength(std::size_t size) { return 1 + below(below(8) == 0 ? size : 48); }

    void flipBit(std::string& text)
    {
        const std::size_t at = below(text.size());
        text[at] = static_cast<char>(static_cast<unsigned char>(text[at]) ^ (1u << below(8)));
    }

    void cut(std::string& text)
    {
        const std::size_t at = below(text.size());
        text.erase(at, spanLength(text.size()));
    }

    // A piece of the steps language where a musician might slip: groups
    // opened, closed, counted and nested, patterns used, chords joined.
    void insertFragment(std::string& text)
    {
        static constexpr std::array<const char*, 16> Fragments = {
            "(",  ")",  ")*2", ")*1440", ")*0", "@", "@I", "@kick", "+", "+C4", " ( ", "*3",
            "((((((((((((((((((", "@opening @opening", "[patterns]\nx = '@x'\n", "( @V )*1000 "};
        text.insert(below(text.size()), Fragments[below(Fragments.size())]);
    }

    void repeat(std::string& text)
    {
        const std::size_t at = below(text.size());
        const std::string span = text.substr(at, spanLength(text.size()));
        const std::uint32_t times = 1 + below(below(4) == 0 ? 1500 : 3);
        std::string copies;
        for (std::uint32_t i = 0; i < times && copies.size() < MostRepeatedBytes; ++i) {
            copies += span;
        }
        text.insert(at, copies);
    }

    std::mt19937 engine_;
};

std::size_t lineCount(const std::string& text)
{
    return 1 + static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

// The digits at `at` as a number, moving `at` past them and the ':' after;
// 0 when there are none.
unsigned long numberThenColon(const std::string& text, std::size_t& at)
{
    unsigned long number = 0;
    const std::size_t first = at;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9' && at - first < 9) {
        number = 10 * number + static_cast<unsigned long>(text[at++] - '0');
    }
    if (at == first || at == text.size() || text[at] != ':') {
        return 0;
    }
    ++at;
    return number;
}

// One line: the name, a line within the text, a column, then what is wrong.
::testing::AssertionResult wellFormed(const std::string& message, const std::string& text)
{
    const std::string name = "mutant.toml:";
    std::size_t at = name.size();
    if (message.rfind(name, 0) != 0) {
        return ::testing::AssertionFailure() << "not named: " << message;
    }
    const unsigned long line = numberThenColon(message, at);
    const unsigned long column = numberThenColon(message, at);
    if (line == 0 || column == 0 || message.compare(at, 1, " ") != 0 || message.size() < at + 2) {
        return ::testing::AssertionFailure() << "malformed: " << message;
    }
    if (line > lineCount(text)) {
        return ::testing::AssertionFailure() << "line outside the text: " << message;
    }
    if (message.find('\n') != std::string::npos) {
        return ::testing::AssertionFailure() << "more than one line: " << message;
    }
    return ::testing::AssertionSuccess();
}

// The codes hold an end code as their last one and nowhere else, or are
// 1440 long without one: exactly what the renderer reads, nothing past it.
::testing::AssertionResult renderable(const Song& song)
{
    if (song.renders.empty()) {
        return ::testing::AssertionFailure() << "a song without renders was accepted";
    }
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        const TrackSpec& render = song.renders[r];
        const std::vector<StepCode>& steps = song.codesOf(r);
        if (render.steps != steps.data()) {
            return ::testing::AssertionFailure() << "render " << r << " reads codes that are not its own";
        }
        const auto firstEnd = std::find(steps.begin(), steps.end(), STEP_END);
        const bool ended = firstEnd != steps.end() && firstEnd + 1 == steps.end();
        const bool full = steps.size() == 1440 && firstEnd == steps.end();
        if (!(ended || full) || steps.capacity() != steps.size()) {
            return ::testing::AssertionFailure() << "steps of " << steps.size() << " codes, capacity "
                                                 << steps.capacity();
        }
        for (const float gain : {render.mixGain, render.leftGain, render.rightGain}) {
            if (!std::isfinite(gain)) {
                return ::testing::AssertionFailure() << "a gain that is not finite was accepted";
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// What makes two songs sound different.
std::string fingerprint(const Song& song)
{
    std::string print;
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        const TrackSpec& render = song.renders[r];
        const std::vector<StepCode>& steps = song.codesOf(r);
        print += std::to_string(render.channel) + "/" + std::to_string(render.mixGain) + "/"
                 + std::to_string(render.leftGain) + "/" + std::to_string(render.rightGain) + "/";
        print.append(steps.begin(), steps.end());
        print += "|";
    }
    return print;
}

class SongMutants : public ::testing::TestWithParam<const char*> {};

TEST_P(SongMutants, EachEndsInACleanRefusalOrACleanRender)
{
    const std::string original = wave_test::sourceFileText(std::string("songs/") + GetParam());
    ASSERT_FALSE(original.empty());
    Song song;
    SongReport report;
    ASSERT_TRUE(parseSong(original, "mutant.toml", song, report)) << wave_test::problemLine(report);
    std::set<std::string> heard{fingerprint(song)};

    Mutator mutator(seedOf(GetParam()));
    int refused = 0;
    int read = 0;
    std::size_t renderedTracks = 0;
    for (int i = 0; i < MutantsPerSong; ++i) {
        const std::string mutant = mutator.mutate(original);
        SCOPED_TRACE(::testing::Message() << "mutant " << i);
        if (!parseSong(mutant, "mutant.toml", song, report)) {
            ++refused;
            ASSERT_TRUE(wellFormed(wave_test::problemLine(report), mutant)) << mutant;
            continue;
        }
        ++read;
        ASSERT_TRUE(renderable(song)) << mutant;
        for (const std::string& warning : wave_test::warningLines(report)) {
            ASSERT_TRUE(wellFormed(warning, mutant));
        }
        if (renderedTracks + song.renders.size() > RenderedTracksPerSong || !heard.insert(fingerprint(song)).second) {
            continue;
        }
        renderedTracks += song.renders.size();
        randomState = 1;
        renderSong(song);
        convertToPcm16();
    }
    // The run is worth something only if both outcomes are common.
    EXPECT_GT(refused, MutantsPerSong / 10);
    EXPECT_GT(read, MutantsPerSong / 10);
    EXPECT_GT(renderedTracks, 0u);
    std::printf("%d refused, %d read, %zu tracks rendered\n", refused, read, renderedTracks);
}

INSTANTIATE_TEST_SUITE_P(RepositorySongs, SongMutants,
                         ::testing::Values("first-steps.toml", "instruments.toml", "builtin.toml", "patterns-and-chords.toml"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             name = name.substr(0, name.find('.'));
                             name.erase(std::remove(name.begin(), name.end(), '-'), name.end());
                             return name;
                         });

} // namespace
