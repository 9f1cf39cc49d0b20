// One input through one round of the engine or the archive tool, with the
// promises that round makes checked. Each check answers an empty text when
// the input went through cleanly, or says what went wrong. The fuzz targets
// stop on a non-empty answer; the tests run every input the fuzzers found
// (tests/data/fuzz/<target>/) through the same checks.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "app/ConfigFile.h"
#include "app/IniFile.h"
#include "headless/HeadlessHost.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Paths.h"

namespace talex::fuzz {

// ---------------------------------------------------------------- helpers

// A folder of this process's own, emptied before each input and removed when
// the process ends. It lies in memory where it can: the engine syncs every
// file it writes, which on a disk would cost the fuzzer most of its time.
// Its name carries the process id: a process that crashed or was killed
// (every finding, and every job of a fork-mode run that ends so) leaves its
// folder behind, and the next one removes the folders of processes gone,
// so that long runs do not fill the memory with old saves.
class ScratchFolder {
public:
    explicit ScratchFolder(const char* what) {
        struct stat st;
        std::string base = stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode) &&
                                   access("/dev/shm", W_OK) == 0
                               ? "/dev/shm"
                               : "/tmp";
        RemoveLeftOvers(base);
        std::string tmpl =
            base + "/talex-fuzz-" + what + "-" + std::to_string(getpid()) + "-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back('\0');
        if (!mkdtemp(buf.data())) std::abort();
        path_ = buf.data();
    }
    ~ScratchFolder() { RemoveTree(path_); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    const std::string& Path() const { return path_; }
    std::string operator/(const std::string& rel) const { return path_ + "/" + rel; }
    void Empty() const {
        for (const std::string& name : List(path_)) RemoveTree(path_ + "/" + name);
    }

    // The names in a folder, sorted, without "." and "..".
    static std::vector<std::string> List(const std::string& dir) {
        std::vector<std::string> names;
        if (DIR* d = opendir(dir.c_str())) {
            while (dirent* e = readdir(d)) {
                std::string n = e->d_name;
                if (n != "." && n != "..") names.push_back(n);
            }
            closedir(d);
        }
        std::sort(names.begin(), names.end());
        return names;
    }
    static void RemoveTree(const std::string& path) {
        struct stat st;
        if (lstat(path.c_str(), &st) != 0) return;
        if (S_ISDIR(st.st_mode)) {
            for (const std::string& name : List(path)) RemoveTree(path + "/" + name);
            rmdir(path.c_str());
        } else {
            unlink(path.c_str());
        }
    }

private:
    // "talex-fuzz-<what>-<pid>-<random>" of a process that no longer runs.
    static void RemoveLeftOvers(const std::string& base) {
        for (const std::string& name : List(base)) {
            if (name.rfind("talex-fuzz-", 0) != 0) continue;
            size_t last = name.rfind('-');
            size_t before = last == std::string::npos || last == 0 ? std::string::npos
                                                                    : name.rfind('-', last - 1);
            if (before == std::string::npos || last - before < 2) continue;
            std::string digits = name.substr(before + 1, last - before - 1);
            if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
                continue;
            pid_t pid = static_cast<pid_t>(std::stol(digits));
            if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH) RemoveTree(base + "/" + name);
        }
    }

    std::string path_;
};

inline bool WriteBytes(const std::string& path, const void* data, size_t size) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

inline bool ReadBytes(const std::string& path, std::string& out) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.append(buf, n);
    std::fclose(f);
    return true;
}

inline bool ValidUtf8(std::string_view s) {
    size_t i = 0;
    while (i < s.size()) {
        unsigned char c = s[i];
        size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
        if (len == 0 || i + len > s.size()) return false;
        for (size_t k = 1; k < len; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += len;
    }
    return true;
}

// ------------------------------------------------------------- .ini file

// Any bytes as talex.ini: read every setting, write them back, read again.
// What was read must survive the write unchanged, and numbers must read back
// as the numbers they are.
inline std::string CheckIni(const uint8_t* data, size_t size) {
    static const ScratchFolder folder("ini");
    folder.Empty();
    const std::string ini = folder / "talex.ini";
    if (!WriteBytes(ini, data, size)) return "cannot write the scratch .ini";

    // A number in the first line reads back as itself once written out.
    std::string first(reinterpret_cast<const char*>(data),
                      std::find(data, data + size, uint8_t('\n')) - data);
    int v = 0, again = 0;
    if (IniFile::ParseInteger(first, v) &&
        (!IniFile::ParseInteger(std::to_string(v), again) || again != v))
        return "the number " + std::to_string(v) + " does not read back";

    Config read1;
    bool windowed1 = ReadConfig(ini, read1);
    std::string font1 = g_main.fontName;
    int style1 = g_main.fontStyle;

    WriteConfig(ini, read1, windowed1);
    Config read2;
    bool windowed2 = ReadConfig(ini, read2);
    if (windowed1 != windowed2) return "[Display] Window changed in the round";
    if (g_main.fontName != font1 || g_main.fontStyle != style1)
        return "[Font] changed in the round";

    // Both readings written to fresh files must give the same text: every
    // key is written, so this compares every setting.
    const std::string out1 = folder / "first.ini", out2 = folder / "second.ini";
    WriteConfig(out1, read1, windowed1);
    WriteConfig(out2, read2, windowed2);
    std::string text1, text2;
    if (!ReadBytes(out1, text1) || !ReadBytes(out2, text2)) return "cannot read the written .ini";
    if (text1 != text2) {
        std::istringstream a(text1), b(text2);
        std::string la, lb;
        while (std::getline(a, la) && std::getline(b, lb))
            if (la != lb) return "a setting changed in the round: \"" + la + "\" became \"" + lb + "\"";
        return "the written .ini changed length in the round";
    }
    return {};
}

// ------------------------------------------------------- headless input

// Any bytes as the input of a headless run. Every number an event holds is
// the number its line gives, and the events written back as input lines read
// back as the same events. The switch names every kind of event without a
// default, so a kind added to the reader and missed here is a warning.
inline std::string DescribeEvent(const InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Click:
        case InputEvent::RClick: {
            std::string s = e.kind == InputEvent::Click ? "click" : "rclick";
            if (e.x != -1 || e.y != -1) s += " " + std::to_string(e.x) + " " + std::to_string(e.y);
            return s;
        }
        case InputEvent::MClick: return "mclick";
        case InputEvent::Move: return "move " + std::to_string(e.x) + " " + std::to_string(e.y);
        case InputEvent::Wheel: return e.up ? "wheel up" : "wheel down";
        case InputEvent::Key:
            return "key " + e.name + (e.shift ? " shift" : "") + (e.alt ? " alt" : "");
        case InputEvent::Ctrl: return e.up ? "ctrl on" : "ctrl off";
        case InputEvent::Wait: return "wait " + std::to_string(e.ms);
        case InputEvent::Answer: return "answer " + e.name;
        case InputEvent::Text: return "text " + Cp932ToUtf8(e.text);
        case InputEvent::Menu: return "menu " + e.name;
        case InputEvent::Close: return "close";
        case InputEvent::Popup: return "popup";
        case InputEvent::Pad: return "pad " + e.name;
        case InputEvent::Save: return "save " + std::to_string(e.x);
        case InputEvent::Load: return "load " + std::to_string(e.x);
    }
    return "?";
}

inline std::string CheckHeadlessInput(const uint8_t* data, size_t size) {
    std::string content(reinterpret_cast<const char*>(data), size);
    std::deque<InputEvent> events;
    std::string error;
    if (!ParseInput(content, events, error)) {
        if (error.empty()) return "a refused input has no message";
        return {};
    }
    std::vector<std::string> lines;
    {
        std::istringstream in(content);
        for (std::string l; std::getline(in, l);) lines.push_back(l);
    }
    std::string canonical;
    for (const InputEvent& e : events) {
        if (e.line < 1 || size_t(e.line) > lines.size()) return "an event names a line that is not there";
        std::string line = lines[e.line - 1].substr(0, lines[e.line - 1].find('#'));
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string s; words >> s;) w.push_back(s);
        std::vector<long long> numbers;
        if (e.kind == InputEvent::Move || (e.kind <= InputEvent::RClick && w.size() == 3))
            numbers = {e.x, e.y};
        else if (e.kind == InputEvent::Wait)
            numbers = {e.ms};
        else if (e.kind == InputEvent::Save || e.kind == InputEvent::Load)
            numbers = {e.x};
        for (size_t i = 0; i < numbers.size(); ++i) {
            errno = 0;
            long long given = std::strtoll(w[1 + i].c_str(), nullptr, 10);
            if (errno == ERANGE || given != numbers[i])
                return "line " + std::to_string(e.line) + ": \"" + w[1 + i] + "\" became " +
                       std::to_string(numbers[i]);
        }
        canonical += DescribeEvent(e) + "\n";
    }
    std::deque<InputEvent> again;
    if (!ParseInput(canonical, again, error)) return "the events written back are refused: " + error;
    if (again.size() != events.size()) return "the events written back are a different number";
    for (size_t i = 0; i < events.size(); ++i)
        if (DescribeEvent(again[i]) != DescribeEvent(events[i]))
            return "\"" + DescribeEvent(events[i]) + "\" read back as \"" + DescribeEvent(again[i]) +
                   "\"";
    return {};
}

// ------------------------------------------------------------ encodings

// Bytes below 0x40 are ASCII in both encodings (no CP932 trail byte is that
// low), so a conversion keeps every one of them, apart from its own
// replacement character.
inline std::string LowBytes(std::string_view s, char replacement) {
    std::string out;
    for (char c : s)
        if (static_cast<unsigned char>(c) < 0x40 && c != replacement) out += c;
    return out;
}

inline bool WellFormedCp932(std::string_view s) {
    for (size_t i = 0; i < s.size(); ++i) {
        unsigned char c = s[i];
        if (!IsLeadByte(c)) continue;
        if (i + 1 >= s.size()) return false;
        unsigned char t = s[++i];
        if (t < 0x40 || t == 0x7F || t > 0xFC) return false;
    }
    return true;
}

inline std::string CheckEncoding(const uint8_t* data, size_t size) {
    std::string_view in(reinterpret_cast<const char*>(data), size);
    std::string utf8 = Cp932ToUtf8(in);
    if (!ValidUtf8(utf8)) return "Cp932ToUtf8 gave text that is not UTF-8";
    if (utf8.size() > 3 * size) return "Cp932ToUtf8 grew the text more than three times";
    if (LowBytes(utf8, ' ') != LowBytes(in, ' ')) return "Cp932ToUtf8 lost or added ASCII";

    std::string cp932 = Utf8ToCp932(in);
    if (!WellFormedCp932(cp932)) return "Utf8ToCp932 gave a broken two-byte character";
    if (cp932.size() > size) return "Utf8ToCp932 grew the text";
    if (LowBytes(cp932, '?') != LowBytes(in, '?')) return "Utf8ToCp932 lost or added ASCII";

    // Text that came from CP932 goes back and forth unchanged.
    if (Cp932ToUtf8(Utf8ToCp932(utf8)) != utf8) return "a decoded text does not survive a round";

    if (!EqualsNoCase(in, in)) return "a text differs from itself";
    size_t half = size / 2;
    if (EqualsNoCase(in.substr(0, half), in.substr(half, half)) !=
        EqualsNoCase(in.substr(half, half), in.substr(0, half)))
        return "EqualsNoCase depends on the order of its texts";
    return {};
}

// ----------------------------------------------------------- game paths

// A small game folder: a few files in folders, one name stored in UTF-8 and
// one in CP932 bytes. The confined resolution of any name must stay inside
// it: never absolute, never with a ".." component.
inline const ScratchFolder& GameFolder() {
    static const ScratchFolder game("game");
    static bool made = false;
    if (!made) {
        made = true;
        mkdir((game / "scr").c_str(), 0755);
        mkdir((game / "cg").c_str(), 0755);
        WriteBytes(game / "scr/open.scr", "N", 1);
        WriteBytes(game / "cg/BG01.bmp", "BM", 2);
        WriteBytes(game / "cg/\xe8\xa1\xa8.bmp", "BM", 2);   // 表 in UTF-8
        WriteBytes(game / "cg/\x83\x5c.psd", "8BPS", 4);       // ソ in CP932
        WriteBytes(game / "talex.ini", "", 0);
    }
    return game;
}

inline std::string CheckGamePath(const uint8_t* data, size_t size) {
    std::string_view path(reinterpret_cast<const char*>(data), size);

    // Components are never empty, and hold a separator only as the second
    // byte of a two-byte character, which is never below 0x40 ('/' is).
    for (const std::string& part : SplitGamePath(path)) {
        if (part.empty()) return "SplitGamePath gave an empty component";
        for (size_t i = 0; i < part.size(); ++i) {
            unsigned char c = part[i];
            if (IsLeadByte(c) && i + 1 < part.size() &&
                static_cast<unsigned char>(part[i + 1]) >= 0x40) {
                ++i;
                continue;
            }
            if (c == '/' || c == '\\')
                return "SplitGamePath left a separator in a component (a broken character hid it)";
        }
    }
    BaseNameNoExt(path);

    // Names resolve against the current folder, as in the engine once it has
    // entered the game folder.
    char here[4096];
    if (!getcwd(here, sizeof here)) return "cannot tell the current folder";
    if (chdir(GameFolder().Path().c_str()) != 0) return "cannot enter the game folder";
    ConfineToGameFolder(true);
    std::string resolved = ResolveGamePath(path);
    bool exists = GameFileExists(path);
    ConfineToGameFolder(false);
    if (chdir(here) != 0) return "cannot go back to the folder it was in";
    if (resolved.empty()) {
        if (exists) return "a refused name was found";
        return {};
    }
    // The name as the file system sees it: up to its first NUL.
    resolved = resolved.c_str();
    if (resolved[0] == '/') return "a confined name resolved to the absolute " + resolved;
    size_t start = 0;
    while (start <= resolved.size()) {
        size_t slash = resolved.find('/', start);
        if (slash == std::string::npos) slash = resolved.size();
        if (resolved.compare(start, slash - start, "..") == 0 && slash - start == 2)
            return "a confined name resolved to " + resolved + ", which leaves the game folder";
        start = slash + 1;
    }
    return {};
}

}  // namespace talex::fuzz
