#pragma once

#include <cstdint>
#include <string>
#include <string_view>

/// A song's title as a FLAC's Vorbis comment holds it.
struct FlacTitle {
    std::string text;      ///< UTF-8, up to the title's first NUL, as a WAV's
    std::int32_t replaced; ///< characters written as U+FFFD, 0 or more
};

/// The comment's UTF-8 takes no U+FFFE and no U+FFFF, which a TOML string
/// may hold: the encoder would drop the whole comment without a word. Each
/// is written as U+FFFD instead, and counted. title: UTF-8.
FlacTitle flacTitleOf(std::string_view title);
