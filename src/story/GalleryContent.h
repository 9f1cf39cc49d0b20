// The tables behind the extras screens and the title music: which pictures,
// scenes, characters, tracks and voices the galleries hold and the flag that
// opens each. Each table comes from its content.ini section, or from the
// built-in rows when the section is absent; every value read there is
// brought into range (or its row dropped) before anything uses it.
#pragma once

#include <string>
#include <vector>

namespace talex {

class ContentFile;

constexpr int kCgPages = 5;
constexpr int kGalleryCells = 20;     // cells of one page or one gallery
constexpr int kCgVariants = 14;       // pictures of one thumbnail
constexpr int kMusicTracks = 16;
constexpr int kVoiceSamples = 9;

struct CgVariant {
    std::string picture;  // CP932, without folder and extension
    int flag = 0;         // seen when this flag is set
};

struct SceneRow {
    int flag = 0;
    std::string script;   // CP932, "scr\%s.scr"
    int value = 0;        // handed to the scene as L
};

struct SoundRow {
    int flag = 0;
    int x = 0, y = 0;     // where the track's or sample's picture stands
    std::string name;     // CP932: a BGM name (music) or a voice file name (voices)
};

struct GalleryTables {
    // [page][cell]: the variants of a thumbnail, in row order.
    std::vector<CgVariant> cg[kCgPages][kGalleryCells];
    std::vector<SceneRow> scenes;   // at most 20
    std::vector<SceneRow> charas;   // at most 20
    std::vector<SoundRow> music;    // at most 16
    std::vector<SoundRow> voices;   // at most 9
    std::string titleBgm;           // CP932; empty: the title plays no music
};

// The tables from a content file (built-in rows for the sections it lacks).
GalleryTables BuildGalleryTables(const ContentFile& file);
// The game's tables, read from content.ini at the first use.
const GalleryTables& Galleries();
// Forgets them, so that the next use reads content.ini again.
void ResetGalleries();

}  // namespace talex
