#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "face/wave.h"

// Between the units of a song and the tokens of its text, for the page's
// editor: which tokens sound at a unit, to mark them as the song plays, and
// which units a stretch of the text makes, to loop them. Both stand on the
// reader's origins of the song's units (unitTokens, SongOrigins).

/// A token that sounds at a unit: the track that plays it, counted from 0
/// as its [[render]] table is written, and its place in the song file.
struct SoundingToken {
    std::int32_t unit = 0;
    std::int32_t track = 0;
    SourceRange range;
};

/// The tokens that sound at each unit `first` to `first + count - 1` of
/// `song`, in the order of the units, then of the tracks: for every track
/// whose note sounds there (a note or chord struck there or held to there
/// with '-', in a render that is heard), the tokens that made that note,
/// outermost first (unitTokens). A chord's voices sound as their one token.
/// `origins` are the song's, as parseSong gave them.
std::vector<SoundingToken> soundingTokens(const Song& song, const SongOrigins& origins, std::int32_t first,
                                          std::int32_t count);

/// Units from `first` up to, not including, `end`; empty when end is 0.
struct UnitSpan {
    std::int32_t first = 0;
    std::int32_t end = 0;
};

/// The units that the tokens between `begin` and `end` make the first time
/// they play, in the track that plays one of them first: from the first
/// such unit to the end of the last. A token counts when it overlaps the
/// stretch, or holds it when the stretch is empty; a group of repeats or a
/// pattern's use counts whole only when the stretch covers it, else the
/// tokens inside it do, in its first time through. Empty when no token of a
/// track's steps or of a pattern that a track uses is in the stretch. Time
/// in proportion to the song's tokens, whatever the units they make.
UnitSpan unitsMadeWithin(const SongOrigins& origins, SourcePosition begin, SourcePosition end);
