// The options dialog in headless runs: opened from the menu or the popup
// while the game waits, set by `option` lines, closed by `answer` lines,
// with the game running on under it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "app/IniFile.h"
#include "platform/Encoding.h"
#include "sound/DS.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"
#include "support/ToneWave.h"

using namespace talex::test;

namespace {

// Run puts these lines before every test's script, so each script starts with auto_ret_off and
// window 0 defined.
const char* kWindow =
    "auto_ret_off\n"
    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\n";

// Each Game owns a fresh temporary game directory; the three archive names are written as 16 zero
// bytes each so that they are present.
struct Game {
    TempDir dir;
    Game() {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    }
    // Writes talex.ini only for a non-empty ini, so passing "" leaves a fresh Game without one;
    // the cancel test checks for exactly that. Extra arguments such as --dump-audio go after the
    // fixed ones, and --max-time caps each run at 20.
    RunResult Run(const std::string& script, const std::string& input, const std::string& ini,
                  std::vector<std::string> extra = {}) {
        dir.Write("scr/open.scr", ScriptFileText(std::string(kWindow) + script));
        dir.Write("in.txt", input);
        if (!ini.empty()) dir.Write("talex.ini", ini);
        std::vector<std::string> args = {"--game", dir.path(), "--input", dir / "in.txt",
                                         "--max-time", "20"};
        args.insert(args.end(), extra.begin(), extra.end());
        return RunTalex(args);
    }
    // Reads back what the run wrote; "(missing)" comes back when the file or the key is absent.
    std::string Ini(const char* section, const char* key) const {
        talex::IniFile ini;
        ini.Load(dir / "talex.ini");
        return ini.ReadString(section, key, "(missing)");
    }
};

// from and to are seconds at 44100 frames a second, and only the left channel of the interleaved
// stereo samples is summed. For example, 0.2 to 0.9 covers frames 8820 to 39690. The sum is
// divided by the whole span even when the dump ends early, so absent audio counts as silence.
double Rms(const std::vector<int16_t>& s, double from, double to) {
    const size_t a = static_cast<size_t>(from * 44100), b = static_cast<size_t>(to * 44100);
    double sum = 0;
    for (size_t f = a; f < b && 2 * f < s.size(); ++f) sum += double(s[2 * f]) * s[2 * f];
    return std::sqrt(sum / double(b - a));
}

}  // namespace

TEST(OptionRun, TheMenuItemOpensTheDialogAndOkWritesTheIni) {
    Game g;
    RunResult r = g.Run("一行目\nret\n",
                        "option CbRain2 1\n"  // queued before the dialog opens
                        "menu MnOption\n"
                        "option TbMsgSpeed 40\n"
                        "option TbFade 3\n"
                        "option RbTimeDown2 1\n"
                        "option EdMouseName cur/a b.ani\n"
                        "answer ok\n",
                        "");
    EXPECT_EQ(r.exitCode, 0) << r.All();
    EXPECT_TRUE(r.Has("[option] open")) << r.All();
    EXPECT_TRUE(r.Has("[option] ok")) << r.All();
    EXPECT_EQ(g.Ini("Niji", "Rain2"), "1");
    EXPECT_EQ(g.Ini("Message", "Speed"), "40");
    // The dialog's TbFade 3 is expected to come out negated, as -3.
    EXPECT_EQ(g.Ini("Effect", "Speed"), "-3");
    EXPECT_EQ(g.Ini("Display", "TimeTop"), "3");
    EXPECT_EQ(g.Ini("Mouse", "Name"), "cur/a b.ani");
}

// Both inputs log "[option] cancel": an explicit answer cancel after opening from the popup, and a
// run whose input ends while the dialog is still open.
TEST(OptionRun, ThePopupOpensItAndCancelOrTheEndOfTheRunWritesNothing) {
    for (const char* input : {"popup\nmenu CmOption\noption TbMsgSpeed 40\nanswer cancel\n",
                              "menu MnOption\noption TbMsgSpeed 40\n"}) {
        SCOPED_TRACE(input);
        Game g;
        RunResult r = g.Run("一行目\nret\n", input, "");
        EXPECT_EQ(r.exitCode, 0) << r.All();
        EXPECT_TRUE(r.Has("[option] open")) << r.All();
        EXPECT_TRUE(r.Has("[option] cancel")) << r.All();
        EXPECT_FALSE(g.dir.Exists("talex.ini"));
    }
}

// Speed comes from Default.ini (77), replacing both the 5 set in the dialog and the 20 already in
// talex.ini.
TEST(OptionRun, DefaultAppliesDefaultIniAndItsDisplayMode) {
    Game g;
    g.dir.Write("Default.ini", "[Display]\r\nWindow=0\r\n[Message]\r\nSpeed=77\r\n");
    RunResult r = g.Run("一行目\nret\n",
                        "menu MnOption\noption TbMsgSpeed 5\nanswer default\nanswer ok\n",
                        "[Message]\r\nSpeed=20\r\n");
    EXPECT_EQ(r.exitCode, 0) << r.All();
    EXPECT_TRUE(r.Has("[option] default")) << r.All();
    EXPECT_EQ(g.Ini("Message", "Speed"), "77");
    EXPECT_EQ(g.Ini("Display", "Window"), "0");
}

TEST(OptionRun, BadOptionLinesAreReported) {
    Game g;
    RunResult r = g.Run("一行目\nret\n", "menu MnOption\noption TbBgm 300\nanswer ok\n", "");
    EXPECT_TRUE(r.HasPrefix("[input] line 2: TbBgm")) << r.All();
    EXPECT_EQ(g.Ini("Volume", "Bgm"), "100");
    RunResult bad = g.Run("一行目\nret\n", "option TbNothing 1\n", "");
    EXPECT_NE(bad.exitCode, 0);
}

// The music slider acts on the playing music while the dialog is up, and
// キャンセル brings the level back.
TEST(OptionRun, TheMusicSliderChangesThePlayingMusicAtOnce) {
    Game g;
    g.dir.Write("wav/m.wav", ToneWave(4.0));
    // The dialog opens at about 1 s and is cancelled at about 2 s. The three windows of 0.2–0.9,
    // 1.2–1.9 and 2.2–2.9 s fall before, during and after it.
    RunResult r = g.Run("bgm1 m\n一行目\nret\n",
                        "wait 1000\nmenu MnOption\noption TbBgm 60\nwait 1000\n"
                        "answer cancel\nwait 1000\n",
                        "[Volume]\r\nBgm=255\r\n", {"--dump-audio", g.dir / "a.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::string wav = g.dir.Read("a.wav");
    ASSERT_GT(wav.size(), 44u);
    // The dump is read past a 44-byte header as 16-bit samples.
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    const double before = Rms(s, 0.2, 0.9), during = Rms(s, 1.2, 1.9), after = Rms(s, 2.2, 2.9);
    ASSERT_GT(before, 1000.0);
    // The expected ratio comes from the engine's own volume-to-millibel-to-gain conversion, level
    // 60 against the starting 255.
    const double expected = talex::MillibelsToGain(talex::VolumeToMillibels(60)) /
                            talex::MillibelsToGain(talex::VolumeToMillibels(255));
    EXPECT_NEAR(during / before, expected, 0.02);
    EXPECT_NEAR(after / before, 1.0, 0.02);
}

// The music box acts at once: off stops the music, on brings the looping
// music the game started back.
TEST(OptionRun, TheMusicBoxStopsAndRestartsTheMusic) {
    Game g;
    g.dir.Write("wav/m.wav", ToneWave(6.0));
    // The box goes off at about 1 s and on again at about 2 s. An RMS under 1.0 in between means
    // the music stopped, not just turned down.
    RunResult r = g.Run("bgm1 m\n一行目\nret\n",
                        "wait 1000\nmenu MnOption\noption CbBgmOn 0\nwait 1000\n"
                        "option CbBgmOn 1\nwait 1000\nanswer ok\n",
                        "[Volume]\r\nBgm=255\r\n", {"--dump-audio", g.dir / "a.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::string wav = g.dir.Read("a.wav");
    ASSERT_GT(wav.size(), 44u);
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    EXPECT_GT(Rms(s, 0.2, 0.9), 1000.0);
    EXPECT_LT(Rms(s, 1.1, 1.9), 1.0);
    EXPECT_GT(Rms(s, 2.1, 2.9), 1000.0);
    EXPECT_EQ(g.Ini("Volume", "BgmOn"), "1");
}

// テスト再生: the selected character's test voice at its row's volume, and
// the icon guide's voice.
TEST(OptionRun, TheTestButtonsPlayTheirVoices) {
    // The tone at full level has an RMS of 8485; at [Volume] Se 100 the
    // guide plays well below it, the character row at 255 with [Volume]
    // Voice 255 at full level.
    const struct {
        // file is the voice the button should play, lines are the dialog settings and the press,
        // and low/high bound the RMS of what plays.
        const char* file;
        const char* lines;
        double low, high;
    } cases[] = {
        {"wav/aka0001.wav", "option CBoxChrVoice 1\noption TbChrVol 255\noption BtChrTest 1\n",
         8000, 9000},
        {"wav/sys0040.wav", "option CBoxGuide 2\noption BtGuideTest 1\n", 300, 6000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        Game g;
        g.dir.Write(c.file, ToneWave(0.5));
        RunResult r = g.Run("一行目\nret\n",
                            std::string("wait 500\nmenu MnOption\n") + c.lines +
                                "wait 1000\nanswer cancel\n",
                            "[Volume]\r\nVoice=255\r\n", {"--dump-audio", g.dir / "a.wav"});
        EXPECT_EQ(r.exitCode, 0) << r.All();
        const std::string wav = g.dir.Read("a.wav");
        ASSERT_GT(wav.size(), 44u);
        std::vector<int16_t> s((wav.size() - 44) / 2);
        std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
        // The button is pressed after wait 500, so 0.1–0.45 s must be silent and 0.55–0.9 s holds
        // the 0.5 s tone.
        EXPECT_LT(Rms(s, 0.1, 0.45), 1.0);
        EXPECT_GT(Rms(s, 0.55, 0.9), c.low);
        EXPECT_LT(Rms(s, 0.55, 0.9), c.high);
    }
}
