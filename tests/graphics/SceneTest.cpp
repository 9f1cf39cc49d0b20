// Scene commands and screen effects run from scripts: the pictures they
// compose, the frames they take, the record they keep.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "files/ContentFile.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/PictureBuilder.h"
#include "graphics/Scene.h"
#include "graphics/ScreenEffects.h"
#include "script/ScriptFixture.h"
#include "story/MessageWindow.h"

namespace talex {
namespace {

using test::Bytes;
using test::testHost;

// A 24-bit BMP of one colour.
Bytes SolidBmp(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    const int stride = (w * 3 + 3) & ~3;
    Bytes px(size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t* p = &px[size_t(y) * stride + x * 3];
            p[0] = b, p[1] = g, p[2] = r;
        }
    return test::BuildBmp(w, h, 24, 0, {}, px);
}

// A rule picture: green rises from left (0) to right (255).
Bytes RuleBmp(int w, int h) {
    const int stride = (w * 3 + 3) & ~3;
    Bytes px(size_t(stride) * h, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) px[size_t(y) * stride + x * 3 + 1] = uint8_t(x * 255 / (w - 1));
    return test::BuildBmp(w, h, 24, 0, {}, px);
}

// A character: a w x h layered PSD whose one layer is an opaque block in
// its lower half and transparent above.
Bytes CharacterPsd(int w, int h, uint8_t r, uint8_t g, uint8_t b) {
    test::PsdSpec s;
    s.channels = 4;
    s.width = w;
    s.height = h;
    s.layerSection = true;
    s.storedLayerCount = -1;
    test::PsdLayer l{0, 0, h, w, {}};
    auto channel = [&](uint8_t top, uint8_t bottom) {
        Bytes c;
        test::Be16(c, 0);
        for (int y = 0; y < h; ++y) c.insert(c.end(), size_t(w), y < h / 2 ? top : bottom);
        return c;
    };
    l.channels = {{0, channel(0, r)}, {1, channel(0, g)}, {2, channel(0, b)}, {-1, channel(0, 255)}};
    s.layers = {l};
    s.composite.assign(2, 0);
    s.composite.insert(s.composite.end(), size_t(4) * w * h, 0);
    return test::BuildPsd(s);
}

class SceneTest : public test::ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        CreateSprites();
        g_makePlaceholders = false;
        scene::ReloadPictureTints();
        for (int i = 0; i < 3; ++i) scene::SetTintPreset(i, 0, 0, 0);
        std::filesystem::create_directory("cg");
        WriteRaw("cg/red.bmp", ToString(SolidBmp(800, 600, 200, 0, 0)));
        WriteRaw("cg/blue.bmp", ToString(SolidBmp(800, 600, 0, 0, 200)));
        WriteRaw("cg/small.bmp", ToString(SolidBmp(640, 480, 0, 100, 0)));
        WriteRaw("cg/rule.bmp", ToString(RuleBmp(800, 600)));
        WriteRaw("cg/rule640.bmp", ToString(RuleBmp(640, 480)));
        WriteRaw("cg/girl.psd", ToString(CharacterPsd(100, 200, 0, 255, 0)));
        WriteRaw("cg/boy.psd", ToString(CharacterPsd(100, 200, 255, 255, 0)));
        WriteRaw("cg/tall.psd", ToString(CharacterPsd(100, 300, 0, 0, 255)));
    }
    void TearDown() override {
        scene::ReloadPictureTints();
        ScriptTest::TearDown();
    }
    static std::string ToString(const Bytes& b) { return std::string(b.begin(), b.end()); }
    // Scripts end their lines with CR LF.
    static std::string Crlf(const std::string& text) {
        std::string out;
        for (char c : text) out += c == '\n' ? std::string("\r\n") : std::string(1, c);
        return out;
    }

    // Loads the script and runs every statement but the last, then counts
    // the presents of the last one.
    int PresentsOfLast(const std::string& setup, const std::string& last) {
        WriteScript("main", Crlf(setup + "\n" + last + "\n"));
        EXPECT_TRUE(Load("main"));
        int statements = 0;
        for (char c : setup) statements += c == '\n';
        for (int i = 0; i < statements + (setup.empty() ? 0 : 1); ++i) EXPECT_TRUE(script_->Step());
        // Frames that kept the picture count too: they take their frame's time.
        const int before = testHost().presents + testHost().unchangedPresents;
        EXPECT_TRUE(script_->Step());
        return testHost().presents + testHost().unchangedPresents - before;
    }
    // Runs a whole script to its end.
    void RunAll(const std::string& text) {
        WriteScript("main", Crlf(text));
        ASSERT_TRUE(Load("main"));
        g_reportScriptEnd = true;
        EXPECT_TRUE(RunToEnd());
    }
    // The back buffer after one composition, as 0xRRGGBB.
    static uint32_t Pixel(int x, int y) {
        EXPECT_TRUE(g_screen->Compose());
        return g_screen->BackBuffer()->Pixels(0)[y * 800 + x] & 0xFFFFFF;
    }
    static const char* Name(int layer) { return g_saveData.layerNames[layer]; }
    static int Prop(int kind, int layer) { return g_saveData.layerProps[kind * 5 + layer]; }
};

TEST_F(SceneTest, FadeInTakesSixteenFramesAtSpeedMinusFourAndTwoAtZero) {
    struct Case {
        int speed, frames;
    } cases[] = {{-4, 16}, {0, 2}, {4, 16}, {-11, 256}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.speed);
        ResetSprites();
        FreshRecord(g_saveData);
        g_config.effectSpeed = c.speed;
        EXPECT_EQ(PresentsOfLast("", "bg1_fi red"), c.frames);
        EXPECT_EQ(g_sprites[0]->Brightness(), 255);
        EXPECT_EQ(Pixel(5, 5), 0xC80000u);
    }
    // fi2 halves the step: 32 frames.
    g_config.effectSpeed = -4;
    EXPECT_EQ(PresentsOfLast("bg1_ red\nset_fade 0 0", "fi2"), 32);
    EXPECT_EQ(g_sprites[0]->Brightness(), 255);
    // FADE_IN2 steps by a quarter: 64 frames; FADE_STOP goes to 0 at once.
    EXPECT_EQ(PresentsOfLast("", "fade FADE_IN2"), 64);
    EXPECT_EQ(PresentsOfLast("", "fade FADE_STOP"), 1);
    EXPECT_EQ(g_sprites[0]->Brightness(), 0);
    EXPECT_TRUE(g_sprites[0]->HasContent());
}

TEST_F(SceneTest, ScenesComposeToTheirPixels) {
    // A background, a character bottom-aligned at the centre x, the others
    // at the left and right positions.
    RunAll(
        "def_sp_center 350\ndef_sp_left 50\ndef_sp_right 650\n"
        "bg1_ red\nsp1_ girl\nsp2_ girl boy\n");
    EXPECT_EQ(Pixel(60, 590), 0x00FE00u);    // left character: 255 x 255 >> 8
    EXPECT_EQ(Pixel(660, 590), 0xFEFE00u);   // right character
    EXPECT_EQ(Pixel(60, 420), 0xC80000u);    // its transparent upper half
    EXPECT_EQ(Pixel(400, 590), 0xC80000u);   // sp2_ replaced the centre one in slot 10
    EXPECT_EQ(g_sprites[10]->Y(), 400);
    EXPECT_STREQ(Name(1), "girl");
    EXPECT_STREQ(Name(2), "boy");
    EXPECT_EQ(Prop(0, 2), 650);
    EXPECT_EQ(Prop(1, 2), 400);
}

TEST_F(SceneTest, LevelsLetterboxAndFillGiveTheFormulaPixels) {
    struct Case {
        const char* script;
        int x, y;
        uint32_t pixel;
    } cases[] = {
        {"bg1_ red\nset_fade 0 128\n", 5, 5, (200 - 127) << 16},  // colours less 255 - level
        {"bg1_ red\nmask 80 560\n", 5, 5, 0},
        {"bg1_ red\nmask 80 560\n", 5, 300, 0xC80000},
        {"bg1_ red\nmask 80 560\n", 5, 570, 0},
        {"bg1_ red\nflash 255 0 0\n", 5, 5, 0xFF0000},
        {"bg1_ blue\nflash 0 255 0\nflash -1 0 0\n", 5, 5, 0x0000C8},
        // A background without transparency at an opacity mixes with the
        // black below it, not with the frame before.
        {"bg1_ red\nwait 0.1\nset_alpha 0 128\n", 5, 5, 0x640000},
        {"def_sp_center 0\nbg1_ blue\nsp1_ girl\nset_alpha 1 128\n", 5, 590, 0x007E64},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetSprites();
        FreshRecord(g_saveData);
        RunAll(c.script);
        const uint32_t got = Pixel(c.x, c.y);
        for (int shift : {0, 8, 16})
            EXPECT_NEAR(int(got >> shift & 255), int(c.pixel >> shift & 255), 1) << std::hex << got;
    }
    EXPECT_EQ(Prop(3, 1), 128);
}

TEST_F(SceneTest, ACutEffectEndsAtItsFinalState) {
    g_config.clickCancel = true;
    g_inputPressed = kInputDecide;
    EXPECT_EQ(PresentsOfLast("", "bg1_fi red"), 0);
    EXPECT_EQ(g_sprites[0]->Brightness(), 255);
    EXPECT_EQ(Pixel(5, 5), 0xC80000u);

    // Ctrl cuts a fade-out: the background is released at once.
    testHost().ctrl = true;
    EXPECT_EQ(PresentsOfLast("", "fo"), 0);
    EXPECT_FALSE(g_sprites[0]->HasContent());
    EXPECT_STREQ(Name(0), "");

    // set_alpha2 is not cut: 255 -> 0 by 64 is four steps.
    ResetSprites();
    EXPECT_EQ(PresentsOfLast("def_sp_center 0\nbg1_ red\nsp1_ girl", "set_alpha2 1 0 64"), 4);
    EXPECT_EQ(g_sprites[10]->Opacity(), 0);
}

TEST_F(SceneTest, SameBackgroundSkipsTheTransitionAndClearsCharacters) {
    EXPECT_EQ(PresentsOfLast("bg1_ red\nsp1_ girl", "bg1_fi red"), 1);  // FADE_NONE: one redraw
    EXPECT_FALSE(g_sprites[10]->HasContent());
    EXPECT_STREQ(Name(1), "");
    EXPECT_TRUE(g_sprites[0]->HasContent());
}

TEST_F(SceneTest, RestoringTheRecordRebuildsTheScene) {
    RunAll(
        "def_sp_left 40\ndef_sp_right 600\nbg1_ blue\nsp2_ girl boy\nposi 2 610 350\n"
        "set_fade 1 100\nset_alpha 2 77\n");
    // The record, as a save would write it.
    char names[5][64];
    int32_t props[20];
    std::memcpy(names, g_saveData.layerNames, sizeof names);
    std::memcpy(props, g_saveData.layerProps, sizeof props);
    EXPECT_EQ(props[2], 610);
    EXPECT_EQ(props[7], 350);
    ResetSprites();
    script_->RestoreScene();
    EXPECT_EQ(std::memcmp(names, g_saveData.layerNames, sizeof names), 0);
    EXPECT_EQ(g_sprites[0]->FileName(), "cg\\blue.bmp");
    EXPECT_EQ(g_sprites[12]->X(), 610);
    EXPECT_EQ(g_sprites[12]->Y(), 350);
    EXPECT_EQ(g_sprites[12]->Opacity(), 77);
    EXPECT_EQ(g_sprites[10]->Brightness(), 100);
    EXPECT_EQ(g_sprites[10]->X(), 40);
    EXPECT_FALSE(g_sprites[14]->HasContent());
}

TEST_F(SceneTest, FastForwardRecordsAndLoadsNothing) {
    WriteScript("main", Crlf("def_sp_center 300\nbg1_fi red\nsp1_fi girl\nshake SHAKE_1\n"));
    ASSERT_TRUE(Load("main"));
    script_->StartFastForward();
    const int before = testHost().presents;
    for (int i = 0; i < 4; ++i) ASSERT_TRUE(script_->Step());
    EXPECT_EQ(testHost().presents, before);
    EXPECT_FALSE(g_sprites[0]->HasContent());
    EXPECT_STREQ(Name(0), "red");
    EXPECT_STREQ(Name(1), "girl");
    EXPECT_EQ(Prop(0, 1), 300);
    script_->EndFastForward();
    EXPECT_TRUE(g_sprites[10]->HasContent());
    EXPECT_EQ(g_sprites[10]->X(), 300);
    EXPECT_EQ(Pixel(5, 5), 0xC80000u);
}

TEST_F(SceneTest, CharacterCrossFadeMixesPicturesOfOneSize) {
    g_config.effectSpeed = -2;  // step 32: 8 frames
    const int frames = PresentsOfLast("def_sp_center 200\nbg1_ red\nsp1_ girl", "sp1_cf boy");
    EXPECT_EQ(frames, 8);
    EXPECT_FALSE(g_sprites[11]->HasContent());
    EXPECT_STREQ(Name(1), "boy");
    EXPECT_EQ(g_sprites[10]->Opacity(), 255);
    EXPECT_EQ(Pixel(210, 590), 0xFEFE00u);
    // The same picture again is passed over; a taller one fades by opacity.
    EXPECT_EQ(PresentsOfLast("", "sp1_cf boy"), 0);
    EXPECT_EQ(PresentsOfLast("", "sp1_cf tall"), 8);
    EXPECT_EQ(g_sprites[10]->Y(), 300);
    EXPECT_FALSE(g_sprites[11]->HasContent());
}

// Two backgrounds without transparency (BMP) cross-fade: the old one is
// drawn over the new one at a falling opacity, so every frame between
// them mixes the two.
TEST_F(SceneTest, BackgroundsWithoutTransparencyCrossFade) {
    std::vector<uint32_t> seen;
    testHost().onPresent = [&](const PresentFrame& f) { seen.push_back(f.pixels[5 * 800 + 5] & 0xFFFFFF); };
    EXPECT_EQ(PresentsOfLast("bg1_ red", "bg1_cf blue"), 16);
    testHost().onPresent = nullptr;
    ASSERT_EQ(seen.size(), 16u);
    int mixed = 0;
    for (size_t i = 0; i < seen.size(); ++i) {
        SCOPED_TRACE(i);
        const int r = seen[i] >> 16, b = seen[i] & 255;
        if (r > 0 && b > 0) ++mixed;
        if (i == 0) continue;
        EXPECT_LE(r, int(seen[i - 1] >> 16));    // red falls
        EXPECT_GE(b, int(seen[i - 1] & 255));    // blue rises
    }
    EXPECT_EQ(mixed, 15);  // all but the first frame, the old one alone
    // Then the new one alone.
    EXPECT_EQ(Pixel(5, 5), 0x0000C8u);
    EXPECT_FALSE(g_sprites[1]->HasContent());
}

TEST_F(SceneTest, CrossFadeRectMixesOnlyTheRectangle) {
    uint32_t dst[4 * 2], a[4 * 2], b[4 * 2];
    for (int i = 0; i < 8; ++i) {
        dst[i] = 0x11111111;
        a[i] = 0xFF0000FF;  // new: opaque blue
        b[i] = 0xFFFF0000;  // old: opaque red
    }
    scene::CrossFadeRect(dst, a, b, 4, FrameBounds{1, 1, 2, 1}, 128);
    EXPECT_EQ(dst[0], 0x11111111u);
    EXPECT_EQ(dst[4], 0x11111111u);
    EXPECT_EQ(dst[5], 0xFE7E007Fu);
    EXPECT_EQ(dst[6], 0xFE7E007Fu);
    EXPECT_EQ(dst[7], 0x11111111u);
}

TEST_F(SceneTest, ParameterErrorsAreReportedAndTheCommandEnds) {
    RunAll(
        "bg1_ red\nfade FADE_SIDEWAYS\nmono 300 SET\nmosaic 0 MOSAIC_SIDEWAYS\nshake SHAKE_9\n"
        "move_xyposi 0 10 10 0\nset_alpha2 0 10 0\nsp_loop 200 LOOP\n");
    const std::string bad = Sj("パラメータが不正");
    std::vector<std::string> details;
    const auto texts = ErrorTexts();
    ASSERT_GE(texts.size(), 7u);
    for (size_t i = 0; i < 7; ++i) EXPECT_NE(texts[i].find(Cp932ToUtf8(bad)), std::string::npos);
    EXPECT_NE(texts[4].find(" 0"), std::string::npos);
    EXPECT_NE(texts[6].find("200"), std::string::npos);
    EXPECT_NE(texts[0].find("FADE_SIDEWAYS"), std::string::npos);
    EXPECT_NE(texts[1].find("300"), std::string::npos);
    EXPECT_NE(texts[2].find("MOSAIC_SIDEWAYS"), std::string::npos);
    EXPECT_NE(texts[3].find("SHAKE_9"), std::string::npos);
    // The endless moves end at their final state.
    EXPECT_EQ(g_sprites[0]->X(), 10);
    EXPECT_EQ(g_sprites[0]->Opacity(), 10);
}

TEST_F(SceneTest, RuleWipeRevealsTheNewBackground) {
    EXPECT_EQ(PresentsOfLast("def_sp_center 0\nbg1_ red\nsp1_ girl", "ef2 rule blue"), 1 + 32);
    EXPECT_TRUE(Errors().empty());
    EXPECT_STREQ(Name(0), "blue");
    EXPECT_FALSE(g_sprites[10]->HasContent());
    EXPECT_EQ(Pixel(400, 300), 0x0000C8u);
    // A rule of another size is reported and the wipe still runs.
    PresentsOfLast("", "effect FADE_IN 0 rule640 red");
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_NE(ErrorText(0).find("rule640"), std::string::npos);
    EXPECT_STREQ(Name(0), "red");
    EXPECT_EQ(Pixel(700, 500), 0xC80000u);
}

TEST_F(SceneTest, ShakeTwoStepsAndReturnsToRest) {
    testHost().shakeDy.clear();
    EXPECT_EQ(PresentsOfLast("bg1_ red", "shake SHAKE_2"), 21);
    const std::vector<int> first(testHost().shakeDy.end() - 21, testHost().shakeDy.end() - 15);
    EXPECT_EQ(first, (std::vector<int>{-25, 16, -16, 16, -16, 9}));
    EXPECT_EQ(testHost().shakeDy.back(), 0);
    EXPECT_EQ(ShakeOffset(2, 0), -100);
    EXPECT_EQ(g_screen->ShakeY(), 0);
    // shake3: vertical -, horizontal -, vertical +, horizontal +.
    testHost().shakeDy.clear();
    EXPECT_EQ(PresentsOfLast("", "shake3 4 2 3 7"), 9);
    EXPECT_EQ(testHost().shakeDy, (std::vector<int>{-7, -7, 0, 0, 7, 7, 0, 0, 0}));
}

TEST_F(SceneTest, WholeScreenFadesChangeTheBackBuffer) {
    PresentsOfLast("bg1_ red", "fade_all_out");
    EXPECT_EQ(g_screen->BackBuffer()->Pixels(0)[0] & 0xFFFFFF, 0u);
    EXPECT_EQ(PresentsOfLast("", "fade_all_white_out"), 16);
    EXPECT_EQ(g_screen->BackBuffer()->Pixels(0)[0] & 0xFFFFFF, 0xFFFFFFu);
    EXPECT_EQ(PresentsOfLast("bg1_ blue", "fade_all_in"), 16);
    EXPECT_FALSE(g_sprites[1]->HasContent());
    EXPECT_EQ(g_screen->BackBuffer()->Pixels(0)[0] & 0xFFFFFF, 0x0000BBu);  // 200 * 240 >> 8
}

TEST_F(SceneTest, ZoomAndRotateEndAtTheirLevels) {
    EXPECT_EQ(PresentsOfLast("bg1_ red", "zoom ZOOM_OUT"), 17);
    EXPECT_EQ(g_screen->Zoom(), 255);
    PresentsOfLast("", "zoom ZOOM_IN");
    EXPECT_EQ(g_screen->Zoom(), 0);
    PresentsOfLast("", "rotate 0 30 ROTATE_SET");
    EXPECT_EQ(g_sprites[0]->Rotation(), 30);
    testHost().ctrl = true;
    EXPECT_EQ(PresentsOfLast("", "rotate 0 0 ROTATE_MOVE"), 1);
    EXPECT_EQ(g_sprites[0]->Rotation(), 0);
}

TEST_F(SceneTest, DateTextUsesFullWidthDigits) {
    // 2007-02-05 13:04:09
    const int64_t t = 1170680649;
    EXPECT_EQ(FormatDate("%y/%m/%d", t), Sj("２００７/２/５"));
    EXPECT_EQ(FormatDate("%H:%n:%S%q", t), Sj("１３:０４:０９"));
    EXPECT_EQ(FormatDate(Sj("今日%D"), t), Sj("今日５"));
}

TEST_F(SceneTest, MovesReachTheirTargets) {
    RunAll("bg1_ red\nmove_xyposi 0 40 -20 4\nmove_yposi 0 30 7\n");
    EXPECT_EQ(g_sprites[0]->X(), 40);
    EXPECT_EQ(g_sprites[0]->Y(), 30);
    EXPECT_EQ(Prop(1, 0), 30);
    RunAll("bg1_ red\nmove_xyset 0 100 0 10 0 -30\nmove_xywait 0\n");
    EXPECT_EQ(g_sprites[0]->X(), 100);
    EXPECT_EQ(g_sprites[0]->Opacity(), 0);
    EXPECT_EQ(Prop(3, 0), 0);
}

TEST_F(SceneTest, PictureTintTableComesFromContentIni) {
    // The built-in rows first: bg01b has preset 1.
    EXPECT_EQ(scene::PictureTintPreset("BG01B"), 1);
    EXPECT_EQ(scene::PictureTintPreset("red"), -1);
    WriteRaw("content.ini",
             "\xEF\xBB\xBF; tints\r\n[PictureTint]\r\nred = 2\r\nblue, 7\r\n\"odd, name\", 0\r\n");
    scene::ReloadPictureTints();
    EXPECT_EQ(scene::PictureTintPreset("bg01b"), -1);
    EXPECT_EQ(scene::PictureTintPreset("RED"), 2);
    EXPECT_EQ(scene::PictureTintPreset("blue"), -1);  // preset out of range
    EXPECT_EQ(scene::PictureTintPreset("odd, name"), 0);
    RunAll("set_rgb_ex3 10 -20 30\nbg1 red\n");
    EXPECT_EQ(Flag(2037), 10);
    EXPECT_EQ(int8_t(Flag(2038)), -20);
    EXPECT_EQ(Flag(2039), 30);
    RunAll("ev1 red\n");
    EXPECT_EQ(Flag(2037), 0);
}

TEST_F(SceneTest, NamesComeFromDefinesAndFlagsAndMarkPicturesSeen) {
    // "&F100" reads the name stored from flag 100; a name starting with a
    // two-byte character is a define; event and character pictures unlock.
    RunAll("F100=98\nF101=108\nF102=117\nF103=101\nF104=0\ndefine 少女 girl\n"
           "def_cg girl 1100\ndef_cg blue 1101\ndef_cg red 1102\n"
           "def_sp_center 0\nev1_ &F100\nsp1_ 少女\nbg1_ red\n");
    EXPECT_STREQ(Name(0), "red");
    EXPECT_STREQ(Name(1), "girl");
    EXPECT_EQ(Flag(1100), 1);
    EXPECT_EQ(Flag(1101), 1);
    EXPECT_EQ(Flag(1102), 0);  // a background is not an event picture
    EXPECT_EQ(ErrorTexts().size(), 1u);  // the end of the script only
}

TEST_F(SceneTest, MissingPicturesAreReportedOrShownAsPlaceholders) {
    RunAll("bg1_ red\nbg1 nothing\n");
    ASSERT_GE(ErrorTexts().size(), 1u);
    EXPECT_NE(ErrorText(0).find("cg\\nothing.psd"), std::string::npos);
    EXPECT_EQ(Pixel(5, 5), 0xC80000u);  // the slot kept its picture
    g_makePlaceholders = true;
    const size_t before = Errors().size();
    PresentsOfLast("", "bg1 nothing");
    EXPECT_EQ(Errors().size(), before);
    EXPECT_EQ(Pixel(5, 5), 0x7F7F7Fu);  // grey 128 through the alpha blend: 128 x 255 >> 8
    EXPECT_STREQ(Name(0), "nothing");
}

// The fades that come before a new picture wait for it to be found: a
// missing one is reported and the scene stays as it was, unfaded.
TEST_F(SceneTest, AMissingPictureLeavesTheSceneUnfaded) {
    for (const char* command : {"bg1_fi nothing", "bg1_mi nothing", "bg nothing FADE_IN", "bg1 nothing",
                                "ev1_fi nothing", "ev nothing MOSAIC_IN", "sp1_fi nothing",
                                "sp 0 nothing FADE_IN", "sp2_fi nothing nowhere",
                                "bg2_fi nothing nowhere", "bg3_fi nothing nowhere none"}) {
        SCOPED_TRACE(command);
        ResetSprites();
        FreshRecord(g_saveData);
        const size_t before = Errors().size();
        EXPECT_EQ(PresentsOfLast("def_sp_center 350\nbg1_ red\nsp1_ girl", command), 0);
        EXPECT_GT(Errors().size(), before);
        if (Errors().size() > before) EXPECT_NE(ErrorText(before).find("cg\\no"), std::string::npos);
        EXPECT_TRUE(g_sprites[0]->HasContent());
        EXPECT_TRUE(g_sprites[10]->HasContent());
        EXPECT_EQ(g_sprites[0]->Brightness(), 255);
        EXPECT_EQ(g_sprites[0]->Mosaic(), 0);
        EXPECT_EQ(g_sprites[10]->Opacity(), 255);
        EXPECT_EQ(Pixel(5, 5), 0xC80000u);
        EXPECT_EQ(Pixel(400, 590), 0x00FE00u);
    }
}

TEST_F(SceneTest, DateDisplayMakesItsTextSprite) {
    // date_disp2 does not wait; date_disp waits for a click and consumes it.
    EXPECT_EQ(PresentsOfLast("", "date_disp2 30 40 %y"), 0);
    ASSERT_TRUE(g_sprites[34]->IsText());
    EXPECT_EQ(g_sprites[34]->Text(), Sj("２０００"));  // the test clock's year
    EXPECT_EQ(g_sprites[34]->X(), 30);
    g_inputPressed = kInputDecide;
    EXPECT_EQ(PresentsOfLast("", "date_disp 0 0 %m"), 0);
    EXPECT_EQ(g_inputPressed, 0u);
    EXPECT_EQ(g_sprites[34]->Text(), Sj("１"));
}

TEST_F(SceneTest, SnapshotHoldsTheSceneAndFadesOut) {
    RunAll("def_sp_center 0\nbg1_ red\nsp1_ girl\nbg_effect 3\ntrans_sp4\n");
    EXPECT_EQ(Flag(2043), 0);
    EXPECT_STREQ(Name(0), "");
    EXPECT_FALSE(g_sprites[0]->HasContent());
    EXPECT_FALSE(g_sprites[10]->HasContent());
    ASSERT_TRUE(g_sprites[18]->HasContent());
    // The character and the background, kept in the snapshot; the snapshot is
    // an opaque box, so it passes the alpha blend once more (x 255 >> 8).
    EXPECT_EQ(Pixel(5, 590), 0x00FD00u);
    EXPECT_EQ(Pixel(700, 10), 0xC70000u);
    EXPECT_EQ(PresentsOfLast("", "fade_sp4"), 16);
    EXPECT_FALSE(g_sprites[18]->HasContent());
}

TEST(ContentFileTest, RowsSectionsAndProblems) {
    ContentFile f;
    f.Parse("stray\n[A]\nx = 1, 2\n\n# note\n[b]\n\"q\"\"uote\", \"open\n[a]\ny\n[bad\n");
    ASSERT_NE(f.Section("a"), nullptr);
    const auto& a = *f.Section("A");
    ASSERT_EQ(a.size(), 2u);
    EXPECT_EQ(a[0], (ContentFile::Row{"x", "1", "2"}));
    EXPECT_EQ(a[1], (ContentFile::Row{"y"}));
    ASSERT_NE(f.Section("B"), nullptr);
    EXPECT_EQ((*f.Section("B"))[0], (ContentFile::Row{"q\"uote", "open"}));
    EXPECT_EQ(f.Section("c"), nullptr);
    ASSERT_EQ(f.Problems().size(), 3u);
    EXPECT_EQ(f.Problems()[0], "line 1: a row before the first section");
    EXPECT_EQ(f.Problems()[1], "line 7: a quoted field without its closing quote");
    EXPECT_EQ(f.Problems()[2], "line 10: a section name without its closing bracket");
    EXPECT_EQ(ContentFile::SplitRow("a = b = c"), (ContentFile::Row{"a", "b = c"}));
    // A missing file is simply empty; an oversized one is a problem.
    EXPECT_FALSE(f.Load("/nonexistent/content.ini"));
    EXPECT_TRUE(f.Problems().empty());
}

TEST_F(SceneTest, RuleWipeSetsTheMessageWindowAsideAndBringsItBack) {
    ResetMessageState();
    CDIBSprite* frame = g_sprites[kSlotWindowImage];
    ASSERT_TRUE(frame->CreateBox(100, 100, 1, true));
    g_sprites[kSlotWindowFrame]->Release();
    // Shown: hidden for the wipe with what was visible remembered, and
    // shown again as it was; a second hide finds nothing to hide.
    g_message.windowShown = true;
    ASSERT_TRUE(script_->HideWindowForEffect());
    EXPECT_FALSE(frame->Visible());
    EXPECT_FALSE(g_message.windowShown);
    EXPECT_FALSE(script_->HideWindowForEffect());
    script_->ShowWindowAfterEffect();
    EXPECT_TRUE(frame->Visible());
    EXPECT_FALSE(g_sprites[kSlotWindowFrame]->Visible());
    EXPECT_TRUE(g_message.windowShown);

    // Through the wipe itself: the window is back afterwards.
    PresentsOfLast("bg1_ red", "ef2 rule blue");
    EXPECT_STREQ(Name(0), "blue");
    EXPECT_TRUE(frame->Visible());
    EXPECT_TRUE(g_message.windowShown);
    // A window put away by window_off stays away.
    PresentsOfLast("window_off", "ef2 rule red");
    EXPECT_FALSE(frame->Visible());
    EXPECT_FALSE(g_message.windowShown);
}

TEST_F(SceneTest, PictureCommandsLiftTheNovelDimmingAsTheSettingsSay) {
    struct Case {
        bool novel, disp, moji;
        int level;         // the dim level after the command
        bool textVisible;  // the page's text layer
    } cases[] = {
        {true, true, true, 0, true},    {true, true, false, 0, false},
        {true, false, true, 200, true}, {false, false, false, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.novel << c.disp << c.moji);
        ASSERT_TRUE(g_sprites[kSlotTextLayer]->CreateBox(800, 600, 1, false));
        g_saveData.flags[2022] = c.novel;
        g_saveData.flags[2021] = 200;
        g_config.novelDisp = c.disp;
        g_config.novelMoji = c.moji;
        const int presents = PresentsOfLast("", "bg1_ red");
        EXPECT_EQ(g_saveData.flags[2021], c.level);
        EXPECT_EQ(g_sprites[kSlotTextLayer]->Visible() != 0, c.textVisible);
        // The level moves 4 x (NovelSpd + 1) a frame, each frame presented.
        if (c.level == 0) EXPECT_GE(presents, 200 / (4 * (g_config.novelSpd + 1)));
    }
}

}  // namespace
}  // namespace talex
