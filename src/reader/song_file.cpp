#include "reader/song_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

#include "reader/float_text.h"
#include "reader/near_words.h"
#include "reader/song_keys.h"
#include "reader/source_text.h"
#include "reader/step_expansion.h"
#include "reader/toml_front.h"
#include "sound/sound_constants.h"
#include "synth/track_renderer.h"

namespace {

constexpr std::array<std::string_view, 5> SongKeys = {"title", "tempo", "swing", "render", "patterns"};
constexpr std::array<std::string_view, 6> RenderKeys = {"channel", "mix", "left", "right", "steps", "mute"};
// The keys every render must have: the first five.
constexpr std::size_t RequiredRenderKeys = 5;

// How a missing key is explained.
constexpr std::array<std::string_view, 5> RenderKeyMeanings = {
    "the instrument, as in channel = 3",
    "the gain of the finished track in the mix, as in mix = 0.07",
    "the gain of every left sample, as in left = 1.0",
    "the gain of every right sample, as in right = 0.8",
    "the step tokens, as in steps = \"C4 - - .\"",
};
static_assert(RenderKeyMeanings.size() == RequiredRenderKeys);

// One fault found while checking. The first one a reader meets is reported:
// the faults of one top-level entry (a render, the title) stand together in
// the order of the entries, and within an entry a wrong value comes before a
// missing key, which is only noticed at the entry's end.
struct Fault {
    SourcePosition entry;
    int rank = 0;
    SourcePosition where;
    std::string message;
    /// For a fault inside a pattern, the pattern's index, so that the
    /// message can say where it is used.
    std::size_t pattern = std::string_view::npos;
    /// For a use of a pattern that does not exist, the name used, so that
    /// the message can say what was meant.
    std::string_view unknownPattern = {};
};

bool reportedBefore(const Fault& a, const Fault& b)
{
    if (a.entry < b.entry || b.entry < a.entry) {
        return a.entry < b.entry;
    }
    if (a.rank != b.rank) {
        return a.rank < b.rank;
    }
    return a.where < b.where;
}

constexpr int RankWrongValue = 0;
constexpr int RankMissingKey = 1;

// After every entry: a song without renders is only known at its end.
constexpr SourcePosition AfterEverything = {std::numeric_limits<std::uint32_t>::max(), 1};

// A render table as read, before its steps expand into its voices.
struct RenderTable {
    SourcePosition entry;
    TrackSpec render;
    /// Whether a steps string was found, and where it stands: the string's
    /// value and the offset in the file of its opening quote.
    bool hasSteps = false;
    std::string_view steps;
    std::size_t literal = 0;
    SourcePosition stepsAt;
    /// A warning about the channel, with its place; empty for none.
    SourcePosition channelAt;
    std::string channelWarning;
    /// The patterns the steps use, once expanded.
    std::vector<PatternUse> uses;
    /// The steps read into their tokens, kept when the origins are asked
    /// for.
    StepProgram program;
};

// The [patterns] table as read: the patterns in its order, and where each
// one's string stands.
struct PatternTable {
    SourcePosition entry;
    std::vector<StepPattern> patterns;
    std::vector<std::size_t> literals;
    std::vector<SourcePosition> places;
};

// Only the first fault is kept, and no warning once there is one: a song
// of a million faults is refused in the memory of one.
struct Checking {
    const SourceLines& lines;
    std::string name;
    bool recordOrigins = false;
    std::optional<Fault> first;
    std::vector<Diagnostic> warnings;
    std::vector<RenderTable> renders;
    PatternTable patterns;
    PatternBook book;
    /// The units a track holds at the song's tempo and swing.
    StepCapacity capacity;
};

void addFault(Checking& checking, Fault fault)
{
    if (!checking.first || reportedBefore(fault, *checking.first)) {
        checking.first = std::move(fault);
    }
    checking.warnings = {};
}

void addFault(Checking& checking, SourcePosition entry, int rank, SourcePosition where, std::string message)
{
    addFault(checking, Fault{entry, rank, where, std::move(message)});
}

template <std::size_t Count>
std::string unknownKeyMessage(std::string_view key, const std::array<std::string_view, Count>& known,
                              const std::string& whatIsKnown)
{
    for (const std::string_view candidate : known) {
        if (isNearWord(key, candidate)) {
            return "unknown key " + quotedForMessage(key) + ": did you mean '" + std::string(candidate) + "'?";
        }
    }
    return "unknown key " + quotedForMessage(key) + ": " + whatIsKnown;
}

// What a key of a render that belongs to the song, or of the song under
// another name, is told; empty for any other key.
std::string timeKeyMessage(const Checking& checking, std::string_view key, const toml::node& value, bool inRender);

template <std::size_t Count>
bool isOneOf(std::string_view key, const std::array<std::string_view, Count>& known)
{
    return std::find(known.begin(), known.end(), key) != known.end();
}

// The literal of a number as written in the file, without the digit
// separators and the plus sign that TOML allows and the decimal reader does
// not.
std::string numberText(const Checking& checking, const toml::node& node)
{
    const std::string_view text = checking.lines.text;
    std::size_t at = offsetOf(checking.lines, startOf(node.source()));
    std::string digits;
    while (at < text.size() && std::strchr("0123456789_+-.eE", text[at]) != nullptr && text[at] != '\0') {
        if (text[at] != '_' && !(digits.empty() && text[at] == '+')) {
            digits += text[at];
        }
        ++at;
    }
    return digits;
}

// A gain: the single-precision value nearest to its decimal text. Read from
// the text itself, not from the double the TOML reader made of it, which
// would round twice and can miss the nearest float by one step.
bool readGain(Checking& checking, SourcePosition entry, std::string_view key, const toml::node& node, float& gain)
{
    const SourcePosition where = startOf(node.source());
    const std::string quotedKey = "'" + std::string(key) + "'";
    if (const auto* integer = node.as_integer()) {
        gain = static_cast<float>(integer->get());
        return true;
    }
    const auto* floating = node.as_floating_point();
    if (floating == nullptr) {
        addFault(checking, entry, RankWrongValue, where, wrongKindMessage(key));
        return false;
    }
    if (!std::isfinite(floating->get())) {
        addFault(checking, entry, RankWrongValue, where, quotedKey + " must be a finite number");
        return false;
    }
    const std::string text = numberText(checking, node);
    const FloatReading reading = readFloat(text, gain);
    if (reading == FloatReading::OutOfRange) {
        const bool large = std::fabs(floating->get()) >= 1.0;
        addFault(checking, entry, RankWrongValue, where,
                 quotedKey + " = " + text + " does not fit a float: "
                     + (large ? "single precision ends at 3.4028235e38"
                              : "it would be taken as 0; write 0 for silence"));
        return false;
    }
    if (reading != FloatReading::Read) {
        addFault(checking, entry, RankWrongValue, where, quotedKey + " = " + text + " cannot be read as a decimal");
        return false;
    }
    return true;
}

bool readChannel(Checking& checking, SourcePosition entry, const toml::node& node, RenderTable& table)
{
    std::int32_t& channel = table.render.channel;
    const SourcePosition where = startOf(node.source());
    const auto* integer = node.as_integer();
    if (integer == nullptr) {
        addFault(checking, entry, RankWrongValue, where, wrongKindMessage("channel"));
        return false;
    }
    const std::int64_t value = integer->get();
    if (value < std::numeric_limits<std::int32_t>::min() || value > std::numeric_limits<std::int32_t>::max()) {
        addFault(checking, entry, RankWrongValue, where,
                 "'channel' = " + std::to_string(value)
                     + " does not fit a 32-bit integer (-2147483648 to 2147483647)");
        return false;
    }
    channel = static_cast<std::int32_t>(value);
    if (channel > HighestRenderedChannel) {
        table.channelAt = where;
        table.channelWarning = "warning: channel " + std::to_string(channel)
                               + " is above 16, so the renderer skips this render, as the player would";
    }
    return true;
}

// Whether nothing in the entry at `entry` could be reported before the
// fault found first, which stands in an earlier entry: the entry need not be
// kept, nor its steps expanded. A fault in a pattern is not such a fault: it
// says where the pattern is used, in whichever render.
bool comesAfterTheFirstFault(const Checking& checking, SourcePosition entry)
{
    return checking.first && checking.first->pattern == std::string_view::npos && checking.first->entry < entry;
}

// The position in the file of byte `valueOffset` of a string's value, the
// string itself standing at `where`, its opening quote at byte `literal`.
SourcePosition valuePosition(const Checking& checking, SourcePosition where, std::size_t literal,
                             std::string_view value, std::size_t valueOffset)
{
    const std::size_t at = literalOffsetOfValueByte(checking.lines.text, literal, value, valueOffset);
    return at == std::string_view::npos ? where : positionOf(checking.lines, at);
}

void readSteps(Checking& checking, SourcePosition entry, const toml::node& node, RenderTable& table)
{
    const SourcePosition where = startOf(node.source());
    const auto* text = node.as_string();
    if (text == nullptr) {
        addFault(checking, entry, RankWrongValue, where, wrongKindMessage("steps"));
        return;
    }
    table.hasSteps = true;
    table.steps = text->get();
    table.literal = offsetOf(checking.lines, where);
    table.stepsAt = where;
}

void readMute(Checking& checking, SourcePosition entry, const toml::node& node, bool& muted)
{
    if (const auto* flag = node.as_boolean()) {
        muted = flag->get();
        return;
    }
    addFault(checking, entry, RankWrongValue, startOf(node.source()), wrongKindMessage("mute"));
}

void readRender(Checking& checking, const toml::table& table, RenderTable& render)
{
    const SourcePosition entry = startOf(table.source());
    render.entry = entry;
    for (const auto& [key, node] : table) {
        if (!isOneOf(key.str(), RenderKeys)) {
            const std::string time = timeKeyMessage(checking, key.str(), node, true);
            addFault(checking, entry, RankWrongValue, startOf(key.source()),
                     !time.empty() ? time
                                   : unknownKeyMessage(key.str(), RenderKeys,
                                                       "a render has channel, mix, left, right and steps, and may have mute"));
        }
    }
    for (std::size_t k = 0; k < RenderKeys.size(); ++k) {
        const std::string_view key = RenderKeys[k];
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            if (k < RequiredRenderKeys) {
                addFault(checking, entry, RankMissingKey, entry,
                         "this render has no '" + std::string(key) + "': " + std::string(RenderKeyMeanings[k]));
            }
            continue;
        }
        if (key == "channel") {
            readChannel(checking, entry, *node, render);
        } else if (key == "mix") {
            readGain(checking, entry, key, *node, render.render.mixGain);
        } else if (key == "left") {
            readGain(checking, entry, key, *node, render.render.leftGain);
        } else if (key == "right") {
            readGain(checking, entry, key, *node, render.render.rightGain);
        } else if (key == "steps") {
            readSteps(checking, entry, *node, render);
        } else {
            readMute(checking, entry, *node, render.render.muted);
        }
    }
}

// Names that @name can stand for in the steps, whatever separates tokens.
bool isPatternName(std::string_view name)
{
    if (name.empty()) {
        return false;
    }
    for (const char c : name) {
        const bool letter = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        if (!letter && !(c >= '0' && c <= '9') && c != '_' && c != '-') {
            return false;
        }
    }
    return true;
}

void readPatternTable(Checking& checking, SourcePosition entry, const toml::node& node)
{
    PatternTable& table = checking.patterns;
    table.entry = entry;
    const auto* patterns = node.as_table();
    if (patterns == nullptr) {
        addFault(checking, entry, RankWrongValue, startOf(node.source()),
                 "'patterns' must be a table of named runs of tokens: begin it with [patterns], in single brackets, "
                 "then lines such as beat = \"E2 - E2 -\"");
        return;
    }
    for (const auto& [key, value] : *patterns) {
        const SourcePosition at = startOf(key.source());
        if (!isPatternName(key.str())) {
            addFault(checking, entry, RankWrongValue, at,
                     "pattern name " + quotedForMessage(key.str())
                         + " cannot follow @ in the steps: name a pattern with letters, digits, _ and - only");
            continue;
        }
        const auto* text = value.as_string();
        if (text == nullptr) {
            addFault(checking, entry, RankWrongValue, startOf(value.source()),
                     "a pattern is a string of step tokens, as in " + std::string(key.str()) + " = \"E2 - E2 -\"");
            continue;
        }
        const SourcePosition where = startOf(value.source());
        table.patterns.push_back({key.str(), text->get()});
        table.literals.push_back(offsetOf(checking.lines, where));
        table.places.push_back(where);
    }
}

// The faults the patterns have of their own, each where it stands.
void checkPatterns(Checking& checking)
{
    const PatternTable& table = checking.patterns;
    for (std::size_t p = 0; p < table.patterns.size(); ++p) {
        const StepFault& fault = checking.book.faults[p];
        if (fault.message.empty()) {
            continue;
        }
        const SourcePosition at =
            valuePosition(checking, table.places[p], table.literals[p], table.patterns[p].text, fault.offset);
        addFault(checking, Fault{table.entry, RankWrongValue, at, fault.message, p, fault.unknownPattern});
    }
}

// The codes the renderer reads, in storage of exactly that size, so that a
// read past them is a fault the memory checkers see.
std::vector<StepCode> rendererCodes(const std::vector<StepCode>& units, std::uint32_t capacity)
{
    const bool ended = units.size() < capacity;
    std::vector<StepCode> exact(units.size() + (ended ? 1 : 0), STEP_END);
    std::copy(units.begin(), units.end(), exact.begin());
    return exact;
}

// The voices of one render table, each a render of the song, with the
// table's warnings in the order they stand.
void expandRender(Checking& checking, std::size_t track, Song& song)
{
    RenderTable& table = checking.renders[track];
    if (!table.hasSteps || comesAfterTheFirstFault(checking, table.entry)) {
        return;
    }
    TrackExpansion expansion;
    const bool expanded = expandTrack(checking.book, table.steps, expansion);
    table.uses = std::move(expansion.uses);
    if (checking.recordOrigins) {
        table.program = std::move(expansion.program);
    }
    if (!expanded) {
        // A fault that is not the track's own was reported in its pattern.
        if (!expansion.fault.message.empty()) {
            const SourcePosition at =
                valuePosition(checking, table.stepsAt, table.literal, table.steps, expansion.fault.offset);
            addFault(checking, Fault{table.entry, RankWrongValue, at, expansion.fault.message, std::string_view::npos,
                                     expansion.fault.unknownPattern});
        }
        return;
    }
    // Once there is a fault, the song is refused: neither warnings nor renders.
    if (checking.first) {
        return;
    }
    if (song.renders.size() + expansion.voices.size() > SongMostRenders) {
        addFault(checking, table.entry, RankWrongValue, table.stepsAt,
                 "this track brings the song to " + std::to_string(song.renders.size() + expansion.voices.size())
                     + " renders, and a song holds at most " + std::to_string(SongMostRenders)
                     + " (each note of a chord is a render of its own)");
        return;
    }
    std::vector<std::pair<SourcePosition, std::string>> warnings;
    if (!table.channelWarning.empty()) {
        warnings.emplace_back(table.channelAt, table.channelWarning);
    }
    if (expansion.voices[0].empty()) {
        warnings.emplace_back(table.stepsAt, "warning: the steps of this render hold no unit, so it plays nothing");
    }
    std::sort(warnings.begin(), warnings.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    for (const auto& [at, warning] : warnings) {
        checking.warnings.push_back(diagnosticAt(checking.name, at, warning, Severity::Warning));
    }
    for (std::size_t voice = 0; voice < expansion.voices.size(); ++voice) {
        TrackSpec render = table.render;
        render.track = static_cast<std::int32_t>(track + 1);
        render.voice = static_cast<std::int32_t>(voice + 1);
        song.addRender(render, rendererCodes(expansion.voices[voice], checking.capacity.units));
    }
}

void readRenders(Checking& checking, const toml::node& node)
{
    const SourcePosition where = startOf(node.source());
    const auto* renders = node.as_array();
    if (renders == nullptr) {
        addFault(checking, where, RankWrongValue, where,
                 "'render' must be a list of tables: begin each one with [[render]], in double brackets");
        return;
    }
    if (renders->empty()) {
        addFault(checking, AfterEverything, RankWrongValue, where,
                 "no renders: a song needs at least one [[render]] table");
        return;
    }
    for (const toml::node& element : *renders) {
        const auto* table = element.as_table();
        if (table == nullptr) {
            const SourcePosition at = startOf(element.source());
            addFault(checking, at, RankWrongValue, at,
                     "a render must be a table of channel, mix, left, right and steps");
            continue;
        }
        if (comesAfterTheFirstFault(checking, startOf(table->source()))) {
            continue;
        }
        checking.renders.emplace_back();
        readRender(checking, *table, checking.renders.back());
    }
}

// --- the song's time ---

// A number for a message as written in the file: a decimal as its text,
// cut as a token is, an integer (which may be written in hexadecimal) by its
// value, and the others by name.
std::string writtenNumber(const Checking& checking, const toml::node& node)
{
    if (const auto* integer = node.as_integer()) {
        return std::to_string(integer->get());
    }
    if (const auto* floating = node.as_floating_point(); floating != nullptr && !std::isfinite(floating->get())) {
        const double value = floating->get();
        return std::isnan(value) ? "nan" : value < 0 ? "-inf" : "inf";
    }
    return shortenedForMessage(numberText(checking, node));
}

std::string timeKeyMessage(const Checking& checking, std::string_view key, const toml::node& value, bool inRender)
{
    // The value as written, as the example of what to write, when it would do.
    const bool swing = key == "swing";
    const double number = value.value<double>().value_or(0.0);
    const bool fits = swing ? number >= EvenSwing && number <= MostSwing : number >= SlowestTempo && number <= FastestTempo;
    const std::string example = value.is_number() && fits ? writtenNumber(checking, value) : "";
    const bool timeKey = key == "tempo" || swing || isTempoAlias(key);
    if (inRender && timeKey) {
        return timeInARenderMessage(key, example);
    }
    if (!inRender && isTempoAlias(key)) {
        return tempoAliasMessage(key, example);
    }
    return {};
}

// A value of the song's time: a number from `lowest` to `highest`, read
// from its decimal text as the C library reads a double, so that every
// target takes the same value. False, with the fault added, otherwise.
bool readTimeValue(Checking& checking, SourcePosition entry, std::string_view key, const toml::node& node,
                   double lowest, double highest, double& value)
{
    const SourcePosition where = startOf(node.source());
    if (const auto* integer = node.as_integer()) {
        value = static_cast<double>(integer->get());
    } else if (const auto* floating = node.as_floating_point()) {
        value = floating->get();
        if (std::isfinite(value) && readDouble(numberText(checking, node), value) != FloatReading::Read) {
            value = std::numeric_limits<double>::infinity();
        }
    } else {
        // "120" in quotes: the number it holds, without them.
        const auto* text = node.as_string();
        double quoted = 0.0;
        const bool number = text != nullptr && readDouble(text->get(), quoted) == FloatReading::Read && quoted >= lowest
                            && quoted <= highest;
        addFault(checking, entry, RankWrongValue, where,
                 number ? "'" + std::string(key) + "' is a number, not text: write " + std::string(key) + " = "
                              + shortenedForMessage(text->get()) + ", without quotes"
                        : wrongKindMessage(key));
        return false;
    }
    if (value >= lowest && value <= highest) {
        return true;
    }
    const std::string number = writtenNumber(checking, node);
    const std::string written = "'" + std::string(key) + "' = " + number + " is out of range: ";
    if (key == "tempo") {
        addFault(checking, entry, RankWrongValue, where,
                 written + "a tempo is 40 to 300 beats a minute, a beat being four units");
        return false;
    }
    std::string advice = "the first unit of each pair takes from 0.5 (even time) to 0.75 of the pair";
    if (value >= 50.0 && value <= 75.0) {
        advice += ": a share of " + number + " percent is swing = " + hundredthOfDecimal(numberText(checking, node));
    } else {
        advice += ", as in swing = 0.6";
    }
    addFault(checking, entry, RankWrongValue, where, written + advice);
    return false;
}

// The tempo and the swing, top-level keys that every track's length
// depends on: read before the patterns and the renders, wherever they stand.
void readSongTime(Checking& checking, const toml::table& root, Song& song)
{
    bool read = true;
    std::string setting;
    for (const std::string_view key : {std::string_view("tempo"), std::string_view("swing")}) {
        const auto found = root.find(key);
        if (found == root.end()) {
            continue;
        }
        const bool tempo = key == "tempo";
        double& value = tempo ? song.tempo : song.swing;
        read = readTimeValue(checking, startOf(found->first.source()), key, found->second,
                             tempo ? SlowestTempo : EvenSwing, tempo ? FastestTempo : MostSwing, value)
               && read;
        setting += (setting.empty() ? " at " : " and ") + std::string(key) + " " + writtenNumber(checking, found->second);
    }
    if (!read) {
        song.tempo = BuiltinTempo;
        song.swing = EvenSwing;
        // The most a track can hold, so that a song whose tempo or swing is
        // at fault is told that, not that a track is too long.
        checking.capacity = {static_cast<std::uint32_t>(unitsThatFit(timingOf(FastestTempo, EvenSwing))), {}};
        return;
    }
    song.timing = timingOf(song.tempo, song.swing);
    checking.capacity = {static_cast<std::uint32_t>(unitsThatFit(song.timing)), setting};
}

void readSong(Checking& checking, const toml::table& root, Song& song)
{
    // The time first, then the patterns, whatever their place: every
    // pattern and render is measured against the units the time leaves, and
    // the patterns' faults are known before any render is read.
    readSongTime(checking, root, song);
    if (const toml::node* patterns = root.get("patterns")) {
        readPatternTable(checking, startOf(root.find("patterns")->first.source()), *patterns);
    }
    checking.book = readPatterns(checking.patterns.patterns, checking.capacity);
    checkPatterns(checking);
    for (const auto& [key, node] : root) {
        const SourcePosition at = startOf(key.source());
        if (key.str() == "patterns" || key.str() == "tempo" || key.str() == "swing") {
            continue;
        }
        if (key.str() == "title") {
            if (const auto* title = node.as_string()) {
                song.title = title->get();
            } else {
                addFault(checking, at, RankWrongValue, startOf(node.source()), wrongKindMessage("title"));
            }
        } else if (key.str() == "render") {
            readRenders(checking, node);
        } else {
            const std::string time = timeKeyMessage(checking, key.str(), node, false);
            addFault(checking, at, RankWrongValue, at,
                     !time.empty() ? time
                                   : unknownKeyMessage(key.str(), SongKeys,
                                                       "a song has a title, a tempo, a swing, a [patterns] table and "
                                                       "[[render]] tables"));
        }
    }
    if (root.get("render") == nullptr) {
        addFault(checking, AfterEverything, RankWrongValue, {1, 1},
                 "no renders: a song needs at least one [[render]] table");
    }
    for (std::size_t track = 0; track < checking.renders.size(); ++track) {
        expandRender(checking, track, song);
    }
}

// Where pattern `pattern` is first used in the file, to say with a fault in
// it; false when nothing uses it. Uses within one text come in the order of
// the text, so only the first of each text is placed.
bool firstUseOf(const Checking& checking, std::size_t pattern, SourcePosition& first)
{
    bool found = false;
    const auto consider = [&](const std::vector<PatternUse>& uses, SourcePosition where, std::size_t literal,
                              std::string_view value) {
        for (const PatternUse& use : uses) {
            if (use.pattern == pattern) {
                const SourcePosition at = valuePosition(checking, where, literal, value, use.offset);
                if (!found || at < first) {
                    first = at;
                    found = true;
                }
                return;
            }
        }
    };
    const PatternTable& table = checking.patterns;
    for (std::size_t p = 0; p < table.patterns.size(); ++p) {
        consider(usesInPattern(checking.book, p), table.places[p], table.literals[p], table.patterns[p].text);
    }
    for (const RenderTable& render : checking.renders) {
        consider(render.uses, render.stepsAt, render.literal, render.steps);
    }
    return found;
}

// The message of a fault as reported: one inside a pattern says which, and
// where it is used.
std::string reportedMessage(const Checking& checking, const Fault& fault)
{
    const std::string message =
        fault.unknownPattern.empty() ? fault.message : unknownPatternAdvice(checking.book, fault.unknownPattern);
    if (fault.pattern == std::string_view::npos) {
        return message;
    }
    const std::string name = quotedForMessage(checking.patterns.patterns[fault.pattern].name);
    SourcePosition use;
    if (!firstUseOf(checking, fault.pattern, use)) {
        return "in pattern " + name + ", which no track uses: " + message;
    }
    return "in pattern " + name + ", used at " + std::to_string(use.line) + ":" + std::to_string(use.column) + ": "
           + message;
}

// --- origins ---

// The tokens of one text, read into `program` from the string `value`
// whose literal opens at `literal` in the file (at `where`), placed in the
// file, each with the units it makes.
std::vector<OriginToken> originTokens(const Checking& checking, const StepProgram& program, std::string_view value,
                                      std::size_t literal, SourcePosition where)
{
    const std::vector<std::size_t> inFile = literalOffsetsOfValue(checking.lines.text, literal, value);
    const auto placed = [&](std::size_t valueOffset) {
        return inFile.empty() ? where : positionOf(checking.lines, inFile[valueOffset]);
    };
    std::vector<OriginToken> tokens;
    tokens.reserve(program.items.size());
    // The groups open around the token at hand, and the units each has made
    // so far, once.
    std::vector<std::pair<std::size_t, std::uint32_t>> groups;
    const auto made = [&](std::uint32_t units) {
        if (!groups.empty()) {
            groups.back().second += units;
        }
    };
    for (const StepItem& item : program.items) {
        const SourcePosition begin = placed(item.offset);
        const SourcePosition end = placed(item.offset + item.length);
        switch (item.kind) {
        case StepItem::Kind::Unit:
            tokens.push_back({OriginToken::Kind::Unit, {begin, end}, 1, 0, 1, 0});
            made(1);
            break;
        case StepItem::Kind::Use: {
            const std::uint32_t units = checking.book.units[item.value];
            tokens.push_back({OriginToken::Kind::Use, {begin, end}, units, item.value, 1, 0});
            made(units);
            break;
        }
        case StepItem::Kind::Open:
            groups.emplace_back(tokens.size(), 0);
            tokens.push_back({OriginToken::Kind::Group, {begin, begin}, 0, 0, 1, 0});
            break;
        case StepItem::Kind::Close: {
            const auto [index, once] = groups.back();
            groups.pop_back();
            OriginToken& group = tokens[index];
            group.range.end = end;
            group.times = item.value;
            group.units = once * item.value;
            group.end = static_cast<std::uint32_t>(tokens.size());
            made(group.units);
            break;
        }
        }
    }
    return tokens;
}

void placeOrigins(const Checking& checking, SongOrigins& origins)
{
    const PatternTable& table = checking.patterns;
    origins.patterns.resize(table.patterns.size());
    for (std::size_t p = 0; p < table.patterns.size(); ++p) {
        origins.patterns[p] = originTokens(checking, checking.book.programs[p], table.patterns[p].text,
                                           table.literals[p], table.places[p]);
    }
    origins.tracks.resize(checking.renders.size());
    for (std::size_t track = 0; track < checking.renders.size(); ++track) {
        const RenderTable& render = checking.renders[track];
        origins.tracks[track] = originTokens(checking, render.program, render.steps, render.literal, render.stepsAt);
    }
}

// The song is refused, for this fault alone.
void refuse(SongReport& report, Diagnostic fault)
{
    report.diagnostics = {std::move(fault)};
}

bool readSongText(std::string_view text, const std::string& name, Song& song, SongReport& report,
                  SongOrigins* origins)
{
    song = Song{};
    report = SongReport{};
    if (text.size() > SongFileMaxBytes) {
        refuse(report, diagnosticAt(name, positionInRawText(text, SongFileMaxBytes),
                                    "the file is larger than 1 MB (1,048,576 bytes); a song is far smaller"));
        return false;
    }
    const std::size_t invalid = firstInvalidUtf8(text);
    if (invalid != std::string_view::npos) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[invalid])));
        refuse(report, diagnosticAt(name, positionInRawText(text, invalid),
                                    std::string("not UTF-8 text: byte ") + byte + " does not belong here"));
        return false;
    }
    const SourceLines lines = indexLines(text);
    toml::table document;
    SourcePosition where;
    std::string problem;
    if (!readTomlDocument(lines, name, document, where, problem)) {
        refuse(report, diagnosticAt(name, where, std::move(problem)));
        return false;
    }
    Checking checking{lines, name, origins != nullptr, {}, {}, {}, {}, {}, {}};
    readSong(checking, document, song);
    if (checking.first) {
        refuse(report, diagnosticAt(name, checking.first->where, reportedMessage(checking, *checking.first)));
        return false;
    }
    report.diagnostics = std::move(checking.warnings);
    if (origins != nullptr) {
        placeOrigins(checking, *origins);
    }
    return true;
}

} // namespace

bool parseSong(std::string_view text, const std::string& name, Song& song, SongReport& report)
{
    return readSongText(text, name, song, report, nullptr);
}

bool parseSong(std::string_view text, const std::string& name, Song& song, SongReport& report, SongOrigins& origins)
{
    origins = SongOrigins{};
    return readSongText(text, name, song, report, &origins);
}

std::vector<SourceRange> unitTokens(const SongOrigins& origins, std::size_t track, std::size_t unit)
{
    std::vector<SourceRange> chain;
    const std::vector<OriginToken>* tokens = &origins.tracks[track];
    std::size_t at = 0;
    std::size_t end = tokens->size();
    // Past the tokens before the unit, into the group, or the pattern, that
    // holds it, down to the token that made it.
    while (at < end) {
        const OriginToken& token = (*tokens)[at];
        if (unit >= token.units) {
            unit -= token.units;
            at = token.kind == OriginToken::Kind::Group ? token.end : at + 1;
        } else if (token.kind == OriginToken::Kind::Group) {
            unit %= token.units / token.times;
            end = token.end;
            ++at;
        } else {
            chain.push_back(token.range);
            if (token.kind == OriginToken::Kind::Unit) {
                return chain;
            }
            tokens = &origins.patterns[token.pattern];
            at = 0;
            end = tokens->size();
        }
    }
    return {};
}
