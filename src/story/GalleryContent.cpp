// The extras screens' tables: content.ini rows checked field by field.
#include "story/GalleryContent.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "files/ContentFile.h"
#include "platform/Encoding.h"
#include "record/SaveData.h"

namespace talex {

namespace {

// Names end up in 64-byte record fields and file names: longer ones cannot
// name anything the engine could load.
constexpr size_t kNameBytes = 63;

std::unique_ptr<GalleryTables> g_tables;

bool ParseInt(const std::string& text, long lo, long hi, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 10);
    if (*end || errno == ERANGE || v < lo || v > hi) return false;
    out = static_cast<int>(v);
    return true;
}

// A flag number of the record; anything else drops the row.
bool ParseFlag(const std::string& text, int& out) { return ParseInt(text, 0, kFlagCount - 1, out); }

// A position is clamped into the screen, so that a picture at least starts
// on it; text that is no number drops the row.
bool ParsePosition(const std::string& text, int limit, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);  // out of range: LONG_MIN or LONG_MAX
    if (*end) return false;
    out = static_cast<int>(std::clamp<long>(v, 0, limit));
    return true;
}

// A name: CP932, at most 63 bytes, no folder part (a name is looked up in
// the game's own folders only).
bool ParseName(const std::string& utf8, std::string& out) {
    if (utf8.empty()) return false;
    out = Utf8ToCp932(utf8);
    if (out.empty() || out.size() > kNameBytes) return false;
    for (char c : out)
        if (c == '/' || c == '\\' || c == 0) return false;
    return true;
}

void ReadCg(const std::vector<ContentFile::Row>& rows, GalleryTables& t) {
    for (const auto& row : rows) {
        if (row.size() < 4) continue;
        int page = 0, cell = 0, flag = 0;
        CgVariant v;
        if (!ParseInt(row[0], 1, kCgPages, page) || !ParseInt(row[1], 1, kGalleryCells, cell) ||
            !ParseName(row[2], v.picture) || !ParseFlag(row[3], flag))
            continue;
        v.flag = flag;
        auto& variants = t.cg[page - 1][cell - 1];
        if (variants.size() < size_t(kCgVariants)) variants.push_back(v);
    }
}

void ReadScenes(const std::vector<ContentFile::Row>& rows, std::vector<SceneRow>& out) {
    for (const auto& row : rows) {
        if (out.size() >= size_t(kGalleryCells)) break;
        if (row.size() < 3) continue;
        SceneRow s;
        if (!ParseFlag(row[0], s.flag) || !ParseName(row[1], s.script) ||
            !ParseInt(row[2], INT_MIN, INT_MAX, s.value))
            continue;
        out.push_back(s);
    }
}

void ReadSounds(const std::vector<ContentFile::Row>& rows, size_t limit, std::vector<SoundRow>& out) {
    for (const auto& row : rows) {
        if (out.size() >= limit) break;
        if (row.size() < 4) continue;
        SoundRow s;
        if (!ParseFlag(row[0], s.flag) || !ParsePosition(row[1], 799, s.x) ||
            !ParsePosition(row[2], 599, s.y) || !ParseName(row[3], s.name))
            continue;
        out.push_back(s);
    }
}

}  // namespace

GalleryTables BuildGalleryTables(const ContentFile& file) {
    GalleryTables t;
    if (const auto* rows = file.Section("CgGallery")) {
        ReadCg(*rows, t);
    } else {
        // The game's first thumbnail and its two pictures.
        t.cg[0][0] = {{"evet0201", 1101}, {"evet0202", 1102}};
    }
    if (const auto* rows = file.Section("SceneGallery"))
        ReadScenes(*rows, t.scenes);
    else
        t.scenes = {{1601, "as-002h", 1}};
    if (const auto* rows = file.Section("CharaGallery")) ReadScenes(*rows, t.charas);
    if (const auto* rows = file.Section("MusicGallery")) ReadSounds(*rows, kMusicTracks, t.music);
    if (const auto* rows = file.Section("VoiceGallery")) ReadSounds(*rows, kVoiceSamples, t.voices);
    if (const auto* rows = file.Section("TitleMusic")) {
        for (const auto& row : *rows) {
            std::string name;
            if (!row.empty() && ParseName(row[0], name)) {
                t.titleBgm = name;
                break;
            }
        }
    }
    return t;
}

const GalleryTables& Galleries() {
    if (!g_tables) g_tables = std::make_unique<GalleryTables>(BuildGalleryTables(GameContent()));
    return *g_tables;
}

void ResetGalleries() { g_tables.reset(); }

}  // namespace talex
