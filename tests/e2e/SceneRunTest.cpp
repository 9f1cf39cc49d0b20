// The demo's scene chapter played headless, as a player would see it.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>

#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

// A copy of the demo game whose title goes straight to the scene chapter
// (a loose script wins over the archive's).
void SceneGame(const TempDir& dir) {
    for (const char* f : {"scr.dat", "cg.dat", "wav.dat"})
        std::filesystem::copy_file(std::string(TALEX_BINARY_DIR) + "/demo-game/" + f, dir / f);
    dir.Write("scr/open.scr", "Nchange scene\r\n");
}

// Pixel (x, y) of a 24-bit BMP as 0xRRGGBB.
uint32_t BmpPixel(const std::string& f, int x, int y) {
    const size_t stride = (800 * 3 + 3) & ~size_t(3);
    const auto* p = reinterpret_cast<const uint8_t*>(&f[54 + (599 - y) * stride + x * 3]);
    return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
}

}  // namespace

TEST(SceneRun, TheChapterPlaysToItsEndWithoutReports) {
    TempDir dir;
    SceneGame(dir);
    RunResult r = RunTalex({"--game", dir.path(), "--dump-record", dir / "rec.bin"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    // Nothing is reported; the chapter hands over to the story, whose first
    // message waits for the player (the end of this run).
    EXPECT_TRUE(r.lines.empty()) << r.All();
    std::string rec = dir.Read("rec.bin");
    ASSERT_EQ(rec.size(), 1930924u);
    auto* data = reinterpret_cast<talex::tagSAVE_DATA*>(rec.data());
    EXPECT_STREQ(data->scriptName, "story");
    // The chapter's last fade-out cleared every layer; the story shows its
    // own background.
    EXPECT_STREQ(data->layerNames[0], "bg01");
    for (int i = 1; i < 5; ++i) EXPECT_STREQ(data->layerNames[i], "") << i;
}

TEST(SceneRun, ACharacterStandsOnTheRoomAtTheCentre) {
    TempDir dir;
    SceneGame(dir);
    // The title's change, then the chapter's comment and five positions,
    // the music with its comment, the background with its wait, the first
    // character and its wait (a fade in ends at full level on the next
    // redraw).
    RunResult r = RunTalex({"--game", dir.path(), "--steps", "15", "--screenshot", dir / "s.bmp"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::string shot = dir.Read("s.bmp");
    ASSERT_EQ(shot.size(), 54u + 800 * 600 * 3);
    EXPECT_EQ(BmpPixel(shot, 10, 10), 0xD7C4A0u);        // the room's wall
    // Her dress (70, 110, 200), not the floor under it.
    const uint32_t dress = BmpPixel(shot, 400, 590);
    EXPECT_NEAR(int(dress >> 16 & 255), 70, 4);
    EXPECT_NEAR(int(dress & 255), 200, 4);
    EXPECT_EQ(BmpPixel(shot, 200, 590), 0x96643Cu);      // floor left of her
}
