// Composing a typical frame: an opaque 800x600 background, three 400x600
// characters with soft edges, an 800x150 message window at opacity 128, a
// mostly transparent 800x600 text layer and eight 64x64 icons.
//
// Beside it: pixman composing the same rectangles of the same layers
// (SRC for the background, OVER for the rest, a solid 128 mask for the
// window), and memcpy of the bytes the frame must touch (the cleared back
// buffer and every layer's visible rectangle).
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "platform/Globals.h"
#include "platform/QuietHost.h"
#include "story/SaveData.h"

#ifdef TALEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace talex;


struct Layer {
    int slot, x, y, opacity;
};

// Builds the frame's sprites once.
struct Scene {
    QuietHost host;
    CDIB screen;
    std::vector<Layer> layers;

    Scene() {
        host.Install();
        CpuInfo info;
        DetectCpu(info);
        std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
        screen.Create();
        CreateSprites();
        std::mt19937 rng(7);

        // Background: opaque, as a three-channel PSD loads.
        CDIBSprite& bg = *g_sprites[0];
        bg.CreateBox(800, 600, 1, true);
        for (int i = 0; i < 800 * 600; ++i) bg.Image()->Pixels(0)[i] = 0xFF000000u | (rng() & 0xFFFFFF);
        layers.push_back({0, 0, 0, 255});

        // Characters: an opaque body inside transparent margins, soft edges.
        const int charSlots[3] = {10, 12, 14};
        for (int c = 0; c < 3; ++c) {
            CDIBSprite& s = *g_sprites[charSlots[c]];
            s.CreateBox(400, 600, 1, false);
            s.SetUseAlpha(1);
            uint32_t* p = s.Image()->Pixels(0);
            for (int y = 0; y < 600; ++y)
                for (int x = 0; x < 400; ++x) {
                    const double dx = (x - 200) / 130.0, dy = (y - 340) / 280.0;
                    const double d = std::sqrt(dx * dx + dy * dy);
                    const int a = d < 0.97 ? 255 : d > 1.0 ? 0 : int((1.0 - d) / 0.03 * 255);
                    p[y * 400 + x] = a ? uint32_t(a) << 24 | (rng() & 0xFFFFFF) : 0;
                }
            s.Image()->ComputeBounds(0);
            s.SetPosition(c * 200, 0);
            layers.push_back({charSlots[c], c * 200, 0, 255});
        }
        // Message window at opacity 128.
        CDIBSprite& win = *g_sprites[40];
        win.CreateBox(800, 150, 1, true);
        std::fill(win.Image()->Pixels(0), win.Image()->Pixels(0) + 800 * 150, 0xFF203040u);
        win.SetPosition(0, 450);
        win.SetOpacity(128);
        layers.push_back({40, 0, 450, 128});
        // Text: a few glyph-sized blocks on a transparent layer.
        CDIBSprite& text = *g_sprites[41];
        text.CreateBox(800, 600, 1, false);
        text.SetUseAlpha(1);
        uint32_t* t = text.Image()->Pixels(0);
        for (int line = 0; line < 3; ++line)
            for (int ch = 0; ch < 24; ++ch)
                for (int y = 0; y < 24; ++y)
                    for (int x = 0; x < 24; ++x)
                        if ((x + y + ch) % 3 == 0)
                            t[(470 + line * 32 + y) * 800 + 40 + ch * 30 + x] = 0xFFFFFFFFu;
        text.Image()->ComputeBounds(0);
        layers.push_back({41, 0, 0, 255});
        // Icons.
        for (int i = 0; i < 8; ++i) {
            CDIBSprite& icon = *g_sprites[200 + i];
            icon.CreateBox(64, 64, 1, false);
            icon.SetUseAlpha(1);
            for (int p = 0; p < 64 * 64; ++p)
                icon.Image()->Pixels(0)[p] = (p % 64 < 4 ? 0u : p % 7 ? 255u : 100u) << 24 | 0x808080u;
            icon.Image()->ComputeBounds(0);
            icon.SetPosition(20 + i * 90, 10);
            layers.push_back({200 + i, 20 + i * 90, 10, 255});
        }
    }
};

Scene& TheScene() {
    static Scene s;
    return s;
}

void BM_ComposeFast(benchmark::State& state) {
    Scene& s = TheScene();
    g_mmxAvailable = FastKernelsBuilt();
    for (auto _ : state) {
        s.screen.Compose();
        benchmark::DoNotOptimize(s.screen.BackBuffer()->Pixels(0));
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ComposeFast)->Unit(benchmark::kMicrosecond);

void BM_ComposePlain(benchmark::State& state) {
    Scene& s = TheScene();
    g_mmxAvailable = false;
    for (auto _ : state) {
        s.screen.Compose();
        benchmark::DoNotOptimize(s.screen.BackBuffer()->Pixels(0));
    }
    g_mmxAvailable = FastKernelsBuilt();
}
BENCHMARK(BM_ComposePlain)->Unit(benchmark::kMicrosecond);

// The visible rectangle of a layer: its bounds at its position.
struct Rect {
    int sx, sy, dx, dy, w, h;
};
Rect Visible(const Layer& l) {
    const FrameBounds b = g_sprites[l.slot]->Image()->Bounds(0);
    return Rect{b.left, b.top, l.x + b.left, l.y + b.top, std::min(b.width, 800 - l.x - b.left),
                std::min(b.height, 600 - l.y - b.top)};
}

void BM_MemcpyTouchedBytes(benchmark::State& state) {
    Scene& s = TheScene();
    uint32_t* dst = s.screen.BackBuffer()->Pixels(0);
    for (auto _ : state) {
        std::memset(dst, 0, 800 * 600 * 4);
        for (const Layer& l : s.layers) {
            const Rect r = Visible(l);
            const uint32_t* src = g_sprites[l.slot]->Image()->Pixels(0);
            const int sw = g_sprites[l.slot]->Image()->Width();
            for (int y = 0; y < r.h; ++y)
                std::memcpy(dst + (r.dy + y) * 800 + r.dx, src + (r.sy + y) * sw + r.sx, size_t(r.w) * 4);
        }
        benchmark::DoNotOptimize(dst);
    }
}
BENCHMARK(BM_MemcpyTouchedBytes)->Unit(benchmark::kMicrosecond);

#ifdef TALEX_HAVE_PIXMAN
void BM_Pixman(benchmark::State& state) {
    Scene& s = TheScene();
    // pixman works on premultiplied pixels; give it premultiplied copies.
    std::vector<std::vector<uint32_t>> copies;
    std::vector<pixman_image_t*> images;
    for (const Layer& l : s.layers) {
        const CDIBitmap* img = g_sprites[l.slot]->Image();
        std::vector<uint32_t> px(img->Pixels(0), img->Pixels(0) + img->Width() * img->Height());
        for (uint32_t& p : px) {
            const uint32_t a = p >> 24;
            p = a << 24 | ((p >> 16 & 255) * a / 255) << 16 | ((p >> 8 & 255) * a / 255) << 8 |
                (p & 255) * a / 255;
        }
        copies.push_back(std::move(px));
        images.push_back(pixman_image_create_bits(PIXMAN_a8r8g8b8, img->Width(), img->Height(),
                                                  copies.back().data(), img->Width() * 4));
    }
    std::vector<uint32_t> back(800 * 600);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, back.data(), 800 * 4);
    pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        std::memset(back.data(), 0, back.size() * 4);
        for (size_t i = 0; i < s.layers.size(); ++i) {
            const Layer& l = s.layers[i];
            const Rect r = Visible(l);
            pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, images[i],
                                     l.opacity < 255 ? mask : nullptr, dst, r.sx, r.sy, 0, 0, r.dx,
                                     r.dy, r.w, r.h);
        }
        benchmark::DoNotOptimize(back.data());
    }
    for (pixman_image_t* im : images) pixman_image_unref(im);
    pixman_image_unref(mask);
    pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman)->Unit(benchmark::kMicrosecond);
#endif

}  // namespace

BENCHMARK_MAIN();
