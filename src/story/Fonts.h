// The four fonts of the story text (name, message, small, ruby), rendered
// by FreeType from a face that fontconfig finds by the configured name. A
// face that has no Japanese glyphs gives way to a Japanese one, so that a
// setting written on another desktop ("ＭＳ ゴシック") still shows text.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace talex {

// One rendered character: 65-level coverage (0-64) as the glyph styles
// expect, placed relative to the top-left of its character cell.
struct Glyph {
    int left = 0;    // columns from the cell's left edge
    int top = 0;     // rows from the cell's top edge (ascent - bearing)
    int width = 0;
    int height = 0;
    std::vector<uint8_t> levels;  // width x height, 0-64
};

class CFont {
public:
    CFont() = default;
    ~CFont();
    CFont(const CFont&) = delete;
    CFont& operator=(const CFont&) = delete;

    // Opens the face for a configured name (CP932) and style (0 normal,
    // 1 bold, 2 italic, 3 bold italic) at a cell height in pixels.
    bool Open(const std::string& faceName, int style, int height);
    bool IsOpen() const { return face_ != nullptr; }
    int Height() const { return height_; }
    int Ascent() const { return ascent_; }
    // The file of the face in use (for the curious and for tests).
    const std::string& FilePath() const { return file_; }

    // The glyph of a character: one byte, or a lead byte and a trail byte.
    // Rendered once and kept: a page never rasterises a character twice.
    const Glyph& Get(const unsigned char* ch, int bytes);
    // Renders without the cache (for comparison in benchmarks).
    Glyph Render(const unsigned char* ch, int bytes);
    // How many glyphs were rasterised since the font was opened.
    int RenderCount() const { return renders_; }
    size_t CachedCount() const { return cache_.size(); }

private:
    void Close();

    void* face_ = nullptr;  // FT_Face
    int height_ = 0;
    int ascent_ = 0;
    int style_ = 0;
    std::string file_;
    int renders_ = 0;
    std::unordered_map<uint32_t, Glyph> cache_;
};

// The file and face index that a configured face name (CP932) resolves to:
// the face itself when it covers Japanese, else the name asked for with the
// Japanese language, else IPAGothic, else a Japanese monospace face.
bool ResolveFontFile(const std::string& faceName, std::string& file, int& index);

// The four fonts; null before MakeFonts.
extern CFont* g_nameFont;
extern CFont* g_messageFont;
extern CFont* g_smallFont;
extern CFont* g_rubyFont;

// Makes (or remakes) the four fonts from the main window's face and style,
// with the message font at the size of the character size code.
void MakeFonts();
// Remakes the four fonts when the main window's face or style differs from
// the one they were made with; answers whether they were remade.
bool RemakeFontsIfChanged();
void DestroyFonts();
// The message font's height for a character size code (the `moji`
// argument minus 1): 1 -> 42, 3 -> 56, 5 -> 70, 8 -> 84, else 28.
int MessageFontHeight(int sizeCode);
// Remakes the message font for a character size code.
void SetMessageFontSize(int sizeCode);

}  // namespace talex
