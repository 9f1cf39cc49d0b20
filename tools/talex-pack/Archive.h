// The archive subcommands of talex-pack.
#pragma once

#include <string>

namespace talex::pack {

// Exit codes: 0 done, 1 an archive or file could not be read or written or
// is damaged, 2 the command line is wrong.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Each takes the arguments after the subcommand's name.
int ListCommand(int argc, char** argv);
int ExtractCommand(int argc, char** argv);
int CreateCommand(int argc, char** argv);

// Whether the engine opens an archive of this file name with a scrambled
// index: the sound archives (wav.dat and the *.wav overlays) are plain, all
// others (scr.dat, cg.dat, arc2.scr, arc2.cg) scrambled.
bool DefaultScrambledIndex(const std::string& archivePath);

}  // namespace talex::pack
