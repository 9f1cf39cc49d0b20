// Where the player's own files live: the saves, their thumbnails, the read
// marks and the settings. Beside the game when its folder can be written;
// otherwise (a game installed read-only) in $XDG_DATA_HOME/talex/<the game
// folder's name>/ (~/.local/share when XDG_DATA_HOME is not set). These are
// the engine's own paths: the names are fixed ASCII file names, never names
// a script gave.
#pragma once

#include <string>

namespace talex {

// The path to read a player file from: where it would be written when it is
// there, else the other place when it is there, else the write place.
std::string PlayerFileReadPath(const std::string& name);
// The path to write a player file to: the game folder when it can be
// written, else the user's data folder (created on demand, mode 0700).
// Empty when neither can be used.
std::string PlayerFileWritePath(const std::string& name);
// True when the file exists in either place.
bool PlayerFileExists(const std::string& name);
// Removes the file from both places.
void RemovePlayerFile(const std::string& name);
// Whether the game folder (the current folder) can be written. Tests force
// the answer (0 read-only, 1 writable; -1 asks the file system again), since
// a test that runs as root can write into any folder.
bool GameFolderWritable();
void ForceGameFolderWritable(int state);

// The user's data folder for this game (not created): for the current
// folder, or for a game folder given by its path.
std::string PlayerDataFolder();
std::string PlayerDataFolderOf(const std::string& gameFolder);

}  // namespace talex
