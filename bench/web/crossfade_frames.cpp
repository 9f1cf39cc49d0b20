// One frame of a full-screen cross-fade, timed the same way in the desktop
// build and in the browser (scripts/web.sh builds it into the page as
// crossfade.html; the desktop build makes bench/crossfade_frames with
// TALEX_BENCH): two 800x600 backgrounds and three characters, the old
// background's opacity falling while the characters' rises, each step
// composed and presented to memory. Prints the mean time of one step.
#include <chrono>
#include <cmath>
#include <cstdio>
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

namespace {

using namespace talex;

class MemoryHost : public QuietHost {
public:
    std::vector<uint32_t> frame = std::vector<uint32_t>(800 * 600);
    void Present(const PresentFrame& f) override {
        std::memcpy(frame.data(), f.pixels, size_t(f.width) * f.height * 4);
    }
};

constexpr int kCharW = 300, kCharH = 480;
const int kCharSlots[3] = {10, 12, 14};

void DrawCharacter(uint32_t* p, std::mt19937& rng) {
    for (int y = 0; y < kCharH; ++y)
        for (int x = 0; x < kCharW; ++x) {
            const double dx = (x - 150) / 120.0, dy = (y - 280) / 200.0;
            const double d = std::sqrt(dx * dx + dy * dy);
            const int a = d < 0.97 ? 255 : d > 1.0 ? 0 : int((1.0 - d) / 0.03 * 255);
            p[y * kCharW + x] = a ? uint32_t(a) << 24 | (rng() & 0xFFFFFF) : 0;
        }
}

}  // namespace

int main() {
    MemoryHost host;
    host.Install();
    CpuInfo info;
    DetectCpu(info);
    CDIB screen;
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
    constexpr int kSteps = 600;
    uint32_t check = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kSteps; ++i) {
        int level = (i * 16) & 255;
        g_sprites[1]->SetOpacity(255 - level);
        for (int slot : kCharSlots) g_sprites[slot]->SetOpacity(level);
        screen.Compose();
        screen.Present();
        check += host.frame[(i * 7919) % host.frame.size()];
    }
    double us = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / kSteps;
    std::printf("cross-fade step: %.1f us (fast kernels: %s, check %08x)\n", us, g_mmxAvailable ? "yes" : "no",
                check);
    return 0;
}
