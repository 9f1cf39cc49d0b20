/*
 * Asks fontconfig for the closest face to a family, optionally biased to Japanese, and reports its
 * file, index and kana-kanji coverage.
 */
#include "platform/FontMatch.h"

#include <fontconfig/fontconfig.h>

namespace talex {

bool MatchFontFace(const std::string& family, bool japaneseLang, std::string& file, int& index,
                   bool& japanese) {
    // Initialised once per process; when that fails every call answers false.
    static bool ready = FcInit();
    if (!ready) return false;
    FcPattern* p = FcPatternCreate();
    if (!p) return false;
    if (!family.empty())
        FcPatternAddString(p, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    if (japaneseLang) FcPatternAddString(p, FC_LANG, reinterpret_cast<const FcChar8*>("ja"));
    // Substitution fills the pattern's unset properties before matching.
    FcConfigSubstitute(nullptr, p, FcMatchPattern);
    FcDefaultSubstitute(p);
    FcResult result = FcResultNoMatch;
    FcPattern* m = FcFontMatch(nullptr, p, &result);
    FcPatternDestroy(p);
    if (!m) return false;
    FcChar8* f = nullptr;
    bool found = FcPatternGetString(m, FC_FILE, 0, &f) == FcResultMatch && f;
    if (found) {
        file = reinterpret_cast<const char*>(f);
        int idx = 0;
        // A face with no index is taken as the file's first.
        if (FcPatternGetInteger(m, FC_INDEX, 0, &idx) != FcResultMatch) idx = 0;
        index = idx;
        FcCharSet* cs = nullptr;
        // A face counts as Japanese only if both characters are present; no charset means not
        // Japanese.
        japanese = FcPatternGetCharSet(m, FC_CHARSET, 0, &cs) == FcResultMatch && cs &&
                   FcCharSetHasChar(cs, 0x3042) && FcCharSetHasChar(cs, 0x6F22);
    }
    FcPatternDestroy(m);
    return found;
}

}  // namespace talex
