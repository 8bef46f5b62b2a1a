// The parts of wave-export that decide what goes into the file, on small
// fixtures: where --trim cuts, and which names give which kind of file.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "export/export_options.h"
#include "output/audible_length.h"

namespace {

// Runs two independent table-driven checks, each handing one exporter function a row of literal
// input and comparing its answer with the row's. The loops trace the row's name, so a failure
// tells which input broke. Nothing is shared between rows, so they can be added or moved freely.
struct TrimCase {
    const char* name;
    // Interleaved words, left then right, so the length must be even.
    std::vector<std::int16_t> words;
    std::int32_t audibleFrames;
};

TEST(TrimKeepsEverythingUpToTheLastFrameWithASound, OnEitherSide)
{
    const TrimCase cases[] = {
        {"no frames at all", {}, 0},
        {"all silent", {0, 0, 0, 0, 0, 0}, 0},
        {"only the first frame's left", {5, 0, 0, 0, 0, 0}, 1},
        {"only the last frame's right", {0, 0, 0, 0, 0, -1}, 3},
        {"only the last frame's left", {0, 0, 0, 0, 1, 0}, 3},
        {"a silent gap is kept, the tail is cut", {7, 7, 0, 0, 0, 1, 0, 0, 0, 0}, 3},
        {"the most negative word is a sound", {0, 0, -32768, 0, 0, 0}, 2},
        {"nothing silent", {1, 2, 3, 4}, 2},
    };
    for (const TrimCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Two words make a frame: the ten words of the silent gap row are 5 frames, and the 1 on
        // the right of the third frame keeps 3 of them.
        const auto frames = static_cast<std::int32_t>(c.words.size() / 2);
        EXPECT_EQ(audibleFrameCount(c.words.data(), frames), c.audibleFrames);
    }
}

struct NameCase {
    const char* name;
    bool known;
    SoundContainer container;
};

TEST(TheNameOfTheOutputChoosesTheKindOfFile, ByItsExtensionInAnyCase)
{
    const NameCase cases[] = {
        {"piece.wav", true, SoundContainer::Wav},
        {"piece.WAV", true, SoundContainer::Wav},
        {"dir/piece.flac", true, SoundContainer::Flac},
        {"Piece.FlAc", true, SoundContainer::Flac},
        {"piece.flac.wav", true, SoundContainer::Wav},
        {"notes.mid", true, SoundContainer::Midi},
        {"notes.MIDI", true, SoundContainer::Midi},
        {"notes.mi", false, SoundContainer::Wav},
        {"piece.mp3", false, SoundContainer::Wav},
        {"piece", false, SoundContainer::Wav},
        {"piece.", false, SoundContainer::Wav},
        {"piece.wave", false, SoundContainer::Wav},
        {"take.wav/piece", false, SoundContainer::Wav},
    };
    for (const NameCase& c : cases) {
        SCOPED_TRACE(c.name);
        SoundContainer container = SoundContainer::Wav;
        ASSERT_EQ(containerForName(c.name, container), c.known);
        // For a refused name the value left in container is not pinned down; those rows carry Wav
        // as a filler.
        if (c.known) {
            EXPECT_EQ(container, c.container);
        }
    }
}

} // namespace
