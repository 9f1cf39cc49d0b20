// The picture subcommand: decodes a picture through the engine's readers.
#pragma once

#include <string>

namespace talex {

// argv[0] is "picture"; the rest are the subcommand's own arguments.
// Answers the process exit code.
int PictureCommand(int argc, char** argv);

// Makes a relative path absolute from the current folder (a subcommand may
// move into the game folder before it writes); false when that folder
// cannot be read.
bool AbsoluteFromHere(std::string& path);

}  // namespace talex
