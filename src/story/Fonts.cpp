/*
 * Turns a configured face name into a FreeType face and rasterises story glyphs from it on demand.
 * ResolveFontFile picks the face file for a name and caches the answer. CFont::Open sizes the face
 * so that its ascent plus descent fills the cell height asked for. Get renders each CP932
 * character once into coverage levels, which are kept until the font is closed or reopened. The
 * four global fonts share the face name and style from g_main; MakeFonts records what it used so
 * that RemakeFontsIfChanged can tell when a remake is due, and SetMessageFontSize reopens the
 * message font alone.
 */
#include "story/Fonts.h"

#include <unistd.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include <map>
#include <utility>

#include "platform/Encoding.h"
#include "platform/FontMatch.h"
#include "platform/Globals.h"
#include "platform/RegularFile.h"

namespace talex {

CFont* g_nameFont = nullptr;
CFont* g_messageFont = nullptr;
CFont* g_smallFont = nullptr;
CFont* g_rubyFont = nullptr;

namespace {

// Initialised once, on the first call; a failed init stays null for the run, and every Open then
// fails.
FT_Library Library() {
    static FT_Library lib = [] {
        FT_Library l = nullptr;
        if (FT_Init_FreeType(&l) != 0) l = nullptr;
        return l;
    }();
    return lib;
}

// Decodes the first UTF-8 sequence of a text; 0 when there is none.
uint32_t FirstCodePoint(const std::string& s) {
    if (s.empty()) return 0;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(s.data());
    if (b[0] < 0x80) return b[0];
    // The lead byte gives the number of continuation bytes: three from 0xF0, two from 0xE0,
    // otherwise one; a text too short to hold them answers 0.
    int n = b[0] >= 0xF0 ? 3 : b[0] >= 0xE0 ? 2 : 1;
    if (s.size() < static_cast<size_t>(n + 1)) return 0;
    // The mask keeps the lead's payload bits; for E3 81 82 with n = 2 the mask is 0x0F, and cp
    // steps through 0x3, 0xC1 and 0x3042.
    uint32_t cp = b[0] & (0x3F >> n);
    for (int i = 1; i <= n; ++i) cp = cp << 6 | (b[i] & 0x3F);
    return cp;
}

}  // namespace

bool ResolveFontFile(const std::string& faceName, std::string& file, int& index) {
    // Answers are cached by name, failures included, so a name that matched nothing keeps
    // answering false without another search.
    static std::map<std::string, std::pair<std::string, int>> resolved;
    auto it = resolved.find(faceName);
    if (it != resolved.end()) {
        file = it->second.first;
        index = it->second.second;
        return !file.empty();
    }
    std::string family = Cp932ToUtf8(faceName);
    // Tried in order, the second field going to MatchFontFace with each name; the first Japanese
    // face wins, and the first face found at all is kept in case none is Japanese.
    const std::pair<std::string, bool> tries[] = {
        {family, false}, {family, true}, {"IPAGothic", false}, {"monospace", true}};
    std::string firstFile;
    int firstIndex = 0;
    bool ok = false;
    for (const auto& t : tries) {
        std::string f;
        int i = 0;
        bool japanese = false;
        if (!MatchFontFace(t.first, t.second, f, i, japanese)) continue;
        if (firstFile.empty()) {
            firstFile = f;
            firstIndex = i;
        }
        if (japanese) {
            file = f;
            index = i;
            ok = true;
            break;
        }
    }
    if (!ok) {
        // No Japanese face at all: whatever the name gives still draws Latin text.
        file = firstFile;
        index = firstIndex;
    }
    resolved[faceName] = {file, index};
    return !file.empty();
}

CFont::~CFont() { Close(); }

void CFont::Close() {
    if (face_) FT_Done_Face(static_cast<FT_Face>(face_));
    face_ = nullptr;
    cache_.clear();
    renders_ = 0;
}

bool CFont::Open(const std::string& faceName, int style, int height) {
    Close();
    height_ = height;
    style_ = style;
    ascent_ = height;
    int index = 0;
    // Height and style are set before any failure, so Height() reports the height asked for even
    // when the font did not open.
    if (!Library() || !ResolveFontFile(faceName, file_, index)) return false;
    // The face file comes from the font configuration, which lists the
    // player's own font folders too; FreeType would wait for ever on a FIFO.
    int check = OpenRegularFile(file_);
    // The descriptor only checks the path; FreeType opens the file again by name.
    if (check < 0) return false;
    ::close(check);
    FT_Face face = nullptr;
    if (FT_New_Face(Library(), file_.c_str(), index, &face) != 0) return false;
    // The height is the cell (ascent plus descent), as a GDI font's is; for a
    // face whose ascent and descent span its em square, the em is the cell.
    int64_t asc = face->ascender, desc = -face->descender;
    int64_t em = face->units_per_EM;
    FT_F26Dot6 size = static_cast<FT_F26Dot6>(height) * 64;
    // With an em of 1000, an ascender of 880 and a descender of -320, the cell spans 1200 units,
    // so a 28-pixel height asks for 28 × 1000 / 1200 ≈ 23.3 pixels per em (1493 in 26.6); at 72
    // dpi, points and pixels are equal.
    if (em > 0 && asc + desc > 0) size = static_cast<FT_F26Dot6>(int64_t(height) * 64 * em / (asc + desc));
    if (FT_Set_Char_Size(face, 0, size, 72, 72) != 0) {
        FT_Done_Face(face);
        return false;
    }
    // Rounded to the nearest row: in that example (880 × 28 + 600) / 1200 gives 21, the baseline
    // that Render places glyphs against.
    if (asc + desc > 0) ascent_ = static_cast<int>((asc * height + (asc + desc) / 2) / (asc + desc));
    // The shear stays on the face, so every glyph loaded afterwards is slanted.
    if (style == 2 || style == 3) {
        FT_Matrix slant = {0x10000, 0x0366A, 0, 0x10000};  // about 12 degrees
        FT_Set_Transform(face, &slant, nullptr);
    }
    face_ = face;
    return true;
}

Glyph CFont::Render(const unsigned char* ch, int bytes) {
    Glyph g;
    FT_Face face = static_cast<FT_Face>(face_);
    // A font that is not open, or no bytes, gives an empty glyph.
    if (!face || bytes <= 0) return g;
    uint32_t cp = 0;
    // ASCII is its own code point; every other character goes through CP932 to UTF-8.
    if (bytes == 1 && ch[0] < 0x80) {
        cp = ch[0];
    } else {
        std::string utf8 = Cp932ToUtf8(std::string_view(reinterpret_cast<const char*>(ch), bytes));
        // A character that does not convert comes back as blanks: an empty cell.
        if (utf8.find(' ') == std::string::npos) cp = FirstCodePoint(utf8);
    }
    // Control characters, the space and failed conversions give an empty cell and are not counted
    // in renders_.
    if (cp <= 0x20) return g;
    ++renders_;
    FT_UInt gi = FT_Get_Char_Index(face, cp);
    // Embedded bitmaps are skipped, so that the emboldening and the shear act on outlines.
    if (FT_Load_Glyph(face, gi, FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) return g;
    FT_GlyphSlot slot = face->glyph;
    if ((style_ == 1 || style_ == 3) && slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        // FT_MulFix of the em in units by the y scale gives the em in 26.6 pixels; a 24th of it
        // thickens strokes by about one pixel at a 23-pixel em.
        FT_Pos strength = FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24;
        FT_Outline_EmboldenXY(&slot->outline, strength, strength);
    }
    if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0) return g;
    const FT_Bitmap& bm = slot->bitmap;
    g.left = slot->bitmap_left;
    g.top = ascent_ - slot->bitmap_top;
    g.width = static_cast<int>(bm.width);
    g.height = static_cast<int>(bm.rows);
    g.levels.resize(static_cast<size_t>(g.width) * g.height);
    for (int y = 0; y < g.height; ++y) {
        const unsigned char* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
        for (int x = 0; x < g.width; ++x) {
            // Monochrome rows pack eight pixels to a byte, with the leftmost pixel in the high
            // bit.
            int v = bm.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1) * 255
                                                         : row[x];
            // Scaled from 0-255 to 0-64 with rounding: 255 gives 64, 128 gives 32.
            g.levels[static_cast<size_t>(y) * g.width + x] = static_cast<uint8_t>((v * 64 + 127) / 255);
        }
    }
    return g;
}

const Glyph& CFont::Get(const unsigned char* ch, int bytes) {
    // Two-byte keys carry bit 16, so they never meet a one-byte key: lead 0x82 with trail 0xA0
    // keys as 0x182A0, and 'A' as 0x41. Bytes after the second are ignored.
    uint32_t key = bytes >= 2 ? (0x10000u | ch[0] << 8 | ch[1]) : ch[0];
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    // A failed render is cached too, as an empty glyph, so it is not tried again.
    return cache_.emplace(key, Render(ch, bytes >= 2 ? 2 : 1)).first->second;
}

// Heights rise in steps of 14 pixels from the 28-pixel default.
int MessageFontHeight(int sizeCode) {
    switch (sizeCode) {
        case 1: return 42;
        case 3: return 56;
        case 5: return 70;
        case 8: return 84;
        default: return 28;
    }
}

namespace {
// Kept so that MakeFonts remakes the message font at the size last set, not at the default.
int g_messageSizeCode = 0;
// The face and style the fonts were last made with.
std::string g_madeFace;
int g_madeStyle = -1;

// Allocates on first use and reopens in place after that; Open's result is not checked, so a font
// that fails stays allocated with IsOpen false. An empty configured name falls back to the
// built-in face name.
void OpenFont(CFont*& font, int height) {
    if (!font) font = new CFont;
    font->Open(g_main.fontName.empty() ? Sj("ＭＳ ゴシック") : g_main.fontName, g_main.fontStyle,
               height);
}
}  // namespace

// Records the face and style first: these are the values that RemakeFontsIfChanged compares
// against.
void MakeFonts() {
    g_madeFace = g_main.fontName;
    g_madeStyle = g_main.fontStyle;
    OpenFont(g_nameFont, 28);
    OpenFont(g_messageFont, MessageFontHeight(g_messageSizeCode));
    OpenFont(g_smallFont, 26);
    OpenFont(g_rubyFont, 14);
}

bool RemakeFontsIfChanged() {
    // A null name font means MakeFonts has not run, or DestroyFonts has, so the fonts are made.
    if (g_nameFont && g_main.fontName == g_madeFace && g_main.fontStyle == g_madeStyle) return false;
    MakeFonts();
    return true;
}

void SetMessageFontSize(int sizeCode) {
    g_messageSizeCode = sizeCode;
    // A message font already at that height is left open as it is, cache included.
    if (!g_messageFont || g_messageFont->Height() != MessageFontHeight(sizeCode))
        OpenFont(g_messageFont, MessageFontHeight(sizeCode));
}

void DestroyFonts() {
    // The pointers are nulled, so a later MakeFonts allocates anew.
    for (CFont** f : {&g_nameFont, &g_messageFont, &g_smallFont, &g_rubyFont}) {
        delete *f;
        *f = nullptr;
    }
}

}  // namespace talex
