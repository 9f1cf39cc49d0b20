// The idle saving: a screen that composes and presents only changed frames
// shows, frame for frame, what a screen that composes every frame shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Globals.h"
#include "record/SaveData.h"
#include "support/TestHost.h"

namespace talex {
namespace {

// Records, for every display frame, a hash of what the window shows: a
// window that repaints only the changed rectangle of a frame keeps the rest
// of the picture from the frames before.
struct FrameHost : test::TestHost {
    std::vector<uint64_t> shown;
    std::vector<uint64_t> buffers;  // and of the whole back buffer presented
    std::vector<uint32_t> window;
    int newFrames = 0;
    int partFrames = 0;  // frames that changed less than a tenth of the screen
    void Present(const PresentFrame& f) override {
        ++newFrames;
        const int n = f.width * f.height;
        if (f.Whole()) {
            window.assign(f.pixels, f.pixels + n);
        } else {
            EXPECT_EQ(window.size(), size_t(n));
            EXPECT_TRUE(f.changedX >= 0 && f.changedY >= 0 && f.changedX + f.changedW <= f.width &&
                        f.changedY + f.changedH <= f.height);
            for (int y = f.changedY; y < f.changedY + f.changedH; ++y)
                for (int x = f.changedX; x < f.changedX + f.changedW; ++x)
                    window[size_t(y) * f.width + x] = f.pixels[size_t(y) * f.width + x];
            if (f.changedW * f.changedH < n / 10) ++partFrames;
        }
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        mix(uint32_t(f.dx));
        mix(uint32_t(f.dy));
        mix(uint32_t(f.zoom));
        for (uint32_t p : window) mix(p);
        shown.push_back(h);
        for (int i = 0; i < n; ++i) mix(f.pixels[i]);
        buffers.push_back(h);
    }
    void PresentUnchanged() override {
        shown.push_back(shown.empty() ? 0 : shown.back());
        buffers.push_back(buffers.empty() ? 0 : buffers.back());
    }
};

struct Tick {
    int at;
    std::function<void(CDIB&)> before;         // before the composition
    std::function<void(CDIB&)> afterCompose;  // between composing and presenting
};

void Box(int slot, int w, int h, int frames, uint32_t colour, bool alpha) {
    CDIBSprite& s = *g_sprites[slot];
    ASSERT_TRUE(s.CreateBox(w, h, frames, false));
    for (int f = 0; f < frames; ++f)
        std::fill(s.Image()->Pixels(f), s.Image()->Pixels(f) + w * h, colour + uint32_t(f) * 0x100);
    s.SetUseAlpha(alpha ? 1 : 0);
}

// Runs the ticks over `frames` display frames and answers what was shown.
std::vector<uint64_t> Play(bool everyFrame, const std::vector<Tick>& ticks, int frames, int* newFrames,
                           int* partFrames = nullptr, std::vector<uint64_t>* buffers = nullptr) {
    FrameHost host;
    SetHost(&host);
    g_composeEveryFrame = everyFrame;
    g_mmxAvailable = true;
    std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
    CreateSprites();
    CDIB screen;
    EXPECT_TRUE(screen.Create());
    for (int frame = 0; frame < frames; ++frame) {
        for (const Tick& t : ticks)
            if (t.at == frame && t.before) t.before(screen);
        screen.Compose();
        for (const Tick& t : ticks)
            if (t.at == frame && t.afterCompose) t.afterCompose(screen);
        screen.Present();
    }
    screen.Destroy();
    DestroySprites();
    std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
    g_composeEveryFrame = false;
    g_mmxAvailable = false;
    SetHost(&test::testHost());
    *newFrames = host.newFrames;
    if (partFrames) *partFrames = host.partFrames;
    if (buffers) *buffers = host.buffers;
    return host.shown;
}

TEST(ScreenChanges, OnlyChangedFramesAreComposedAndEveryShownFrameIsTheSame) {
    uint32_t* kept = nullptr;  // a picture's pixels held past the setters
    CDIBitmap* picture = nullptr;
    const std::vector<Tick> ticks = {
        {0, [](CDIB&) {
             Box(0, 800, 600, 1, 0xFFC0D0E0u, false);
             Box(10, 200, 300, 1, 0x80A0B0C0u, true);
         }, nullptr},
        {4, [](CDIB&) { g_sprites[10]->SetPosition(300, 200); }, nullptr},
        {6, [](CDIB&) { g_sprites[10]->SetOpacity(100); }, nullptr},
        {8, [](CDIB&) { g_sprites[0]->SetBrightness(90); }, nullptr},
        {10, [](CDIB&) { g_sprites[10]->SetVisible(0); }, nullptr},
        {12, [](CDIB&) { g_sprites[10]->SetVisible(1); }, nullptr},
        // Motion and fades go on by themselves for several frames.
        {14, [](CDIB&) {
             g_sprites[10]->SetTarget(340, 200);
             g_sprites[10]->SetVelocity(5 << 16, 0);
         }, nullptr},
        {24, [](CDIB&) { g_sprites[10]->SetOpacityStep(40); }, nullptr},
        // Flags the scripts write straight into the record.
        {32, [](CDIB&) { g_saveData.flags[kFlagLetterboxTop] = 3; }, nullptr},
        {34, [](CDIB&) { g_saveData.flags[kFlagLetterboxBottom] = 60; }, nullptr},
        {36, [](CDIB&) { g_saveData.flags[kFlagDim] = 100; }, nullptr},
        {38, [](CDIB&) { g_saveData.flags[kFlagDim2] = 20; }, nullptr},
        {40, [](CDIB&) { g_saveData.flags[kFlagDim] = g_saveData.flags[kFlagDim2] = 0; }, nullptr},
        // Pixels written through the picture, and through a pointer kept
        // from earlier with the screen told.
        {42, [&](CDIB&) {
             kept = g_sprites[10]->Image()->Pixels(0);
             kept[5] = 0xFFFF0000u;
         }, nullptr},
        {44, [&](CDIB& s) {
             kept[6] = 0xFF00FF00u;
             s.Invalidate();
         }, nullptr},
        // A picture kept from earlier, its pixels asked for at every write.
        {43, [&](CDIB&) { picture = g_sprites[10]->Image(); }, nullptr},
        {45, [&](CDIB&) { picture->Pixels(0)[7] = 0xFF0000FFu; }, nullptr},
        // An effect drawing into the back buffer after the composition.
        {46, nullptr, [](CDIB& s) { s.BackBuffer()->Pixels(0)[0] = 0xFF123456u; }},
        {50, [](CDIB& s) { s.SetShakeX(6); }, nullptr},
        {52, [](CDIB& s) { s.SetShakeX(0); }, nullptr},
        {54, [](CDIB& s) { s.SetZoom(64); }, nullptr},
        {56, [](CDIB& s) { s.SetZoom(0); }, nullptr},
        {58, [](CDIB& s) { s.SetFill(true, 9, 8, 7); }, nullptr},
        {60, [](CDIB& s) { s.SetFill(false, 0, 0, 0); }, nullptr},
        // An animation of three frames, two display frames each, then stopped.
        {62, [](CDIB&) {
             Box(20, 50, 50, 3, 0xFF000010u, false);
             g_sprites[20]->SetFrameDelay(2);
         }, nullptr},
        {72, [](CDIB&) { g_sprites[20]->StopAnimation(1); }, nullptr},
        {76, [](CDIB&) { g_sprites[20]->SetFrame(0); }, nullptr},
        {80, [](CDIB&) { g_sprites[20]->Release(); }, nullptr},
        // An animation that stops on its last frame: that frame is shown too.
        {84, [](CDIB&) {
             Box(22, 40, 40, 4, 0xFF200000u, false);
             g_sprites[22]->SetStopAtEnd(1);
         }, nullptr},
    };
    const int frames = 200;  // ending on a long still stretch
    int composedEvery = 0, composedSaving = 0;
    const auto every = Play(true, ticks, frames, &composedEvery);
    const auto saving = Play(false, ticks, frames, &composedSaving);
    ASSERT_EQ(every.size(), size_t(frames));
    ASSERT_EQ(saving.size(), size_t(frames));
    for (int i = 0; i < frames; ++i) EXPECT_EQ(saving[i], every[i]) << "frame " << i;
    EXPECT_EQ(composedEvery, frames);
    // Still frames cost no new picture.
    EXPECT_LT(composedSaving, frames / 2);
    // Every change above shows: no two neighbouring steps look alike.
    for (int at : {4, 6, 8, 10, 12, 32, 34, 36, 38, 42, 44, 45, 46, 50, 54, 58, 60, 76, 85, 86, 87})
        EXPECT_NE(every[at], every[at - 1]) << "frame " << at;
}

// A picture of `frames` frames whose opaque bounds move and change size
// from frame to frame, each frame of its own colour.
void Animation(int slot, int x, int y, int size, int frames) {
    CDIBSprite& s = *g_sprites[slot];
    ASSERT_TRUE(s.CreateBox(size, size, frames, false));
    for (int f = 0; f < frames; ++f) {
        uint32_t* px = s.Image()->Pixels(f);
        const int l = (f * 5) % (size / 2), t = (f * 3) % (size / 2), w = size / 2 + f, h = size / 3 + 2 * f;
        for (int yy = 0; yy < size; ++yy)
            for (int xx = 0; xx < size; ++xx) {
                const bool in = xx >= l && xx < l + w && yy >= t && yy < t + h;
                px[yy * size + xx] = in ? (uint32_t(100 + 40 * f) << 24 | uint32_t(0x305070 + f * 0x201000)) : 0;
            }
        s.Image()->SetBounds(f, FrameBounds{l, t, std::min(w, size - l), std::min(h, size - t)});
    }
    s.SetUseAlpha(1);
    s.SetPosition(x, y);
}

// Sprites that change by themselves (a looping animation like the return
// icon, a motion, a fade step) under and over other pictures, with the
// letterbox, the dimming, an overlay drawn over every frame, and pictures
// that must be drawn whole coming near: the screen rebuilds and presents
// only their rectangle, and a window that repaints only that rectangle
// shows every frame as a screen composing everything does.
TEST(ScreenChanges, SpritesThatChangeByThemselvesRebuildOnlyTheirRectangle) {
    const ScreenRect overlay{0, 0, 220, 40};
    std::vector<Tick> ticks = {
        {0, [](CDIB&) {
             CDIBSprite& bg = *g_sprites[0];
             ASSERT_TRUE(bg.CreateBox(800, 600, 1, true));
             for (int i = 0; i < 800 * 600; ++i) bg.Image()->Pixels(0)[i] = 0xFF000000u | uint32_t(i * 2654435761u >> 8);
             Animation(20, 100, 10, 60, 4);
             g_sprites[20]->SetStopAtEnd(1);
             Box(40, 800, 150, 1, 0x80304050u, true);
             g_sprites[40]->SetPosition(0, 440);
             g_sprites[40]->SetOpacity(200);
             ASSERT_TRUE(g_sprites[43]->CreateText("x", nullptr, 0xFFFFFF, 28, 200, 42, 0));
             g_sprites[43]->SetPosition(40, 361);
             Animation(79, 762, 539, 24, 4);
             Box(80, 30, 30, 1, 0xC0A0A0A0u, true);
             g_sprites[80]->SetPosition(770, 550);
         }, nullptr},
        {10, [](CDIB&) {
             Box(12, 90, 120, 1, 0xA0E0C000u, true);
             g_sprites[12]->SetPosition(300, 380);
             g_sprites[12]->SetTarget(420, 350);
             g_sprites[12]->SetVelocity(3 << 16, -(1 << 16));
         }, nullptr},
        {40, [](CDIB&) {
             Box(14, 100, 100, 1, 0xFF20F020u, false);
             g_sprites[14]->SetPosition(600, 100);
             g_sprites[14]->SetOpacityStep(-9);
         }, nullptr},
        {70, [](CDIB&) {
             g_saveData.flags[kFlagLetterboxTop] = 3;
             g_saveData.flags[kFlagLetterboxBottom] = 70;
             g_saveData.flags[kFlagDim] = 60;
         }, nullptr},
        // A mosaic next to the animation, then the text near the icon: both
        // are drawn whole, so while they are near every frame is.
        {90, [](CDIB&) {
             Box(22, 40, 40, 1, 0xFF4080C0u, false);
             for (int i = 0; i < 40 * 40; ++i) g_sprites[22]->Image()->Pixels(0)[i] = 0xFF000000u | uint32_t(i * 40503u);
             g_sprites[22]->SetPosition(745, 525);
             g_sprites[22]->SetMosaic(40);
         }, nullptr},
        {96, [](CDIB&) { g_sprites[22]->Release(); }, nullptr},
        {100, [](CDIB&) { g_sprites[43]->SetPosition(700, 520); }, nullptr},
        {106, [](CDIB&) { g_sprites[43]->SetPosition(40, 361); }, nullptr},
        {110, [](CDIB&) { g_sprites[79]->SetFrameDelay(3); }, nullptr},
        // The animation under the overlay alone.
        {115, [](CDIB&) {
             g_sprites[20]->SetFrame(0);
             g_sprites[79]->StopAnimation(1);
         }, nullptr},
    };
    // Drawn over every frame where the composition rebuilt it: turning the
    // pixels' colours over twice would undo it.
    for (int f = 0; f < 140; ++f)
        ticks.push_back({f, [&](CDIB& s) { s.SetOverlayArea(overlay); },
                         [&](CDIB& s) {
                             if (!s.Composed().Meets(overlay)) return;
                             s.DrawOverComposed([&](CDIBitmap& back) {
                                 uint32_t* px = back.Pixels(0);
                                 for (int y = 4; y < 30; ++y)
                                     for (int x = 10; x < 200; x += 3) px[y * 800 + x] ^= 0x00FFFFFFu;
                             });
                         }});
    // Text drawn as a block over its box, from its state alone.
    SetTextRenderer([](CDIBSprite& sprite, CDIBitmap& target) {
        uint32_t* px = target.Pixels(0);
        for (int y = std::max(sprite.Y(), 0); y < std::min(sprite.Y() + 30, 600); ++y)
            for (int x = std::max(sprite.X(), 0); x < std::min(sprite.X() + 60, 800); ++x)
                px[y * 800 + x] = (px[y * 800 + x] >> 1 & 0x7F7F7F) | 0xFF000000u;
    });
    const int frames = 140;
    int composedEvery = 0, composedSaving = 0, partSaving = 0, partEvery = 0;
    std::vector<uint64_t> buffersEvery, buffersSaving;
    const auto every = Play(true, ticks, frames, &composedEvery, &partEvery, &buffersEvery);
    const auto saving = Play(false, ticks, frames, &composedSaving, &partSaving, &buffersSaving);
    SetTextRenderer(nullptr);
    ASSERT_EQ(saving.size(), every.size());
    for (int i = 0; i < frames; ++i) EXPECT_EQ(saving[i], every[i]) << "frame " << i;
    // The rest of the back buffer holds the frame too, not only the part
    // that went to the window.
    ASSERT_EQ(buffersSaving.size(), buffersEvery.size());
    for (int i = 0; i < frames; ++i) EXPECT_EQ(buffersSaving[i], buffersEvery[i]) << "back buffer " << i;
    EXPECT_EQ(partEvery, 0);
    // Where the icon is all that moves, a frame presents only a small part
    // of the screen.
    EXPECT_GT(partSaving, frames / 4);
    for (int at : {2, 3, 12, 42, 72, 117}) EXPECT_NE(every[at], every[at - 1]) << "frame " << at;
}

// A frame drawn in bands of rows equals the frame drawn layer by layer over
// the whole screen. A visible text sprite (drawing nothing without a text
// renderer) makes the screen draw layer by layer.
TEST(ScreenChanges, FramesDrawnInBandsEqualFramesDrawnWhole) {
    std::vector<std::vector<uint32_t>> runs[2];
    for (int whole = 0; whole < 2; ++whole) {
        for (bool fast : {false, true}) {
            g_mmxAvailable = fast;
            std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
            g_saveData.flags[kFlagLetterboxTop] = 1;
            g_saveData.flags[kFlagLetterboxBottom] = 70;
            g_saveData.flags[kFlagDim] = 30;
            CreateSprites();
            CDIB screen;
            ASSERT_TRUE(screen.Create());
            uint32_t seed = 5;
            auto rnd = [&seed] { return seed = seed * 1664525u + 1013904223u; };
            // Pictures of every kind, some hanging over the edges, one moving
            // and one animating, in the scene and in the overlay.
            struct Pic {
                int slot, x, y, w, h, frames;
                bool alpha;
                int opacity, brightness, grey;
            } pics[] = {{0, -30, -7, 850, 620, 1, false, 255, 255, 0},
                        {10, 100, 33, 301, 517, 1, true, 255, 255, 0},
                        {12, 500, 400, 333, 250, 2, true, 255, 180, 0},
                        {14, -50, 17, 200, 123, 1, true, 90, 255, 0},
                        {16, 600, -20, 77, 77, 1, false, 255, 120, 0},
                        {18, 300, 300, 64, 64, 1, false, 255, 255, 1},
                        {40, 0, 440, 800, 150, 1, true, 128, 255, 0},
                        {200, 700, 550, 64, 64, 3, true, 255, 255, 0}};
            for (const Pic& p : pics) {
                CDIBSprite& sp = *g_sprites[p.slot];
                ASSERT_TRUE(sp.CreateBox(p.w, p.h, p.frames, false));
                for (int f = 0; f < p.frames; ++f) {
                    uint32_t* px = sp.Image()->Pixels(f);
                    for (int i = 0; i < p.w * p.h; ++i) {
                        const uint32_t r = rnd();
                        const uint32_t a = (r >> 8) % 3 == 0 ? 0 : (r >> 8) % 3 == 1 ? 255 : r >> 24;
                        px[i] = (r & 0xFFFFFF) | a << 24;
                    }
                    sp.Image()->ComputeBounds(f);
                }
                sp.SetUseAlpha(p.alpha ? 1 : 0);
                sp.SetPosition(p.x, p.y);
                sp.SetOpacity(p.opacity);
                sp.SetBrightness(p.brightness);
                sp.SetGrey(uint8_t(p.grey));
                sp.SetFrameDelay(1);
            }
            g_sprites[10]->SetTarget(130, 33);
            g_sprites[10]->SetVelocity(7 << 16, 0);
            if (whole) g_sprites[259]->CreateText("x", nullptr, 0, 16, 10, 10, 0);
            for (int frame = 0; frame < 4; ++frame) {
                ASSERT_TRUE(screen.Compose());
                const uint32_t* b = screen.BackBuffer()->Pixels(0);
                runs[whole].emplace_back(b, b + 800 * 600);
            }
            DestroySprites();
        }
    }
    std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
    g_mmxAvailable = false;
    ASSERT_EQ(runs[0].size(), runs[1].size());
    for (size_t i = 0; i < runs[0].size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(runs[0][i] == runs[1][i]);
        EXPECT_NE(runs[0][i], i % 4 ? runs[0][i - 1] : std::vector<uint32_t>());  // the scene moves
    }
}

}  // namespace
}  // namespace talex
