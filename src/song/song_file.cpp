#include "song/song_file.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <optional>

// The TOML reader is compiled into this file with the project's own flags
// (and sanitizers, in that build), and reports faults as results, not
// exceptions.
//
// Its internal checks are off. In this version a table header that opens on
// a character no key can begin with ("[=", "[[[", "[" and a line break)
// fails such a check, which would abort the program, although the reader then
// reports the header as the fault it is; and with NDEBUG the same check
// becomes an assumption the compiler may build on. Without either, the file
// gets its message.
#define TOML_HEADER_ONLY 1
#define TOML_EXCEPTIONS 0
#define TOML_ENABLE_FORMATTERS 0
#define TOML_ASSERT(expr) static_assert(true)
#ifdef NDEBUG
#define WAVE_SONG_FILE_NDEBUG
#undef NDEBUG
#endif
#include <toml++/toml.h>
#ifdef WAVE_SONG_FILE_NDEBUG
#define NDEBUG
#undef WAVE_SONG_FILE_NDEBUG
#endif

#include "song/float_text.h"
#include "song/source_text.h"
#include "song/step_text.h"
#include "song/toml_guard.h"
#include "sound/sound_constants.h"
#include "synth/track_renderer.h"

namespace {

constexpr std::array<std::string_view, 2> SongKeys = {"title", "render"};
constexpr std::array<std::string_view, 5> RenderKeys = {"channel", "mix", "left", "right", "steps"};

// How a missing key is explained.
constexpr std::array<std::string_view, 5> RenderKeyMeanings = {
    "the instrument, as in channel = 3",
    "the gain of the finished track in the mix, as in mix = 0.07",
    "the gain of every left sample, as in left = 1.0",
    "the gain of every right sample, as in right = 0.8",
    "the step tokens, as in steps = \"C4 - - .\"",
};

// One fault found while checking. The first one a reader meets is reported:
// the faults of one top-level entry (a render, the title) stand together in
// the order of the entries, and within an entry a wrong value comes before a
// missing key, which is only noticed at the entry's end.
struct Fault {
    SourcePosition entry;
    int rank = 0;
    SourcePosition where;
    std::string message;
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

// Only the first fault is kept, and no warning once there is one: a song
// of a million faults is refused in the memory of one.
struct Checking {
    const SourceLines& lines;
    std::string name;
    std::optional<Fault> first;
    std::vector<std::string> warnings;
};

SourcePosition startOf(const toml::source_region& region)
{
    return {region.begin.line, region.begin.column};
}

void addFault(Checking& checking, SourcePosition entry, int rank, SourcePosition where, std::string message)
{
    Fault fault{entry, rank, where, std::move(message)};
    if (!checking.first || reportedBefore(fault, *checking.first)) {
        checking.first = std::move(fault);
    }
    checking.warnings = {};
}

// The number of single-character edits between two short words, capped.
std::size_t editDistance(std::string_view a, std::string_view b)
{
    if (a.size() > 32 || b.size() > 32) {
        return 99;
    }
    std::array<std::size_t, 33> previous{};
    std::array<std::size_t, 33> current{};
    for (std::size_t j = 0; j <= b.size(); ++j) {
        previous[j] = j;
    }
    for (std::size_t i = 1; i <= a.size(); ++i) {
        current[0] = i;
        for (std::size_t j = 1; j <= b.size(); ++j) {
            const std::size_t change = previous[j - 1] + (a[i - 1] == b[j - 1] ? 0 : 1);
            current[j] = std::min({change, previous[j] + 1, current[j - 1] + 1});
        }
        previous = current;
    }
    return previous[b.size()];
}

template <std::size_t Count>
std::string unknownKeyMessage(std::string_view key, const std::array<std::string_view, Count>& known,
                              const std::string& whatIsKnown)
{
    for (const std::string_view candidate : known) {
        if (editDistance(key, candidate) <= 2) {
            return "unknown key " + quotedForMessage(key) + ": did you mean '" + std::string(candidate) + "'?";
        }
    }
    return "unknown key " + quotedForMessage(key) + ": " + whatIsKnown;
}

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
        addFault(checking, entry, RankWrongValue, where, quotedKey + " must be a number, as in " + std::string(key) + " = 0.5");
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

bool readChannel(Checking& checking, SourcePosition entry, const toml::node& node, std::int32_t& channel)
{
    const SourcePosition where = startOf(node.source());
    const auto* integer = node.as_integer();
    if (integer == nullptr) {
        addFault(checking, entry, RankWrongValue, where, "'channel' must be a whole number, as in channel = 3");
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
    if (channel > HighestRenderedChannel && !checking.first) {
        checking.warnings.push_back(locatedMessage(checking.name, where,
                                            "warning: channel " + std::to_string(channel)
                                                + " is above 16, so the renderer skips this render, as the player would"));
    }
    return true;
}

// The codes the renderer reads, in storage of exactly that size, so that a
// read past them is a fault the memory checkers see.
std::vector<StepCode> rendererCodes(std::vector<StepCode> units)
{
    if (units.size() < static_cast<std::size_t>(SND_UNIT_NUM)) {
        units.push_back(STEP_END);
    }
    std::vector<StepCode> exact;
    exact.assign(units.begin(), units.end());
    return exact;
}

bool readSteps(Checking& checking, SourcePosition entry, const toml::node& node, std::vector<StepCode>& steps)
{
    const SourcePosition where = startOf(node.source());
    const auto* text = node.as_string();
    if (text == nullptr) {
        addFault(checking, entry, RankWrongValue, where,
                 "'steps' must be a string of step tokens, as in steps = \"C4 - - .\"");
        return false;
    }
    const std::string_view value = text->get();
    std::vector<StepCode> units;
    StepTextProblem problem;
    if (!readStepText(value, units, problem)) {
        const std::size_t literal = offsetOf(checking.lines, where);
        const std::size_t token = literalOffsetOfValueByte(checking.lines.text, literal, value, problem.offset);
        const SourcePosition tokenAt = token == std::string_view::npos ? where : positionOf(checking.lines, token);
        addFault(checking, entry, RankWrongValue, tokenAt, problem.message);
        return false;
    }
    steps = rendererCodes(std::move(units));
    return true;
}

void readRender(Checking& checking, const toml::table& table, SongRender& render)
{
    const SourcePosition entry = startOf(table.source());
    for (const auto& [key, node] : table) {
        if (!isOneOf(key.str(), RenderKeys)) {
            addFault(checking, entry, RankWrongValue, startOf(key.source()),
                     unknownKeyMessage(key.str(), RenderKeys, "a render has channel, mix, left, right and steps"));
        }
    }
    for (std::size_t k = 0; k < RenderKeys.size(); ++k) {
        const std::string_view key = RenderKeys[k];
        const toml::node* node = table.get(key);
        if (node == nullptr) {
            addFault(checking, entry, RankMissingKey, entry,
                     "this render has no '" + std::string(key) + "': " + std::string(RenderKeyMeanings[k]));
            continue;
        }
        if (key == "channel") {
            readChannel(checking, entry, *node, render.channel);
        } else if (key == "mix") {
            readGain(checking, entry, key, *node, render.mixGain);
        } else if (key == "left") {
            readGain(checking, entry, key, *node, render.leftGain);
        } else if (key == "right") {
            readGain(checking, entry, key, *node, render.rightGain);
        } else {
            readSteps(checking, entry, *node, render.steps);
        }
    }
}

void readRenders(Checking& checking, const toml::node& node, Song& song)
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
        SongRender render;
        readRender(checking, *table, render);
        if (!checking.first) {
            song.renders.push_back(std::move(render));
        }
    }
}

void readSong(Checking& checking, const toml::table& root, Song& song)
{
    for (const auto& [key, node] : root) {
        const SourcePosition at = startOf(key.source());
        if (key.str() == "title") {
            if (const auto* title = node.as_string()) {
                song.title = title->get();
            } else {
                addFault(checking, at, RankWrongValue, startOf(node.source()),
                         "'title' must be a string, as in title = \"My piece\"");
            }
        } else if (key.str() == "render") {
            readRenders(checking, node, song);
        } else {
            addFault(checking, at, RankWrongValue, at,
                     unknownKeyMessage(key.str(), SongKeys, "a song has a title and [[render]] tables"));
        }
    }
    if (root.get("render") == nullptr) {
        addFault(checking, AfterEverything, RankWrongValue, {1, 1},
                 "no renders: a song needs at least one [[render]] table");
    }
}

} // namespace

bool parseSong(std::string_view text, const std::string& name, Song& song, SongReport& report)
{
    song = Song{};
    report = SongReport{};
    if (text.size() > SongFileMaxBytes) {
        report.problem = locatedMessage(name, positionInRawText(text, SongFileMaxBytes),
                                        "the file is larger than 1 MB (1,048,576 bytes); a song is far smaller");
        return false;
    }
    const std::size_t invalid = firstInvalidUtf8(text);
    if (invalid != std::string_view::npos) {
        char byte[8];
        std::snprintf(byte, sizeof byte, "0x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[invalid])));
        report.problem = locatedMessage(name, positionInRawText(text, invalid),
                                 std::string("not UTF-8 text: byte ") + byte + " does not belong here");
        return false;
    }
    const SourceLines lines = indexLines(text);
    TomlHazard hazard;
    if (!tomlTextIsSafe(text, hazard)) {
        report.problem = locatedMessage(name, positionOf(lines, hazard.offset), hazard.message);
        return false;
    }
    toml::parse_result parsed = toml::parse(text, std::string_view(name));
    if (!parsed) {
        const toml::parse_error& error = parsed.error();
        // Its description may quote the text, control characters and all.
        report.problem =
            locatedMessage(name, startOf(error.source()), "not valid TOML: " + printableText(error.description()));
        return false;
    }
    Checking checking{lines, name, {}, {}};
    readSong(checking, parsed.table(), song);
    if (checking.first) {
        report.problem = locatedMessage(name, checking.first->where, checking.first->message);
        return false;
    }
    report.warnings = std::move(checking.warnings);
    return true;
}
