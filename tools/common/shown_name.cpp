#include "common/shown_name.h"

#include "song/source_text.h"

std::string quotedName(std::string_view name)
{
    return "'" + printableText(name) + "'";
}
