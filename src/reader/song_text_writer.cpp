#include "reader/song_text_writer.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "reader/float_text.h"
#include "reader/source_text.h"
#include "reader/step_text.h"

namespace {

constexpr std::size_t BarUnits = 16;
// The longest run of bars looked for as a repeat.
constexpr std::size_t LongestRepeatedRun = 16;
// Tokens stand in columns this wide, but for longer ones.
constexpr std::size_t TokenColumn = 4;
// A repeat of bars of patterns alone stands on one line up to this length.
constexpr std::size_t ShortLine = 72;

std::size_t unitsOf(const std::vector<StepCode>& codes)
{
    return !codes.empty() && codes.back() == STEP_END ? codes.size() - 1 : codes.size();
}

// Text from elsewhere as UTF-8: as it is when it is UTF-8, else every byte
// a Latin-1 character.
std::string utf8Text(std::string_view text)
{
    if (firstInvalidUtf8(text) == std::string_view::npos) {
        return std::string(text);
    }
    std::string utf8;
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x80) {
            utf8 += c;
        } else {
            utf8 += static_cast<char>(0xC0 | (byte >> 6));
            utf8 += static_cast<char>(0x80 | (byte & 0x3F));
        }
    }
    return utf8;
}

// A TOML basic string: quotes, backslashes and every control character
// escaped.
std::string tomlString(std::string_view text)
{
    std::string quoted = "\"";
    const std::string utf8 = utf8Text(text);
    for (std::size_t at = 0; at < utf8.size(); ++at) {
        const auto byte = static_cast<unsigned char>(utf8[at]);
        const auto next = at + 1 < utf8.size() ? static_cast<unsigned char>(utf8[at + 1]) : 0;
        unsigned control = 0x100;
        if (byte < 0x20 || byte == 0x7F) {
            control = byte;
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            control = next;
            ++at;
        }
        if (byte == '"' || byte == '\\') {
            quoted += '\\';
            quoted += utf8[at];
        } else if (control < 0x100) {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", control);
            quoted += escaped;
        } else {
            quoted += utf8[at];
        }
    }
    return quoted + "\"";
}

std::string commentLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += "# " + printableText(utf8Text(line)) + "\n";
    }
    return text;
}

// The token of one unit of a track whose voices are renders [first, first
// + voices).
std::string unitToken(const Song& song, std::size_t first, std::size_t voices, std::size_t unit)
{
    const StepCode lead = song.codesOf(first)[unit];
    if (lead == STEP_HOLD || lead == STEP_REST) {
        return stepToken(lead);
    }
    std::string chord = stepToken(lead);
    for (std::size_t v = 1; v < voices; ++v) {
        const StepCode code = song.codesOf(first + v)[unit];
        if (code == STEP_REST) {
            break;
        }
        chord += "+" + stepToken(code);
    }
    return chord;
}

// The bars of a track: the tokens of each 16 units in columns.
std::vector<std::string> barsOf(const Song& song, std::size_t first, std::size_t voices)
{
    const std::size_t units = unitsOf(song.codesOf(first));
    std::vector<std::string> bars;
    for (std::size_t start = 0; start < units; start += BarUnits) {
        std::string bar;
        const std::size_t end = std::min(units, start + BarUnits);
        for (std::size_t unit = start; unit < end; ++unit) {
            std::string token = unitToken(song, first, voices, unit);
            if (unit + 1 < end) {
                token.resize(std::max(token.size() + 1, TokenColumn), ' ');
            }
            bar += token;
        }
        bars.push_back(std::move(bar));
    }
    return bars;
}

// A run of bars, played `times` times in a row; the bars by their number
// among all the bars of the song.
struct BarRun {
    std::vector<std::size_t> bars;
    std::size_t times = 1;
};

// How many times the run of `length` bars at `at` plays in a row there.
std::size_t repeatsAt(const std::vector<std::size_t>& bars, std::size_t at, std::size_t length)
{
    std::size_t times = 1;
    while (at + (times + 1) * length <= bars.size()
           && std::equal(bars.begin() + static_cast<std::ptrdiff_t>(at),
                         bars.begin() + static_cast<std::ptrdiff_t>(at + length),
                         bars.begin() + static_cast<std::ptrdiff_t>(at + times * length))) {
        ++times;
    }
    return times;
}

// The bars of a track as runs: at each place the run that saves the most
// bars by being written once, the shortest of those.
std::vector<BarRun> runsOf(const std::vector<std::size_t>& bars)
{
    std::vector<BarRun> runs;
    for (std::size_t at = 0; at < bars.size();) {
        std::size_t bestLength = 1;
        std::size_t bestTimes = 1;
        for (std::size_t length = 1; length <= LongestRepeatedRun && at + 2 * length <= bars.size(); ++length) {
            const std::size_t times = repeatsAt(bars, at, length);
            if (length * (times - 1) > bestLength * (bestTimes - 1)) {
                bestLength = length;
                bestTimes = times;
            }
        }
        runs.push_back({{bars.begin() + static_cast<std::ptrdiff_t>(at),
                         bars.begin() + static_cast<std::ptrdiff_t>(at + bestLength)},
                        bestTimes});
        at += bestLength * bestTimes;
    }
    return runs;
}

// "a" to "z", then "aa", "ab" and on.
std::string patternName(std::size_t index)
{
    std::string name;
    ++index;
    while (index > 0) {
        --index;
        name.insert(name.begin(), static_cast<char>('a' + index % 26));
        index /= 26;
    }
    return name;
}

std::string trimmed(std::string text)
{
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    return text;
}

// The bars of the song and the patterns that some of them become.
struct BarBook {
    std::vector<std::string> texts;
    std::map<std::string, std::size_t> numbers;
    /// Per bar: its pattern's name, or empty.
    std::vector<std::string> patterns;
    std::vector<std::size_t> patternOrder;

    std::size_t numberOf(const std::string& text)
    {
        const auto [found, added] = numbers.emplace(text, texts.size());
        if (added) {
            texts.push_back(text);
        }
        return found->second;
    }

    std::string shown(std::size_t bar) const
    {
        return patterns[bar].empty() ? trimmed(texts[bar]) : "@" + patterns[bar];
    }
};

// A bar becomes a pattern where it stands in more than one run and the
// pattern, with its uses, is shorter than the bar written out each time.
void choosePatterns(const std::vector<std::vector<BarRun>>& tracks, BarBook& book)
{
    std::vector<std::size_t> uses(book.texts.size(), 0);
    std::vector<std::size_t> order;
    for (const std::vector<BarRun>& runs : tracks) {
        for (const BarRun& run : runs) {
            for (const std::size_t bar : run.bars) {
                if (uses[bar]++ == 0) {
                    order.push_back(bar);
                }
            }
        }
    }
    book.patterns.assign(book.texts.size(), {});
    for (const std::size_t bar : order) {
        const std::string name = patternName(book.patternOrder.size());
        const std::size_t length = trimmed(book.texts[bar]).size();
        const std::size_t asPattern = name.size() + length + 6 + uses[bar] * (name.size() + 1);
        if (uses[bar] > 1 && asPattern < uses[bar] * length) {
            book.patterns[bar] = name;
            book.patternOrder.push_back(bar);
        }
    }
}

std::string withoutBarLine(const std::string& line)
{
    return line.substr(0, line.size() - 2);
}

// The lines of a run, each ending in a bar line. A repeated run of several
// bars has the repeats within it written once too, one level down.
std::vector<std::string> runLines(const BarRun& run, const BarBook& book, int depth)
{
    if (run.times == 1) {
        return {book.shown(run.bars[0]) + " |"};
    }
    std::vector<BarRun> inner;
    if (depth == 0 && run.bars.size() > 1) {
        inner = runsOf(run.bars);
    } else {
        for (const std::size_t bar : run.bars) {
            inner.push_back({{bar}, 1});
        }
    }
    std::vector<std::string> lines;
    bool oneLineEach = true;
    for (const BarRun& part : inner) {
        const std::vector<std::string> more = runLines(part, book, depth + 1);
        oneLineEach = oneLineEach && more.size() == 1 && (part.times > 1 || !book.patterns[part.bars[0]].empty());
        lines.insert(lines.end(), more.begin(), more.end());
    }
    const std::string count = " )*" + std::to_string(run.times) + " |";
    std::string joined = "( ";
    for (std::size_t l = 0; l < lines.size(); ++l) {
        joined += withoutBarLine(lines[l]) + (l + 1 < lines.size() ? " | " : "");
    }
    if (oneLineEach && joined.size() + count.size() <= ShortLine) {
        return {joined + count};
    }
    for (std::size_t l = 0; l < lines.size(); ++l) {
        lines[l] = (l == 0 ? "( " : "  ") + lines[l];
    }
    lines.back() = withoutBarLine(lines.back()) + count;
    return lines;
}

std::string stepsText(const std::vector<BarRun>& runs, const BarBook& book)
{
    if (runs.empty()) {
        return "\"\"";
    }
    std::string text = "\"\"\"\n";
    for (const BarRun& run : runs) {
        for (const std::string& line : runLines(run, book, 0)) {
            text += line + "\n";
        }
    }
    return text + "\"\"\"";
}

} // namespace

std::string songText(const Song& song, std::span<const std::string> heading,
                     std::span<const std::vector<std::string>> trackNotes)
{
    // The tracks: the first render of each, and its voices.
    std::vector<std::pair<std::size_t, std::size_t>> tracks;
    for (std::size_t r = 0; r < song.renders.size(); ++r) {
        if (r == 0 || song.renders[r].track != song.renders[r - 1].track) {
            tracks.push_back({r, 0});
        }
        ++tracks.back().second;
    }
    BarBook book;
    std::vector<std::vector<BarRun>> runs;
    for (const auto& [first, voices] : tracks) {
        std::vector<std::size_t> bars;
        for (const std::string& bar : barsOf(song, first, voices)) {
            bars.push_back(book.numberOf(bar));
        }
        runs.push_back(runsOf(bars));
    }
    choosePatterns(runs, book);

    std::string settings;
    if (!song.title.empty()) {
        settings += "title = " + tomlString(song.title) + "\n";
    }
    if (song.tempo != BuiltinTempo) {
        settings += "tempo = " + shortestDoubleText(song.tempo) + "\n";
    }
    if (song.swing != EvenSwing) {
        settings += "swing = " + shortestDoubleText(song.swing) + "\n";
    }
    std::string text = commentLines({heading.begin(), heading.end()});
    text += text.empty() || settings.empty() ? settings : "\n" + settings;
    if (!book.patternOrder.empty()) {
        text += "\n# Bars that stand in more than one place, each played where @ and its name stand.\n[patterns]\n";
        for (const std::size_t bar : book.patternOrder) {
            text += book.patterns[bar] + " = \"" + trimmed(book.texts[bar]) + "\"\n";
        }
    }
    for (std::size_t t = 0; t < tracks.size(); ++t) {
        const TrackSpec& render = song.renders[tracks[t].first];
        text += "\n";
        if (t < trackNotes.size()) {
            text += commentLines(trackNotes[t]);
        }
        text += "[[render]]\nchannel = " + std::to_string(render.channel) + "\nmix = " + shortestFloatText(render.mixGain)
                + "\nleft = " + shortestFloatText(render.leftGain) + "\nright = " + shortestFloatText(render.rightGain)
                + "\n";
        if (render.muted) {
            text += "mute = true\n";
        }
        text += "steps = " + stepsText(runs[t], book) + "\n";
    }
    return text;
}
