// The idle saving seen from outside: the demo game run headless with and
// without it shows the same picture at every display frame.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

struct Frame {
    std::string ms, hash, kind;
};

std::vector<Frame> ReadFrameLog(const std::string& path) {
    std::ifstream in(path);
    std::vector<Frame> frames;
    for (std::string line; std::getline(in, line);) {
        std::istringstream fields(line);
        Frame f;
        fields >> f.ms >> f.hash >> f.kind;
        frames.push_back(f);
    }
    return frames;
}

// Runs a game both ways and compares every display frame.
void CompareRuns(const std::vector<std::string>& args, int* kept) {
    TempDir out;
    std::vector<std::string> every = args, saving = args;
    every.insert(every.end(), {"--frame-log", out / "every.log", "--compose-every-frame"});
    saving.insert(saving.end(), {"--frame-log", out / "saving.log"});
    RunResult a = RunTalex(every);
    RunResult b = RunTalex(saving);
    EXPECT_EQ(a.exitCode, 0) << a.All();
    EXPECT_EQ(b.exitCode, 0) << b.All();
    EXPECT_EQ(a.lines, b.lines);
    const auto fa = ReadFrameLog(out / "every.log");
    const auto fb = ReadFrameLog(out / "saving.log");
    ASSERT_FALSE(fa.empty());
    ASSERT_EQ(fa.size(), fb.size());
    *kept = 0;
    for (size_t i = 0; i < fa.size(); ++i) {
        EXPECT_EQ(fa[i].ms, fb[i].ms) << i;
        EXPECT_EQ(fa[i].hash, fb[i].hash) << "frame " << i << " at " << fa[i].ms << " ms";
        EXPECT_EQ(fa[i].kind, "new") << i;
        if (fb[i].kind == "kept") ++*kept;
    }
}

}  // namespace

TEST(IdleFrames, DemoGameShowsTheSameFramesWithAndWithoutTheSaving) {
    int kept = 0;
    CompareRuns({"--auto"}, &kept);
}

TEST(IdleFrames, AStillWaitPresentsNoNewFrames) {
    TempDir game;
    for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) game.Write(a, std::string(16, '\0'));
    // Two seconds of waiting with the dimming and the letterbox changed
    // halfway; the run ends after the fifth statement.
    game.Write("scr/open.scr", "N\r\nwait 1\r\nF2035=2\r\nF2036=70\r\nF2021=40\r\nwait 1\r\n");
    int kept = 0;
    CompareRuns({"--game", game.path(), "--steps", "5"}, &kept);
    // About 120 frames, of which only the first few are new.
    EXPECT_GT(kept, 100);
}
