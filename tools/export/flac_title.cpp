#include "export/flac_title.h"

namespace {

// U+FFFE and U+FFFF in UTF-8: EF BF BE and EF BF BF; U+FFFD is EF BF BD.
bool isUnwritableInAComment(std::string_view text, std::size_t at)
{
    return at + 2 < text.size() && text[at] == '\xEF' && text[at + 1] == '\xBF'
           && (text[at + 2] == '\xBE' || text[at + 2] == '\xBF');
}

} // namespace

FlacTitle flacTitleOf(std::string_view title)
{
    FlacTitle flac{std::string(title.substr(0, title.find('\0'))), 0};
    for (std::size_t at = 0; at < flac.text.size(); ++at) {
        if (isUnwritableInAComment(flac.text, at)) {
            flac.text[at + 2] = '\xBD';
            ++flac.replaced;
            at += 2;
        }
    }
    return flac;
}
