// talex-pack picture, run as the authors run it.
#include <gtest/gtest.h>
#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "files/FilesFixture.h"
#include "files/Lzss.h"
#include "files/Scramble.h"
#include "graphics/PictureBuilder.h"

namespace talex {
namespace {

// The tool's path comes from the build's TALEX_BINARY_DIR, so the test runs whatever binary the
// current build produced.
const std::string kTool = std::string(TALEX_BINARY_DIR) + "/talex-pack";
const std::string kData = std::string(TALEX_TEST_DATA) + "/graphics/";

// Each test starts the tool as a separate process and checks its exit code, stderr and the files
// it writes, relative to the folder the fixture works in.
class PictureCommandTest : public test::GameFolderTest {
protected:
    void SetUp() override {
        GameFolderTest::SetUp();
        struct stat st;
        // A missing binary skips the test instead of failing it, so the unit tests still run when
        // only the library was built.
        if (stat(kTool.c_str(), &st) != 0) GTEST_SKIP() << "talex-pack not built";
    }
    // Runs the tool; answers its exit code and keeps its stderr.
    int Run(const std::string& args) {
        // The arguments are pasted into a shell command unquoted, so callers single-quote names
        // that hold spaces or backslashes; stdout is dropped and stderr lands in err.txt in the
        // working folder.
        const std::string cmd = kTool + " picture " + args + " 2>err.txt >/dev/null";
        const int rc = std::system(cmd.c_str());
        const auto err = test::ReadFile("err.txt");
        stderrText.assign(err.begin(), err.end());
        // A run ended by a signal answers -1, which never equals the expected codes 0, 1 or 2.
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // Pixel (x, y) of a 24-bit BMP as 0xRRGGBB.
    static uint32_t BmpPixel(const test::Bytes& f, int x, int y) {
        // Width and height come from the little-endian header fields at offsets 18 and 22, reading
        // only their low 16 bits; rows are padded to four bytes, so width 3 gives 9 bytes padded
        // to 12.
        const int w = f[18] | f[19] << 8, h = f[22] | f[23] << 8;
        const size_t stride = (size_t(w) * 3 + 3) & ~size_t(3);
        // Rows are stored bottom-up after the 54 header bytes, so y = 0 is the last stored row;
        // bytes come in blue, green, red order.
        const uint8_t* p = &f[54 + (h - 1 - y) * stride + x * 3];
        return uint32_t(p[2]) << 16 | p[1] << 8 | p[0];
    }
    std::string stderrText;
};

TEST_F(PictureCommandTest, WritesTheChosenFrameOrItsAlpha) {
    ASSERT_EQ(Run(kData + "layers.psd f1.bmp --frame 1"), 0) << stderrText;
    const auto f1 = test::ReadFile("f1.bmp");
    ASSERT_EQ(f1.size(), 54u + 32 * 8);
    EXPECT_EQ(BmpPixel(f1, 5, 4), 0x00FF00u);  // the green layer's top-left
    ASSERT_EQ(Run(kData + "layers.psd a1.bmp --frame 1 --alpha"), 0);
    const auto a1 = test::ReadFile("a1.bmp");
    // The alpha output is white where the layer covers the pixel and black elsewhere.
    EXPECT_EQ(BmpPixel(a1, 5, 4), 0xFFFFFFu);
    EXPECT_EQ(BmpPixel(a1, 0, 0), 0u);
    // A missing frame exits 1 with a message, and a wrong argument count exits 2.
    EXPECT_EQ(Run(kData + "layers.psd f3.bmp --frame 3"), 1);
    EXPECT_NE(stderrText.find("no frame 3"), std::string::npos);
    EXPECT_EQ(Run("only-one-argument"), 2);
}

TEST_F(PictureCommandTest, GameNamesAreLookedUpAsTheEngineDoes) {
    ASSERT_EQ(mkdir("game", 0755), 0);
    test::PsdSpec s;
    s.width = 3;
    s.height = 1;
    // A 3 by 1 spec with no composite gets raw planes of 0x40, so every output pixel is 0x404040;
    // the PSD is LZSS-packed, its head scrambled, and stored in the game's cg.dat archive as
    // bg01.psd.
    test::Bytes packed = LzssPackContainer(test::BuildPsd(s).data(), test::BuildPsd(s).size());
    XorScrambleHead(packed.data(), packed.size());
    test::WriteFile("game/cg.dat", test::BuildArchive({{"bg01.psd", packed}}, true));
    // The requested name differs in case from the stored bg01.psd and uses a backslash, yet the
    // lookup still finds it in cg.dat.
    ASSERT_EQ(Run("--game game 'cg\\BG01.psd' out.bmp"), 0) << stderrText;
    const auto out = test::ReadFile("out.bmp");
    ASSERT_EQ(out.size(), 54u + 12);
    EXPECT_EQ(BmpPixel(out, 2, 0), 0x404040u);

    EXPECT_EQ(Run("--game game 'cg\\none.psd' out.bmp"), 1);
    // The "\\n" is a literal backslash and n in stderr: the box's text is printed on one line.
    EXPECT_NE(stderrText.find("[box] System Error | SCRIPT (284)\\nファイルが開けない cg\\none.psd"),
              std::string::npos)
        << stderrText;
}

TEST_F(PictureCommandTest, FilePathsAreTakenAsTheyAreWritten) {
    // "é" has no CP932 form, so the engine's file layer cannot name this folder.
    ASSERT_EQ(mkdir("josé", 0755), 0);
    ASSERT_EQ(mkdir("Pics", 0755), 0);
    const auto psd = test::ReadFile(kData + "rgb3.psd");
    test::WriteFile("josé/pic.PSD", psd);
    test::WriteFile("Pics/bg.psd", psd);
    test::WriteFile("josé/empty.psd", {});
    struct Case {
        const char* args;
        int code;
        const char* written;  // the picture's file, or null
        const char* report;   // part of stderr
    } cases[] = {
        {"'josé/pic.PSD' 'josé/out é.bmp'", 0, "josé/out é.bmp", ""},
        // A name not found as written is looked up as the engine does.
        {"'pics\\BG.psd' out.bmp", 0, "out.bmp", ""},
        {"none.psd out.bmp", 1, nullptr, "SCRIPT (284)\\nファイルが開けない none.psd"},
        {"'josé/empty.psd' out.bmp", 1, nullptr, "SCRIPT (291)\\nデータサイズがおかしい"},
        {"'josé/pic.PSD' 'no such folder/out.bmp'", 1, nullptr, "cannot write"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        ::remove("out.bmp");
        EXPECT_EQ(Run(c.args), c.code) << stderrText;
        if (c.written) {
            const auto out = test::ReadFile(c.written);
            ASSERT_EQ(out.size(), 54u + 28 * 6);
            EXPECT_EQ(BmpPixel(out, 0, 0), 0x9CC82Bu);
        }
        // An empty report is found at offset 0, so cases without one always pass this check.
        EXPECT_NE(stderrText.find(c.report), std::string::npos) << stderrText;
    }
    // The picture is written under a passing name and then renamed: nothing else stays.
    std::vector<std::string> names;
    if (DIR* d = opendir("josé")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.' || std::strlen(e->d_name) > 2) names.push_back(e->d_name);
        closedir(d);
    }
    std::sort(names.begin(), names.end());
    // Only the input files and the one successful output remain in the folder.
    EXPECT_EQ(names, (std::vector<std::string>{"empty.psd", "out é.bmp", "pic.PSD"}));
}

}  // namespace
}  // namespace talex
