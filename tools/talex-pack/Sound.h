// The sound subcommand: decodes a sound through the engine's readers.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace talex {

// argv[0] is "sound"; the rest are the subcommand's own arguments.
// Answers the process exit code.
int SoundCommand(int argc, char** argv);

}  // namespace talex
