// The text's part in the waits: auto mode waiting for the voice, the
// font-change request, the read ratio of debug mode and the character size
// at a return to the title.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>

#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "platform/AudioOutput.h"
#include "platform/Config.h"
#include "script/ScriptFixture.h"
#include "sound/DS.h"
#include "sound/SoundService.h"
#include "story/Fonts.h"
#include "record/List.h"
#include "story/MessageWindow.h"
#include "story/SaveScreen.h"

namespace talex::test {
namespace {

// No sound device: the mixer keeps the sounds' time on the test clock.
class NoDevice : public AudioOutput {
public:
    bool Start(AudioSource*) override { return false; }
    void Stop() override {}
};

// A mono 22050 Hz 16-bit PCM WAVE file of a quiet tone.
std::string ToneWave(double seconds) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    const int rate = 22050, frames = static_cast<int>(rate * seconds);
    std::string data;
    for (int f = 0; f < frames; ++f)
        data += le(static_cast<uint16_t>(static_cast<int16_t>(3000 * std::sin(f * 0.1))), 2);
    const std::string fmt = le(1, 2) + le(1, 2) + le(rate, 4) + le(rate * 2, 4) + le(2, 2) + le(16, 2);
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(uint32_t(data.size()), 4) + data;
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

class TextServiceTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ResetMessageState();
        MakeFonts();
        CreateSprites();
    }
    void TearDown() override {
        g_soundService = nullptr;
        DestroySound();
        SetAudioOutput(nullptr);
        DestroyFonts();
        ScriptTest::TearDown();
    }
    // Total coverage of one character in the message font.
    static int Ink(const char* utf8) {
        const std::string c = Sj(utf8);
        const Glyph& g = g_messageFont->Get(reinterpret_cast<const unsigned char*>(c.data()), 2);
        int sum = 0;
        for (uint8_t v : g.levels) sum += v;
        return sum;
    }
    // White pixels of the back buffer inside a rectangle.
    static int WhiteIn(int x0, int y0, int x1, int y1) {
        const uint32_t* px = g_screen->BackBuffer()->Pixels(0);
        int n = 0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) n += (px[y * 800 + x] & 0xFFFFFF) == 0xFFFFFF;
        return n;
    }
    NoDevice noDevice_;
};

TEST_F(TextServiceTest, AutoModeWaitsForTheVoiceUnlessSkipVoice) {
    std::filesystem::create_directory("wav");
    WriteRaw("wav/v1.wav", ToneWave(1.0));
    SetAudioOutput(&noDevice_);
    CreateSound();
    struct Case {
        bool skipVoice;
        bool waitsForVoice;
    } cases[] = {{false, true}, {true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skipVoice);
        g_config.skipVoice = c.skipVoice;
        WriteScript("main",
                    "auto_ret_off\r\n"
                    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\r\n"
                    "window 2 0 350 0 0 0 0 8 1 NULL 0 0\r\n"
                    "vo v1\r\n一行目\r\nret\r\n");
        ASSERT_TRUE(Load("main"));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(script_->Step());  // up to the message
        // An unread line ends auto mode when it is shown ([Skip] Unread).
        g_config.skipUnread = false;
        script_->SetAutoMode(true);
        const uint64_t before = testHost().now;
        ASSERT_TRUE(script_->Step());  // the message starts the voice
        ASSERT_TRUE(script_->AutoMode());
        EXPECT_EQ(g_dsb[4]->IsPlaying(), c.waitsForVoice);
        ASSERT_TRUE(script_->Step());  // ret in auto mode
        EXPECT_TRUE(g_message.newPage);
        EXPECT_FALSE(g_dsb[4]->IsPlaying());
        const uint64_t spent = testHost().now - before;
        const uint64_t delay = uint64_t(g_config.skipWait) * 19 + 100;
        if (c.waitsForVoice) {
            // The whole second of the voice, then the auto-mode delay from
            // the last frame (33 ms) that found it playing.
            EXPECT_GE(spent, 1000 + delay - 33);
            EXPECT_LT(spent, 1000 + delay + 300);
        } else {
            EXPECT_LT(spent, 1000u);
        }
        script_->SetAutoMode(false);
        g_dsb[4]->Release();
    }
}

// Moving on from a voiced message fades its voice out, 20 levels a frame
// (13 frames from full level), unless [Voice] Next keeps it playing until the
// next voice; opening the load screen fades it whatever [Voice] Next says.
TEST_F(TextServiceTest, TheVoiceFadesWhenThePlayerMovesOnUnlessVoiceNext) {
    std::filesystem::create_directory("wav");
    WriteRaw("wav/v1.wav", ToneWave(3.0));
    SetAudioOutput(&noDevice_);
    CreateSound();
    g_soundService = ServiceSound;
    g_config.volVoice = 255;
    for (int& v : g_config.charaVolume) v = 255;
    CDSB* voice = g_dsb[4];
    // Frames of the display (the test host's present moves its clock 16 ms).
    auto frames = [&](int n) {
        for (int i = 0; i < n; ++i) script_->Poll(true);
    };
    for (bool next : {false, true}) {
        SCOPED_TRACE(next ? "[Voice] Next on" : "[Voice] Next off");
        g_config.voiceNext = next;
        WriteScript("main",
                    "auto_ret_off\r\n"
                    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\r\n"
                    "window 2 0 350 0 0 0 0 8 1 NULL 0 0\r\n"
                    "vo v1\r\n一行目\r\nret\r\n");
        ASSERT_TRUE(Load("main"));
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(script_->Step());  // the message starts the voice
        ASSERT_TRUE(voice->IsPlaying());
        ASSERT_EQ(voice->AppliedVolume(), 255);
        InputSet(kInputDecide);
        ASSERT_TRUE(script_->Step());  // ret, ended by the click
        ASSERT_TRUE(g_message.newPage);
        frames(6);
        if (next) {
            EXPECT_TRUE(voice->IsPlaying());
            EXPECT_EQ(voice->AppliedVolume(), 255);
        } else {
            // Half way down, and silent (released) within 14 frames.
            EXPECT_GT(voice->AppliedVolume(), 60);
            EXPECT_LT(voice->AppliedVolume(), 180);
        }
        frames(8);
        if (next) {
            EXPECT_TRUE(voice->IsPlaying());
            EXPECT_EQ(voice->AppliedVolume(), 255);
            // The load screen fades it all the same.
            g_screenPick.save = false;
            g_screenPick.slot = 1;  // an empty slot: nothing is loaded
            EXPECT_FALSE(RunSaveLoadScreen(*script_, false));
            frames(14);
        }
        EXPECT_FALSE(voice->Loaded());
        EXPECT_FALSE(voice->IsPlaying());
        voice->Release();
    }
    // A voice played softer than [Volume] Voice fades from its own level,
    // never louder.
    g_config.voiceNext = false;
    for (int& v : g_config.charaVolume) v = 99;  // (99 + 1) * 255 / 256 = 99
    ASSERT_TRUE(Load("main"));
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(script_->Step());
    ASSERT_EQ(voice->AppliedVolume(), 99);
    InputSet(kInputDecide);
    ASSERT_TRUE(script_->Step());
    for (int i = 0; i < 8 && voice->Loaded(); ++i) {
        frames(1);
        EXPECT_LE(voice->AppliedVolume(), 99);
    }
    EXPECT_FALSE(voice->Loaded());
}

TEST_F(TextServiceTest, FontChangeRequestRemakesTheFontsInThePoll) {
    CFont* const message = g_messageFont;
    const int normal = Ink("漢");
    // The menu asks for bold: the poll remakes the fonts in place, and keeps
    // the request when its caller asks so.
    g_main.fontStyle = 1;
    g_main.fontChanged = true;
    EXPECT_FALSE(script_->Poll(false, false));
    EXPECT_TRUE(g_main.fontChanged);
    EXPECT_EQ(g_messageFont, message);
    EXPECT_EQ(g_messageFont->RenderCount(), 0);
    EXPECT_GT(Ink("漢"), normal + normal / 20);
    EXPECT_FALSE(script_->Poll(false));
    EXPECT_FALSE(g_main.fontChanged);
    // A request without a change of face or style keeps the rendered glyphs.
    const int renders = g_messageFont->RenderCount();
    ASSERT_GT(renders, 0);
    g_main.fontChanged = true;
    script_->Poll(false);
    EXPECT_EQ(g_messageFont->RenderCount(), renders);
}

TEST_F(TextServiceTest, ReadRatioShownInDebugModeWhereTimeTopSays) {
    g_readList.Reset("scr\\a.scr");
    for (int i = 0; i < 3; ++i) g_readList.Register("scr\\a.scr", i, i + 1);
    g_readList.IsRead("scr\\a.scr", 1, true);
    // "既読率 1/25066": 14 bytes, 14 pixels each.
    const int width = 14 * 14;
    struct Case {
        int timeTop;
        int x, y;
    } cases[] = {{0, 14, 0}, {1, 14, 576}, {2, 786 - width, 0}, {3, 786 - width, 576}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.timeTop);
        g_config.timeTop = c.timeTop;
        for (bool debug : {false, true}) {
            g_debugMode = debug;
            ASSERT_TRUE(script_->Redraw());
            const int inside = WhiteIn(c.x, c.y, c.x + width, std::min(c.y + 28, 600));
            if (debug) {
                EXPECT_GT(inside, 100);
                // Nothing of it beyond its own box.
                EXPECT_EQ(WhiteIn(0, 0, 800, 600), inside);
            } else {
                EXPECT_EQ(WhiteIn(0, 0, 800, 600), 0);
            }
        }
    }
}

TEST_F(TextServiceTest, TitleReturnPutsTheCharacterSizeBack) {
    WriteScript("main", "moji 4\r\n");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(script_->Step());
    ASSERT_EQ(g_messageFont->Height(), 56);
    g_main.titleReturn = true;
    EXPECT_TRUE(script_->Poll(false));
    EXPECT_EQ(g_messageFont->Height(), 28);
    EXPECT_EQ(g_saveData.flags[2044], 0);
}

}  // namespace
}  // namespace talex::test
