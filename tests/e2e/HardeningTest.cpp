// What a downloaded game folder must never be able to do, and runs that
// always end: seen from outside, through headless runs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/Encoding.h"
#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/TempDir.h"

using namespace talex::test;

namespace {

// A game folder inside a parent that also holds files outside the game.
struct Game {
    TempDir root;
    std::string dir;
    Game() : dir(root / "game") {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) root.Write(std::string("game/") + a, std::string(16, '\0'));
    }
    void Script(const std::string& name, const std::string& utf8) {
        std::string text = "N";
        for (char c : talex::Utf8ToCp932(utf8)) {
            if (c == '\n') text += '\r';
            text += c;
        }
        root.Write("game/scr/" + name + ".scr", text);
    }
    const talex::tagSAVE_DATA* Record(const std::string& bytes) const {
        return bytes.size() == sizeof(talex::tagSAVE_DATA)
                   ? reinterpret_cast<const talex::tagSAVE_DATA*>(bytes.data()) : nullptr;
    }
};

bool IsLink(const std::string& p) {
    struct stat st;
    return lstat(p.c_str(), &st) == 0 && S_ISLNK(st.st_mode);
}

}  // namespace

TEST(Hardening, ScriptNamesThatLeaveTheGameFindNothing) {
    Game g;
    g.root.Write("outside.scr", "NZ=7\r\n");
    g.root.Write("game/scr/x.scr", "NZ=8\r\n");
    for (const std::string& target :
         {std::string("..\\..\\outside"), std::string("..\\outside"), g.root / "outside",
          std::string("scr\\..\\..\\outside")}) {
        g.Script("open", "change " + target + "\nY=1\n");
        RunResult r = RunTalex({"--game", g.dir, "--dump-record", g.root / "rec.bin"});
        EXPECT_EQ(r.exitCode, 0) << r.All();
        std::string rec = g.root.Read("rec.bin");
        ASSERT_TRUE(g.Record(rec)) << target;
        EXPECT_NE(g.Record(rec)->vars['Z' - 'A'], 7) << target << " ran a script outside the game";
        EXPECT_TRUE(r.HasPrefix("[script-error]") || r.HasPrefix("[box]")) << target << "\n" << r.All();
    }
}

TEST(Hardening, PlantedLinksAtEveryWrittenNameAreReplacedNotFollowed) {
    Game g;
    g.Script("open", "change story\n");
    g.Script("story", "wait 5\n");
    g.root.Write("victim", "precious\n");
    const std::string victim = g.root / "victim";
    const std::vector<std::string> names = {"talex.ini", "talex.ini.tmp", "Save700.dat",
                                            "Save700.dat.tmp"};
    for (const std::string& n : names) ASSERT_EQ(symlink(victim.c_str(), (g.dir + "/" + n).c_str()), 0);
    // The outputs a headless run writes, planted as links too.
    const std::vector<std::string> outputs = {"rec.bin", "shot.bmp", "trace.txt"};
    for (const std::string& n : outputs) ASSERT_EQ(symlink(victim.c_str(), (g.root / n).c_str()), 0);
    // The story runs to its end (debug mode idles there), then the player closes.
    g.root.Write("input.txt", "click\nclose\nanswer yes\n");
    RunResult r = RunTalex({"--game", g.dir, "--input", g.root / "input.txt", "--dump-record",
                            g.root / "rec.bin", "--screenshot", g.root / "shot.bmp", "--trace",
                            g.root / "trace.txt", "OpenDebugMode"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    EXPECT_EQ(g.root.Read("victim"), "precious\n");
    for (const std::string& n : {"talex.ini", "Save700.dat"}) {
        EXPECT_FALSE(IsLink(g.dir + "/" + n)) << n;
        EXPECT_NE(g.root.Read("game/" + n), "precious\n") << n;
    }
    EXPECT_EQ(g.root.Read("game/Save700.dat").size(), sizeof(talex::tagSAVE_DATA));
    for (const std::string& n : outputs) {
        EXPECT_FALSE(IsLink(g.root / n)) << n;
        EXPECT_FALSE(g.root.Read(n).empty()) << n;
    }
}

TEST(Hardening, MaxTimeEndsALongWaitAndTheTraceShowsIt) {
    Game g;
    g.Script("open", "wait 3600\nZ=1\n");
    RunResult r = RunTalex({"--game", g.dir, "--max-time", "2.5", "--trace", g.root / "trace.txt",
                            "--dump-record", g.root / "rec.bin", "OpenDebugMode"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    std::string trace = g.root.Read("trace.txt");
    EXPECT_EQ(trace.rfind("0 open (1) wait 3600\n", 0), 0u) << trace.substr(0, 200);
    // The run stopped inside the wait, at the first present past 2.5 s.
    size_t last = trace.rfind('\n', trace.size() - 2);
    std::string tail = trace.substr(last + 1);
    EXPECT_EQ(tail, "2500 present\n");
    EXPECT_EQ(trace.find("Z=1"), std::string::npos);
    std::string rec = g.root.Read("rec.bin");
    ASSERT_TRUE(g.Record(rec));
    EXPECT_EQ(g.Record(rec)->vars['Z' - 'A'], 0);
    EXPECT_EQ(RunTalex({"--game", g.dir, "--max-time", "soon"}).exitCode, 2);
}
