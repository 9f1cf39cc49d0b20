// A downloaded game folder may hold a folder or a FIFO where the engine
// expects a file, and crashes leave temporary files beside the saves: seen
// from outside, through headless runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Encoding.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

// A game of empty archives and loose scripts.
void MakeGame(const TempDir& root, const std::string& open, const std::string& story) {
    for (const char* a : {"scr.dat", "cg.dat", "wav.dat"})
        root.Write(std::string("game/") + a, std::string(16, '\0'));
    root.Write("game/scr/open.scr", ScriptFileText(open));
    root.Write("game/scr/story.scr", ScriptFileText(story));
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
        if (*c.report) {
            EXPECT_TRUE(missing.run.HasPrefix(c.report)) << missing.run.All();
        }
        for (const char* kind : {"folder", "fifo"}) {
            SCOPED_TRACE(kind);
            const Outcome o = run(kind);
            EXPECT_EQ(o.run.exitCode, 0) << "124 is a hang, 134 an abort\n" << o.run.All();
            EXPECT_EQ(o.run.All(), missing.run.All());
            EXPECT_TRUE(o.record == missing.record) << "the game went on otherwise";
        }
    }
}

// Temporary files a killed save left beside the saves, in the game folder
// and in the user's data folder, are removed at the next start; a file that
// only looks like one is not the program's and stays.
TEST(SpecialFiles, StaleTemporariesOfThePlayersFilesAreRemovedAtStart) {
    TempDir root, data;
    MakeGame(root, "Z=1\n", "");
    const std::string userFolder = data / "talex/game";
    const std::vector<std::string> ours = {
        ".Save001.dat.Ab3xYz", ".Save700.dat.000000", ".SaveXXX.dat.q1W2e3", ".talex.ini.ZZZZZZ",
        ".Save012s.bmp.a1b2c3", ".Save012b.bmp.a1b2c3", ".save002.DAT.k9k9k9"};
    const std::vector<std::string> foreign = {
        "Save001.dat.Ab3xYz",    // no leading dot
        ".Save001.dat.Ab3xY",    // five letters
        ".Save001.dat.Ab3x-z",   // not a letter or digit
        ".Save001.dat.bak",      // a player's backup
        ".Save1.dat.Ab3xYz",     // not a save's name
        ".notes.txt.Ab3xYz",     // not the program's file
        ".Save001.dat.Ab3xYz.x", // something else again
        ".scr.dat.Ab3xYz"};      // the game's data, which the program never writes
    for (const std::string& where : {std::string("game/"), std::string()}) {
        for (const std::string& n : ours) {
            if (where.empty()) data.Write("talex/game/" + n, "partial");
            else root.Write(where + n, "partial");
        }
        for (const std::string& n : foreign) {
            if (where.empty()) data.Write("talex/game/" + n, "keep");
            else root.Write(where + n, "keep");
        }
    }
    // A link with one of our names is not followed, nor removed.
    root.Write("victim", "precious");
    ASSERT_EQ(symlink((root / "victim").c_str(), (root / "game/.Save003.dat.L1nk00").c_str()), 0);
    RunResult r = RunTalex({"--game", root / "game"}, "XDG_DATA_HOME=" + ShellQuote(data.path()));
    EXPECT_EQ(r.exitCode, 0) << r.All();
    for (const std::string& n : ours) {
        EXPECT_FALSE(root.Exists("game/" + n)) << n;
        EXPECT_FALSE(data.Exists("talex/game/" + n)) << n;
    }
    for (const std::string& n : foreign) {
        EXPECT_EQ(root.Read("game/" + n), "keep") << n;
        EXPECT_EQ(data.Read("talex/game/" + n), "keep") << n;
    }
    EXPECT_EQ(root.Read("victim"), "precious");
    struct stat st;
    EXPECT_EQ(lstat((root / "game/.Save003.dat.L1nk00").c_str(), &st), 0);
}
