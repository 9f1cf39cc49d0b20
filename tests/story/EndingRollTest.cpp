// The ending roll: its timeline from content.ini, the ways it ends, and
// what it leaves behind.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "files/ContentFile.h"
#include "graphics/DIBSprite.h"
#include "graphics/PictureBuilder.h"
#include "platform/Config.h"
#include "script/InputMask.h"
#include "script/ScriptFixture.h"
#include "sound/DS.h"
#include "sound/SoundFixture.h"
#include "sound/SoundService.h"
#include "story/EndingRoll.h"
#include "story/MessageWindow.h"

namespace talex::test {
namespace {

// A 44100 Hz stereo 16-bit PCM tone of `ms` milliseconds.
std::string Tone(int ms) {
    std::string data;
    for (int i = 0; i < 44100 * ms / 1000 * 2; ++i) data += std::string("\x10\x10", 2);
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int k = 0; k < n; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
        return s;
    };
    const std::string fmt = le(1, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2);
    const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(uint32_t(data.size()), 4) + data;
    return "RIFF" + le(uint32_t(body.size()), 4) + body;
}

void WriteSolidPsd(const std::string& name, int w, int h) {
    PsdSpec psd;
    psd.channels = 4;
    psd.width = w;
    psd.height = h;
    psd.layerSection = true;
    psd.storedLayerCount = -1;
    psd.layers.push_back(SolidLayer(0, 0, h, w, 200, 100, 50, 255));
    psd.composite.assign(2, 0);
    psd.composite.insert(psd.composite.end(), size_t(4) * w * h, 0);
    const Bytes bytes = BuildPsd(psd);
    std::ofstream("cg/" + name + ".psd", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// No sound device: the mixer keeps the sounds' time on the test clock, so
// the song ends when its time has passed.
class NoDevice : public AudioOutput {
public:
    bool Start(AudioSource*) override { return false; }
    void Stop() override {}
};

class EndingRollTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        SetAudioOutput(&output_);
        CreateSound();
        g_soundService = ServiceSound;
        CreateSprites();
        ResetMessageState();
        ReloadGameContent();
        ReloadEndingTimeline();
        g_config.allBgm = true;  // a plain PCM song, decoded whole
        std::filesystem::create_directory("cg");
        std::filesystem::create_directory("wav");
        for (const char* n : {"bk1", "bk2", "win"}) WriteSolidPsd(n, 16, 16);
        WriteSolidPsd("credits", 40, 200);
    }
    void TearDown() override {
        g_inputHeld = g_inputPressed = 0;
        testHost().onPlayerWait = nullptr;
        g_soundService = nullptr;
        ReloadGameContent();
        ReloadEndingTimeline();
        DestroySound();
        SetAudioOutput(nullptr);
        ScriptTest::TearDown();
    }
    static void WriteContent(const std::string& rows) {
        WriteRaw("content.ini", "[EndingRoll]\n" + rows);
    }
    static bool Showing(const char* name) {
        for (int slot : {0, 1, 12, 13, 14, 15})
            if (g_sprites[slot]->HasContent() &&
                g_sprites[slot]->FileName().find(name) != std::string::npos)
                return true;
        return false;
    }
    NoDevice output_;
};

// A click or the Ctrl key ends the roll at once: no more waiting, the song
// fades, nothing of the roll stays and the message window comes back.
TEST_F(EndingRollTest, AClickOrCtrlEndsTheRollAtOnce) {
    WriteRaw("wav/ED_TV.wav", Tone(30000));
    WriteContent("0, bk1, credits, 10, -50\n2000, bk2\n");
    for (uint32_t bit : {uint32_t(kInputDecide), uint32_t(kInputCtrl)}) {
        g_inputHeld = g_inputPressed = 0;
        WriteScript("main", "bg1 win\r\nending 1\r\nF1=1\r\n");
        ASSERT_TRUE(Load("main"));
        ASSERT_TRUE(script_->Step());
        g_sprites[kSlotWindowImage]->Load("cg\\win.psd");
        g_sprites[10]->Load("cg\\bk2.psd");  // a character of the story
        int waits = 0, wantsAfter = 0;
        bool windowHidden = false, songPlayed = false, creditsShown = false, characterGone = false;
        testHost().onPlayerWait = [&](PlayerWait kind) {
            EXPECT_EQ(kind, PlayerWait::Movie);
            if (waits > 5) ++wantsAfter;
            if (++waits == 5) {
                windowHidden = !g_sprites[kSlotWindowImage]->Visible();
                songPlayed = g_dsb[0]->IsPlaying();
                creditsShown = Showing("credits");
                characterGone = !g_sprites[10]->HasContent();
                // The Ctrl key is read from the keyboard at every pass.
                if (bit == kInputCtrl) testHost().ctrl = true;
                else InputSet(bit);
            }
        };
        ASSERT_TRUE(script_->Step());  // ending
        testHost().ctrl = false;
        InputRelease(bit);
        EXPECT_EQ(wantsAfter, 0) << bit;
        EXPECT_TRUE(windowHidden);
        EXPECT_TRUE(songPlayed);
        EXPECT_TRUE(creditsShown);
        EXPECT_TRUE(characterGone);
        EXPECT_FALSE(Showing("bk1"));
        EXPECT_FALSE(Showing("credits"));
        EXPECT_TRUE(g_sprites[kSlotWindowImage]->Visible());
        EXPECT_EQ(g_saveData.layerNames[0][0], 0);  // the record's scene is empty too
        EXPECT_TRUE(!g_dsb[0]->Loaded() || g_dsb[0]->FadeStep() < 0);
    }
}

// The roll ends with the song, though later steps are still to come.
TEST_F(EndingRollTest, TheRollEndsWhenTheSongEnds) {
    WriteRaw("wav/ED_TV.wav", Tone(1000));
    WriteContent("0, bk1\n60000, bk2\n");
    WriteScript("main", "ending 1\r\nF1=1\r\n");
    ASSERT_TRUE(Load("main"));
    bool sawSecond = false;
    int waits = 0;
    testHost().onPlayerWait = [&](PlayerWait) {
        sawSecond = sawSecond || Showing("bk2");
        ++waits;
    };
    const uint64_t start = testHost().now;
    ASSERT_TRUE(script_->Step());
    const uint64_t took = testHost().now - start;
    EXPECT_FALSE(sawSecond);
    EXPECT_GE(took, 1000u);
    EXPECT_LT(took, 3000u);
    EXPECT_GT(waits, 30);  // it did play, frame by frame, until then
    ASSERT_TRUE(script_->Step());
    EXPECT_EQ(Flag(1), 1);
}

// Without the song ([Volume] BgmOn off plays it unheard) the pictures keep
// its pace.
TEST_F(EndingRollTest, WithMusicOffTheSongPlaysUnheard) {
    WriteRaw("wav/ED_TV.wav", Tone(1000));
    WriteContent("0, bk1\n500, bk2\n");
    g_config.bgmOn = false;
    WriteScript("main", "ending 1\r\n");
    ASSERT_TRUE(Load("main"));
    bool sawSecond = false;
    int level = -1;
    testHost().onPlayerWait = [&](PlayerWait) {
        sawSecond = sawSecond || Showing("bk2");
        if (g_dsb[0]->IsPlaying()) level = g_dsb[0]->AppliedVolume();
    };
    ASSERT_TRUE(script_->Step());
    EXPECT_TRUE(sawSecond);
    EXPECT_EQ(level, 0);
}

// A moving sprite rises from below the screen at its speed, and the same
// sprite in the next step moves on instead of starting again.
TEST_F(EndingRollTest, AMovingSpriteMovesOnAcrossSteps) {
    WriteRaw("wav/ED_TV.wav", Tone(1500));
    WriteContent("0, bk1, credits, 100, -60\n600, bk2, credits, 100, -60\n");
    WriteScript("main", "ending 1\r\n");
    ASSERT_TRUE(Load("main"));
    std::vector<std::pair<uint64_t, int>> ys;  // time, y of the credits
    int sprites = 0;
    testHost().onPlayerWait = [&](PlayerWait) {
        int n = 0;
        for (int slot : {12, 13})
            if (g_sprites[slot]->HasContent()) {
                ++n;
                ys.push_back({testHost().now, g_sprites[slot]->Y()});
                EXPECT_EQ(g_sprites[slot]->X(), 100);
            }
        sprites = std::max(sprites, n);
    };
    ASSERT_TRUE(script_->Step());
    ASSERT_GT(ys.size(), 20u);
    EXPECT_EQ(sprites, 1);  // never cross-faded against itself
    EXPECT_GE(ys.front().second, 590);
    for (size_t i = 1; i < ys.size(); ++i) {
        EXPECT_LE(ys[i].second, ys[i - 1].second) << i;
        // 60 pixels a second from 600 at the song's start.
        const double want = 600 - 60.0 * double(ys[i].first - ys.front().first) / 1000.0;
        EXPECT_NEAR(ys[i].second, want, 6.0) << i;
    }
}

TEST_F(EndingRollTest, HostileRowsAreClampedOrDropped) {
    const std::string longName(64, 'a');
    std::vector<ContentFile::Row> rows = {
        {"-5", "neg"},                                 // time clamped to 0
        {"99999999999999999999", "late"},              // to the longest time
        {"abc", "dropped"},                            // no time
        {"10", ""},                                    // no background
        {"10", longName},                              // a name no picture has
        {"10", "far", "s", "99999", "-99999"},         // x and move clamped
        {"10", "centred", "s", "", "5"},               // no x: centred
        {"10", "badx", "s", "1e3"},                    // x not a whole number
        {"10", "two", "", "", "", "t", "-20", "0"},    // only the second sprite
    };
    const std::vector<EndingStep> steps = ParseEndingRows(rows);
    ASSERT_EQ(steps.size(), 5u);
    EXPECT_EQ(steps[0].timeMs, 0);
    EXPECT_EQ(steps[1].timeMs, kMaxEndingTimeMs);
    EXPECT_EQ(steps[2].background, "far");
    EXPECT_EQ(steps[2].sprites[0].x, kMaxEndingX);
    EXPECT_EQ(steps[2].sprites[0].move, -kMaxEndingMove);
    EXPECT_FALSE(steps[2].sprites[0].centred);
    EXPECT_TRUE(steps[3].sprites[0].centred);
    EXPECT_EQ(steps[3].sprites[0].move, 5);
    EXPECT_TRUE(steps[4].sprites[0].name.empty());
    EXPECT_EQ(steps[4].sprites[1].name, "t");
    EXPECT_EQ(steps[4].sprites[1].x, -20);

    std::vector<ContentFile::Row> many(kMaxEndingSteps + 50, ContentFile::Row{"1", "bk"});
    EXPECT_EQ(ParseEndingRows(many).size(), size_t(kMaxEndingSteps));
}

TEST_F(EndingRollTest, TheBuiltInTimelineWithoutASection) {
    const std::vector<EndingStep>& steps = EndingTimeline();
    ASSERT_EQ(steps.size(), 9u);
    EXPECT_EQ(steps[0].background, "_EdBk1");
    EXPECT_EQ(steps[0].sprites[0].name, "T01A");
    EXPECT_EQ(steps[1].background, "_EdRoll1");
    EXPECT_EQ(steps[1].timeMs, 26900);
    EXPECT_EQ(steps[8].background, "_EdRoll8");
    EXPECT_EQ(steps[8].timeMs, 26900 + 7 * 3360);
}

}  // namespace
}  // namespace talex::test
