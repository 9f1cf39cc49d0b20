// One step of the scene transitions, composed and presented to memory.
//
// FADE_CROSS between two full-screen backgrounds with three characters: the
// old background (slot 1) lies over the new one (slot 0) and its opacity
// falls while the characters' rises; every step composes the 800x600 back
// buffer and presents it (here: copied into a frame in memory, as the
// window's paint copies it). Beside it, in the same run: pixman composing
// the same layers with the same operators, and memcpy of the bytes one step
// must read and write.
//
// The character cross-fade mixes the old and new pictures of one character
// (300x480, CrossFadePixels over their opaque bounds); beside it, memcpy of
// the same bytes (two pictures read, one written).
//
// The counter "frame_share" is the share of a 16.7 ms display frame that
// one step costs.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PixelOps.h"
#include "graphics/Scene.h"
#include "platform/Globals.h"
#include "platform/QuietHost.h"
#include "record/SaveData.h"

#ifdef TALEX_HAVE_PIXMAN
#include <pixman.h>
#endif

namespace {

using namespace talex;

// A host whose present copies the frame into memory.
class MemoryHost : public QuietHost {
public:
    std::vector<uint32_t> frame = std::vector<uint32_t>(800 * 600);
    void Present(const PresentFrame& f) override {
        std::memcpy(frame.data(), f.pixels, size_t(f.width) * f.height * 4);
    }
};

constexpr int kCharW = 300, kCharH = 480;
const int kCharSlots[3] = {10, 12, 14};

// A character: a soft-edged body on a transparent ground.
void DrawCharacter(uint32_t* p, std::mt19937& rng) {
    for (int y = 0; y < kCharH; ++y)
        for (int x = 0; x < kCharW; ++x) {
            const double dx = (x - 150) / 120.0, dy = (y - 280) / 200.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int a = d < 0.97 ? 255 : d > 1.0 ? 0 : int((1.0 - d) / 0.03 * 255);
            p[y * kCharW + x] = a ? uint32_t(a) << 24 | (rng() & 0xFFFFFF) : 0;
        }
}

struct Stage {
    MemoryHost host;
    CDIB screen;

    Stage() {
        host.Install();
        CpuInfo info;
        DetectCpu(info);
        std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
        screen.Create();
        g_screen = &screen;
        CreateSprites();
        std::mt19937 rng(11);
        for (int slot : {0, 1}) {
            CDIBSprite& bg = *g_sprites[slot];
            bg.CreateBox(800, 600, 1, true);
            for (int i = 0; i < 800 * 600; ++i) bg.Image()->Pixels(0)[i] = 0xFF000000u | (rng() & 0xFFFFFF);
        }
        for (int c = 0; c < 3; ++c) {
            CDIBSprite& s = *g_sprites[kCharSlots[c]];
            s.CreateBox(kCharW, kCharH, 1, false);
            s.SetUseAlpha(1);
            DrawCharacter(s.Image()->Pixels(0), rng);
            s.Image()->ComputeBounds(0);
            s.SetPosition(40 + c * 230, 600 - kCharH);
        }
    }
};

Stage& TheStage() {
    static Stage s;
    return s;
}

void FrameShare(benchmark::State& state) {
    state.counters["frame_share"] =
        benchmark::Counter(double(state.iterations()) / 60.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.SetItemsProcessed(state.iterations());
}

void FadeCrossSteps(benchmark::State& state, bool fast) {
    Stage& s = TheStage();
    g_mmxAvailable = fast && FastKernelsBuilt();
    int sum = 0;
    for (auto _ : state) {
        g_sprites[1]->SetOpacity(255 - sum);
        for (int slot : kCharSlots) g_sprites[slot]->SetOpacity(sum);
        s.screen.Compose();
        s.screen.Present();
        benchmark::DoNotOptimize(s.host.frame.data());
        sum = (sum + 16) & 255;
    }
    g_mmxAvailable = FastKernelsBuilt();
    FrameShare(state);
}

void BM_FadeCrossStep(benchmark::State& state) { FadeCrossSteps(state, true); }
BENCHMARK(BM_FadeCrossStep)->Unit(benchmark::kMicrosecond);

void BM_FadeCrossStepPlain(benchmark::State& state) { FadeCrossSteps(state, false); }
BENCHMARK(BM_FadeCrossStepPlain)->Unit(benchmark::kMicrosecond);

// The bytes one step reads and writes: the cleared back buffer, both
// backgrounds, the three characters and the present.
void BM_FadeCrossMemcpy(benchmark::State& state) {
    Stage& s = TheStage();
    uint32_t* back = s.screen.BackBuffer()->Pixels(0);
    for (auto _ : state) {
        std::memset(back, 0, 800 * 600 * 4);
        std::memcpy(back, g_sprites[0]->Image()->Pixels(0), 800 * 600 * 4);
        std::memcpy(back, g_sprites[1]->Image()->Pixels(0), 800 * 600 * 4);
        for (int slot : kCharSlots)
            for (int y = 0; y < kCharH; ++y)
                std::memcpy(back + (120 + y) * 800 + (slot - 10) * 115,
                            g_sprites[slot]->Image()->Pixels(0) + y * kCharW, kCharW * 4);
        std::memcpy(s.host.frame.data(), back, 800 * 600 * 4);
        benchmark::DoNotOptimize(s.host.frame.data());
    }
    FrameShare(state);
}
BENCHMARK(BM_FadeCrossMemcpy)->Unit(benchmark::kMicrosecond);

#ifdef TALEX_HAVE_PIXMAN
pixman_image_t* Premultiplied(const CDIBitmap* img, std::vector<uint32_t>& px) {
    px.assign(img->Pixels(0), img->Pixels(0) + img->Width() * img->Height());
    for (uint32_t& p : px) {
        const uint32_t a = p >> 24;
        p = a << 24 | ((p >> 16 & 255) * a / 255) << 16 | ((p >> 8 & 255) * a / 255) << 8 |
            (p & 255) * a / 255;
    }
    return pixman_image_create_bits(PIXMAN_a8r8g8b8, img->Width(), img->Height(), px.data(),
                                    img->Width() * 4);
}

// The same step in pixman: SRC the new background, OVER the old one and the
// characters through solid masks of their opacities, then the present copy.
void BM_FadeCrossPixman(benchmark::State& state) {
    Stage& s = TheStage();
    std::vector<std::vector<uint32_t>> copies(5);
    std::vector<pixman_image_t*> images;
    const int slots[5] = {0, 1, 10, 12, 14};
    for (int i = 0; i < 5; ++i) images.push_back(Premultiplied(g_sprites[slots[i]]->Image(), copies[i]));
    std::vector<uint32_t> back(800 * 600);
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_x8r8g8b8, 800, 600, back.data(), 800 * 4);
    int sum = 0;
    for (auto _ : state) {
        pixman_color_t oldLevel = {0, 0, 0, uint16_t((255 - sum) * 257)};
        pixman_color_t newLevel = {0, 0, 0, uint16_t(sum * 257)};
        pixman_image_t* oldMask = pixman_image_create_solid_fill(&oldLevel);
        pixman_image_t* newMask = pixman_image_create_solid_fill(&newLevel);
        std::memset(back.data(), 0, back.size() * 4);
        pixman_image_composite32(PIXMAN_OP_SRC, images[0], nullptr, dst, 0, 0, 0, 0, 0, 0, 800, 600);
        pixman_image_composite32(PIXMAN_OP_OVER, images[1], oldMask, dst, 0, 0, 0, 0, 0, 0, 800, 600);
        for (int c = 0; c < 3; ++c)
            pixman_image_composite32(PIXMAN_OP_OVER, images[2 + c], newMask, dst, 0, 0, 0, 0,
                                     40 + c * 230, 600 - kCharH, kCharW, kCharH);
        std::memcpy(s.host.frame.data(), back.data(), back.size() * 4);
        benchmark::DoNotOptimize(s.host.frame.data());
        pixman_image_unref(oldMask);
        pixman_image_unref(newMask);
        sum = (sum + 16) & 255;
    }
    for (pixman_image_t* im : images) pixman_image_unref(im);
    pixman_image_unref(dst);
    FrameShare(state);
}
BENCHMARK(BM_FadeCrossPixman)->Unit(benchmark::kMicrosecond);
#endif

// One step of the character cross-fade by pixels, then the composition and
// the present that show it.
struct Mix {
    std::vector<uint32_t> oldPic = std::vector<uint32_t>(kCharW * kCharH);
    std::vector<uint32_t> newPic = std::vector<uint32_t>(kCharW * kCharH);
    std::vector<uint32_t> dst = std::vector<uint32_t>(kCharW * kCharH);
    Mix() {
        std::mt19937 rng(5);
        DrawCharacter(oldPic.data(), rng);
        DrawCharacter(newPic.data(), rng);
    }
};

void BM_CrossFadePixels(benchmark::State& state) {
    static Mix m;
    int progress = 0;
    const FrameBounds all{0, 0, kCharW, kCharH};
    for (auto _ : state) {
        scene::CrossFadeRect(m.dst.data(), m.newPic.data(), m.oldPic.data(), kCharW, all, progress);
        benchmark::DoNotOptimize(m.dst.data());
        progress = (progress + 16) & 255;
    }
    FrameShare(state);
}
BENCHMARK(BM_CrossFadePixels)->Unit(benchmark::kMicrosecond);

void BM_CrossFadeMemcpy(benchmark::State& state) {
    static Mix m;
    std::vector<uint32_t> other(kCharW * kCharH);
    for (auto _ : state) {
        std::memcpy(m.dst.data(), m.newPic.data(), m.dst.size() * 4);
        std::memcpy(other.data(), m.oldPic.data(), other.size() * 4);
        benchmark::DoNotOptimize(m.dst.data());
        benchmark::DoNotOptimize(other.data());
    }
    FrameShare(state);
}
BENCHMARK(BM_CrossFadeMemcpy)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
