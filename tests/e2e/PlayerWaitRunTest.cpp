// Waits for the player in headless runs: a wait that cannot end by itself
// takes the next input line (or ends the run when there is none), one that
// ends by itself leaves the input for the waits after it, and an input
// `wait` lets the engine run on frame by frame as a window does while the
// player does nothing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "platform/Encoding.h"
#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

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
        std::string text = "N";
        for (char c : talex::Utf8ToCp932(utf8)) {
            if (c == '\n') text += '\r';
            text += c;
        }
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
        {"Ctrl held, no input left", "一行目\nret\nA=1\n二行目\nret_noskip\nB=1\n", "ctrl on\n", "", 1, 0},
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
