#include "platform/Paths.h"

#include <dirent.h>
#include <sys/stat.h>

#include "platform/Encoding.h"

namespace talex {

std::vector<std::string> SplitGamePath(std::string_view p) {
    std::vector<std::string> parts;
    std::string cur;
    for (size_t i = 0; i < p.size(); ++i) {
        unsigned char c = p[i];
        // A byte below 0x40, '/' among them, is never the second byte of a
        // character: after a lead byte it stands for itself, so a broken
        // character cannot hide a separator.
        if (IsLeadByte(c) && i + 1 < p.size() && static_cast<unsigned char>(p[i + 1]) >= 0x40) {
            cur += static_cast<char>(c);
            cur += p[++i];
            continue;
        }
        if (c == '\\' || c == '/') {
            if (!cur.empty()) parts.push_back(cur);
            cur.clear();
            continue;
        }
        cur += static_cast<char>(c);
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

namespace {

bool g_confined = false;

// A name that would leave the current folder: absolute ("/x", "\\x", "C:x")
// or with a ".." component.
bool LeavesFolder(std::string_view p, const std::vector<std::string>& parts) {
    if (!p.empty() && (p[0] == '/' || p[0] == '\\')) return true;
    if (p.size() >= 2 && p[1] == ':' && static_cast<unsigned char>(p[0]) < 0x80) return true;
    for (const std::string& part : parts)
        if (part == "..") return true;
    return false;
}

bool IsAscii(std::string_view s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Finds the entry of `dir` that matches the CP932 component `want`.
bool FindEntry(const std::string& dir, const std::string& want, std::string& found) {
    DIR* d = opendir(dir.empty() ? "." : dir.c_str());
    if (!d) return false;
    bool ok = false;
    bool wantAscii = IsAscii(want);
    std::string exactCandidate;
    while (dirent* e = readdir(d)) {
        std::string_view name = e->d_name;
        if (name == "." || name == "..") continue;
        bool match = EqualsNoCase(name, want);
        if (!match && !wantAscii && !IsAscii(name))
            match = EqualsNoCase(Utf8ToCp932(name), want);
        if (match) {
            // Prefer the exact spelling when a folder holds several.
            if (name == want) {
                found = std::string(name);
                ok = true;
                break;
            }
            if (!ok) {
                found = std::string(name);
                ok = true;
            }
        }
    }
    closedir(d);
    return ok;
}

}  // namespace

void ConfineToGameFolder(bool on) { g_confined = on; }

PlayerPathScope::PlayerPathScope() : was_(g_confined) { g_confined = false; }
PlayerPathScope::~PlayerPathScope() { g_confined = was_; }

std::string ResolveGamePath(std::string_view cp932Path) {
    // The file system ends a name at its first NUL; so does the resolution,
    // so that what is checked below is what will be opened.
    cp932Path = cp932Path.substr(0, cp932Path.find('\0'));
    bool absolute = !cp932Path.empty() && cp932Path[0] == '/';
    std::vector<std::string> parts = SplitGamePath(cp932Path);
    if (g_confined && LeavesFolder(cp932Path, parts)) return {};
    std::string dir = absolute ? "/" : "";
    bool searching = true;
    for (size_t i = 0; i < parts.size(); ++i) {
        std::string next;
        if (searching && !FindEntry(dir, parts[i], next)) searching = false;
        if (!searching) next = IsAscii(parts[i]) ? parts[i] : Cp932ToUtf8(parts[i]);
        if (!dir.empty() && dir.back() != '/') dir += '/';
        dir += next;
    }
    return dir;
}

bool GameFileExists(std::string_view cp932Path) {
    struct stat st;
    std::string p = ResolveGamePath(cp932Path);
    return !p.empty() && stat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string BaseNameNoExt(std::string_view cp932Path) {
    std::vector<std::string> parts = SplitGamePath(cp932Path);
    if (parts.empty()) return {};
    std::string name = parts.back();
    size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0) name.resize(dot);
    return name;
}

}  // namespace talex
