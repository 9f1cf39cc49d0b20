// Composing the reference frame of the pixman measurement this project
// compares itself with, layer for layer: an opaque 800x600 background, three
// 400x600 characters (opaque bodies, a soft edge at alpha 128) at x 0, 200
// and 400, an 800x150 window of alpha 200 at y 440 drawn at opacity 128, a
// sparse 800x600 text layer (glyph pixels in the top 200 rows) and eight
// 64x64 icons at (100 + 70 i, 540). Pixel values follow the same formulas;
// pixman gets them premultiplied, as it needs them.
//
// Beside it, in the same run: pixman composing that frame exactly as the
// reference does (SRC for the background, OVER for the rest, a solid 0.5
// mask for the window, no clearing), and memcpy of the bytes the frame must
// touch. The ratios of ours to pixman are printed at the end.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <ctime>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "RatioMain.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "platform/Globals.h"
#include "platform/QuietHost.h"
#include "record/SaveData.h"

#ifdef TALEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace talex;

struct Layer {
    int slot, x, y, opacity;
    bool alpha;                   // a8r8g8b8 (else x8r8g8b8)
    std::vector<uint32_t> premul;  // pixman's copy
};

// The reference's picture kinds: 0 opaque, 1 a character (opaque body,
// soft edge), 2 alpha 200 everywhere, 3 sparse glyph pixels.
void MakePicture(int w, int h, int kind, uint32_t* ours, std::vector<uint32_t>& premul) {
    premul.assign(size_t(w) * h, 0);
    std::srand(unsigned(kind));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint32_t a;
            if (kind == 0) {
                a = 255;
            } else if (kind == 1) {
                const int dx = x - w / 2, dy = y - h / 2;
                const int r = dx * dx / 4 + dy * dy / 9;
                a = r < 9000 ? 255 : (r < 9600 ? 128 : 0);
            } else if (kind == 2) {
                a = 200;
            } else {
                a = ((y % 42) < 28 && (x % 28) < 20 && y < 200 && (std::rand() % 3 == 0)) ? 255 : 0;
            }
            const uint32_t c = uint32_t(x * 7 + y * 13) & 0xff;
            const uint32_t pr = c * a / 255;
            premul[size_t(y) * w + x] = a << 24 | pr << 16 | (pr / 2) << 8 | pr / 3;
            ours[size_t(y) * w + x] = a ? a << 24 | c << 16 | (c / 2) << 8 | c / 3 : 0;
        }
}

// Builds the frame's sprites once.
struct Scene {
    QuietHost host;
    CDIB screen;
    std::vector<Layer> layers;

    void Add(int slot, int w, int h, int kind, int x, int y, int opacity, bool alpha) {
        CDIBSprite& s = *g_sprites[slot];
        s.CreateBox(w, h, 1, false);
        Layer l{slot, x, y, opacity, alpha, {}};
        MakePicture(w, h, kind, s.Image()->Pixels(0), l.premul);
        s.SetUseAlpha(alpha ? 1 : 0);
        if (alpha) s.Image()->ComputeBounds(0);
        s.SetPosition(x, y);
        s.SetOpacity(opacity);
        layers.push_back(std::move(l));
    }

    Scene() {
        host.Install();
        CpuInfo info;
        DetectCpu(info);
        std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
        screen.Create();
        CreateSprites();
        Add(0, 800, 600, 0, 0, 0, 255, false);
        for (int i = 0; i < 3; ++i) Add(10 + 2 * i, 400, 600, 1, i * 200, 0, 255, true);
        Add(40, 800, 150, 2, 0, 440, 128, true);
        Add(41, 800, 600, 3, 0, 0, 255, true);
        for (int i = 0; i < 8; ++i) Add(200 + i, 64, 64, 1, 100 + i * 70, 540, 255, true);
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
        // Nothing changes between frames here: composing is asked for.
        s.screen.Invalidate();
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
        // Nothing changes between frames here: composing is asked for.
        s.screen.Invalidate();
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
    std::vector<pixman_image_t*> images;
    for (Layer& l : s.layers) {
        const CDIBitmap* img = g_sprites[l.slot]->Image();
        images.push_back(pixman_image_create_bits(l.alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                                                  img->Width(), img->Height(), l.premul.data(),
                                                  img->Width() * 4));
    }
    std::vector<uint32_t> back(800 * 600);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 800, 600, back.data(), 800 * 4);
    pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    for (auto _ : state) {
        for (size_t i = 0; i < s.layers.size(); ++i) {
            const Layer& l = s.layers[i];
            const CDIBitmap* img = g_sprites[l.slot]->Image();
            pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, images[i],
                                     l.opacity < 255 ? mask : nullptr, dst, 0, 0, 0, 0, l.x, l.y,
                                     img->Width(), img->Height());
        }
        benchmark::DoNotOptimize(back.data());
    }
    for (pixman_image_t* im : images) pixman_image_unref(im);
    pixman_image_unref(mask);
    pixman_image_unref(dst);
}
BENCHMARK(BM_Pixman)->Unit(benchmark::kMicrosecond);

// Processor time of this thread in 64-bit nanoseconds: on a machine busy
// with other work, time spent waiting for the processor is not counted.
int64_t ThreadNanos() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return int64_t(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Ours and pixman frame by frame in turn, so that a machine busy with other
// work slows both alike: the ratio of the summed times is the figure to
// compare with the goal.
void BM_ComposeFastBesidePixman(benchmark::State& state) {
    Scene& s = TheScene();
    g_mmxAvailable = FastKernelsBuilt();
    std::vector<pixman_image_t*> images;
    for (Layer& l : s.layers) {
        const CDIBitmap* img = g_sprites[l.slot]->Image();
        images.push_back(pixman_image_create_bits(l.alpha ? PIXMAN_a8r8g8b8 : PIXMAN_x8r8g8b8,
                                                  img->Width(), img->Height(), l.premul.data(),
                                                  img->Width() * 4));
    }
    std::vector<uint32_t> back(800 * 600);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8r8g8b8, 800, 600, back.data(), 800 * 4);
    pixman_color_t half = {0, 0, 0, 0x8080};
    pixman_image_t* mask = pixman_image_create_solid_fill(&half);
    int64_t oursNs = 0, pixmanNs = 0;
    for (auto _ : state) {
        const int64_t t0 = ThreadNanos();
        s.screen.Invalidate();
        s.screen.Compose();
        benchmark::DoNotOptimize(s.screen.BackBuffer()->Pixels(0));
        const int64_t t1 = ThreadNanos();
        for (size_t i = 0; i < s.layers.size(); ++i) {
            const Layer& l = s.layers[i];
            const CDIBitmap* img = g_sprites[l.slot]->Image();
            pixman_image_composite32(i == 0 ? PIXMAN_OP_SRC : PIXMAN_OP_OVER, images[i],
                                     l.opacity < 255 ? mask : nullptr, dst, 0, 0, 0, 0, l.x, l.y,
                                     img->Width(), img->Height());
        }
        benchmark::DoNotOptimize(back.data());
        const int64_t t2 = ThreadNanos();
        oursNs += t1 - t0;
        pixmanNs += t2 - t1;
    }
    const double n = double(std::max<int64_t>(state.iterations(), 1));
    state.counters["ours_us"] = double(oursNs) / n / 1000;
    state.counters["pixman_us"] = double(pixmanNs) / n / 1000;
    state.counters["ratio"] = pixmanNs ? double(oursNs) / double(pixmanNs) : 0;
    for (pixman_image_t* im : images) pixman_image_unref(im);
    pixman_image_unref(mask);
    pixman_image_unref(dst);
}
BENCHMARK(BM_ComposeFastBesidePixman)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
#endif

}  // namespace

int main(int argc, char** argv) {
    return talex::bench::RunWithRatios(argc, argv, {{"BM_ComposeFast", "BM_Pixman"},
                                                    {"BM_ComposePlain", "BM_Pixman"},
                                                    {"BM_ComposeFast", "BM_MemcpyTouchedBytes"}});
}
