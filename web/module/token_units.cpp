/*
 * Maps units to text by following step codes, and text to units by walking token lists.
 * soundingTokens goes render by render, carrying the struck note over its holds, and sorts the
 * result by unit at the end. unitsMadeWithin gives each track's tokens to one StretchUnits, which
 * places a token by summing the units before it and looks inside groups and patterns that the
 * stretch does not take whole.
 */
#include "token_units.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

// The unit whose note sounds at `unit` in `codes`: the last one at or
// before it that is not a hold; -1 when there is none, or it rests.
std::int32_t struckAt(const std::vector<StepCode>& codes, std::int32_t unit)
{
    // With a note at 3 held through 5, unit 5 gives 3. A negative unit skips the loop and gives
    // -1.
    std::int32_t at = unit;
    while (at >= 0 && codes[static_cast<std::size_t>(at)] == STEP_HOLD) {
        --at;
    }
    return at >= 0 && codes[static_cast<std::size_t>(at)] != STEP_REST ? at : -1;
}

// The units of `codes` before its end.
std::int32_t unitsBeforeEnd(const std::vector<StepCode>& codes)
{
    const auto end = std::find(codes.begin(), codes.end(), STEP_END);
    return static_cast<std::int32_t>(end - codes.begin());
}

bool atOrBefore(const SourcePosition& a, const SourcePosition& b)
{
    return !(b < a);
}

// The units found so far, relative to the start of a list of tokens.
struct Found {
    bool any = false;
    std::int32_t first = 0;
    std::int32_t end = 0;

    // Widens to one span, gaps included: 2 to 3 and 5 to 6 become 2 to 6. Without `any`, the
    // initial 0 would always win the minimum.
    void add(std::int32_t from, std::int32_t to)
    {
        first = any ? std::min(first, from) : from;
        end = any ? std::max(end, to) : to;
        any = true;
    }
    void add(const Found& inner, std::int32_t base)
    {
        if (inner.any) {
            add(base + inner.first, base + inner.end);
        }
    }
};

// The tokens of one stretch of the text, and what each list of tokens
// makes of it, each pattern's worked out once.
class StretchUnits {
public:
    StretchUnits(const SongOrigins& origins, SourcePosition begin, SourcePosition end)
        : origins_(origins), begin_(begin), end_(end), patterns_(origins.patterns.size())
    {
    }

    // What the tokens of a track's steps or a pattern's text make: each
    // pattern counted at its first use there.
    Found ofList(const std::vector<OriginToken>& tokens)
    {
        // Fresh marks for each list keep a pattern's stored result independent of which track asks
        // first.
        std::vector<bool> used(origins_.patterns.size(), false);
        return ofTokens(tokens, 0, tokens.size(), used);
    }

private:
    bool overlaps(const SourceRange& token) const
    {
        // An empty stretch also matches at a token's two edges: for columns 3 to 5, positions 3, 4
        // and 5 all match. A stretch with length must share a character with it.
        if (!(begin_ < end_)) {
            return atOrBefore(token.begin, begin_) && atOrBefore(begin_, token.end);
        }
        return token.begin < end_ && begin_ < token.end;
    }

    bool covers(const SourceRange& token) const
    {
        return begin_ < end_ && atOrBefore(begin_, token.begin) && atOrBefore(token.end, end_);
    }

    const Found& ofPattern(std::size_t pattern)
    {
        // The result is stored only after ofList returns, so patterns must not use themselves,
        // even through others.
        if (!patterns_[pattern]) {
            patterns_[pattern] = ofList(origins_.patterns[pattern]);
        }
        return *patterns_[pattern];
    }

    Found ofTokens(const std::vector<OriginToken>& tokens, std::size_t from, std::size_t to, std::vector<bool>& used)
    {
        Found found;
        // Counts the units of the tokens passed, whether or not they are in the stretch.
        std::int32_t base = 0;
        for (std::size_t at = from; at < to;) {
            const OriginToken& token = tokens[at];
            const auto units = static_cast<std::int32_t>(token.units);
            switch (token.kind) {
            case OriginToken::Kind::Unit:
                if (overlaps(token.range)) {
                    found.add(base, base + units);
                }
                ++at;
                break;
            case OriginToken::Kind::Use:
                if (overlaps(token.range)) {
                    found.add(base, base + units);
                } else if (token.pattern < used.size() && !used[token.pattern]) {
                    // Marked even if nothing inside is found; later uses in this list would only
                    // repeat the same units further on.
                    used[token.pattern] = true;
                    found.add(ofPattern(token.pattern), base);
                }
                ++at;
                break;
            case OriginToken::Kind::Group:
                // The first time through, unless the group is taken whole.
                if (covers(token.range)) {
                    found.add(base, base + units);
                } else {
                    // For a group at base 4 with two one-unit tokens played three times, touching
                    // the second gives 5 to 6, and base then moves on by 6 to 10.
                    found.add(ofTokens(tokens, at + 1, token.end, used), base);
                }
                // The inner tokens are already within the group's units, so walking them again
                // would count them twice.
                at = token.end;
                break;
            }
            base += units;
        }
        return found;
    }

    const SongOrigins& origins_;
    SourcePosition begin_;
    SourcePosition end_;
    std::vector<std::optional<Found>> patterns_;
};

} // namespace

std::vector<SoundingToken> soundingTokens(const Song& song, const SongOrigins& origins, std::int32_t first,
                                          std::int32_t count)
{
    std::vector<SoundingToken> found;
    for (std::size_t index = 0; index < song.renders.size(); ++index) {
        const TrackSpec& render = song.renders[index];
        // Tracks count from 1 in a render and from 0 in the origins; a 0 here would wrap to a huge
        // index, which the size check below drops.
        const auto track = static_cast<std::size_t>(render.track - 1);
        // The first voice sounds whenever any voice of its track does.
        if (render.voice != 1 || !soundsInMix(render) || track >= origins.tracks.size()) {
            continue;
        }
        const std::vector<StepCode>& codes = song.codesOf(index);
        const std::int32_t end = std::min(unitsBeforeEnd(codes), first + count);
        // A note struck before `first` may still be held there, so its tokens are looked up at the
        // unit that struck it.
        std::int32_t struck = first < end ? struckAt(codes, first) : -1;
        std::vector<SourceRange> tokens = struck >= 0 ? unitTokens(origins, track, static_cast<std::size_t>(struck))
                                                      : std::vector<SourceRange>{};
        for (std::int32_t unit = std::max(first, 0); unit < end; ++unit) {
            const StepCode code = codes[static_cast<std::size_t>(unit)];
            // struckAt has already settled `first` itself; after it, a hold keeps the current
            // tokens and only a note or rest replaces them.
            if (unit > first && code != STEP_HOLD) {
                struck = code == STEP_REST ? -1 : unit;
                tokens = struck >= 0 ? unitTokens(origins, track, static_cast<std::size_t>(unit))
                                     : std::vector<SourceRange>{};
            }
            for (const SourceRange& range : tokens) {
                found.push_back({unit, static_cast<std::int32_t>(track), range});
            }
        }
    }
    // Rows were gathered render by render; a stable sort keeps that order, and each note's token
    // order, within a unit.
    std::stable_sort(found.begin(), found.end(),
                     [](const SoundingToken& a, const SoundingToken& b) { return a.unit < b.unit; });
    return found;
}

UnitSpan unitsMadeWithin(const SongOrigins& origins, SourcePosition begin, SourcePosition end)
{
    // Lets the two ends come in either order, as the tests in StretchUnits need begin first.
    if (end < begin) {
        std::swap(begin, end);
    }
    StretchUnits stretch(origins, begin, end);
    Found earliest;
    for (const std::vector<OriginToken>& steps : origins.tracks) {
        const Found found = stretch.ofList(steps);
        // Spans of different tracks are not merged: 8 to 10 and 4 to 6 give 4 to 6. On a tie the
        // earlier track stays.
        if (found.any && (!earliest.any || found.first < earliest.first)) {
            earliest = found;
        }
    }
    return earliest.any ? UnitSpan{earliest.first, earliest.end} : UnitSpan{};
}
