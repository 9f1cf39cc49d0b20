// A voiced line of the demo heard through --dump-audio: the music drops
// while the voice plays and comes back after it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <vector>

#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

// RMS of L - R over frames [from, to): the voice is mono, so the difference
// of the channels holds the stereo music alone.
double MusicLevel(const std::vector<int16_t>& s, size_t from, size_t to) {
    double sum = 0;
    for (size_t f = from; f < to; ++f) {
        const double d = double(s[2 * f]) - s[2 * f + 1];
        sum += d * d;
    }
    return std::sqrt(sum / double(to - from));
}

}  // namespace

TEST(VoiceRun, MusicIsLoweredWhileTheVoicePlays) {
    TempDir dir;
    for (const char* f : {"scr.dat", "cg.dat", "wav.dat"})
        std::filesystem::copy_file(std::string(TALEX_BINARY_DIR) + "/demo-game/" + f, dir / f);
    // The music starts with the line, Mio's two seconds of voice, and six
    // seconds for the music alone after it.
    dir.Write("scr/open.scr", ScriptFileText("auto_ret_off\n"
                                             "window 0 20 400 0 0 16 20 26 3 _Win 0 0\n"
                                             "bgm1 music01\n"
                                             "vo mio0001\n"
                                             "「ミオです。よろしくね」\n"
                                             "ret\n"
                                             "wait 6\n"));
    // The automatic player moves on as soon as the line is shown, which fades
    // the voice out; [Voice] Next lets it play on over the next lines.
    dir.Write("talex.ini", "[Voice]\r\nNext=1\r\n");
    RunResult r = RunTalex({"--game", dir.path(), "--auto", "--dump-audio", dir / "a.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::string wav = dir.Read("a.wav");
    ASSERT_GT(wav.size(), 44u);
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    const size_t frames = s.size() / 2;
    // The music and the voice start together on the voiced line.
    size_t start = 0;
    while (start < frames && s[2 * start] == 0 && s[2 * start + 1] == 0) ++start;
    const size_t second = 44100;
    ASSERT_LT(start + 5 * second, frames);
    const double during = MusicLevel(s, start + second / 5, start + second);
    const double after = MusicLevel(s, start + 3 * second, start + 5 * second);
    ASSERT_GT(after, 20.0);
    // [Voice] BgmDown at rate 2 takes 52 levels off 100: 7.8 dB, a factor 0.41.
    EXPECT_NEAR(during / after, std::pow(10.0, -7.8 / 20), 0.1);
}
