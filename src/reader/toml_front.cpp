// The reader's implementation is compiled here, and only here.
#define TOML_IMPLEMENTATION
#include "reader/toml_front.h"

#include <utility>

#include "reader/toml_guard.h"
#include "reader/toml_mistakes.h"

SourcePosition startOf(const toml::source_region& region)
{
    return {region.begin.line, region.begin.column};
}

// `document` is replaced only on success; on either failure it keeps what it held.
bool readTomlDocument(const SourceLines& lines, std::string_view name, toml::table& document,
                      SourcePosition& where, std::string& problem)
{
    TomlHazard hazard;
    // The guard must run before the parse, since it stops the texts that the reader must not be
    // given.
    if (!tomlTextIsSafe(lines.text, hazard)) {
        where = positionOf(lines, hazard.offset);
        problem = std::move(hazard.message);
        return false;
    }
    toml::parse_result parsed = toml::parse(lines.text, name);
    if (!parsed) {
        const toml::parse_error& error = parsed.error();
        where = startOf(error.source());
        // Looks for a usual slip at the place of the error, so `where` has to be set first; an
        // empty answer falls back on the reader's own description.
        const std::string mistake = tomlMistake(lines, where);
        // The reader's description may quote the text, control characters and all.
        problem = mistake.empty() ? "not valid TOML: " + shortenedDescription(error.description()) : mistake;
        return false;
    }
    document = std::move(parsed).table();
    return true;
}
