/*
 * Checks CDIBSprite against an 800x600 target bitmap: clipping, per-tick motion, fades, frame
 * animation, frame selection, loading, hit testing and the drawing path that the sprite's state
 * selects, and then the global sprite slots. Each Draw call renders the sprite and also advances
 * its motion, fade and animation by one tick, so the tests count Draw calls as ticks. The fixture
 * turns on g_mmxAvailable so the expected pixels are those of the fast kernels, and TearDown turns
 * it off again so other tests see the default. Box fills pixels with their own coordinates, so any
 * pixel read back names its source column and row.
 */
#include <gtest/gtest.h>

#include <vector>

#include "graphics/DIBSprite.h"
#include "graphics/PictureBuilder.h"
#include "platform/Globals.h"

namespace talex {
namespace {

using test::LastBox;
using test::testHost;

// Every test data file is opened relative to the TALEX_TEST_DATA build macro.
const std::string kData = std::string(TALEX_TEST_DATA) + "/graphics/";

class SpriteTest : public ::testing::Test {
protected:
    // The fast kernels define the look; opaque pixels are copied exactly.
    void SetUp() override {
        g_mmxAvailable = true;
        // The target has one frame and no alpha flag; At assumes a row stride of 800, so the width
        // here must stay 800.
        ASSERT_TRUE(target.Create(800, 600, 1, false));
    }
    void TearDown() override { g_mmxAvailable = false; }
    // There is no bounds check, so x must be in 0..799 and y in 0..599.
    uint32_t At(int x, int y) { return target.Pixels(0)[y * 800 + x]; }
    // A box whose pixel (x, y) is 0xFF000000 | y << 8 | x, except the
    // columns left of `opaqueFrom`, which are transparent.
    void Box(CDIBSprite& s, int w, int h, int frames = 1, int opaqueFrom = 0) {
        // ASSERT inside a void helper only returns from Box; the calling test goes on running.
        ASSERT_TRUE(s.CreateBox(w, h, frames, false));
        for (int f = 0; f < frames; ++f)
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    s.Image()->Pixels(f)[y * w + x] =
                        x < opaqueFrom ? 0 : 0xFF000000u | uint32_t(y) << 8 | uint32_t(x);
        // Bounds are computed after the pixels are written because ComputeBounds scans them; with
        // opaqueFrom 20 the left bound becomes 20.
        for (int f = 0; f < frames; ++f) s.Image()->ComputeBounds(f);
        // With alpha on, the transparent columns are blended away rather than copied as black.
        s.SetUseAlpha(1);
    }
    CDIBitmap target;
};

TEST_F(SpriteTest, ClippingAtTheLeftEdgeKeepsThePictureInPlace) {
    CDIBSprite s(3);
    Box(s, 100, 10, 1, 20);
    ASSERT_EQ(s.Image()->Bounds(0).left, 20);
    // At x = -50, screen columns 0..49 show picture columns 50..99, even though the opaque bounds
    // start at column 20. Screen column 50 lies past the picture and keeps the target's initial 0.
    s.SetPosition(-50, 0);
    s.Draw(&target);
    // Screen column c shows picture column c + 50.
    EXPECT_EQ(At(0, 0), 0xFF000000u | 50);
    EXPECT_EQ(At(49, 9), 0xFF000000u | 9 << 8 | 99);
    EXPECT_EQ(At(50, 0), 0u);
}

TEST_F(SpriteTest, OffScreenSpriteNeitherDrawsNorAnimates) {
    CDIBSprite s;
    Box(s, 10, 10, 3);
    // At x = 800 the sprite lies wholly right of the screen, so four draws leave the frame
    // unchanged.
    s.SetPosition(800, 0);
    for (int i = 0; i < 4; ++i) s.Draw(&target);
    EXPECT_EQ(s.CurrentFrame(), 0);
    s.SetPosition(795, 0);
    s.Draw(&target);
    EXPECT_EQ(s.CurrentFrame(), 1);
    // At x = 795 five columns are visible, so screen column 799 shows picture column 4 of row 0.
    EXPECT_EQ(At(799, 0), 0xFF000004u);
}

TEST_F(SpriteTest, MotionStopsAtItsTarget) {
    CDIBSprite s;
    Box(s, 4, 4);
    s.SetPosition(95, 0);
    // Velocity is 16.16 fixed point: 2.5 * 65536 = 163840.
    s.SetVelocity(163840, 0);  // 2.5 pixels per tick
    s.SetTarget(100, 0);
    std::vector<double> xs;
    for (int i = 0; i < 4; ++i) {
        s.Draw(&target);
        xs.push_back(s.FixedX() / 65536.0);
    }
    // From 95 the next step gives 97.5, and the one after that would be 102.5, so it is clamped to
    // the target 100. The sprite then stays put.
    EXPECT_EQ(xs, (std::vector<double>{97.5, 100, 100, 100}));
    EXPECT_EQ(s.VelocityX(), 0);
    EXPECT_EQ(s.X(), 100);

    s.SetPosition(10, 50);
    // Moving up 7 pixels per tick from 50 gives 43, then 36, and the third tick would overshoot to
    // 29, so y stops at 30.
    s.SetVelocity(0, -65536 * 7);
    s.SetTarget(10, 30);
    for (int i = 0; i < 4; ++i) s.Draw(&target);
    EXPECT_EQ(s.Y(), 30);
    EXPECT_EQ(s.VelocityY(), 0);
}

TEST_F(SpriteTest, FadeStepsSaturate) {
    CDIBSprite s;
    Box(s, 4, 4);
    s.SetOpacity(230);
    s.SetOpacityStep(40);
    s.SetBrightness(50);
    s.SetBrightnessStep(-30);
    // Opacity 230 + 40 = 270 saturates at 255 and its step is cleared. Brightness 50 - 30 = 20
    // does not saturate yet.
    s.Draw(&target);
    EXPECT_EQ(s.Opacity(), 255);
    EXPECT_EQ(s.OpacityStep(), 0);
    EXPECT_EQ(s.Brightness(), 20);
    // 20 - 30 would be -10, so brightness clamps to 0 and its step is cleared.
    s.Draw(&target);
    EXPECT_EQ(s.Brightness(), 0);
    EXPECT_EQ(s.BrightnessStep(), 0);
}

TEST_F(SpriteTest, AnimationStopsAtTheEndOrWraps) {
    // Stop value 1 holds the last frame and 0 wraps back to frame 0.
    for (uint8_t stop : {1, 0}) {
        CDIBSprite s;
        Box(s, 4, 4, 5);
        s.SetStopAtEnd(stop);
        // With delay 3 each of the 5 frames shows for three draws, giving 15 entries before the
        // two that tell hold from wrap apart.
        s.SetFrameDelay(3);
        std::vector<int> shown;
        for (int i = 0; i < 17; ++i) {
            // The frame is recorded before Draw, so the first entry is the starting frame 0.
            shown.push_back(s.CurrentFrame());
            s.Draw(&target);
        }
        std::vector<int> want = {0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4};
        want.insert(want.end(), 2, stop ? 4 : 0);
        EXPECT_EQ(shown, want) << int(stop);
        EXPECT_EQ(s.AtLastFrame(), stop == 1);
    }
    CDIBSprite still;
    Box(still, 4, 4, 5);
    still.StopAnimation(1);
    for (int i = 0; i < 3; ++i) still.Draw(&target);
    EXPECT_EQ(still.CurrentFrame(), 0);
}

TEST_F(SpriteTest, SetFrameStaysWithinTheFrames) {
    CDIBSprite s;
    Box(s, 4, 4, 5);
    struct Case {
        int request, frame;
    } cases[] = {{9, 4}, {0, 0}, {3, 3}, {-2, 0}};
    for (const Case& c : cases) {
        s.SetFrame(c.request);
        EXPECT_EQ(s.CurrentFrame(), c.frame) << c.request;
    }
    s.Hide();
    EXPECT_EQ(s.VisibleFrame(), -1);
}

TEST_F(SpriteTest, EmptySpriteRefusesSettersExceptPosition) {
    CDIBSprite s;
    EXPECT_FALSE(s.HasContent());
    // With no image the position defaults to 800, 600, the bottom-right corner just off the
    // screen.
    EXPECT_EQ(s.X(), 800);
    EXPECT_EQ(s.Y(), 600);
    EXPECT_EQ(s.CurrentFrame(), -1);
    EXPECT_EQ(s.FrameCount(), -1);
    EXPECT_FALSE(s.SetOpacity(3));
    EXPECT_FALSE(s.SetVisible(1));
    EXPECT_FALSE(s.SetFrame(1));
    // Position is the only setter that works without content, and it also records InitialX.
    EXPECT_TRUE(s.SetPosition(4, 5));
    EXPECT_EQ(s.InitialX(), 4);
    // Drawing an empty sprite still reports success.
    EXPECT_TRUE(s.Draw(&target));
}

TEST_F(SpriteTest, ReloadingTheSameNameKeepsTheImageUntilRecoloured) {
    CDIBSprite s;
    const std::string name = kData + "rgb3.psd";
    ASSERT_TRUE(s.Load(name));
    const CDIBitmap* first = s.Image();
    const uint32_t pixel = s.Image()->Pixels(0)[0];
    s.SetPosition(30, 40);
    s.SetOpacity(9);
    // Loading the same path again keeps the same CDIBitmap object but resets the display state.
    ASSERT_TRUE(s.Load(name));
    EXPECT_EQ(s.Image(), first);
    EXPECT_EQ(s.X(), 0) << "the display state is reset";
    EXPECT_EQ(s.Opacity(), 255);
    // With -100 on every channel, pixel 0 becomes opaque black. After this the next Load of the
    // same name reads the file again.
    ASSERT_TRUE(s.ApplyRgb(-100, -100, -100));
    EXPECT_EQ(s.Image()->Pixels(0)[0], 0xFF000000u);
    ASSERT_TRUE(s.Load(name));
    EXPECT_EQ(s.Image()->Pixels(0)[0], pixel) << "the file was read again";
    EXPECT_EQ(s.Modified(), 0);
    // The successful loads above put up no message boxes.
    EXPECT_TRUE(testHost().boxes.empty());

    // A missing file puts up an error box and leaves the sprite empty.
    EXPECT_FALSE(s.Load(kData + "none.psd"));
    EXPECT_EQ(LastBox(), "SCRIPT (242)\nファイルが開けません " + kData + "none.psd");
    EXPECT_FALSE(s.HasContent());
}

TEST_F(SpriteTest, HitTestNeedsAVisibleOpaquePixel) {
    CDIBSprite s;
    Box(s, 10, 10, 1, 5);
    s.SetPosition(100, 100);
    // The box sits at (100, 100), so (102, 103) is picture column 2, which is transparent. (106,
    // 103) is column 6, which is opaque, and (110, 103) is one column past the box.
    EXPECT_FALSE(s.HitTest(102, 103)) << "transparent pixel";
    EXPECT_TRUE(s.HitTest(106, 103));
    EXPECT_FALSE(s.HitTest(110, 103));
    s.Hide();
    EXPECT_FALSE(s.HitTest(106, 103));
}

TEST_F(SpriteTest, BlitFollowsTheSpriteState) {
    // The target is cleared to this colour, so it is also the expected value wherever nothing is
    // drawn.
    const uint32_t back = 0xFF202020;
    struct Case {
        const char* what;
        bool useAlpha;
        uint32_t pixel;
        int opacity, brightness, mosaic;
        bool grey;
        uint32_t want00, want11;  // target (0,0) and (1,1) after the draw
    } cases[] = {
        {"alpha blend", true, 0x80FF0000, 255, 255, 0, false, 0xFF8F0F0F, 0xFF8F0F0F},
        {"opacity", true, 0xFFFF0000, 128, 255, 0, false, 0xFF8E1010, 0xFF8E1010},
        {"opacity 0 draws nothing", true, 0xFFFF0000, 0, 255, 0, false, back, back},
        {"darkened blend", true, 0xFFFF0000, 255, 128, 0, false, 0xFF7E0000, 0xFF7E0000},
        {"plain copy at full opacity is exact", false, 0x00FF0000, 255, 255, 0, false, 0x00FF0000, 0x00FF0000},
        // A picture without transparency fades as a whole: every pixel
        // mixes by the opacity (brightness left out, as for the blends
        // above) and comes out opaque.
        {"opaque picture at an opacity", false, 0x00FF0000, 128, 0, 0, false, 0xFF8F0F0F, 0xFF8F0F0F},
        {"opaque picture at opacity 3", false, 0x00FF0000, 3, 255, 0, false, 0xFF221F1F, 0xFF221F1F},
        {"opaque picture at opacity 0 draws nothing", false, 0x00FF0000, 0, 255, 0, false, back, back},
        {"darkened copy", false, 0x00FF0000, 255, 128, 0, false, 0x00800000, 0x00800000},
        {"grey copy", false, 0x00FF0000, 255, 255, 0, true, 0x004B4B4B, 0x004B4B4B},
    };
    // Each case uses a new 2x2 sprite on a freshly cleared target, and (2, 0) checks that nothing
    // is written past the box.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        target.Clear(back);
        CDIBSprite s;
        ASSERT_TRUE(s.CreateBox(2, 2, 1, false));
        std::fill(s.Image()->Pixels(0), s.Image()->Pixels(0) + 4, c.pixel);
        // useAlpha chooses between the blending path and the copy path.
        s.SetUseAlpha(c.useAlpha);
        s.SetOpacity(c.opacity);
        s.SetBrightness(c.brightness);
        s.SetMosaic(c.mosaic);
        s.SetGrey(c.grey);
        s.Draw(&target);
        EXPECT_EQ(At(0, 0), c.want00);
        EXPECT_EQ(At(1, 1), c.want11);
        EXPECT_EQ(At(2, 0), back);
    }
    // Mosaic 16: blocks of 2 from each block's top-left pixel.
    CDIBSprite m;
    Box(m, 4, 4);
    m.SetMosaic(16);
    m.Draw(&target);
    // Pixel (1, 1) shows the block's top-left pixel (0, 0), and (3, 1) shows (2, 0).
    EXPECT_EQ(At(1, 1), 0xFF000000u);
    EXPECT_EQ(At(3, 1), 0xFF000002u);
    // A rotation of 180 degrees fills the target from the turned picture.
    CDIBSprite r;
    ASSERT_TRUE(r.CreateBox(800, 600, 1, false));
    // Each pixel holds its own index, so a pixel read back names its source position.
    for (int i = 0; i < 800 * 600; ++i) r.Image()->Pixels(0)[i] = uint32_t(i);
    r.SetRotation(180);
    // Earlier draws in this test left pixels behind, so the target is cleared again.
    target.Clear(back);
    r.Draw(&target);
    EXPECT_EQ(At(0, 0), back);
    // The turned picture lands one pixel down and right: (1, 1) shows source (799, 599), and row 0
    // and column 0 keep the background.
    EXPECT_EQ(At(1, 1), uint32_t(599 * 800 + 799));
}

TEST_F(SpriteTest, BoxesTextAndCopies) {
    CDIBSprite s;
    // A zero width is refused with an error box, and the sprite stays empty.
    EXPECT_FALSE(s.CreateBox(0, 5, 1, false));
    EXPECT_EQ(LastBox(), "SCRIPT (307)\nボックスが作れません ");
    EXPECT_FALSE(s.HasContent());

    // A text sprite has no image, and TextState starts at -1.
    ASSERT_TRUE(s.CreateText("abc", nullptr, 0xFFFFFF, 28, 300, 40, 1));
    EXPECT_TRUE(s.IsText());
    EXPECT_EQ(s.TextState(), -1);
    EXPECT_EQ(s.Width(), 300);
    EXPECT_EQ(s.Image(), nullptr);

    CDIBitmap src;
    ASSERT_TRUE(src.Create(5, 4, 1, false));
    for (int i = 0; i < 20; ++i) src.Pixels(0)[i] = uint32_t(i);
    ASSERT_TRUE(s.CreateBox(3, 3, 2, false));
    // The copy lands in frame 1. The source is 5 wide, so (3, 1) is index 8 and (4, 1) is index 9,
    // and cells past the source's right edge stay 0.
    ASSERT_TRUE(s.CopyFrom(&src, 3, 1, 0, 1));
    // Two columns and three rows exist in the source from (3, 1).
    EXPECT_EQ((std::vector<uint32_t>(s.Image()->Pixels(1), s.Image()->Pixels(1) + 9)),
              (std::vector<uint32_t>{8, 9, 0, 13, 14, 0, 18, 19, 0}));
    // This second copy fails with an error box.
    EXPECT_FALSE(s.CopyFrom(&src, 0, 0, 1, 0));
    EXPECT_EQ(LastBox(), "SCRIPT (1455)\nソースのデータがありません ");
}

TEST(SpriteSlots, CreateResetDestroy) {
    // CreateSprites fills every one of the kSpriteCount global slots, and Number gives each sprite
    // its slot index.
    CreateSprites();
    for (int i = 0; i < kSpriteCount; ++i) ASSERT_NE(g_sprites[i], nullptr);
    EXPECT_EQ(g_sprites[259]->Number(), 259);
    ASSERT_TRUE(g_sprites[12]->CreateBox(2, 2, 1, true));
    g_sprites[12]->SetOpacity(40);
    // Reset releases the content but keeps the opacity.
    ResetSprites();
    EXPECT_FALSE(g_sprites[12]->HasContent());
    EXPECT_EQ(g_sprites[12]->Opacity(), 40) << "release keeps the opacity";
    // DestroySprites sets the slots back to null.
    DestroySprites();
    EXPECT_EQ(g_sprites[0], nullptr);
    EXPECT_EQ(SceneLayerSlot(19), 16);
    EXPECT_EQ(SceneLayerSlot(3), 14);
    EXPECT_EQ(SceneLayerSlot(7), 0);
}

}  // namespace
}  // namespace talex
