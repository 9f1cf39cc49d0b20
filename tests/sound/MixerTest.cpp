// The mixer: levels and pan as the volume law gives them, sounds at their own
// rate, loops, positions, fades, and the lowering while a voice plays.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/Config.h"
#include "sound/SoundFixture.h"
#include "sound/SoundService.h"

namespace talex::test {
namespace {

// A full-scale square wave WAVE file (16-bit PCM): every sample +-32767.
std::string SquareWave(int channels, int rate, int frames) {
    auto le = [](uint32_t v, int n) {
        std::string s;
        for (int i = 0; i < n; ++i) s += static_cast<char>((v >> (8 * i)) & 0xFF);
        return s;
    };
    std::string data;
    for (int f = 0; f < frames; ++f)
        for (int c = 0; c < channels; ++c) data += le(static_cast<uint16_t>(f / 20 % 2 ? 32767 : -32767), 2);
    std::string fmt = le(1, 2) + le(channels, 2) + le(rate, 4) + le(rate * channels * 2, 4) +
                      le(channels * 2, 2) + le(16, 2);
    std::string body = "WAVE" + std::string("fmt ") + le(16, 4) + fmt + "data" +
                       le(static_cast<uint32_t>(data.size()), 4) + data;
    return "RIFF" + le(static_cast<uint32_t>(body.size()), 4) + body;
}

TEST(VolumeLaw, LevelsAndPanToMillibels) {
    struct { int level, mb; } levels[] = {{0, -10000}, {1, -10000}, {2, -3795}, {128, -1905},
                                          {255, 0}, {300, 0}, {-5, -10000}};
    for (auto& c : levels) EXPECT_EQ(VolumeToMillibels(c.level), c.mb) << c.level;
    struct { int pan, mb; } pans[] = {{0, 0}, {100, 1500}, {-100, -1500}, {254, 10000}, {253, 3795},
                                      {255, 10000}, {-254, -10000}, {-253, -3795}, {-255, -10000}, {400, 10000}};
    for (auto& c : pans) EXPECT_EQ(PanToMillibels(c.pan), c.mb) << c.pan;
    EXPECT_FLOAT_EQ(MillibelsToGain(0), 1.0f);
    EXPECT_NEAR(20 * std::log10(MillibelsToGain(-1905)), -19.05, 1e-3);
    EXPECT_EQ(MillibelsToGain(-10000), 0.0f);
}

TEST_F(MixerTest, LevelsAndPanReachTheOutput) {
    dir_.Write("wav/sq.wav", SquareWave(2, 44100, 44100));
    CDSB* b = g_dsb[2];
    struct Case {
        int level, pan;
        int left, right;  // expected peaks, +-1
    } cases[] = {
        {255, 0, 32767, 32767},
        {128, 0, static_cast<int>(32767 * std::pow(10.0, -19.05 / 20)), static_cast<int>(32767 * std::pow(10.0, -19.05 / 20))},
        {1, 0, 0, 0},
        {0, 0, 0, 0},
        {255, 255, 0, 32767},
        {255, -255, 32767, 0},
        {255, 100, static_cast<int>(32767 * std::pow(10.0, -15.0 / 20)), 32767},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.level << " " << c.pan);
        ASSERT_TRUE(b->LoadStatic("wav\\sq.wav"));
        b->SetVolume(c.level, true);
        b->SetPan(c.pan);
        b->Stop();
        ASSERT_TRUE(b->Play(false));
        std::vector<int16_t> out = Render(4410);
        EXPECT_NEAR(Peak(out, 0), c.left, 1);
        EXPECT_NEAR(Peak(out, 1), c.right, 1);
    }
}

TEST_F(MixerTest, AMono22050SoundKeepsItsLengthAndPitch) {
    dir_.Write("wav/m.wav", SquareWave(1, 22050, 22050));  // one second, a period of 40 frames
    CDSB* b = g_dsb[2];
    ASSERT_TRUE(b->LoadStatic("wav\\m.wav"));
    b->SetVolume(255, true);
    b->Play(false);
    std::vector<int16_t> out = Render(44100 + 2000);
    EXPECT_FALSE(b->IsPlaying());
    // Sign changes of the left side: 22050 / 20 in the source second.
    int changes = 0;
    size_t last = 0;
    bool high = out[0] > 0;
    for (size_t i = 0; i < out.size(); i += 2) {
        // Half-periods with some hysteresis: the resampler rings at the edges.
        if (high ? out[i] < -16000 : out[i] > 16000) {
            high = !high;
            ++changes;
        }
        if (std::abs(out[i]) > 16000) last = i / 2;
    }
    // The pitch: 22050 / 20 half-periods a second of output.
    EXPECT_NEAR(changes / (last / 44100.0), 22050.0 / 20, 3);
    // It ends after one second.
    EXPECT_NEAR(static_cast<double>(last), 44100, 44100 * 0.03);
    EXPECT_EQ(Peak(out, 0, 44100 + 500), 0);
    EXPECT_EQ(Peak(out, 1), Peak(out, 0));  // mono goes to both sides
}

// A sound at another rate plays to its last sample, and the buffer plays
// until that sample is out (a wait on the channel lasts the whole sound).
TEST_F(MixerTest, SoundsAtOtherRatesKeepTheirWholeLength) {
    struct Case {
        int rate, channels;
    } cases[] = {{8000, 1}, {11025, 2}, {22050, 1}, {22050, 2}, {32000, 2}, {48000, 2}, {44100, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rate << " Hz, " << c.channels << " channels");
        dir_.Write("wav/h.wav", SquareWave(c.channels, c.rate, c.rate / 2));  // half a second
        CDSB* b = g_dsb[2];
        b->Release();
        ASSERT_TRUE(b->LoadStatic("wav\\h.wav"));
        b->SetVolume(255, true);
        ASSERT_TRUE(b->Play(false));
        // Rendered in frames of 1/100 s, as the engine's clock pulls it.
        std::vector<int16_t> out;
        long stoppedAt = -1;
        for (int i = 0; i < 100 && stoppedAt < 0; ++i) {
            std::vector<int16_t> part = Render(441);
            out.insert(out.end(), part.begin(), part.end());
            if (!b->IsPlaying()) stoppedAt = static_cast<long>(out.size() / 2);
        }
        long last = -1;
        for (size_t i = 0; i < out.size(); i += 2)
            if (std::abs(out[i]) > 16000) last = static_cast<long>(i / 2);
        // Half a second of output, give or take the resampler's ringing at
        // the edges (2 ms).
        EXPECT_NEAR(last, 22050, 88);
        // The buffer stops within the 1/100 s in which its last sample went out.
        EXPECT_GE(stoppedAt, last);
        EXPECT_LE(stoppedAt, last + 441 + 88);
        // Looping, the end runs on into the beginning with no silence between.
        b->Stop();
        ASSERT_TRUE(b->Play(true));
        std::vector<int16_t> looped = Render(44100 * 2);
        EXPECT_TRUE(b->IsPlaying());
        for (size_t at = 0; at + 221 <= looped.size() / 2; at += 221) {
            int peak = 0;
            for (size_t i = at; i < at + 221; ++i) peak = std::max(peak, std::abs(looped[2 * i]));
            ASSERT_GT(peak, 16000) << "silence at frame " << at;
        }
    }
}

TEST_F(MixerTest, LoopsPositionsAndTheSameName) {
    dir_.Write("wav/s.wav", SquareWave(2, 44100, 4410));
    CDSB* b = g_dsb[5];
    ASSERT_TRUE(b->LoadStatic("wav\\s.wav"));
    b->Play(true);
    Render(44100);
    EXPECT_TRUE(b->IsPlaying());  // ten times its length, still playing
    // Loading the same path in another case changes nothing.
    ASSERT_TRUE(b->LoadStatic("WAV\\S.WAV"));
    EXPECT_TRUE(b->IsPlaying());
    // Play on a playing buffer keeps the loop mode.
    b->Play(false);
    Render(44100);
    EXPECT_TRUE(b->IsPlaying());
    b->Stop();
    EXPECT_FALSE(b->IsPlaying());
    // A position past half of the sound leaves less than half to play.
    b->SetPosition(3000 * 4);
    b->Play(false);
    Render(1410 - 50);
    EXPECT_TRUE(b->IsPlaying());
    Render(100);
    EXPECT_FALSE(b->IsPlaying());
}

TEST_F(MixerTest, FadeStepsFollowTheClockNotTheCalls) {
    dir_.Write("wav/s.wav", SquareWave(2, 44100, 44100));
    CDSB* b = g_dsb[2];
    ASSERT_TRUE(b->LoadStatic("wav\\s.wav"));
    b->SetVolume(100, true);
    b->Play(true);
    testHost().now = 1000;
    b->StartFade(100, -5);
    EXPECT_TRUE(b->Name().empty());
    for (int i = 0; i < 50; ++i) b->Service(false);  // no time passed: no step
    EXPECT_EQ(b->AppliedVolume(), 100);
    // 19 frame periods: 19 steps.
    testHost().now = 1000 + 19 * 1000 / 60 + 1;
    b->Service(false);
    EXPECT_EQ(b->AppliedVolume(), 5);
    EXPECT_TRUE(b->Loaded());
    testHost().now = 1000 + 20 * 1000 / 60 + 1;
    b->Service(false);
    EXPECT_FALSE(b->Loaded());  // released at level 0 on the 20th step
}

TEST_F(MixerTest, MusicDropsWhileAVoicePlaysAndComesBack) {
    Config saved = g_config;
    g_config.volBgm = 100;
    g_config.bgmDown = true;
    g_config.bgmDownRate = 2;
    dir_.Write("wav/v.wav", SquareWave(1, 22050, 2205));
    if (HaveFfmpeg())
        ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=440:duration=3 -ac 2 -c:a libvorbis -f ogg " + (dir_ / "wav/m.wav")));
    else
        dir_.Write("wav/m.wav", SquareWave(2, 44100, 44100));
    CDSB* music = g_dsb[0];
    CDSB* voice = g_dsb[4];
    if (!music->LoadStream("wav\\m.wav")) ASSERT_TRUE(music->LoadStatic("wav\\m.wav"));
    music->SetVolume(100, true);
    music->Play(true);
    ASSERT_TRUE(voice->LoadStatic("wav\\v.wav"));
    voice->Play(false);
    LowerWhileVoicePlays();
    EXPECT_EQ(music->StoredVolume(), 48);
    Render(44100 / 5);
    EXPECT_FALSE(voice->IsPlaying());
    LowerWhileVoicePlays();
    EXPECT_EQ(music->StoredVolume(), 100);
    g_config = saved;
}

TEST_F(MixerTest, MusicStreamsLoopsWithoutAGapAndStartsAtAnOffset) {
    if (!HaveFfmpeg()) GTEST_SKIP() << "no ffmpeg";
    dir_.Write("wav/.keep", "");
    // Two seconds at 441 Hz: whole periods, so the loop joins smoothly.
    ASSERT_TRUE(Ffmpeg("-f lavfi -i sine=frequency=441:duration=2 -af volume=4 -ac 2 -c:a libvorbis -f ogg " +
                       (dir_ / "wav/m.wav")));
    CDSB* music = g_dsb[0];
    ASSERT_TRUE(music->LoadStream("wav\\m.wav"));
    music->SetVolume(255, true);
    music->Play(true);
    std::vector<int16_t> all;
    for (int i = 0; i < 60 * 5; ++i) {  // five seconds in frames of 1/60 s
        std::vector<int16_t> part = Render(735);
        all.insert(all.end(), part.begin(), part.end());
        music->Service(true);
    }
    EXPECT_TRUE(music->IsPlaying());
    // No silent stretch anywhere: every 1/100 s holds a loud sample.
    for (size_t at = 0; at + 441 <= all.size() / 2; at += 441) {
        int peak = 0;
        for (size_t i = at; i < at + 441; ++i) peak = std::max(peak, std::abs(all[2 * i]));
        ASSERT_GT(peak, 10000) << "silence at frame " << at;
    }
    // A start 1.5 s in leaves half a second to play once.
    music->Release();
    ASSERT_TRUE(music->LoadStream("wav\\m.wav"));
    music->SetPosition(static_cast<uint64_t>(1.5 * 176400));
    music->Play(false);
    Render(44100 * 4 / 10);
    music->Service(true);
    EXPECT_TRUE(music->IsPlaying());
    Render(44100 * 2 / 10);
    EXPECT_FALSE(music->IsPlaying());
}

}  // namespace
}  // namespace talex::test
