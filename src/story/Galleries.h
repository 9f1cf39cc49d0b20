// The extras menu and its five galleries: event pictures, recollection
// scenes, music, characters and voices, each opened by the flags of its
// table (story/GalleryContent.h).
#pragma once

#include <string>
#include <vector>

#include "record/SaveData.h"
#include "story/GalleryContent.h"

namespace talex {

class CScript;

enum GalleryKind { kGalleryCg, kGalleryScene, kGalleryMusic, kGalleryChara, kGalleryVoice, kGalleryKinds };

// What a gallery answers when it ends: back to the extras menu, back to the
// title (a right click), or straight to another gallery (its number + 1).
constexpr int kGalleryToExtras = 0;
constexpr int kGalleryToTitle = 6;

// A flag of the galleries is set (or everything is open).
bool GalleryFlagSet(const tagSAVE_DATA& record, int flag);
// The variants of a thumbnail that were seen, in order.
std::vector<int> SeenVariants(const std::vector<CgVariant>& variants, const tagSAVE_DATA& record);
// "seen/total" under a thumbnail of which some but not all were seen; empty
// otherwise.
std::string VariantCount(const std::vector<CgVariant>& variants, const tagSAVE_DATA& record);
// The top-left corner of cell i (0-19) of a gallery's grid; characters'
// cells are twice as tall.
int GalleryCellX(int i);
int GalleryCellY(int i, bool tall);

// The extras menu with its galleries; returns to the title menu. A scene
// that leaves F1023 at 1 or 2 asks the title for a new game.
void RunExtrasMenu(CScript& s);
// One gallery (for tests and the extras menu); answers as above.
int RunGallery(CScript& s, GalleryKind kind);

}  // namespace talex
