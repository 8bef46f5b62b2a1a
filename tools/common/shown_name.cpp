/*
 * Puts a name through printableText and quotes it for messages.
 */
#include "common/shown_name.h"

#include "face/wave.h"

std::string quotedName(std::string_view name)
{
    return "'" + printableText(name) + "'";
}
