/*
 * Implements the list, extract and create subcommands for one archive layout: a 16-byte header
 * whose first four bytes hold the entry count, then one 32-byte index record per entry (offset,
 * size, 24-byte name), then the entry data. List and extract open the archive through CArcFile via
 * OpenChecked, which also collects damage reports. ReportProblems prints those reports after the
 * work is done, and they turn the exit status into a failure. Create gathers the files, turns
 * their names into CP932 entry names, converts and scrambles scripts, packs or head-scrambles
 * pictures, and writes the header, the index (scrambled or not) and the data in one pass. The
 * switches decide whether the index is scrambled; without them, the archive's file name decides.
 */
#include "Archive.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/ArcFile.h"
#include "files/Lzss.h"
#include "files/Scramble.h"
#include "platform/Encoding.h"

namespace talex::pack {
namespace {

constexpr size_t kMaxNameBytes = 23;  // 24 bytes with the NUL

enum class Kind { kScript, kBmp, kPsd, kOther };

// ASCII-only lowercasing: bytes outside A–Z, including CP932 or UTF-8 bytes, pass through
// unchanged.
std::string Lower(std::string s) {
    for (char& c : s)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return s;
}

// Returns the last path component after dropping trailing slashes, e.g. "in/cg/" gives "cg" and
// "a.bmp" gives "a.bmp". A lone "/" is kept as the path, so its component is empty.
std::string HostBaseName(const std::string& path) {
    std::string p = path;
    while (p.size() > 1 && p.back() == '/') p.pop_back();
    size_t slash = p.rfind('/');
    return slash == std::string::npos ? p : p.substr(slash + 1);
}

// Compares the tail case-insensitively through EqualsNoCase; a string shorter than the ending
// never matches.
bool EndsWithNoCase(const std::string& s, const char* ending) {
    size_t n = std::strlen(ending);
    return s.size() >= n && EqualsNoCase(std::string_view(s).substr(s.size() - n), ending);
}

// The kind of an entry by its name, as the engine's readers choose it.
Kind KindOf(const std::string& name) {
    // Only the suffix counts, so "a.bmp.scr" is a script and a name with no known suffix is
    // kOther.
    if (EndsWithNoCase(name, ".scr")) return Kind::kScript;
    if (EndsWithNoCase(name, ".bmp")) return Kind::kBmp;
    if (EndsWithNoCase(name, ".psd")) return Kind::kPsd;
    return Kind::kOther;
}

// Any kind other than kBmp is checked against the PSD signature, so callers pass only kBmp or
// kPsd.
bool HasPictureSignature(Kind kind, const std::vector<uint8_t>& data) {
    if (kind == Kind::kBmp) return data.size() >= 2 && data[0] == 'B' && data[1] == 'M';
    return data.size() >= 4 && std::memcmp(data.data(), "8BPS", 4) == 0;
}

// Whether `data` is an LZSS container whose stream fills its declared size
// with a picture of this kind.
bool IsPackedPicture(Kind kind, const std::vector<uint8_t>& data) {
    std::vector<uint8_t> unpacked;
    // The unpacked copy is thrown away; only its first bytes are tested.
    return LzssUnpackContainer(data.data(), data.size(), unpacked) &&
           HasPictureSignature(kind, unpacked);
}

// Whether `data` is a picture as an archive stores it (head scrambled, packed
// or not), as extract writes it without --decode.
bool IsStoredPicture(Kind kind, std::vector<uint8_t> data) {
    // `data` is taken by value, so undoing the head scramble here never touches the caller's
    // buffer.
    XorScrambleHead(data.data(), data.size());
    return HasPictureSignature(kind, data) || IsPackedPicture(kind, data);
}

// Reads the whole file in 64 KiB chunks. A read error answers false and leaves whatever was read
// in `out`; an empty file answers true with an empty vector.
bool ReadHostFile(const std::string& path, std::vector<uint8_t>& out) {
    out.clear();
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t buf[65536];
    size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

// Zero-length data writes an empty file. A failing close, where buffered data is flushed, also
// counts as failure.
bool WriteHostFile(const std::string& path, const std::vector<uint8_t>& data) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = data.empty() || std::fwrite(data.data(), 1, data.size(), f) == data.size();
    ok = std::fclose(f) == 0 && ok;
    return ok;
}

// Creates each prefix that ends at a slash in turn, e.g. "out/cg" makes "out" and then "out/cg",
// and accepts one that already exists (EEXIST). The empty prefix of an absolute path is skipped.
bool MakeDirectories(const std::string& path) {
    std::string cur;
    size_t pos = 0;
    while (pos <= path.size()) {
        size_t slash = path.find('/', pos);
        if (slash == std::string::npos) slash = path.size();
        cur = path.substr(0, slash);
        if (!cur.empty() && mkdir(cur.c_str(), 0755) != 0 && errno != EEXIST) return false;
        pos = slash + 1;
    }
    // The final stat rejects a path that exists as a regular file, which EEXIST alone would let
    // through.
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Checks only the shape of each sequence. The lead byte fixes the length (110xxxxx two, 1110xxxx
// three, 11110xxx four), and each following byte must be 10xxxxxx. A stray continuation byte, or a
// sequence cut off by the end, fails.
bool IsValidUtf8(const std::string& s) {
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

// The entry name for a file on disk: names stored in UTF-8 become CP932, as
// the engine compares them; names already in CP932 bytes are kept.
bool EntryNameFor(const std::string& hostName, std::string& out, std::string& why) {
    // Pure-ASCII names are the same in UTF-8 and CP932, so they skip conversion.
    bool ascii = std::all_of(hostName.begin(), hostName.end(),
                             [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    out = hostName;
    // A non-ASCII name that is not valid UTF-8 is taken to be CP932 bytes already and is kept as
    // it is.
    if (!ascii && IsValidUtf8(hostName)) {
        out = Utf8ToCp932(hostName);
        // The round trip back to UTF-8 catches characters the conversion could not map; any
        // difference refuses the name.
        if (Cp932ToUtf8(out) != hostName) {
            why = "has characters that Shift-JIS cannot hold";
            return false;
        }
    }
    if (out.empty()) {
        why = "is empty";
        return false;
    }
    // Checked after conversion because the limit is on CP932 bytes: a name of twelve double-byte
    // characters is 24 bytes and is refused.
    if (out.size() > kMaxNameBytes) {
        why = "is " + std::to_string(out.size()) +
              " bytes long in Shift-JIS; an entry name holds at most 23";
        return false;
    }
    // The engine looks entries up by what follows a path's last backslash,
    // so a name holding one could never be found.
    for (size_t i = 0; i < out.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(out[i]);
        // The byte after a lead byte is skipped, since a Shift-JIS trail byte can have the
        // backslash's value without being one.
        if (IsLeadByte(c))
            ++i;
        else if (c == '\\') {
            why = "holds a backslash, which the engine takes for a folder separator";
            return false;
        }
    }
    return true;
}

// The file name an entry is extracted to: UTF-8, and never a path.
std::string HostNameFor(const std::string& entryName, int index) {
    // Decoding comes first, so '/' in the converted text and control bytes (below 0x20, and 0x7F)
    // become '_', and the result stays a single component inside the target folder.
    std::string name = Cp932ToUtf8(entryName);
    for (char& c : name)
        if (c == '/' || (static_cast<unsigned char>(c) < 0x20) || c == 0x7F) c = '_';
    // A name with nothing usable falls back to the entry's index, e.g. entry 7 becomes "_entry7".
    if (name.empty() || name == "." || name == "..") name = "_entry" + std::to_string(index);
    return name;
}

// Collects the index switches of one command; when `set` is false, neither switch was given and
// the archive name decides.
struct IndexOptions {
    bool set = false;
    bool scrambled = true;
};

// Takes --plain-index / --scrambled-index; answers false on a clash.
// Takes --plain-index or --scrambled-index; both together are refused with
// a message naming the command.
bool TakeIndexOption(const char* command, const std::string& arg, IndexOptions& opt) {
    // Repeating the same switch is accepted; only the opposite switch after it is a clash.
    bool scrambled = arg == "--scrambled-index";
    if (opt.set && opt.scrambled != scrambled) {
        std::fprintf(stderr,
                     "talex-pack %s: --plain-index and --scrambled-index exclude each other\n",
                     command);
        return false;
    }
    opt.set = true;
    opt.scrambled = scrambled;
    return true;
}

const char* IndexText(bool scrambled) { return scrambled ? "scrambled" : "plain"; }

// Opens an archive for list and extract and lists what is wrong with it: a
// count beyond the file, entries whose data lies past its end, names
// without their NUL.
bool OpenChecked(const std::string& path, bool scrambled, CArcFile& arc,
                 std::vector<std::string>& problems) {
    std::vector<uint8_t> head;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) {
        std::fprintf(stderr, "talex-pack: cannot open %s: %s\n", path.c_str(),
                     std::strerror(errno));
        return false;
    }
    // The header is read here as well as by CArcFile, so that its declared count can be compared
    // with what CArcFile accepted and printed when opening fails.
    uint8_t header[16];
    size_t got = std::fread(header, 1, sizeof header, f);
    std::fclose(f);
    if (got < sizeof header) {
        std::fprintf(stderr, "talex-pack: %s is not an archive (shorter than its 16-byte header)\n",
                     path.c_str());
        return false;
    }
    // The count is little-endian: bytes 05 00 00 00 give 5.
    int32_t declared = int32_t(uint32_t(header[0]) | uint32_t(header[1]) << 8 |
                               uint32_t(header[2]) << 16 | uint32_t(header[3]) << 24);
    if (!arc.Open(path, scrambled)) {
        std::fprintf(stderr, "talex-pack: cannot read the archive %s (entry count %d)\n",
                     path.c_str(), declared);
        return false;
    }
    // A mismatch is damage, not failure: the entries CArcFile did read are still listed or
    // extracted.
    if (declared != arc.Count())
        problems.push_back("the header counts " + std::to_string(declared) +
                           " entries but the file holds only " + std::to_string(arc.Count()));
    for (int i = 0; i < arc.Count(); ++i) {
        const CArcFile::Entry* e = arc.EntryAt(i);
        std::string label =
            "entry " + std::to_string(i) + " \"" + HostNameFor(arc.EntryName(i), i) + "\"";
        // Summed in 64 bits so that an offset and size near 4 GB cannot wrap. For example, offset
        // 100 and size 50 in a 120-byte file is reported.
        if (uint64_t(e->offset) + e->size > uint64_t(arc.FileSize()))
            problems.push_back(label + ": its data (offset " + std::to_string(e->offset) +
                               ", size " + std::to_string(e->size) +
                               ") runs past the end of the file (" +
                               std::to_string(arc.FileSize()) + " bytes)");
        // A name field filled to its last byte has no NUL within its fixed size.
        if (strnlen(e->name, sizeof e->name) == sizeof e->name)
            problems.push_back(label + ": its name has no terminating NUL");
    }
    // True means the archive could be read; `problems` may still be non-empty, and the caller sets
    // the exit status from it.
    return true;
}

// Prints nothing for an undamaged archive. Otherwise it lists each problem and names the opposite
// index switch to retry with.
void ReportProblems(const std::string& path, bool scrambled,
                    const std::vector<std::string>& problems) {
    if (problems.empty()) return;
    std::fprintf(stderr, "talex-pack: %s is damaged:\n", path.c_str());
    for (const std::string& p : problems) std::fprintf(stderr, "  %s\n", p.c_str());
    std::fprintf(stderr, "  (read with a %s index; if that is wrong, try %s)\n",
                 IndexText(scrambled), scrambled ? "--plain-index" : "--scrambled-index");
}

// Undoes what the engine's readers undo for an archived entry of this kind.
bool DecodeEntry(Kind kind, std::vector<uint8_t>& data, std::string& why) {
    // Scripts are descrambled whole and cannot fail here.
    if (kind == Kind::kScript) {
        DescrambleScript(data);
        return true;
    }
    if (kind == Kind::kBmp || kind == Kind::kPsd) {
        // Pictures are stored with their head scrambled. Once that is undone, a visible signature
        // means the picture was stored unpacked.
        XorScrambleHead(data.data(), data.size());
        if (HasPictureSignature(kind, data)) return true;
        std::vector<uint8_t> unpacked;
        if (!LzssUnpackContainer(data.data(), data.size(), unpacked)) {
            // The message depends on whether anything was unpacked at all.
            why = unpacked.empty() ? "its packed size is missing or larger than its data can give"
                                   : "its packed data ends before the declared size";
            return false;
        }
        // The unpacked picture replaces the stored bytes.
        data.swap(unpacked);
    }
    // Entries of kind kOther reach here unchanged.
    return true;
}

}  // namespace

// Compares the lowercased last component: "game/WAV.DAT" and "arc2.wav" give false (plain), while
// "cg.dat" gives true.
bool DefaultScrambledIndex(const std::string& archivePath) {
    std::string base = Lower(HostBaseName(archivePath));
    return !(base == "wav.dat" || EndsWithNoCase(base, ".wav"));
}

int ListCommand(int argc, char** argv) {
    std::string path;
    IndexOptions opt;
    // A lone "-" is not taken as a switch; it becomes the archive path.
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--plain-index" || a == "--scrambled-index") {
            if (!TakeIndexOption("list", a, opt)) return kExitUsage;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "talex-pack list: unknown switch %s\n", a.c_str());
            return kExitUsage;
        } else if (path.empty()) {
            path = a;
        } else {
            std::fprintf(stderr, "talex-pack list: one archive at a time (extra argument %s)\n",
                         a.c_str());
            return kExitUsage;
        }
    }
    if (path.empty()) {
        std::fprintf(stderr, "usage: talex-pack list ARCHIVE [--plain-index|--scrambled-index]\n");
        return kExitUsage;
    }
    // An explicit switch wins over the default taken from the name.
    bool scrambled = opt.set ? opt.scrambled : DefaultScrambledIndex(path);
    const bool soundArchive = !DefaultScrambledIndex(path);
    CArcFile arc;
    std::vector<std::string> problems;
    // Failure here means nothing could be read. Damage found while opening is reported only after
    // the table.
    if (!OpenChecked(path, scrambled, arc, problems)) return kExitFailure;
    std::printf("%s: %d entries, %s index, %lld bytes\n", path.c_str(), arc.Count(),
                IndexText(scrambled), static_cast<long long>(arc.FileSize()));
    std::printf("%6s %10s %10s  %s\n", "#", "offset", "size", "name");
    // Names are printed in UTF-8 through HostNameFor, the same names that extract writes to.
    for (int i = 0; i < arc.Count(); ++i) {
        const CArcFile::Entry* e = arc.EntryAt(i);
        std::printf("%6d %10u %10u  %s\n", i, e->offset, e->size,
                    HostNameFor(arc.EntryName(i), i).c_str());
    }
    ReportProblems(path, scrambled, problems);
    // A damaged archive still has every entry listed, but the exit status is failure.
    return problems.empty() ? kExitOk : kExitFailure;
}

int ExtractCommand(int argc, char** argv) {
    std::vector<std::string> operands;
    IndexOptions opt;
    bool decode = false;
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--plain-index" || a == "--scrambled-index") {
            if (!TakeIndexOption("extract", a, opt)) return kExitUsage;
        } else if (a == "--decode") {
            decode = true;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "talex-pack extract: unknown switch %s\n", a.c_str());
            return kExitUsage;
        } else {
            operands.push_back(a);
        }
    }
    // Switches may come anywhere; after them exactly two operands must remain, the archive and the
    // target folder.
    if (operands.size() != 2) {
        std::fprintf(
            stderr,
            "usage: talex-pack extract ARCHIVE DIR [--decode] [--plain-index|--scrambled-index]\n");
        return kExitUsage;
    }
    const std::string& path = operands[0];
    const std::string& dir = operands[1];
    bool scrambled = opt.set ? opt.scrambled : DefaultScrambledIndex(path);
    const bool soundArchive = !DefaultScrambledIndex(path);
    CArcFile arc;
    std::vector<std::string> problems;
    if (!OpenChecked(path, scrambled, arc, problems)) return kExitFailure;
    // The folder is made only after the archive has opened, so an unreadable archive creates
    // nothing.
    if (!MakeDirectories(dir)) {
        std::fprintf(stderr, "talex-pack extract: cannot create the folder %s\n", dir.c_str());
        return kExitFailure;
    }
    int failures = 0;
    for (int i = 0; i < arc.Count(); ++i) {
        std::string name = arc.EntryName(i);
        // The engine takes the first entry of a name; later ones are never read.
        bool shadowed = false;
        // Each name is compared case-insensitively with every earlier entry, so entry 0 is never
        // shadowed.
        for (int k = 0; k < i && !shadowed; ++k) shadowed = EqualsNoCase(arc.EntryName(k), name);
        std::string hostName = HostNameFor(name, i);
        if (shadowed) {
            std::fprintf(stderr,
                         "talex-pack extract: entry %d \"%s\" is hidden by an earlier entry of the "
                         "same name; skipped\n",
                         i, hostName.c_str());
            continue;
        }
        std::vector<uint8_t> data;
        // A failed Select counts as a failure but prints nothing of its own.
        if (!arc.Select(i)) {
            ++failures;
            continue;
        }
        // These are the bytes that really exist for the entry, which can be fewer than its
        // declared size when it runs past the end of the file. The data is cut to what was read
        // and is still written.
        int64_t available = arc.EntryAvailable();
        data.resize(size_t(available));
        int got = available > 0 ? arc.Read(data.data(), int(available)) : 0;
        data.resize(size_t(got));
        if (got != arc.EntrySize()) ++failures;  // already reported as damage
        if (decode) {
            std::string why;
            // A decode failure leaves no file for this entry, while extraction without decoding
            // always writes the bytes it got.
            if (!DecodeEntry(KindOf(name), data, why)) {
                std::fprintf(stderr, "talex-pack extract: cannot decode \"%s\": %s\n",
                             hostName.c_str(), why.c_str());
                ++failures;
                continue;
            }
        }
        // hostName holds no '/', so each file lands directly in `dir`.
        std::string out = dir + "/" + hostName;
        if (!WriteHostFile(out, data)) {
            std::fprintf(stderr, "talex-pack extract: cannot write %s: %s\n", out.c_str(),
                         std::strerror(errno));
            ++failures;
        }
    }
    ReportProblems(path, scrambled, problems);
    // Damage alone makes the exit a failure, even when every entry was written.
    return failures == 0 && problems.empty() ? kExitOk : kExitFailure;
}

namespace {

// Authors write scripts in UTF-8; the engine reads CP932. A script whose
// bytes are well-formed UTF-8 with anything beyond ASCII is converted (a
// leading byte-order mark dropped); any other script is taken as CP932
// already, as is a scrambled one. A character CP932 cannot hold is refused
// with its file, line and code point, and nothing is written.
bool ScriptToCp932(const std::string& file, std::vector<uint8_t>& data) {
    std::string text(data.begin(), data.end());
    // The create warning says scrambling turns the first byte into 'X', so such a script is
    // treated as scrambled and passed through untouched.
    if (!text.empty() && text[0] == 'X') return true;
    bool ascii = true;
    for (unsigned char c : text) ascii = ascii && c < 0x80;
    if (ascii || !IsUtf8(text)) return true;
    // The byte-order mark is removed only after the whole text has been judged UTF-8, so it never
    // reaches the CP932 output.
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    std::string out;
    size_t bad = 0;
    // On failure, `bad` is the byte offset of the first character that has no CP932 form.
    if (!Utf8ToCp932Exact(text, out, bad)) {
        int line = 1;
        // Lines count from 1, plus one for each newline before that offset.
        for (size_t i = 0; i < bad && i < text.size(); ++i) line += text[i] == '\n';
        // The refused character itself and its code point.
        const unsigned char c = bad < text.size() ? text[bad] : 0;
        // Decodes the character by hand for the message, e.g. bytes C3 A9: length 2, 0xC3 & 0x1F
        // is 0x03, and 0x03 << 6 | 0x29 gives U+00E9.
        const size_t length = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
        uint32_t cp = length == 1 ? c : length == 2 ? c & 0x1F : length == 3 ? c & 0x0F : c & 0x07;
        for (size_t k = 1; k < length && bad + k < text.size(); ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[bad + k]) & 0x3F);
        std::fprintf(stderr,
                     "talex-pack create: %s:%d: the character '%s' (U+%04X) has no CP932 form; "
                     "the engine reads scripts in CP932\n",
                     file.c_str(), line, text.substr(bad, length).c_str(), unsigned(cp));
        return false;
    }
    // The caller's bytes are replaced only after a full conversion.
    data.assign(out.begin(), out.end());
    return true;
}

}  // namespace

int CreateCommand(int argc, char** argv) {
    std::vector<std::string> operands;
    IndexOptions opt;
    // --raw turns off all four steps, including the UTF-8 conversion that no other switch turns
    // off.
    bool scrambleScripts = true, packPictures = true, scrambleHeads = true;
    bool convertScripts = true;  // UTF-8 scripts to CP932
    for (int i = 0; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--plain-index" || a == "--scrambled-index") {
            if (!TakeIndexOption("create", a, opt)) return kExitUsage;
        } else if (a == "--no-script-scramble") {
            scrambleScripts = false;
        } else if (a == "--no-pack") {
            packPictures = false;
        } else if (a == "--no-head-scramble") {
            scrambleHeads = false;
        } else if (a == "--raw") {
            scrambleScripts = packPictures = scrambleHeads = false;
            convertScripts = false;
        } else if (a.size() > 1 && a[0] == '-') {
            std::fprintf(stderr, "talex-pack create: unknown switch %s\n", a.c_str());
            return kExitUsage;
        } else {
            operands.push_back(a);
        }
    }
    if (operands.empty()) {
        std::fprintf(stderr, "usage: talex-pack create ARCHIVE [FILE|FOLDER]... [switches]\n");
        return kExitUsage;
    }
    const std::string path = operands[0];
    bool scrambled = opt.set ? opt.scrambled : DefaultScrambledIndex(path);
    // soundArchive follows the archive name alone, even when an index switch overrides the index.
    const bool soundArchive = !DefaultScrambledIndex(path);

    // Folders stand for the regular files directly inside them, by name.
    std::vector<std::string> files;
    // Operands after the archive keep their order. The first one that cannot be read stops the
    // command before anything is written.
    for (size_t i = 1; i < operands.size(); ++i) {
        struct stat st;
        if (stat(operands[i].c_str(), &st) != 0) {
            std::fprintf(stderr, "talex-pack create: cannot read %s: %s\n", operands[i].c_str(),
                         std::strerror(errno));
            return kExitFailure;
        }
        if (!S_ISDIR(st.st_mode)) {
            files.push_back(operands[i]);
            continue;
        }
        std::vector<std::string> inside;
        if (DIR* d = opendir(operands[i].c_str())) {
            while (dirent* e = readdir(d)) {
                std::string full = operands[i] + "/" + e->d_name;
                struct stat fs;
                // Names starting with '.' (including "." and "..") are skipped, and stat follows
                // links, so a link to a regular file counts. Subfolders are not entered.
                if (e->d_name[0] != '.' && stat(full.c_str(), &fs) == 0 && S_ISREG(fs.st_mode))
                    inside.push_back(full);
            }
            closedir(d);
        }
        // Each folder's files are sorted by full path, so a folder always yields the same entry
        // order. A folder that cannot be opened adds nothing.
        std::sort(inside.begin(), inside.end());
        files.insert(files.end(), inside.begin(), inside.end());
    }

    struct Item {
        std::string name;  // CP932
        std::vector<uint8_t> data;
    };
    std::vector<Item> items;
    // Name problems are collected over all files, so every bad name is reported before the command
    // stops with the usage status.
    bool badNames = false;
    for (const std::string& file : files) {
        Item item;
        std::string why;
        std::string base = HostBaseName(file);
        if (!EntryNameFor(base, item.name, why)) {
            std::fprintf(stderr, "talex-pack create: the name of %s %s\n", file.c_str(),
                         why.c_str());
            badNames = true;
            continue;
        }
        // The engine looks sounds up as "wav\NAME.wav" and reads a plain Ogg
        // stream under that name, so Ogg files go into a sound archive as they
        // are, under the name it asks for.
        const bool oggSound = soundArchive && EndsWithNoCase(item.name, ".ogg");
        // For example, "theme.ogg" becomes the entry "theme.wav". The duplicate check below sees
        // the renamed name, so "theme.ogg" and "theme.wav" clash.
        if (oggSound) item.name.replace(item.name.size() - 4, 4, ".wav");
        // Every clash with an earlier item is reported, and the later file is still processed.
        for (const Item& other : items)
            if (EqualsNoCase(other.name, item.name)) {
                std::fprintf(stderr,
                             "talex-pack create: %s has the same entry name as another file (names "
                             "ignore case)\n",
                             file.c_str());
                badNames = true;
            }
        // Unlike a name problem, a read failure ends the command at once.
        if (!ReadHostFile(file, item.data)) {
            std::fprintf(stderr, "talex-pack create: cannot read %s: %s\n", file.c_str(),
                         std::strerror(errno));
            return kExitFailure;
        }
        if (oggSound && (item.data.size() < 4 || std::memcmp(item.data.data(), "OggS", 4) != 0)) {
            std::fprintf(stderr, "talex-pack create: %s is not an Ogg stream\n", file.c_str());
            return kExitFailure;
        }
        // The kind is judged by the entry name after any Ogg rename, so a renamed Ogg is kOther.
        Kind kind = KindOf(item.name);
        // Conversion runs before scrambling, so the scrambled bytes are CP932.
        if (kind == Kind::kScript && convertScripts && !ScriptToCp932(file, item.data))
            return kExitFailure;
        // With --no-script-scramble, the script is stored as converted and its marker byte is not
        // checked.
        if (kind == Kind::kScript && scrambleScripts) {
            if (item.data.empty())
                std::fprintf(
                    stderr,
                    "talex-pack create: warning: %s is empty; the engine refuses empty scripts\n",
                    file.c_str());
            else if (item.data[0] != 'N' && item.data[0] != 'X')
                std::fprintf(stderr,
                             "talex-pack create: warning: %s starts with '%c', not the marker "
                             "\"N\"; the engine "
                             "never reads a script's first byte, and it becomes \"X\"\n",
                             file.c_str(),
                             item.data[0] >= 0x20 && item.data[0] < 0x7F ? item.data[0] : '?');
            // Scrambles in place after the warnings; an empty script is still stored.
            ScrambleScript(item.data.data(), item.data.size());
        } else if (kind == Kind::kBmp || kind == Kind::kPsd) {
            // A raw picture is packed and then head-scrambled, and each step can be switched off.
            if (HasPictureSignature(kind, item.data)) {
                if (packPictures) item.data = LzssPackContainer(item.data.data(), item.data.size());
                if (scrambleHeads) XorScrambleHead(item.data.data(), item.data.size());
            } else if (IsStoredPicture(kind, item.data)) {
                // Extracted without --decode: already as the archive holds it.
            } else if (IsPackedPicture(kind, item.data)) {
                // The data is packed but its head is still plain, so only the head scramble is
                // left to do.
                if (scrambleHeads) XorScrambleHead(item.data.data(), item.data.size());
            } else {
                // Data that is not a picture under a picture name is stored unchanged, with only a
                // warning.
                std::fprintf(stderr,
                             "talex-pack create: warning: %s is no picture: it does not start "
                             "with \"%s\", nor does it unpack to one; stored as it is\n",
                             file.c_str(), kind == Kind::kBmp ? "BM" : "8BPS");
            }
        }
        items.push_back(std::move(item));
    }
    // Exits before any output file is opened.
    if (badNames) return kExitUsage;

    // The header, the index, then every entry's data in the same order.
    uint64_t offset = 16 + 32 * uint64_t(items.size());
    // The zero fill leaves at least one NUL after each name, since names hold at most 23 bytes of
    // the 24-byte field at offset 8.
    std::vector<uint8_t> index(32 * items.size(), 0);
    for (size_t i = 0; i < items.size(); ++i) {
        uint64_t size = items[i].data.size();
        // Offsets and sizes are stored in 32 bits, so the end of each entry must fit in them.
        if (offset + size > UINT32_MAX) {
            std::fprintf(stderr, "talex-pack create: the archive would pass 4 GB\n");
            return kExitFailure;
        }
        uint8_t* e = index.data() + 32 * i;
        // The offset goes in bytes 0–3 and the size in bytes 4–7, little-endian like the header
        // count.
        for (int k = 0; k < 4; ++k) {
            e[k] = uint8_t(offset >> (8 * k));
            e[4 + k] = uint8_t(size >> (8 * k));
        }
        std::memcpy(e + 8, items[i].name.data(), items[i].name.size());
        offset += size;
    }
    // Only the index is scrambled; the header and data are written as they are.
    if (scrambled) XorScramble(index.data(), index.size(), 0);

    // Writing to a side file and renaming it over the target leaves an existing archive intact
    // when any write fails.
    std::string tmp = path + ".tmp";
    std::FILE* f = std::fopen(tmp.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "talex-pack create: cannot write %s: %s\n", tmp.c_str(),
                     std::strerror(errno));
        return kExitFailure;
    }
    // Only the first four bytes, the little-endian count, are set; the rest of the header stays
    // zero.
    uint8_t header[16] = {};
    uint32_t count = uint32_t(items.size());
    for (int k = 0; k < 4; ++k) header[k] = uint8_t(count >> (8 * k));
    bool ok = std::fwrite(header, 1, sizeof header, f) == sizeof header;
    // An empty index or empty data is skipped. Once `ok` is false, no further writes are
    // attempted.
    ok = ok && (index.empty() || std::fwrite(index.data(), 1, index.size(), f) == index.size());
    for (const Item& item : items)
        ok = ok && (item.data.empty() ||
                    std::fwrite(item.data.data(), 1, item.data.size(), f) == item.data.size());
    ok = std::fclose(f) == 0 && ok;
    // The rename is tried only after every write and the close have succeeded. On any failure the
    // side file is removed.
    if (!ok || std::rename(tmp.c_str(), path.c_str()) != 0) {
        std::fprintf(stderr, "talex-pack create: cannot write %s: %s\n", path.c_str(),
                     std::strerror(errno));
        std::remove(tmp.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace talex::pack
