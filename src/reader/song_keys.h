#pragma once

#include <string>
#include <string_view>

// What the keys of a song file take, as the messages say it, so that a value
// of the wrong kind is told the same whether the TOML reader took it (a
// string for a gain) or refused it (bare words for a gain).

/// The one line for a value of the wrong kind for `key`, a key of the song
/// (title, tempo, swing) or of a render (channel, mix, left, right, steps,
/// mute): what it takes, with an example. Empty for any other key.
std::string wrongKindMessage(std::string_view key);

/// Whether `key` asks for the song's speed under a name that is not its
/// key, whatever its case: bpm, speed, or tempo in capitals.
bool isTempoAlias(std::string_view key);

/// What to tell of the key `key` (tempo, swing or an alias of tempo) in a
/// render table, where it has no place: the tempo and the swing are the
/// song's, at the top of the file. `example`: its value as written when it
/// is a number, else empty.
std::string timeInARenderMessage(std::string_view key, std::string_view example);

/// What to tell of an alias of tempo at the top of the file, written with
/// `example` as its value ("90"; empty when it is no number).
std::string tempoAliasMessage(std::string_view key, std::string_view example);
