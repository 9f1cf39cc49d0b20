// The picture subcommand: decodes a picture through the engine's readers.
#pragma once

namespace talex {

// argv[0] is "picture"; the rest are the subcommand's own arguments.
// Answers the process exit code.
int PictureCommand(int argc, char** argv);

}  // namespace talex
