/*
 * Turns the step texts of patterns and tracks into rows of step codes, one row per voice.
 * readPatterns comes first: it reads every pattern into a flat list of items, then resolves the
 * patterns depth first, so that each is counted after those it uses. expandTrack reads a track's
 * text the same way and makes its units only once their count is known to fit the capacity, so a
 * short text of nested repeats cannot fill the memory. Both work on the PatternBook, which keeps
 * each pattern's expansion from its first use on.
 */
#include "reader/step_expansion.h"

#include <algorithm>
#include <map>

#include "reader/near_words.h"
#include "reader/source_text.h"
#include "reader/step_text.h"
#include "sound/sound_constants.h"

namespace {

// The bar | parts tokens just as a blank does, so C4|D4 is two tokens.
bool isSeparator(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f' || c == '|';
}

// A parenthesis ends a token without a blank before it, so "C4)" is the token C4 followed by a
// closing parenthesis.
bool endsToken(char c)
{
    return isSeparator(c) || c == '(' || c == ')';
}

// Compared by hand because std::isdigit depends on the locale and may not be given a negative
// char, which a byte of a UTF-8 character can be.
bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Takes 64 bits so that a total beyond the capacity, which may not fit 32 bits, still prints in
// full.
std::string number(std::uint64_t value)
{
    return std::to_string(value);
}

using NameIndex = std::map<std::string_view, std::size_t>;

// --- reading a text into its items ---

struct Reading {
    std::string_view text;
    const NameIndex& names;
    const StepCapacity& capacity;
    // Filled item by item; after a fault it holds what was read before it, and its open groups are
    // not yet linked to a close.
    StepProgram& program;
    StepFault& fault;
    // Indexes into program.items of the Open items still waiting for their parenthesis, innermost
    // last.
    std::vector<std::size_t> openGroups;
};

// Replaces the whole fault and returns false, so that a reader can refuse and leave in one
// statement. The reader's position is left where it was.
bool refuse(Reading& reading, std::size_t offset, std::string message)
{
    reading.fault = {offset, std::move(message)};
    return false;
}

std::size_t tokenEnd(std::string_view text, std::size_t at)
{
    while (at < text.size() && !endsToken(text[at])) {
        ++at;
    }
    return at;
}

// What `value` means depends on the kind: for a Unit the index of its first code, for an Open the
// index of its Close, for a Close the times the group plays, for a Use the index of the pattern.
void addItem(Reading& reading, StepItem::Kind kind, std::size_t offset, std::size_t end, std::uint32_t value)
{
    StepItem item;
    item.kind = kind;
    item.offset = static_cast<std::uint32_t>(offset);
    item.length = static_cast<std::uint32_t>(end - offset);
    item.value = value;
    reading.program.items.push_back(item);
}

std::string unknownPatternFault(std::string_view name)
{
    return "no pattern named " + quotedForMessage(name);
}

// Needs `at` on the @ and moves it past the name only on success. The item holds the pattern's
// index, not its name, so later steps need no lookup.
bool readUse(Reading& reading, std::size_t& at)
{
    const std::size_t end = tokenEnd(reading.text, at + 1);
    const std::string_view name = reading.text.substr(at + 1, end - at - 1);
    if (name.empty()) {
        return refuse(reading, at, "'@' stands for a pattern's name: write @beat to play the pattern beat of the [patterns] table");
    }
    const auto found = reading.names.find(name);
    if (found == reading.names.end()) {
        refuse(reading, at, unknownPatternFault(name));
        // Set after refuse, which would otherwise wipe it by assigning a new fault.
        reading.fault.unknownPattern = name;
        return false;
    }
    addItem(reading, StepItem::Kind::Use, at, end, static_cast<std::uint32_t>(found->second));
    at = end;
    return true;
}

bool openGroup(Reading& reading, std::size_t& at)
{
    // This limit also bounds the nested calls of countItems and expandItems, which go one call
    // deeper for each group.
    if (reading.openGroups.size() == MostGroupDepth) {
        return refuse(reading, at, "groups stand at most " + number(MostGroupDepth) + " deep inside one another, and this ( would be the "
                                       + number(MostGroupDepth + 1) + "th");
    }
    // The index is taken before the item is added, so it is that of the Open itself. Its value
    // stays 0 until closeGroup fills it in.
    reading.openGroups.push_back(reading.program.items.size());
    addItem(reading, StepItem::Kind::Open, at, at + 1, 0);
    ++at;
    return true;
}

constexpr std::string_view GroupExample = "as in ( C4 D4 )*2";

// ")*N": the count follows the parenthesis at once, and ends the token.
bool closeGroup(Reading& reading, std::size_t& at)
{
    const std::string_view text = reading.text;
    if (reading.openGroups.empty()) {
        return refuse(reading, at, "this ) closes no group: a group opens with ( and closes with )*N, " + std::string(GroupExample));
    }
    if (at + 1 == text.size() || text[at + 1] != '*') {
        // Looks past blanks and tabs for a star, only to give ") *2" a message of its own; it is
        // refused either way.
        std::size_t next = at + 1;
        while (next < text.size() && (text[next] == ' ' || text[next] == '\t')) {
            ++next;
        }
        if (next > at + 1 && next < text.size() && text[next] == '*') {
            return refuse(reading, at, "write a group's count right after its parenthesis, without a space: )*N, " + std::string(GroupExample));
        }
        return refuse(reading, at, "a group closes with )*N, the times it plays, " + std::string(GroupExample));
    }
    // When the text ends right after the star, at + 2 is the text's size: tokenEnd returns it
    // unchanged and substr gives an empty view, which is refused below.
    const std::size_t end = tokenEnd(text, at + 2);
    const std::string_view digits = text.substr(at + 2, end - at - 2);
    const std::string written = quotedForMessage(text.substr(at, end - at));
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), isDigit)) {
        return refuse(reading, at, "the count in " + written + " is not a whole number: a group closes with )*N, " + std::string(GroupExample));
    }
    // Leading zeros are dropped so that the length can be compared below: "007" leaves "7". For
    // "00" the search gives npos, which min turns into the size, leaving nothing, and so a count
    // of zero.
    const std::size_t significant = std::min(digits.find_first_not_of('0'), digits.size());
    const std::string_view value = digits.substr(significant);
    if (value.empty()) {
        return refuse(reading, at, written + " would play the group no time at all: a group plays at least once; put # before "
                                   "tokens to leave them out");
    }
    const std::uint32_t most = reading.capacity.units;
    // The length is compared first, so that std::stoul is not given a number too long for it. With
    // a most of 1000, "10000" is refused for its five digits and "9999" for its value.
    if (value.size() > number(most).size() || std::stoul(std::string(value)) > most) {
        return refuse(reading, at, written + " is more times than a track has units: a group plays at most "
                                   + number(most) + " times" + reading.capacity.setting);
    }
    const std::size_t open = reading.openGroups.back();
    reading.openGroups.pop_back();
    // Links the Open to the Close that is added next, whose index is the present size. The two
    // lines must stay in this order.
    reading.program.items[open].value = static_cast<std::uint32_t>(reading.program.items.size());
    addItem(reading, StepItem::Kind::Close, at, end, static_cast<std::uint32_t>(std::stoul(std::string(value))));
    at = end;
    return true;
}

// `codes` is a buffer lent by readProgram and used again for each token. All it holds after
// readUnitToken is appended to the program, so it must then hold this token's codes alone.
bool readUnit(Reading& reading, std::size_t& at, std::vector<StepCode>& codes)
{
    const std::size_t end = tokenEnd(reading.text, at);
    const std::string_view token = reading.text.substr(at, end - at);
    // A lone star is not taken for a count, and outside a group neither is "*2": both go on to
    // readUnitToken.
    const bool count = token.size() > 1 && token[0] == '*' && std::all_of(token.begin() + 1, token.end(), isDigit);
    if (count && !reading.openGroups.empty()) {
        // "( C4 E4 *2": the count of the group that is open, without its ).
        return refuse(reading, at, quotedForMessage(token) + " stands apart from its group: close the group with )"
                                       + shortenedForMessage(token) + " right after its last token, "
                                       + std::string(GroupExample));
    }
    std::string problem;
    if (!readUnitToken(reading.text.substr(at, end - at), codes, problem)) {
        return refuse(reading, at, std::move(problem));
    }
    StepProgram& program = reading.program;
    // The size of program.codes is taken before the codes are appended, so it is the index of this
    // unit's first code; width then tells how many belong to it.
    addItem(reading, StepItem::Kind::Unit, at, end, static_cast<std::uint32_t>(program.codes.size()));
    program.items.back().width = static_cast<std::uint8_t>(codes.size());
    program.codes.insert(program.codes.end(), codes.begin(), codes.end());
    at = end;
    return true;
}

// Reads `text` into `program`, as far as its first fault.
bool readProgram(std::string_view text, const NameIndex& names, const StepCapacity& capacity, StepProgram& program,
                 StepFault& fault)
{
    Reading reading{text, names, capacity, program, fault, {}};
    std::vector<StepCode> codes;
    std::size_t at = 0;
    // Every branch that succeeds moves `at` on by at least one character, which is what ends the
    // loop. A new kind of token must do so too.
    while (at < text.size()) {
        const char c = text[at];
        bool read = true;
        if (isSeparator(c)) {
            ++at;
        } else if (c == '#') {
            // A comment runs to the end of its line; the newline itself is left for the next
            // round, which skips it as a separator. A # inside a token, as in C#4, begins no
            // comment, because readUnit has already taken the whole token.
            const std::size_t lineEnd = text.find('\n', at);
            at = lineEnd == std::string_view::npos ? text.size() : lineEnd;
        } else if (c == '(') {
            read = openGroup(reading, at);
        } else if (c == ')') {
            read = closeGroup(reading, at);
        } else if (c == '@') {
            read = readUse(reading, at);
        } else {
            read = readUnit(reading, at, codes);
        }
        if (!read) {
            return false;
        }
    }
    if (!reading.openGroups.empty()) {
        // Of several open groups the outermost is named, since front() is the one opened first.
        return refuse(reading, program.items[reading.openGroups.front()].offset,
                      "this ( is never closed: end the group with )*N, the times it plays, " + std::string(GroupExample));
    }
    return true;
}

// Uses are listed as written, in the order of the text: one inside a group counts once, however
// often the group plays. A program cut short by a fault gives the uses before it.
std::vector<PatternUse> usesIn(const StepProgram& program)
{
    std::vector<PatternUse> uses;
    for (const StepItem& item : program.items) {
        if (item.kind == StepItem::Kind::Use) {
            uses.push_back({item.value, item.offset});
        }
    }
    return uses;
}

// --- counting, then expanding ---

// The count of the units of a track's or a pattern's text, and the fault
// it may find, which says which of the two holds too many.
struct Counting {
    const PatternBook& book;
    bool track;
    // For a pattern this is its entry in the book, so a fault found while counting is stored there
    // directly.
    StepFault& fault;
};

bool tooLong(Counting& counting, std::size_t offset, const std::string& what)
{
    const StepCapacity& capacity = counting.book.capacity;
    const std::string most = number(capacity.units);
    const std::string holder = counting.track ? "a track holds at most " + most + capacity.setting
                                              : "a pattern holds at most " + most + ", as a track does" + capacity.setting;
    counting.fault = {offset, "more than " + most + " units: " + holder + ", and " + what};
    return false;
}

// Counts the units of items [begin, end) of `program` (read from `text`)
// onto `count`, the uses by the units the book counted for their patterns:
// false at the first unit beyond the capacity, or a use of a pattern that
// cannot be used. Each item is visited once.
bool countItems(Counting& counting, const StepProgram& program, std::string_view text, std::size_t begin,
                std::size_t end, std::uint32_t& count)
{
    const PatternBook& book = counting.book;
    const std::uint32_t capacity = book.capacity.units;
    // There is no step in the loop head, because an Open jumps past its whole group while the
    // other items move on by one.
    for (std::size_t i = begin; i < end;) {
        const StepItem& item = program.items[i];
        const auto token = [&] { return quotedForMessage(text.substr(item.offset, item.length)); };
        switch (item.kind) {
        case StepItem::Kind::Unit:
            // Checked before adding, so `count` never passes the capacity and cannot overflow. The
            // unit that fills the last place is still accepted.
            if (count == capacity) {
                return tooLong(counting, item.offset, token() + " would be unit " + number(std::uint64_t{capacity} + 1));
            }
            ++count;
            ++i;
            break;
        case StepItem::Kind::Open: {
            const StepItem& close = program.items[item.value];
            // The group is counted from 0, not from `count`, so that its length can be multiplied
            // by the times it plays.
            std::uint32_t inner = 0;
            if (!countItems(counting, program, text, i + 1, item.value, inner)) {
                return false;
            }
            // Worked out in 64 bits, because two numbers within the capacity can have a product
            // beyond 32 bits: 70000 times 70000 is 4900000000. With count 4, inner 3 and 2 times
            // the total is 10.
            const std::uint64_t total = count + std::uint64_t{close.value} * inner;
            if (total > capacity) {
                return tooLong(counting, close.offset,
                               "this group of " + number(inner) + " units played " + number(close.value)
                                   + " times would end at unit " + number(total));
            }
            count = static_cast<std::uint32_t>(total);
            i = item.value + 1;
            break;
        }
        case StepItem::Kind::Use: {
            const std::size_t pattern = item.value;
            // Gives a fault with a place but an empty message. Only a track gets here, since
            // finishPattern counts a pattern only when all it uses is usable; the reason stands in
            // the faults of the patterns.
            if (!book.usable[pattern]) {
                counting.fault = {item.offset, {}};
                return false;
            }
            const std::uint64_t total = std::uint64_t{count} + book.units[pattern];
            if (total > capacity) {
                return tooLong(counting, item.offset,
                               token() + ", " + number(book.units[pattern]) + " units, would end at unit " + number(total));
            }
            count = static_cast<std::uint32_t>(total);
            ++i;
            break;
        }
        // Not reached in a balanced program, as an Open jumps past its Close; it is handled so
        // that the switch covers every kind.
        case StepItem::Kind::Close:
            ++i;
            break;
        }
    }
    return true;
}

// Appends copies of what `values` holds from `start` on until it holds
// `times` of them in a row.
template <typename Value>
void repeatTail(std::vector<Value>& values, std::size_t start, std::uint32_t times)
{
    // Taken before the resize, which changes the size. With a b c, start 1 and times 3 the length
    // is 2, the size grows from 3 to 7, and copies go to 3 and 5: a b c b c b c.
    const std::size_t length = values.size() - start;
    if (length == 0 || times < 2) {
        return;
    }
    values.resize(values.size() + length * (times - 1));
    // The first run is in place already, so the copies start at 1. Each goes to a stretch of its
    // own after the source, so the ranges do not overlap.
    for (std::uint32_t t = 1; t < times; ++t) {
        std::copy_n(values.begin() + static_cast<std::ptrdiff_t>(start), length,
                    values.begin() + static_cast<std::ptrdiff_t>(start + length * t));
    }
}

// Declared ahead because the calls form a ring: expandPattern, expandItems, appendPattern and
// expandPattern again. The ring ends because resolve lets no circle through and limits the depth.
void expandPattern(PatternBook& book, std::size_t pattern);

// Appends the units of pattern `pattern` to `units`.
void appendPattern(PatternBook& book, std::size_t pattern, StepUnits& units)
{
    if (book.units[pattern] == 0) {
        return;
    }
    expandPattern(book, pattern);
    // The reference holds because readPatterns gave expansions its full size; adding to that
    // vector during an expansion would break it.
    const StepUnits& expansion = book.expansions[pattern];
    units.widths.insert(units.widths.end(), expansion.widths.begin(), expansion.widths.end());
    units.codes.insert(units.codes.end(), expansion.codes.begin(), expansion.codes.end());
}

// Appends the units of items [begin, end) of `program`, which countItems
// found to fit: a group's units are made once and copied for its repeats, a
// pattern's are copied from its expansion.
void expandItems(PatternBook& book, const StepProgram& program, std::size_t begin, std::size_t end, StepUnits& units)
{
    for (std::size_t i = begin; i < end;) {
        const StepItem& item = program.items[i];
        switch (item.kind) {
        case StepItem::Kind::Unit:
            units.widths.push_back(item.width);
            units.codes.insert(units.codes.end(), program.codes.begin() + item.value,
                               program.codes.begin() + item.value + item.width);
            ++i;
            break;
        case StepItem::Kind::Open: {
            // The times stand in the Close, which the Open's value points to.
            const std::uint32_t times = program.items[item.value].value;
            // Widths and codes are marked and repeated apart, because a chord has one width but
            // several codes. A note and a chord of three played twice make 4 widths and 8 codes.
            const std::size_t widths = units.widths.size();
            const std::size_t codes = units.codes.size();
            expandItems(book, program, i + 1, item.value, units);
            repeatTail(units.widths, widths, times);
            repeatTail(units.codes, codes, times);
            i = item.value + 1;
            break;
        }
        case StepItem::Kind::Use:
            appendPattern(book, item.value, units);
            ++i;
            break;
        case StepItem::Kind::Close:
            ++i;
            break;
        }
    }
}

// Makes the expansion of usable pattern `pattern`, once.
void expandPattern(PatternBook& book, std::size_t pattern)
{
    // Patterns used many times are expanded once and then copied. Only patterns that came out
    // usable may be given here, since countItems has shown that their units fit.
    if (book.expanded[pattern]) {
        return;
    }
    StepUnits units;
    units.widths.reserve(book.units[pattern]);
    const StepProgram& program = book.programs[pattern];
    expandItems(book, program, 0, program.items.size(), units);
    book.expansions[pattern] = std::move(units);
    book.expanded[pattern] = true;
}

// --- checking the patterns ---

enum class Visit { NotYet, Under, Done };

struct Resolving {
    PatternBook& book;
    // NotYet is a pattern not reached, Under one still on the path, Done one whose results in the
    // book are final. Meeting an Under pattern again is what reveals a circle.
    std::vector<Visit> visits;
    /// The patterns being resolved, outermost first.
    std::vector<std::size_t> path;
};

std::string patternName(const PatternBook& book, std::size_t pattern)
{
    return "@" + shortenedForMessage(book.patterns[pattern].name);
}

// The patterns of a circle shown in its message, the first of them counted:
// a circle through thousands is told by its first few and how many more.
constexpr std::size_t MostCircleShown = 8;

// Needs `back` to be on the path: the circle runs from its place there to the path's end, and the
// message then names it once more to close it.
std::string circleMessage(const Resolving& resolving, std::size_t back)
{
    const PatternBook& book = resolving.book;
    const std::string name = quotedForMessage(book.patterns[back].name);
    // When the pattern now being checked is itself the one met again, the circle has a single
    // member, which gets a simpler message.
    if (resolving.path.back() == back) {
        return "pattern " + name + " uses itself, which would never end: to play it again, repeat it where it is used, as in ( "
               + patternName(book, back) + " )*2";
    }
    std::string circle;
    const auto first = static_cast<std::size_t>(std::find(resolving.path.begin(), resolving.path.end(), back)
                                                - resolving.path.begin());
    const std::size_t length = resolving.path.size() - first;
    for (std::size_t p = first; p < first + std::min(length, MostCircleShown); ++p) {
        circle += patternName(book, resolving.path[p]) + " -> ";
    }
    // For a circle of 10 the first 8 are named and "(2 more patterns)" stands for the rest.
    if (length > MostCircleShown) {
        circle += "(" + number(length - MostCircleShown) + " more patterns) -> ";
    }
    return "pattern " + name + " leads back to itself, " + circle + patternName(book, back)
           + ", which would never end: a pattern cannot stand inside itself";
}

void faultPattern(PatternBook& book, std::size_t pattern, std::size_t offset, std::string message)
{
    book.faults[pattern] = {offset, std::move(message)};
}

std::string tooDeepMessage(const PatternBook& book, std::size_t used)
{
    return patternName(book, used) + " here would put more than " + number(MostPatternDepth)
           + " patterns inside one another, the most that may stand so";
}

// Pattern `pattern` checked once every pattern it uses is: its units, when
// it is usable.
void finishPattern(Resolving& resolving, std::size_t pattern, bool usable, std::size_t depth)
{
    PatternBook& book = resolving.book;
    if (usable) {
        std::uint32_t count = 0;
        Counting counting{book, false, book.faults[pattern]};
        const StepProgram& program = book.programs[pattern];
        usable = countItems(counting, program, book.patterns[pattern].text, 0, program.items.size(), count);
        // Stored even when the count failed, when it is only the part counted so far; readers must
        // look at `usable` first.
        book.units[pattern] = count;
    }
    book.usable[pattern] = usable;
    book.depths[pattern] = depth;
    resolving.visits[pattern] = Visit::Done;
    // Takes the pattern off the path that `enter` put it on. That works because patterns finish in
    // the reverse order of their entry, in step with the stack in resolve.
    resolving.path.pop_back();
}

// Checks `root` and every pattern it leads to, depth first, each pattern
// after those it uses. The path is kept on the heap, not in nested calls:
// patterns may lead on through many before one is found too deep.
void resolve(Resolving& resolving, std::size_t root)
{
    PatternBook& book = resolving.book;
    struct Step {
        std::size_t pattern;
        // The next item to look at, kept here so that the pattern goes on from the same place
        // after a detour into one it uses.
        std::size_t item;
        // How many patterns stand inside one another from this one down, itself included: 1 with
        // no uses, 2 when it uses one of depth 1.
        std::size_t depth;
        bool usable;
    };
    std::vector<Step> steps;
    const auto enter = [&](std::size_t pattern) {
        resolving.visits[pattern] = Visit::Under;
        resolving.path.push_back(pattern);
        // A pattern whose text could not be read starts as unusable, so its unfinished items are
        // never walked or counted.
        steps.push_back({pattern, 0, 1, book.faults[pattern].message.empty()});
    };
    enter(root);
    while (!steps.empty()) {
        // A reference into the vector: `enter` may move the elements, so nothing after that call
        // may use `step` in the same round.
        Step& step = steps.back();
        const std::vector<StepItem>& items = book.programs[step.pattern].items;
        // An unusable pattern is finished at once, without looking at its other items, so it keeps
        // its first fault.
        if (!step.usable || step.item == items.size()) {
            finishPattern(resolving, step.pattern, step.usable, step.depth);
            steps.pop_back();
            continue;
        }
        const StepItem& item = items[step.item];
        // Only a pattern's index when the item is a Use, so the kind is tested before it is used
        // as one.
        const std::size_t used = item.value;
        if (item.kind != StepItem::Kind::Use) {
            ++step.item;
        } else if (resolving.visits[used] == Visit::Under) {
            // The fault goes to the pattern that closes the circle. If a uses b and b uses a,
            // starting from a, b gets the message and a becomes unusable without one.
            faultPattern(book, step.pattern, item.offset, circleMessage(resolving, used));
            step.usable = false;
        } else if (resolving.visits[used] == Visit::NotYet) {
            // This use is taken up again once the pattern it uses is done.
            enter(used);
        } else if (!book.usable[used]) {
            // No message is written here: the fault belongs to the pattern below, and repeating it
            // at each user would bury it.
            step.usable = false;
        } else {
            // The deepest use decides. The used pattern is Done by now, so its depth is final.
            step.depth = std::max(step.depth, 1 + book.depths[used]);
            if (step.depth > MostPatternDepth) {
                faultPattern(book, step.pattern, item.offset, tooDeepMessage(book, used));
                step.usable = false;
            }
            ++step.item;
        }
    }
}

// The units of a track, voice by voice: voice k plays the k-th note of a
// chord and rests where a chord has fewer notes; a hold or a rest is every
// voice's.
std::vector<std::vector<StepCode>> voicesOf(const StepUnits& units)
{
    // The widest chord sets the number of voices. A track without units still has one voice, which
    // is empty.
    const std::size_t voices =
        units.widths.empty() ? 1 : *std::max_element(units.widths.begin(), units.widths.end());
    std::vector<std::vector<StepCode>> codes(voices);
    for (std::vector<StepCode>& voice : codes) {
        voice.reserve(units.widths.size());
    }
    std::size_t at = 0;
    for (const std::uint8_t width : units.widths) {
        // Relies on every unit having at least one code; `at` moves on by the unit's width, since
        // codes of all units lie end to end.
        const StepCode first = units.codes[at];
        const bool everyVoice = first == STEP_HOLD || first == STEP_REST;
        for (std::size_t k = 0; k < voices; ++k) {
            // With widths 1 and 3 and codes a, b c d, voice 0 gets a b, voice 1 a rest and c,
            // voice 2 a rest and d. Every voice gets one code per unit, so all stay equally long.
            codes[k].push_back(everyVoice ? first : k < width ? units.codes[at + k] : STEP_REST);
        }
        at += width;
    }
    return codes;
}

} // namespace

PatternBook readPatterns(std::span<const StepPattern> patterns, const StepCapacity& capacity)
{
    PatternBook book;
    const std::size_t count = patterns.size();
    book.capacity = capacity;
    book.patterns.assign(patterns.begin(), patterns.end());
    book.programs.resize(count);
    book.faults.resize(count);
    book.usable.assign(count, false);
    book.units.assign(count, 0);
    book.depths.assign(count, 0);
    book.expanded.assign(count, false);
    book.expansions.resize(count);
    for (std::size_t p = 0; p < count; ++p) {
        // All names go in before any text is read, so a pattern may use one that stands later. For
        // a name given twice emplace keeps the first. The keys are views of the caller's
        // characters, which must outlive the book.
        book.names.emplace(patterns[p].name, p);
    }
    for (std::size_t p = 0; p < count; ++p) {
        readProgram(patterns[p].text, book.names, book.capacity, book.programs[p], book.faults[p]);
    }
    // Starts only when every program is read, because resolving follows uses into any of them.
    Resolving resolving{book, std::vector<Visit>(count, Visit::NotYet), {}};
    for (std::size_t p = 0; p < count; ++p) {
        // A pattern already reached through an earlier one is done, so each is resolved once.
        if (resolving.visits[p] == Visit::NotYet) {
            resolve(resolving, p);
        }
    }
    return book;
}

std::string unknownPatternAdvice(const PatternBook& book, std::string_view name)
{
    const std::string fault = unknownPatternFault(name);
    if (book.patterns.empty()) {
        return fault + ": name a run of tokens in a [patterns] table, as in beat = \"E2 - E2 -\", and use it as @beat";
    }
    // Goes through the names in sorted order and offers the first that is near, not the nearest.
    for (const auto& [known, index] : book.names) {
        if (isNearWord(name, known)) {
            return fault + ": did you mean '@" + shortenedForMessage(known) + "'?";
        }
    }
    std::string names;
    constexpr std::size_t MostNamesShown = 5;
    std::size_t shown = 0;
    for (const auto& [known, index] : book.names) {
        if (shown == MostNamesShown) {
            break;
        }
        names += (shown++ == 0 ? "" : ", ") + quotedForMessage(known);
    }
    // With 7 names, 5 are listed and "and 2 more" follows.
    if (book.names.size() > MostNamesShown) {
        names += " and " + number(book.names.size() - MostNamesShown) + " more";
    }
    return fault + ": the [patterns] table names " + names;
}

std::vector<PatternUse> usesInPattern(const PatternBook& book, std::size_t pattern)
{
    return usesIn(book.programs[pattern]);
}

// The book is not const, because patterns used here for the first time get their expansions stored
// in it for later tracks.
bool expandTrack(PatternBook& book, std::string_view text, TrackExpansion& expansion)
{
    expansion = TrackExpansion{};
    StepProgram& program = expansion.program;
    const bool read = readProgram(text, book.names, book.capacity, program, expansion.fault);
    // Collected before the result of the reading is looked at, so that a text with a fault still
    // reports the patterns it used up to there.
    expansion.uses = usesIn(program);
    if (!read) {
        return false;
    }
    std::uint32_t count = 0;
    Counting counting{book, true, expansion.fault};
    // Must pass before expandItems, which checks neither the capacity nor whether the patterns are
    // usable.
    if (!countItems(counting, program, text, 0, program.items.size(), count)) {
        return false;
    }
    StepUnits units;
    units.widths.reserve(count);
    expandItems(book, program, 0, program.items.size(), units);
    expansion.voices = voicesOf(units);
    return true;
}
