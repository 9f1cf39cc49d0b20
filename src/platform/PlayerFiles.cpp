/*
 * Decides where the player's files are read from and written to: the current folder when it can be
 * written, else a per-game folder under the XDG data home. Writability comes from access() on the
 * current folder unless a test forced the answer. The read path tries the write place first and
 * then the other place, the write path creates the data folder on demand, and removal unlinks the
 * name in both places.
 */
#include "platform/PlayerFiles.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "platform/Paths.h"

namespace talex {

namespace {

// -1 means ask the file system each time; 0 or 1 is a forced answer set through
// ForceGameFolderWritable.
int g_forcedWritable = -1;

std::string CurrentFolder() {
    char buf[4096];
    if (!getcwd(buf, sizeof buf)) return {};
    return buf;
}

bool IsRegular(const std::string& path) {
    struct stat st;
    return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Creates each missing folder of an absolute path with mode 0700.
bool MakeFolders(const std::string& path) {
    // Each '/' after the first byte and the end of the path mark a prefix to create: "/a/b" makes
    // "/a", then "/a/b". An existing prefix (EEXIST) is accepted, and the final stat rejects a
    // non-folder already at the name.
    for (size_t at = 1; at <= path.size(); ++at) {
        if (at != path.size() && path[at] != '/') continue;
        std::string part = path.substr(0, at);
        if (mkdir(part.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

bool GameFolderWritable() {
    return g_forcedWritable >= 0 ? g_forcedWritable != 0 : access(".", W_OK) == 0;
}

void ForceGameFolderWritable(int state) { g_forcedWritable = state; }

std::string PlayerDataFolder() { return PlayerDataFolderOf(CurrentFolder()); }

std::string PlayerDataFolderOf(const std::string& gameFolder) {
    std::string base;
    if (const char* x = std::getenv("XDG_DATA_HOME"); x && x[0] == '/') {
        base = x;
    } else if (const char* home = std::getenv("HOME"); home && home[0] == '/') {
        base = std::string(home) + "/.local/share";
    } else {
        return {};
    }
    std::string game = gameFolder;
    while (game.size() > 1 && game.back() == '/') game.pop_back();
    // Trailing slashes were stripped first, so "/games/foo/" gives the leaf "foo", while "/" stays
    // as it is and gives an empty leaf.
    size_t slash = game.find_last_of('/');
    std::string leaf = slash == std::string::npos ? game : game.substr(slash + 1);
    if (leaf.empty() || leaf == "." || leaf == "..") leaf = "game";
    return base + "/talex/" + leaf;
}

std::string PlayerFileReadPath(const std::string& name) {
    // The place a save goes to comes first; the other place is read only
    // when the file is not there (a folder that has become writable again).
    std::string folder = PlayerDataFolder();
    std::string user = folder.empty() ? std::string() : folder + "/" + name;
    std::string here = ResolveGamePath(name);
    bool writable = GameFolderWritable();
    const std::string& first = writable ? here : user;
    const std::string& second = writable ? user : here;
    if (IsRegular(first)) return first;
    if (IsRegular(second)) return second;
    // With neither file present, the write place is answered unless it is empty, as when no data
    // folder can be named.
    return first.empty() ? second : first;
}

std::string PlayerFileWritePath(const std::string& name) {
    if (GameFolderWritable()) return ResolveGamePath(name);
    std::string folder = PlayerDataFolder();
    if (folder.empty() || !MakeFolders(folder)) return {};
    return folder + "/" + name;
}

bool PlayerFileExists(const std::string& name) { return IsRegular(PlayerFileReadPath(name)); }

void RemovePlayerFile(const std::string& name) {
    std::string folder = PlayerDataFolder();
    if (!folder.empty()) unlink((folder + "/" + name).c_str());
    std::string here = ResolveGamePath(name);
    // ResolveGamePath answers empty for a name the confinement refuses, and nothing is unlinked
    // then.
    if (!here.empty()) unlink(here.c_str());
}

}  // namespace talex
