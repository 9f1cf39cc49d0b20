/*
 * Tests CDIBitmap creation, opaque bounds and 24-bit BMP export at each thumbnail type, then the
 * CDIB screen. CDIB composes the global sprite slots into its back buffer and applies fill,
 * letterbox and dimming from g_saveData flags. It also has zoom and fill settings and a present
 * step, and the file ends with PaintFrame's shake and zoom mapping. ScreenTest needs global state
 * in a fixed order: it clears the save flags and creates the sprite slots before creating the
 * screen, and undoes both in TearDown. TearDown also resets g_mmxAvailable because one case
 * changes it. The BMP tests write into GameFolderTest's folder and read the bytes back.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "files/FilesFixture.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/Paint.h"
#include "graphics/PictureBuilder.h"
#include "platform/Globals.h"
#include "record/SaveData.h"

namespace talex {
namespace {

using test::LastBox;
using test::testHost;

TEST(Bitmap, CreateAndOpaqueBounds) {
    CDIBitmap bmp;
    // The frame count is set first; Create with 2 frames keeps the count at 3 but allocates only
    // frames 0 and 1.
    bmp.SetFrameCount(3);
    ASSERT_TRUE(bmp.Create(12, 9, 2, true));
    EXPECT_EQ(bmp.FrameCount(), 3) << "Create leaves the frame count alone";
    EXPECT_EQ(bmp.UseAlpha(), 1);
    // With the alpha flag set, new pixels start as opaque black, here the last pixel of frame 1.
    EXPECT_EQ(bmp.Pixels(1)[12 * 9 - 1], 0xFF000000u);
    EXPECT_EQ(bmp.Pixels(2), nullptr);

    ASSERT_TRUE(bmp.Create(12, 9, 1, false));
    EXPECT_EQ(bmp.UseAlpha(), 0);
    // With every pixel 0, the bounds cover the whole bitmap.
    bmp.ComputeBounds(0);
    FrameBounds b = bmp.Bounds(0);
    EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{0, 0, 12, 9}));
    // Any nonzero alpha counts as opaque, so this one pixel shrinks the bounds to 1x1 at (5, 7).
    bmp.Pixels(0)[7 * 12 + 5] = 0x01000000;
    bmp.ComputeBounds(0);
    b = bmp.Bounds(0);
    EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{5, 7, 1, 1}));
    bmp.Pixels(0)[2 * 12 + 9] = 0x80000000;
    bmp.ComputeBounds(0);
    b = bmp.Bounds(0);
    // Adding (9, 2) stretches the bounds to columns 5..9 and rows 2..7.
    EXPECT_EQ((std::vector<int>{b.left, b.top, b.width, b.height}), (std::vector<int>{5, 2, 5, 6}));

    // 201 frames is refused, and the failed Create leaves the bitmap invalid with width 0 even
    // though it held a valid image before.
    EXPECT_FALSE(bmp.Create(4, 4, 201, false));
    EXPECT_EQ(LastBox(), "SCRIPT (155)\nビットマップが作成できません ");
    EXPECT_FALSE(bmp.IsValid());
    EXPECT_EQ(bmp.Width(), 0);
}

class SaveBmpTest : public test::GameFolderTest {};

TEST_F(SaveBmpTest, ThumbnailsKeepTheirRowsAndColumns) {
    CDIBitmap bmp;
    ASSERT_TRUE(bmp.Create(800, 600, 1, false));
    // Blue and green hold the column, red the row (low bits), alpha the row / 4.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            bmp.Pixels(0)[y * 800 + x] = uint32_t(x & 255) | (x >> 8) << 8 | (y & 255) << 16 | uint32_t(y / 4) << 24;
    struct Case {
        int type, w, h;
        std::vector<int> firstKept;  // first kept indices (rows and columns alike)
    } cases[] = {
        {0, 800, 600, {0, 1, 2, 3}},     {1, 400, 300, {0, 2, 4, 6}},
        {2, 320, 240, {2, 4, 6, 8, 12}}, {3, 200, 150, {0, 4, 8, 12}},
        {4, 160, 120, {4, 8, 12, 16, 24}}, {5, 120, 90, {4, 8, 16, 24, 28, 36}},
        {9, 800, 600, {0, 1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // The arguments are the file name, frame, thumbnail type and alpha-as-grey flag; type 9
        // saves at full size, like type 0.
        ASSERT_TRUE(bmp.SaveBmp("t.bmp", 0, c.type, false));
        const auto file = test::ReadFile("t.bmp");
        // BMP rows are padded to 4 bytes; for example, a width of 5 gives 15 bytes, rounded up to
        // 16.
        const size_t stride = (size_t(c.w) * 3 + 3) & ~size_t(3);
        ASSERT_EQ(file.size(), 54 + stride * c.h);
        auto le32 = [&](size_t at) { return file[at] | file[at + 1] << 8 | file[at + 2] << 16 | file[at + 3] << 24; };
        // These are the standard BMP header fields: file size at 2, pixel offset at 10, width at
        // 18, height at 22, bit depth at 28 and image size at 34.
        EXPECT_EQ(le32(2), 54 + stride * c.h);
        EXPECT_EQ(le32(10), 54u);
        EXPECT_EQ(le32(18), uint32_t(c.w));
        EXPECT_EQ(le32(22), uint32_t(c.h));
        EXPECT_EQ(file[28], 24);
        EXPECT_EQ(le32(34), stride * c.h);
        for (size_t k = 0; k < c.firstKept.size(); ++k) {
            // Output row k is stored bottom-up; output column k.
            const uint8_t* row = &file[54 + (c.h - 1 - k) * stride];
            // This probes the diagonal pixel (k, k), so both the column read from blue and green
            // and the row read from red must equal firstKept[k].
            EXPECT_EQ(row[3 * k] | row[3 * k + 1] << 8, c.firstKept[k]);
            EXPECT_EQ(row[3 * k + 2], c.firstKept[k]);
        }
    }
    // Alpha as grey: source row 4 holds alpha 1.
    ASSERT_TRUE(bmp.SaveBmp("a.bmp", 0, 3, true));
    const auto grey = test::ReadFile("a.bmp");
    const uint8_t* top = &grey[54 + 149 * 600];  // output row 0 is source row 0
    const uint8_t* next = &grey[54 + 148 * 600];  // source row 4
    EXPECT_EQ((std::vector<int>{top[0], top[1], top[2], next[0], next[1], next[2]}),
              (std::vector<int>{0, 0, 0, 1, 1, 1}));

    // Frame 1 does not exist, so the save fails.
    EXPECT_FALSE(bmp.SaveBmp("t.bmp", 1, 0, false)) << "no frame 1";
    EXPECT_TRUE(bmp.SaveBmp("no/such/folder/t.bmp", 0, 0, false)) << "unwritable is not an error";
}

class ScreenTest : public test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        // Zeroing the flags keeps letterbox and dimming from earlier tests out of this one.
        std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
        CreateSprites();
        // The screen is created after the sprite slots exist.
        ASSERT_TRUE(screen.Create());
    }
    void TearDown() override {
        DestroySprites();
        std::memset(g_saveData.flags, 0, sizeof g_saveData.flags);
        g_mmxAvailable = false;
        GameFolderTest::TearDown();
    }
    // An opaque box of one colour in a slot.
    void Box(int slot, int x, int y, int w, int h, uint32_t colour) {
        CDIBSprite& s = *g_sprites[slot];
        ASSERT_TRUE(s.CreateBox(w, h, 1, false));
        std::fill(s.Image()->Pixels(0), s.Image()->Pixels(0) + w * h, colour);
        s.SetPosition(x, y);
    }
    uint32_t At(int x, int y) { return screen.BackBuffer()->Pixels(0)[y * 800 + x]; }
    CDIB screen;
};

TEST_F(ScreenTest, ComposeDrawsSceneThenOverlayAndShowsInSaveBmp) {
    // Slot 0 is a full-screen scene background and slot 10 is a scene box. Slot 40 is an overlay
    // box, which wins where it overlaps slot 10 at (115, 58).
    Box(0, 0, 0, 800, 600, 0xFF102030);
    Box(10, 100, 50, 20, 10, 0xFF405060);
    Box(40, 110, 55, 20, 10, 0xFF708090);
    ASSERT_TRUE(screen.Compose());
    EXPECT_EQ(At(0, 0), 0xFF102030u);
    EXPECT_EQ(At(100, 50), 0xFF405060u);
    EXPECT_EQ(At(115, 58), 0xFF708090u);
    ASSERT_TRUE(screen.BackBuffer()->SaveBmp("shot.bmp", 0, 0, false));
    const auto file = test::ReadFile("shot.bmp");
    ASSERT_EQ(file.size(), 54u + 2400 * 600);
    // The 800-wide rows are 2400 bytes and stored bottom-up, and each pixel is stored blue first.
    const uint8_t* px = &file[54 + (599 - 58) * 2400 + 115 * 3];
    EXPECT_EQ((std::vector<int>{px[0], px[1], px[2]}), (std::vector<int>{0x90, 0x80, 0x70}));
}

TEST_F(ScreenTest, TheScreenIsClearedUnlessTheFirstPictureCoversIt) {
    struct Case {
        const char* what;
        std::function<void(CDIBSprite&)> change;
        uint32_t corner, farCorner;  // pixels (0, 0) and (799, 599) over a dirty buffer
    } cases[] = {
        {"covering, copied as it is", [](CDIBSprite&) {}, 0x80102030u, 0xFF102030u},
        // It moves one pixel right during this very composition.
        {"moving off the corner", [](CDIBSprite& s) {
             s.SetTarget(1, 0);
             s.SetVelocity(1 << 16, 0);
         }, 0u, 0xFF102030u},
        // Blended over the cleared screen (the plain form keeps its alpha 0).
        {"with transparency", [](CDIBSprite& s) { s.SetUseAlpha(1); }, 0x00081018u, 0x000F1F2Fu},
        {"hidden", [](CDIBSprite& s) { s.SetVisible(0); }, 0u, 0u},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Box(0, 0, 0, 800, 600, 0xFF102030);
        // The corner gets alpha 0x80 so that a copy keeps it and a blend does not.
        g_sprites[0]->Image()->Pixels(0)[0] = 0x80102030u;
        c.change(*g_sprites[0]);
        // The buffer is made dirty so that any clearing shows.
        std::fill(screen.BackBuffer()->Pixels(0), screen.BackBuffer()->Pixels(0) + 800 * 600, 0xFFEEEEEEu);
        ASSERT_TRUE(screen.Compose());
        EXPECT_EQ(At(0, 0), c.corner);
        EXPECT_EQ(At(799, 599), c.farCorner);
    }
}

TEST_F(ScreenTest, FillModeHidesTheSprites) {
    Box(0, 0, 0, 800, 600, 0xFF102030);
    ASSERT_TRUE(screen.SetFill(true, 1, 2, 3));
    screen.Compose();
    // Fill mode shows only the fill colour, with alpha 0.
    EXPECT_EQ(At(400, 300), 0x00010203u);
    ASSERT_TRUE(screen.SetFill(false, 9, 9, 9));
    screen.Compose();
    EXPECT_EQ(At(400, 300), 0xFF102030u);
}

TEST_F(ScreenTest, LetterboxAndDimmingApplyToTheSceneOnly) {
    Box(0, 0, 0, 800, 600, 0xFF808080);
    Box(30, 0, 590, 10, 10, 0xFF404040);  // overlay at the bottom
    struct Case {
        int top, bottom, dim, dim2;
        bool fast;
        uint32_t row0, row15, row16, row559, row560, overlay;
    } cases[] = {
        {2, 70, 0, 0, true, 0, 0, 0xFF808080, 0xFF808080, 0, 0xFF404040},
        {0, 70, 0, 0, true, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF404040},
        {76, 0, 0, 0, true, 0, 0, 0, 0, 0, 0xFF404040},
        {1, 75, 0, 0, true, 0, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF404040},
        // Dim 128: 128 * 127 >> 8 = 63; the second level doubles.
        {0, 0, 128, 0, true, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF404040},
        {0, 0, 0, -64, true, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF3F3F3F, 0xFF404040},
        {0, 0, 128, 0, false, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF808080, 0xFF404040},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.top << " " << c.bottom << " " << c.dim << " " << c.dim2);
        g_saveData.flags[kFlagLetterboxTop] = uint8_t(c.top);
        g_saveData.flags[kFlagLetterboxBottom] = uint8_t(c.bottom);
        g_saveData.flags[kFlagDim] = uint8_t(c.dim);
        // The int8_t cast stores a negative level as its two's-complement byte.
        g_saveData.flags[kFlagDim2] = uint8_t(int8_t(c.dim2));
        // The last case shows that dimming has no effect with the fast path off.
        g_mmxAvailable = c.fast;
        screen.Compose();
        EXPECT_EQ(At(400, 0), c.row0);
        EXPECT_EQ(At(400, 15), c.row15);
        EXPECT_EQ(At(400, 16), c.row16);
        EXPECT_EQ(At(400, 559), c.row559);
        EXPECT_EQ(At(400, 560), c.row560);
        // The overlay at (5, 595) is never letterboxed or dimmed in any case.
        EXPECT_EQ(At(5, 595), c.overlay);
    }
}

TEST(Screen, SettingsNeedABackBuffer) {
    CDIB screen;
    // Before Create, each setting and Compose returns false.
    EXPECT_FALSE(screen.SetZoom(20));
    EXPECT_FALSE(screen.SetFill(true, 0, 0, 0));
    EXPECT_FALSE(screen.Compose());
    ASSERT_TRUE(screen.Create());
    EXPECT_TRUE(screen.SetZoom(300));
    // Zoom is clamped to 0..255, and Destroy then resets zoom and fill.
    EXPECT_EQ(screen.Zoom(), 255);
    screen.SetZoom(-4);
    EXPECT_EQ(screen.Zoom(), 0);
    screen.SetZoom(40);
    screen.SetFill(true, 1, 1, 1);
    screen.Destroy();
    EXPECT_EQ(screen.Zoom(), 0);
    EXPECT_FALSE(screen.Fill());
    EXPECT_FALSE(screen.IsValid());
}

TEST(Screen, PresentHandsTheFrameToTheHost) {
    CDIB screen;
    ASSERT_TRUE(screen.Create());
    screen.SetShakeX(3);
    screen.Present();
    // The test host counts each frame it is handed, and a shake offset does not stop the hand-off.
    EXPECT_EQ(testHost().presents, 1);
}

TEST(Paint, ShakeAndZoomRules) {
    std::vector<uint32_t> src(800 * 600), out(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) src[y * 800 + x] = uint32_t(y) << 16 | uint32_t(x);
    // The source pixel at (x, y) holds y << 16 | x, so S names the expected source pixel; 0 means
    // nothing maps there.
    auto S = [](int x, int y) { return uint32_t(y) << 16 | uint32_t(x); };
    struct Probe {
        int x, y;
        uint32_t want;
    };
    struct Case {
        int dx, dy, zoom;
        std::vector<Probe> probes;
    } cases[] = {
        {0, -10, 0, {{0, 0, S(0, 10)}, {5, 589, S(5, 599)}, {5, 590, 0}}},
        {0, 10, 0, {{0, 9, 0}, {0, 10, S(0, 0)}, {7, 599, S(7, 589)}}},
        {-4, 0, 0, {{0, 3, S(4, 3)}, {795, 3, S(799, 3)}, {796, 3, 0}}},
        {4, 0, 0, {{3, 3, 0}, {4, 3, S(0, 3)}, {799, 3, S(795, 3)}}},
        // Both set: only the vertical offset counts, even under zoom.
        {4, -10, 100, {{0, 0, S(0, 10)}}},
        {0, 0, 16, {{0, 0, S(0, 0)}, {799, 599, S(799, 599)}}},
        // Zoom 17: region 747 x 561 at (27, 20).
        {0, 0, 17, {{0, 0, S(27, 20)}, {799, 599, S(773, 580)}, {400, 300, S(400, 300)}}},
        {0, 0, 255, {{0, 0, S(398, 299)}, {799, 599, S(401, 301)}}},
        {0, 700, 0, {{0, 599, 0}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.dx << " " << c.dy << " " << c.zoom);
        PresentFrame f;
        f.pixels = src.data();
        f.width = 800;
        f.height = 600;
        f.dx = c.dx;
        f.dy = c.dy;
        f.zoom = c.zoom;
        // out is reused across cases, so the expected zeros pass only if PaintFrame writes the
        // uncovered pixels itself.
        PaintFrame(f, out.data());
        for (const Probe& p : c.probes) EXPECT_EQ(out[p.y * 800 + p.x], p.want) << p.x << "," << p.y;
    }
}

}  // namespace
}  // namespace talex
