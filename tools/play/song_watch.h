#pragma once

#include <string>

// A song file watched for saves, by the folder it is in: an editor that
// writes the file in place closes it when done, and one that writes a new
// file and renames it over the old one moves a new file to its name; either
// is a save, and only once the file is whole. Through a symbolic link, the
// folder of the file it leads to is watched too.

/// Starts watching `path`. False, with `problem` set to the system's
/// message, when the system cannot watch it.
bool watchSong(const std::string& path, std::string& problem);

/// The descriptor to poll for reading: it is readable once something
/// happened in a watched folder. -1 when nothing is watched.
int songWatchDescriptor();

/// Reads what happened since the last call; true when the song was saved.
bool songWasSaved();
