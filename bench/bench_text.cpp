// Laying out and drawing one full message page: 20 columns by 4 rows of
// kanji at 28 pixels into the 800x600 text layer, in glyph styles 0 (drop
// shadow) and 1 (outline).
//
// "cold" opens a fresh font before every page (not timed), so every glyph of
// the page is rasterised once; "warm" draws the page again with every glyph
// already in the font's cache. Beside them, in the same run: the same 80
// characters rendered by FreeType from the same face and size without any
// cache and blended straight into the layer (coverage as alpha), the plain
// way to put FreeType text on a surface.
//
// Every page is drawn onto a cleared layer (the clearing is not timed).
// Times are per page, in microseconds.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <string>

#include <ft2build.h>
#include FT_FREETYPE_H

#include "graphics/DIBitmap.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "story/Fonts.h"
#include "story/TextLayout.h"

namespace {

using namespace talex;

// Eighty different kanji, so that a cold page rasterises eighty glyphs.
const char* const kPageUtf8 =
    "春夏秋冬東西南北山川海空雨雪風花鳥月星光"
    "朝昼夜明暗赤青白黒緑金銀石木林森草竹松梅"
    "桜町村市駅道橋門窓家屋店社寺城島岸港湖池"
    "水火土天地人心手足目耳口声歌詩話語書読学";

constexpr int kColumns = 20, kRows = 4, kPitch = 28;
constexpr int kOriginX = 40, kOriginY = 440;

const std::string& PageText() {
    static const std::string text = Sj(kPageUtf8);
    return text;
}

std::string FaceName() { return Sj("ＭＳ ゴシック"); }

CDIBitmap& Layer() {
    static CDIBitmap layer;
    static bool made = layer.Create(800, 600, 1, false);
    (void)made;
    return layer;
}

void ClearLayer() { std::memset(Layer().Pixels(0), 0, size_t(800) * 600 * 4); }

void DrawPage(CFont& font, int mojiType) {
    TextBox box;
    box.text = PageText();
    box.font = &font;
    box.x = kOriginX;
    box.y = kOriginY;
    box.columns = kColumns;
    box.rows = kRows;
    box.pitch = kPitch;
    box.colour = 0xFFFFFF;
    // Without kinsoku every line holds all 20 columns: a full 20 x 4 page.
    box.kinsoku = false;
    box.mojiType = mojiType;
    int wait = 0;
    LayoutText(box, &Layer(), wait, -1, true);
}

void BM_PageCold(benchmark::State& state) {
    const int mojiType = static_cast<int>(state.range(0));
    for (auto _ : state) {
        CFont font;
        font.Open(FaceName(), 0, kPitch);
        ClearLayer();
        auto t0 = std::chrono::steady_clock::now();
        DrawPage(font, mojiType);
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        if (font.RenderCount() != kColumns * kRows) state.SkipWithError("page not rasterised once");
    }
    state.SetLabel(mojiType == 0 ? "MojiType 0" : "MojiType 1");
}
BENCHMARK(BM_PageCold)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

void BM_PageWarm(benchmark::State& state) {
    const int mojiType = static_cast<int>(state.range(0));
    CFont font;
    font.Open(FaceName(), 0, kPitch);
    DrawPage(font, mojiType);
    const int rendered = font.RenderCount();
    for (auto _ : state) {
        // Each page goes onto a cleared layer, as a new page does.
        ClearLayer();
        auto t0 = std::chrono::steady_clock::now();
        DrawPage(font, mojiType);
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(Layer().Pixels(0));
    }
    if (font.RenderCount() != rendered) state.SkipWithError("warm page rasterised again");
    state.SetLabel(mojiType == 0 ? "MojiType 0" : "MojiType 1");
}
BENCHMARK(BM_PageWarm)->Arg(0)->Arg(1)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Reference: FreeType straight onto the layer, no cache, no glyph style.
void BM_PageFreeTypeNoCache(benchmark::State& state) {
    std::string file;
    int index = 0;
    FT_Library lib = nullptr;
    FT_Face face = nullptr;
    if (!ResolveFontFile(FaceName(), file, index) || FT_Init_FreeType(&lib) != 0 ||
        FT_New_Face(lib, file.c_str(), index, &face) != 0) {
        state.SkipWithError("no Japanese face");
        return;
    }
    // The same cell height as our font: the em scaled so ascent + descent
    // span 28 pixels.
    const int64_t asc = face->ascender, desc = -face->descender, em = face->units_per_EM;
    FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(int64_t(kPitch) * 64 * em / (asc + desc)), 72,
                     72);
    const int ascent = static_cast<int>((asc * kPitch + (asc + desc) / 2) / (asc + desc));
    // Code points of the page, converted once (our path converts per glyph
    // only when it rasterises).
    std::u32string cps;
    {
        const unsigned char* s = reinterpret_cast<const unsigned char*>(kPageUtf8);
        while (*s) {
            uint32_t cp = 0;
            int n = *s >= 0xF0 ? 3 : *s >= 0xE0 ? 2 : *s >= 0xC0 ? 1 : 0;
            cp = *s++ & (0x7F >> n);
            for (int i = 0; i < n; ++i) cp = cp << 6 | (*s++ & 0x3F);
            cps.push_back(cp);
        }
    }
    uint32_t* px = Layer().Pixels(0);
    for (auto _ : state) {
        ClearLayer();
        auto t0 = std::chrono::steady_clock::now();
        for (size_t i = 0; i < cps.size(); ++i) {
            const int cx = kOriginX + int(i % kColumns) * kPitch;
            const int cy = kOriginY + int(i / kColumns) * 42;
            if (FT_Load_Char(face, cps[i], FT_LOAD_DEFAULT | FT_LOAD_NO_BITMAP) != 0) continue;
            if (FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0) continue;
            const FT_Bitmap& bm = face->glyph->bitmap;
            const int ox = cx + face->glyph->bitmap_left, oy = cy + ascent - face->glyph->bitmap_top;
            for (unsigned y = 0; y < bm.rows; ++y) {
                const int ty = oy + int(y);
                if (ty < 0 || ty >= 600) continue;
                const unsigned char* row = bm.buffer + ptrdiff_t(y) * bm.pitch;
                for (unsigned x = 0; x < bm.width; ++x) {
                    const int tx = ox + int(x);
                    if (tx < 0 || tx >= 800 || row[x] == 0) continue;
                    uint32_t& d = px[size_t(ty) * 800 + tx];
                    const uint32_t a = row[x], da = d >> 24;
                    const uint32_t oa = a + da * (255 - a) / 255;
                    d = oa << 24 | 0xFFFFFF;
                }
            }
        }
        auto t1 = std::chrono::steady_clock::now();
        state.SetIterationTime(std::chrono::duration<double>(t1 - t0).count());
        benchmark::DoNotOptimize(px);
    }
    FT_Done_Face(face);
    FT_Done_FreeType(lib);
}
BENCHMARK(BM_PageFreeTypeNoCache)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
