// The `title` command restarts the game with every sound buffer stopped.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/Config.h"
#include "script/ScriptFixture.h"
#include "sound/DS.h"
#include "sound/SoundFixture.h"

namespace talex::test {
namespace {

class TitleSoundTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        SetAudioOutput(&output_);
        CreateSound();
    }
    void TearDown() override {
        DestroySound();
        SetAudioOutput(nullptr);
        ScriptTest::TearDown();
    }
    PullOutput output_;
};

TEST_F(TitleSoundTest, TitleStopsEveryBuffer) {
    std::filesystem::create_directory("wav");
    std::ofstream(dir_ / "wav/m.wav", std::ios::binary) << [] {
        // One second of a 44100 Hz stereo 16-bit PCM tone.
        std::string data;
        for (int i = 0; i < 44100 * 2; ++i) data += std::string("\x10\x10", 2);
        auto le = [](uint32_t v, int n) {
            std::string s;
            for (int k = 0; k < n; ++k) s += static_cast<char>((v >> (8 * k)) & 0xFF);
            return s;
        };
        const std::string fmt = le(1, 2) + le(2, 2) + le(44100, 4) + le(176400, 4) + le(4, 2) + le(16, 2);
        const std::string body = "WAVEfmt " + le(16, 4) + fmt + "data" + le(uint32_t(data.size()), 4) + data;
        return "RIFF" + le(uint32_t(body.size()), 4) + body;
    }();
    // Music streams take their length from a "fact" chunk; loaded whole, a
    // plain PCM file will do.
    g_config.allBgm = true;
    WriteScript("open", "A=1\r\n");
    WriteScript("main", "bgm1 m\r\nse2 m\r\nse_bgm1 m\r\ntitle\r\n");
    ASSERT_TRUE(Load("main"));
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(script_->Step());
    EXPECT_TRUE(g_dsb[0]->IsPlaying());
    EXPECT_TRUE(g_dsb[2]->IsPlaying());
    EXPECT_TRUE(g_dsb[5]->IsPlaying());
    ASSERT_TRUE(script_->Step());  // title
    EXPECT_STREQ(g_saveData.scriptName, "open");
    for (int i = 0; i < CDS::kBuffers; ++i) {
        EXPECT_FALSE(g_dsb[i]->IsPlaying()) << i;
        EXPECT_FALSE(g_dsb[i]->Loaded()) << i;
    }
}

}  // namespace
}  // namespace talex::test
