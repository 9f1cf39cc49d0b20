// Font lookup without fontconfig (a browser has none): every family resolves
// to the first face of a fixed list of files that exists, the font the page
// bundles first. FreeType says whether that face covers Japanese.
#include <ft2build.h>
#include FT_FREETYPE_H

#include <sys/stat.h>

#include "platform/FontMatch.h"

namespace talex {

namespace {

const char* const kFontFiles[] = {
    "/fonts/ipag.ttf",                                     // bundled with the page
    "/usr/share/fonts/opentype/ipafont-gothic/ipag.ttf",   // fonts-ipafont-gothic
};

bool CoversJapanese(const char* file) {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) return false;
    FT_Face face = nullptr;
    bool ok = FT_New_Face(lib, file, 0, &face) == 0;
    if (ok) {
        ok = FT_Get_Char_Index(face, 0x3042) != 0 && FT_Get_Char_Index(face, 0x6F22) != 0;
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return ok;
}

}  // namespace

bool MatchFontFace(const std::string&, bool, std::string& file, int& index, bool& japanese) {
    for (const char* f : kFontFiles) {
        struct stat st;
        if (::stat(f, &st) != 0 || !S_ISREG(st.st_mode)) continue;
        file = f;
        index = 0;
        japanese = CoversJapanese(f);
        return true;
    }
    return false;
}

}  // namespace talex
