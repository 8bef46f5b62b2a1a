#pragma once

#include <string>
#include <string_view>

// Names in the export's messages: arguments from the command line and the
// names of files and folders, which may hold any byte but '/' and NUL.

/// `name` in single quotes, each control byte (below 0x20, and DEL) written
/// as \xNN, so that a name cannot break the one line of a message nor reach
/// the terminal as a command.
std::string quotedName(std::string_view name);
