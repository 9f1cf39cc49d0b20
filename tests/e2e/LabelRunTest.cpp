// Text that the scenes draw through the story's glyphs: the date display and
// the name in a placeholder picture, seen in headless screenshots.
#include <gtest/gtest.h>

#include <filesystem>

#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

uint32_t Pixel(const std::string& bmp, int x, int y) {
    const size_t stride = (800 * 3 + 3) & ~size_t(3);
    const auto* p = reinterpret_cast<const uint8_t*>(&bmp[54 + (599 - y) * stride + x * 3]);
    return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}

// The box of pure white pixels in a rectangle (x0, y0)-(x1, y1), exclusive;
// right < left when there are none.
struct Box {
    int left = 800, top = 600, right = -1, bottom = -1, count = 0;
};
Box WhiteBox(const std::string& bmp, int x0, int y0, int x1, int y1) {
    Box b;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (Pixel(bmp, x, y) == 0xFFFFFFu) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.top = std::min(b.top, y);
                b.bottom = std::max(b.bottom, y);
                ++b.count;
            }
    return b;
}

class LabelRun : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* f : {"scr.dat", "cg.dat", "wav.dat"})
            std::filesystem::copy_file(std::string(TALEX_BINARY_DIR) + "/demo-game/" + f, dir / f);
        dir.Write("scr/open.scr",
                  "Nwait 0.1\r\nbg1 nosuch\r\ndate_disp2 500 20 \"%y/%m/%d\"\r\nwait 0.1\r\n");
        dir.Write("in.txt", "menu MnMakeCg\n");
    }
    std::string Shot(bool placeholders) {
        std::vector<std::string> args = {"--game", dir.path(), "--time", "2007-02-05T10:00:00",
                                         "--screenshot", dir / "s.bmp"};
        if (placeholders) args.insert(args.end(), {"--input", dir / "in.txt", "OpenDebugMode"});
        last = RunTalex(args);
        return dir.Read("s.bmp");
    }
    TempDir dir;
    RunResult last;
};

TEST_F(LabelRun, PlaceholderShowsThePictureNameAndTheDateOneLine) {
    const std::string shot = Shot(true);
    EXPECT_EQ(last.exitCode, 0) << last.All();
    ASSERT_EQ(shot.size(), 54u + 800 * 600 * 3);
    // The grey box of the missing picture, its name in white from (100, 100)
    // in 72-pixel glyphs: six one-byte characters, half a cell each.
    EXPECT_EQ(Pixel(shot, 50, 400), 0x808080u);
    const Box name = WhiteBox(shot, 0, 60, 800, 300);
    ASSERT_GT(name.count, 500);
    EXPECT_GE(name.left, 100);
    EXPECT_LE(name.left, 110);
    EXPECT_GE(name.top, 100);
    EXPECT_LE(name.bottom, 100 + 72);
    EXPECT_GT(name.right, 100 + 5 * 36);
    EXPECT_LE(name.right, 100 + 6 * 36 + 4);

    // "２００７/２/５": five full-width digits and two half-width slashes
    // on one line of 28-pixel cells from (500, 20).
    const Box date = WhiteBox(shot, 400, 0, 800, 60);
    ASSERT_GT(date.count, 100);
    EXPECT_GE(date.left, 500);
    EXPECT_GE(date.top, 20);
    EXPECT_LT(date.bottom, 20 + 28);
    EXPECT_GT(date.right, 500 + 6 * 28);
    EXPECT_LE(date.right, 500 + 6 * 28 + 28 + 2);
    // Nothing was wrapped onto a second line.
    EXPECT_EQ(WhiteBox(shot, 400, 48, 800, 100).count, 0);
}

TEST_F(LabelRun, WithoutPlaceholdersTheMissingPictureIsReported) {
    const std::string shot = Shot(false);
    EXPECT_TRUE(last.HasPrefix("[script-error]")) << last.All();
    ASSERT_EQ(shot.size(), 54u + 800 * 600 * 3);
    EXPECT_EQ(WhiteBox(shot, 0, 60, 800, 300).count, 0);
    EXPECT_GT(WhiteBox(shot, 400, 0, 800, 60).count, 100);
}

}  // namespace
