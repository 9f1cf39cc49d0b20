// A downloaded game folder may hold a folder or a FIFO where the engine
// expects a file: seen from outside, through headless runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Encoding.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

std::string Cp932Script(const std::string& utf8) {
    std::string text = "N";
    for (char c : talex::Utf8ToCp932(utf8)) {
        if (c == '\n') text += '\r';
        text += c;
    }
    return text;
}

// A game of empty archives and loose scripts.
void MakeGame(const TempDir& root, const std::string& open, const std::string& story) {
    for (const char* a : {"scr.dat", "cg.dat", "wav.dat"})
        root.Write(std::string("game/") + a, std::string(16, '\0'));
    root.Write("game/scr/open.scr", Cp932Script(open));
    root.Write("game/scr/story.scr", Cp932Script(story));
}

struct Outcome {
    RunResult run;
    std::string record;
};

}  // namespace

// Each name the engine reads, with what the run does around it. A folder or
// a FIFO at the name must act exactly as a missing file does: the same
// reports, the same game state at the end, and no abort and no hang.
TEST(SpecialFiles, AFolderOrAFifoActsAsAMissingFile) {
    const struct {
        const char* name;
        const char* open;   // the top script
        const char* input;  // the player's input, if any
        const char* report; // the start of the report a missing file gives, if any
    } cases[] = {
        // Read at start-up.
        {"talex.ini", "Z=1\n", "", ""},
        {"SaveXXX.dat", "Z=1\n", "", ""},
        {"cg.dat", "Z=1\n", "", "[box] TALEX ver 2.70 | データファイルが読めません\\ncg.dat"},
        // Read when the load screen draws its first page, then picked.
        {"Save001.dat", "あいう\nZ=1\n", "load 1\nclick\n", ""},
        // Read at `change`.
        {"scr/story.scr", "change story\nZ=1\n", "", "[script-error]"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = [&](const char* kind) {
            TempDir root;
            MakeGame(root, c.open, "Z=2\n");
            const std::string at = root / ("game/" + std::string(c.name));
            std::remove(at.c_str());
            if (std::string(kind) == "folder") EXPECT_EQ(mkdir(at.c_str(), 0755), 0);
            if (std::string(kind) == "fifo") EXPECT_EQ(mkfifo(at.c_str(), 0644), 0);
            root.Write("input.txt", c.input);
            Outcome o;
            o.run = RunTalex({"--game", root / "game", "--input", root / "input.txt", "--dump-record",
                              root / "rec.bin"},
                             "", 30);
            o.record = root.Read("rec.bin");
            return o;
        };
        const Outcome missing = run("missing");
        ASSERT_EQ(missing.run.exitCode, 0) << missing.run.All();
        ASSERT_FALSE(missing.record.empty());
        if (*c.report) EXPECT_TRUE(missing.run.HasPrefix(c.report)) << missing.run.All();
        for (const char* kind : {"folder", "fifo"}) {
            SCOPED_TRACE(kind);
            const Outcome o = run(kind);
            EXPECT_EQ(o.run.exitCode, 0) << "124 is a hang, 134 an abort\n" << o.run.All();
            EXPECT_EQ(o.run.All(), missing.run.All());
            EXPECT_TRUE(o.record == missing.record) << "the game went on otherwise";
        }
    }
}
