// Waits for the player in headless runs: a wait that cannot end by itself
// takes the next input line (or ends the run when there is none), one that
// ends by itself leaves the input for the waits after it, and an input
// `wait` lets the engine run on frame by frame as a window does while the
// player does nothing.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "platform/Encoding.h"
#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"
#include "support/ToneWave.h"

using namespace talex::test;
using talex::tagSAVE_DATA;

namespace {

const char* kWindows =
    "auto_ret_off\n"
    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\n"
    "window 2 0 350 0 0 0 0 8 1 NULL 0 0\n"
    "window 3 0 0 0 0 10 10 20 10 NULL 0 0\n";

struct Game {
    TempDir dir;
    Game() {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    }
    void Open(const std::string& utf8) {
        std::string text = ScriptFileText(utf8);
        dir.Write("scr/open.scr", text);
    }
    // Runs with an input file and a time limit on the virtual clock, keeping
    // the record and the trace.
    RunResult Run(const std::string& input, const std::string& ini, double maxTime,
                  std::vector<std::string> extra = {}) {
        dir.Write("in.txt", input);
        if (!ini.empty()) dir.Write("talex.ini", ini);
        std::vector<std::string> args = {"--game", dir.path(), "--dump-record", dir / "rec.bin",
                                         "--input", dir / "in.txt", "--trace", dir / "trace.txt",
                                         "--max-time", std::to_string(maxTime)};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = RunTalex(args);
        record = dir.Read("rec.bin");
        return r;
    }
    int Var(char v) const {
        if (record.size() != sizeof(tagSAVE_DATA)) return -999;
        return reinterpret_cast<const tagSAVE_DATA*>(record.data())->vars[v - 'A'];
    }
    // The virtual milliseconds of the trace's last line.
    long LastTraceMs() const {
        std::istringstream in(dir.Read("trace.txt"));
        long last = -1;
        for (std::string line; std::getline(in, line);) last = std::atol(line.c_str());
        return last;
    }
    std::string record;
};

}  // namespace

// An input `wait` is time in which the player does nothing: the engine runs
// on frame by frame, so streamed music plays through it without a gap (its
// decoder is fed as it plays) and the display frames go on.
TEST(PlayerWaitRun, AnInputWaitRunsTheEngineFrameByFrame) {
    Game g;
    g.dir.Write("wav/m.wav", ToneWave(7.0));
    g.Open(std::string(kWindows) + "bgm2 m\n一行目\nret\n");
    RunResult r = g.Run("wait 5000\nclick\n", "[Volume]\r\nBgm=255\r\n", 20,
                        {"--dump-audio", g.dir / "a.wav", "--frame-log", g.dir / "frames.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::string wav = g.dir.Read("a.wav");
    ASSERT_GT(wav.size(), 44u);
    std::vector<int16_t> s((wav.size() - 44) / 2);
    std::memcpy(s.data(), wav.data() + 44, s.size() * 2);
    const size_t frames = s.size() / 2;
    // The music starts with the run and plays on to the click after 5 s.
    size_t start = 0;
    while (start < frames && s[2 * start] == 0) ++start;
    ASSERT_LT(start, 4410u);
    ASSERT_GE(frames, start + 5 * 44100);
    for (size_t at = start; at + 441 <= start + 5 * 44100; at += 441) {
        int peak = 0;
        for (size_t i = at; i < at + 441; ++i) peak = std::max(peak, std::abs(int(s[2 * i])));
        ASSERT_GT(peak, 8000) << "silence at " << at * 1000 / 44100 << " ms";
    }
    // The message wait ran its frames (of 33 ms at least) all through the wait.
    std::istringstream log(g.dir.Read("frames.txt"));
    int during = 0;
    for (std::string line; std::getline(log, line);) {
        const long ms = std::atol(line.c_str());
        during += ms >= 100 && ms < 5000;
    }
    EXPECT_GE(during, 4900 / 34);
    EXPECT_GE(g.LastTraceMs(), 5000);
}

// `ret_noskip` is not passed by auto mode or Ctrl, so it waits for the
// player's click; a `key` page in novel mode with [Novel] NovelPage passes by
// itself and leaves the click for the wait after it.
TEST(PlayerWaitRun, WaitsThatCannotEndByThemselvesTakeTheNextInput) {
    const struct {
        const char* name;
        const char* script;
        const char* input;
        const char* ini;
        int a, b;  // A and B at the end: the waits passed
    } cases[] = {
        // Auto mode (kept at unread text) passes the `ret`; the click ends
        // the `ret_noskip`.
        {"auto mode", "一行目\nret\nA=1\n二行目\nret_noskip\nB=1\n", "menu MnSkip\nclick\n",
         "[Skip]\r\nUnread=0\r\n", 1, 1},
        {"Ctrl held", "一行目\nret_noskip\nA=1\n二行目\nret\nB=1\n", "ctrl on\nclick\n", "", 1, 1},
        // Ctrl passes the `ret`, not the `ret_noskip`: without input the run
        // ends there.
        {"Ctrl held, no input left", "一行目\nret\nA=1\n二行目\nret_noskip\nB=1\n", "ctrl on\n", "",
         1, 0},
        {"NovelPage", "novel_on\n一行目\nkey\nA=1\n二行目\nret\nB=1\n", "click\n",
         "[Novel]\r\nNovelPage=1\r\n", 1, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Game g;
        g.Open(std::string(kWindows) + c.script);
        RunResult r = g.Run(c.input, c.ini, 20);
        EXPECT_EQ(r.exitCode, 0) << r.All();
        EXPECT_EQ(g.Var('A'), c.a);
        EXPECT_EQ(g.Var('B'), c.b);
        // The run ended when the input was used up, long before the limit.
        EXPECT_LT(g.LastTraceMs(), 5000);
    }
}
