// A copy of the built demo game for one run: runs write the player's files
// (saves, system data, read marks, settings) into the game folder, and the
// built demo must stay as a new player gets it.
#pragma once

#include <filesystem>
#include <string>

#include "support/TempDir.h"

namespace talex::test {

// Copies the demo's own files into `dir`, leaving out any player files an
// earlier run left beside them.
inline void CopyDemoGame(const TempDir& dir) {
    for (const auto& e : std::filesystem::directory_iterator(std::string(TALEX_BINARY_DIR) + "/demo-game")) {
        const std::string name = e.path().filename().string();
        if (!e.is_regular_file() || name.rfind("Save", 0) == 0) continue;
        std::filesystem::copy_file(e.path(), dir / name);
    }
}

}  // namespace talex::test
