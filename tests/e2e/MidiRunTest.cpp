// MIDI heard through --dump-audio: a note written by the test sounds at its
// pitch; missing and broken files and a missing SoundFont are reported and
// the game goes on.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "support/MidiWriter.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

// A game of loose files (empty archives) with the given title script.
void Game(const TempDir& dir, const std::string& script) {
    for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    dir.Write("scr/open.scr", "N" + script);
}

std::vector<int16_t> Samples(const std::string& wav) {
    std::vector<int16_t> s(wav.size() > 44 ? (wav.size() - 44) / 2 : 0);
    if (!s.empty()) std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    return s;
}

// The report at the end of the title script, which ends on line `line`.
std::string EndReport(int line) {
    return "[script-error] open (" + std::to_string(line) + ") | スクリプトエラー | 最後まで実行しました  | ";
}

bool HaveSoundFont() {
    for (const char* p : {"/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2"})
        if (std::FILE* f = std::fopen(p, "rb")) {
            std::fclose(f);
            return true;
        }
    return false;
}

}  // namespace

TEST(MidiRun, ANoteSoundsAtItsPitchInTheAudioDump) {
    if (!HaveSoundFont()) GTEST_SKIP() << "no General MIDI SoundFont installed";
    TempDir dir;
    // Silence first, then A4 for one second, then a wait past its end.
    Game(dir, "wait 0.5\r\nmidi tone\r\nwait 2\r\n");
    dir.Write("tone.mid", MidiBytes({{69, 960}}));
    RunResult r = RunTalex({"--game", dir.path(), "--dump-audio", dir / "a.wav"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    EXPECT_EQ(r.lines, std::vector<std::string>{EndReport(4)}) << r.All();
    const std::vector<int16_t> s = Samples(dir.Read("a.wav"));
    const size_t frames = s.size() / 2;
    ASSERT_GT(frames, 44100u * 2);
    size_t start = 0;
    while (start < frames && std::abs(s[2 * start]) < 8) ++start;
    // The note begins where the script started it (half a second in).
    EXPECT_NEAR(double(start) / 44100, 0.5, 0.05);
    ASSERT_LT(start + 44100, frames);
    EXPECT_NEAR(StrongestFrequency(s, start + 4410, start + 30000, 100, 2000), 440.0, 4.0);
}

TEST(MidiRun, BadFilesAndAMissingSoundFontAreReportedAndTheGameGoesOn) {
    struct Case {
        const char* what;
        std::string script, ini;
        std::vector<std::string> expected;  // stderr lines, in order
    } cases[] = {
        {"missing file", "midi nosuch\r\nmidi nosuch2\r\n", "",
         {"[script-error] open (1) | スクリプトエラー | ファイルが存在しない nosuch.mid | midi nosuch",
          "[script-error] open (2) | スクリプトエラー | ファイルが存在しない nosuch2.mid | midi nosuch2",
          EndReport(3)}},
        {"not a MIDI file", "midi text\r\nmidi nosuch\r\n", "",
         {"[script-error] MCIError (8809) | スクリプトエラー | ＭＣＩエラー  | not a Standard MIDI File",
          "[script-error] open (2) | スクリプトエラー | ファイルが存在しない nosuch.mid | midi nosuch",
          EndReport(3)}},
        // The name is taken as written: "tone.mid" looks for "tone.mid.mid".
        {"extension given", "midi tone.mid\r\n", "",
         {"[script-error] open (1) | スクリプトエラー | ファイルが存在しない tone.mid.mid | midi tone.mid",
          EndReport(2)}},
        {"no SoundFont, reported once", "midi tone\r\nmidi tone\r\nmidi nosuch\r\n",
         "[Midi]\r\nSoundFont=/nonexistent/gm.sf2\r\n",
         {"[box] MIDI | MIDI の音色ファイル (SoundFont) が見つからないため、MIDI は鳴りません。\\n"
          "探した場所: /nonexistent/gm.sf2\\ntimgm6mb-soundfont を入れるか、設定 [Midi] SoundFont で "
          ".sf2 ファイルを指定してください。",
          "[script-error] open (3) | スクリプトエラー | ファイルが存在しない nosuch.mid | midi nosuch",
          EndReport(4)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir dir;
        Game(dir, c.script);
        dir.Write("tone.mid", MidiBytes({{69, 480}}));
        dir.Write("text.mid", "this is no MIDI file\r\n");
        if (*c.ini.c_str()) dir.Write("talex.ini", c.ini);
        RunResult r = RunTalex({"--game", dir.path(), "--dump-audio", dir / "a.wav"});
        EXPECT_EQ(r.exitCode, 0) << r.All();
        EXPECT_EQ(r.lines, c.expected) << r.All();
        for (int16_t v : Samples(dir.Read("a.wav"))) ASSERT_EQ(v, 0);
    }
}
