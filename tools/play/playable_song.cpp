/*
 * Builds the song to play in a fixed order: read it, check the track numbers, silence tracks, then
 * place the moments on its timing. The first step that fails leaves its message in the problem and
 * returns false, with the song only partly filled in. The moments are worked out from the timing
 * of the song just read, so the same option text may give other frames after a save.
 */
#include "play/playable_song.h"

#include "common/shown_name.h"
#include "common/song_loading.h"
#include "common/track_choice.h"
#include "face/wave.h"
#include "play/playhead.h"
#include "play/time_text.h"

namespace {

std::string nameShown(const PlayOptions& options, const Song& song)
{
    if (!song.title.empty()) {
        return printableText(song.title);
    }
    return options.song.empty() ? "the built-in piece" : printableText(options.song);
}

// A moment past the block is told by the block's length.
std::string beyondTheBlock(const std::string& option, const std::string& text)
{
    return option + " " + printableText(text) + " lies beyond the " + clockText(SND_BUFFER_FRAMES) +
           " that a song can last";
}

bool findMoments(const PlayOptions& options, PlayableSong& playable, std::string& problem)
{
    if (options.loop) {
        playable.loopStart = frameOf(options.loop->from, playable.timing, false);
        playable.loopEnd = frameOf(options.loop->to, playable.timing, true);
        if (playable.loopStart < 0 || playable.loopEnd < 0) {
            problem = beyondTheBlock("--loop", options.loopText);
            return false;
        }
        // This also refuses an end that comes before its start, as the difference is then
        // negative. A loop of 2204 frames fails and one of 2205 passes.
        if (playable.loopEnd - playable.loopStart < MinimumLoopFrames) {
            problem = "--loop " + printableText(options.loopText) + ": its end must come at least 0.1 s after its start";
            return false;
        }
        // The loop's start is the default, which a --from below replaces.
        playable.from = playable.loopStart;
    }
    if (options.from) {
        playable.from = frameOf(*options.from, playable.timing, false);
        if (playable.from < 0) {
            problem = beyondTheBlock("--from", options.fromText);
            return false;
        }
        // The loop's end is not part of it: with a loop of [1000, 5000), frame 4999 is accepted
        // and 5000 is refused.
        if (options.loop && (playable.from < playable.loopStart || playable.from >= playable.loopEnd)) {
            problem = "--from " + printableText(options.fromText) + " lies outside --loop " + printableText(options.loopText);
            return false;
        }
    }
    return true;
}

} // namespace

bool readPlayableSong(const PlayOptions& options, PlayableSong& playable, std::string& problem,
                      std::vector<std::string>& warnings)
{
    // Clears what the caller's object held, so that no loop or start from an earlier read stays
    // behind.
    playable = PlayableSong{};
    if (options.song.empty()) {
        builtinPieceAsSong(playable.song);
    } else {
        SongReport report;
        const bool read = readSongFile(options.song, playable.song, report);
        // Runs whether or not the read succeeded, so warnings reach the caller either way. Each
        // adds a line, while an error replaces the one before it.
        for (const Diagnostic& diagnostic : report.diagnostics) {
            (diagnostic.severity == Severity::Error ? problem : warnings.emplace_back()) = locatedLine(diagnostic);
        }
        if (!read) {
            return false;
        }
    }
    problem = missingTrackProblem(playable.song, options.solo, options.mute);
    if (!problem.empty()) {
        problem = "wave-play: " + problem;
        return false;
    }
    silenceTracks(playable.song, options.solo, options.mute);
    playable.title = nameShown(options, playable.song);
    // Must come before findMoments, which reads this copy of the timing.
    playable.timing = playable.song.timing;
    if (!findMoments(options, playable, problem)) {
        // Only track and moment problems get the program's name in front; the reader's lines are
        // passed on as they are.
        problem = "wave-play: " + problem;
        return false;
    }
    return true;
}
