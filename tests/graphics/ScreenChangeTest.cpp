// The idle saving: a screen that composes and presents only changed frames
// shows, frame for frame, what a screen that composes every frame shows.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <vector>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Globals.h"
#include "story/SaveData.h"
#include "support/TestHost.h"

namespace talex {
namespace {

// Records, for every display frame, a hash of what the window shows.
struct FrameHost : test::TestHost {
    std::vector<uint64_t> shown;
    int newFrames = 0;
    void Present(const PresentFrame& f) override {
        ++newFrames;
        uint64_t h = 1469598103934665603ull;
        auto mix = [&h](uint64_t v) { h = (h ^ v) * 1099511628211ull; };
        mix(uint32_t(f.dx));
        mix(uint32_t(f.dy));
        mix(uint32_t(f.zoom));
        for (int i = 0; i < f.width * f.height; ++i) mix(f.pixels[i]);
        shown.push_back(h);
    }
    void PresentUnchanged() override { shown.push_back(shown.empty() ? 0 : shown.back()); }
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
std::vector<uint64_t> Play(bool everyFrame, const std::vector<Tick>& ticks, int frames, int* newFrames) {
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
    return host.shown;
}

TEST(ScreenChanges, OnlyChangedFramesAreComposedAndEveryShownFrameIsTheSame) {
    uint32_t* kept = nullptr;  // a picture's pixels held past the setters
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
    for (int at : {4, 6, 8, 10, 12, 32, 34, 36, 38, 42, 44, 46, 50, 54, 58, 60, 76})
        EXPECT_NE(every[at], every[at - 1]) << "frame " << at;
}

}  // namespace
}  // namespace talex
