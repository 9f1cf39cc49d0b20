// The affection display: plates and their frames, gauge lengths, the
// display modes of F100, and the display at the end-of-message wait.
#include <gtest/gtest.h>

#include <filesystem>

#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "graphics/PictureBuilder.h"
#include "platform/Config.h"
#include "script/ScriptFixture.h"
#include "sound/DS.h"
#include "sound/SoundFixture.h"
#include "story/Affection.h"
#include "story/Fonts.h"
#include "story/MessageWindow.h"

namespace talex::test {
namespace {

constexpr int kPlateW = 100, kGaugeW = 150, kGaugeH = 10;
const char* const kPlates[4] = {"_KoNa", "_KoCu", "_KoYu", "_KoSh"};

// A picture of `frames` layers, layer f filled with colour(f).
template <typename Colour>
void WritePicture(const std::string& name, int w, int h, int frames, Colour colour) {
    PsdSpec psd;
    psd.channels = 4;
    psd.width = w;
    psd.height = h;
    psd.layerSection = true;
    psd.storedLayerCount = int16_t(-frames);
    for (int f = 0; f < frames; ++f) {
        const uint32_t c = colour(f);
        psd.layers.push_back(SolidLayer(0, 0, h, w, uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c), 255));
    }
    psd.composite.assign(2, 0);
    psd.composite.insert(psd.composite.end(), size_t(4) * w * h, 0);
    const Bytes bytes = BuildPsd(psd);
    std::ofstream("cg/" + name + ".psd", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Plate colours say which character and frame they are: red 40 × the
// character, green 60 × the frame.
uint32_t PlateColour(int character, int frame) { return uint32_t(40 * character) << 16 | uint32_t(60 * frame) << 8; }
constexpr uint32_t kBrightGauge = 0x0000FF, kDimGauge = 0x000080;

class AffectionTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        SetAudioOutput(&output_);
        CreateSound();
        ResetMessageState();
        MakeFonts();
        CreateSprites();
        std::filesystem::create_directory("cg");
        for (int c = 1; c <= 4; ++c)
            WritePicture(kPlates[c - 1], kPlateW, 40, 4, [c](int f) { return PlateColour(c, f); });
        WritePicture("_KoPara", kGaugeW, kGaugeH, 1, [](int) { return kBrightGauge; });
        WritePicture("_KoPara2", kGaugeW, kGaugeH, 1, [](int) { return kDimGauge; });
        WritePicture("_KoClose", 16, 16, 1, [](int) { return 0x808080u; });
        g_config.koukandoAlpha = 100;
        std::filesystem::create_directory("wav");
        // A short click for the sound of the display.
        std::string wav = "RIFF";
        auto le = [&wav](uint32_t v, int n) {
            for (int k = 0; k < n; ++k) wav += static_cast<char>((v >> (8 * k)) & 0xFF);
        };
        le(36 + 400, 4);
        wav += "WAVEfmt ";
        le(16, 4), le(1, 2), le(1, 2), le(44100, 4), le(88200, 4), le(2, 2), le(16, 2);
        wav += "data";
        le(400, 4);
        wav += std::string(400, '\x20');
        WriteRaw("wav/se1000.wav", wav);
    }
    void TearDown() override {
        DestroyFonts();
        DestroySound();
        SetAudioOutput(nullptr);
        ScriptTest::TearDown();
    }
    static uint32_t BarPixel(int x, int y) {
        const CDIBSprite* bar = g_sprites[kSlotAffectionBar];
        if (!bar->HasImage()) return 0xDEADBEEF;
        return bar->Image()->Pixels(0)[size_t(y) * kAffectionBarWidth + x];
    }
    // The frame each plate shows, read from its colour (-1: not a plate).
    static std::vector<int> PlateFrames() {
        std::vector<int> frames;
        for (int c = 1; c <= 4; ++c) {
            const uint32_t p = BarPixel(kAffectionGaugeX[c - 1] - kAffectionPlateToGauge + 5, 2);
            int frame = -1;
            for (int f = 0; f < 4; ++f)
                if ((p & 0xFFFFFF) == PlateColour(c, f) && (p >> 24) == 255) frame = f;
            frames.push_back(frame);
        }
        return frames;
    }
    // How many pixels of gauge colour run from the gauge's left edge.
    static int GaugeLength(int character, uint32_t colour) {
        const int y = (40 - kGaugeH) / 2 + 1;
        int n = 0;
        for (int x = kAffectionGaugeX[character - 1]; x < kAffectionBarWidth; ++x, ++n)
            if ((BarPixel(x, y) & 0xFFFFFF) != colour) break;
        return n;
    }
    PullOutput output_;
};

TEST_F(AffectionTest, PlateFramesFollowTheValueAndTheHighlight) {
    const struct {
        int highlight, value;
        std::vector<int> frames;
    } cases[] = {
        {0, 3, {2, 2, 3, 2}},  // all highlighted, the third named
        {0, 0, {2, 2, 2, 2}},
        {2, 0, {0, 2, 0, 0}},  // only the second highlighted
        {4, 1, {3, 0, 0, 2}},  // the value names the first, the flag the fourth
        {0, 7, {2, 2, 2, 2}},  // a value naming nobody highlights nobody
    };
    for (const auto& c : cases) {
        FreshRecord(g_saveData);
        RunScript("F100=1\r\nF105=" + std::to_string(c.highlight) + "\r\nkoukando_disp " +
                  std::to_string(c.value) + "\r\n", 3);
        EXPECT_EQ(PlateFrames(), c.frames) << "F105=" << c.highlight << " value " << c.value;
        // A value calls attention at full opacity; the refresh rests at the
        // configured alpha.
        EXPECT_EQ(g_sprites[kSlotAffectionBar]->Opacity(), c.value ? 255 : 100);
        EXPECT_EQ(g_sprites[kSlotAffectionClose]->Opacity(), c.value ? 255 : 100);
        // A value plays the display's sound on the effect channel.
        EXPECT_EQ(g_dsb[2]->Loaded(), c.value != 0) << c.value;
        g_dsb[2]->Release();
    }
}

TEST_F(AffectionTest, GaugesAreAsLongAsTheValueWithinPictureAndBar) {
    const struct {
        int character, value, length;
        uint32_t colour;
        int highlight;
    } cases[] = {
        {1, 1, 1, kBrightGauge, 0},
        {2, 60, 60, kBrightGauge, 0},
        {3, 200, kGaugeW, kBrightGauge, 0},                       // the picture's width at most
        {4, 255, kAffectionBarWidth - 683, kBrightGauge, 0},      // cut at the bar's edge
        {1, 80, 80, kDimGauge, 2},                                // a plate in frame 0: the dim gauge
        {2, 0, 0, kBrightGauge, 0},                               // no gauge at 0
    };
    for (const auto& c : cases) {
        FreshRecord(g_saveData);
        RunScript("F100=1\r\nF105=" + std::to_string(c.highlight) + "\r\nF" +
                  std::to_string(100 + c.character) + "=" + std::to_string(c.value) +
                  "\r\nkoukando_disp 0\r\n", 4);
        EXPECT_EQ(GaugeLength(c.character, c.colour), c.length)
            << "character " << c.character << " value " << c.value;
    }
}

TEST_F(AffectionTest, ModeZeroDoesNothingAndModeTwoRemoves) {
    RunScript("F100=0\r\nkoukando_disp 3\r\n", 2);
    EXPECT_FALSE(g_sprites[kSlotAffectionBar]->HasContent());
    EXPECT_FALSE(g_dsb[2]->Loaded());  // not even the sound

    RunScript("F100=1\r\nkoukando_disp 0\r\nF100=0\r\nkoukando_disp 0\r\n", 4);
    EXPECT_TRUE(g_sprites[kSlotAffectionBar]->HasContent());  // 0 leaves it as it is
    EXPECT_TRUE(g_sprites[kSlotAffectionClose]->HasContent());

    RunScript("F100=1\r\nkoukando_disp 0\r\nF100=2\r\nkoukando_disp 0\r\n", 4);
    EXPECT_FALSE(g_sprites[kSlotAffectionBar]->HasContent());
    EXPECT_FALSE(g_sprites[kSlotAffectionClose]->HasContent());
}

// At the end-of-message wait the display is refreshed, comes forward under
// the pointer, and a click on the bar goes on like a click on the text.
TEST_F(AffectionTest, MessageWaitShowsTheDisplayAndAClickOnTheBarGoesOn) {
    WriteScript("main",
                "auto_ret_off\r\nwindow 0 0 400 0 0 10 10 20 3 NULL 0 0\r\n"
                "F100=1\r\nF102=50\r\nkoukando_disp 0\r\nF105=2\r\nret\r\nF1=1\r\n");
    ASSERT_TRUE(Load("main"));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(script_->Step());
    int waits = 0;
    int opacityAway = -1, opacityOver = -1;
    testHost().onPlayerWait = [&](PlayerWait) {
        ++waits;
        if (waits == 1) {
            opacityAway = g_sprites[kSlotAffectionBar]->Opacity();
            script_->mouseX = 300;
            script_->mouseY = 20;
        } else if (waits == 2) {
            opacityOver = g_sprites[kSlotAffectionBar]->Opacity();
            EXPECT_EQ(AffectionAt(300, 20), AffectionHit::kBar);
            InputSet(kInputDecide);
            InputRelease(kInputDecide);
        } else {
            g_main.quit = true;  // the click did not go on
        }
    };
    ASSERT_TRUE(script_->Step());  // ret
    testHost().onPlayerWait = nullptr;
    EXPECT_EQ(waits, 2);
    EXPECT_EQ(opacityAway, 100);
    EXPECT_EQ(opacityOver, 255);
    // After the wait the display is refreshed from the flags (F105 changed
    // since it was drawn) and rests at [Koukando] Alpha again.
    EXPECT_EQ(PlateFrames(), (std::vector<int>{0, 2, 0, 0}));
    EXPECT_EQ(g_sprites[kSlotAffectionBar]->Opacity(), 100);
    EXPECT_EQ(GaugeLength(2, kBrightGauge), 50);
    ASSERT_TRUE(script_->Step());
    EXPECT_EQ(Flag(1), 1);
}

TEST_F(AffectionTest, TheCloseButtonIsHitBeforeTheBar) {
    RunScript("F100=1\r\nkoukando_disp 0\r\n", 2);
    EXPECT_EQ(AffectionAt(kAffectionBarWidth - 8, 20), AffectionHit::kClose);
    EXPECT_EQ(AffectionAt(10, 10), AffectionHit::kBar);
    EXPECT_EQ(AffectionAt(10, 60), AffectionHit::kNone);
    // Hidden with the window, it is hit nowhere.
    g_sprites[kSlotAffectionBar]->Hide();
    g_sprites[kSlotAffectionClose]->Hide();
    EXPECT_EQ(AffectionAt(10, 10), AffectionHit::kNone);
}

}  // namespace
}  // namespace talex::test
