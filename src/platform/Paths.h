// Game paths as the scripts write them ("scr\open.scr") mapped onto the
// Linux file system.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace talex {

// Splits a CP932 path into components at '\' and '/'. A 0x5C byte that is the
// second byte of a two-byte character ("ソ", "表", "能") is not a separator.
std::vector<std::string> SplitGamePath(std::string_view cp932Path);

// While the engine runs, names that come from scripts, archives and the .ini
// are resolved inside the game folder only: an absolute name or a ".."
// component resolves to nothing, so it is reported as a missing file.
void ConfineToGameFolder(bool on);

// Lifts the confinement for a path the player gave (a file dropped on the
// window): the player's own paths stay as given.
class PlayerPathScope {
public:
    PlayerPathScope();
    ~PlayerPathScope();
    PlayerPathScope(const PlayerPathScope&) = delete;
    PlayerPathScope& operator=(const PlayerPathScope&) = delete;

private:
    bool was_;
};

// Resolves a CP932 path relative to the current folder (the game folder after
// start-up), or an absolute one, matching each component without regard to
// ASCII case. A name on disk may be stored in CP932 bytes or in UTF-8; both
// are found. When a component does not exist, the rest is appended as given
// (CP932 components that are not ASCII are written as UTF-8), so the result
// also serves to create a new file. Empty for a name the confinement above
// refuses.
std::string ResolveGamePath(std::string_view cp932Path);

// True when the resolved path names an existing regular file.
bool GameFileExists(std::string_view cp932Path);

// The base name without folder and extension ("scr\open.scr" -> "open").
std::string BaseNameNoExt(std::string_view cp932Path);

}  // namespace talex
