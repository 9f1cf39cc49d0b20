// What a downloaded game folder must never be able to do, and runs that
// always end: seen from outside, through headless runs.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/Encoding.h"
#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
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
        std::string text = ScriptFileText(utf8);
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

namespace {

// Runs the program headless without a shell between, answering its exit
// code and the largest resident size it reached (kilobytes).
std::pair<int, long> RunMeasured(const std::vector<std::string>& args) {
    std::vector<std::string> all = {"timeout", "60", std::string(TALEX_BINARY_DIR) + "/talex", "--headless"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& a : all) argv.push_back(a.data());
    argv.push_back(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        // Under the address sanitizer freed memory waits in its quarantine
        // and would count as held; without it the size is what the run holds.
        const char* asan = getenv("ASAN_OPTIONS");
        std::string options = std::string(asan ? asan : "") + ":quarantine_size_mb=0";
        setenv("ASAN_OPTIONS", options.c_str(), 1);
        int null = open("/dev/null", O_RDWR);
        dup2(null, 0), dup2(null, 1), dup2(null, 2);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    int status = 0;
    struct rusage use {};
    wait4(pid, &status, 0, &use);
    return {WIFEXITED(status) ? WEXITSTATUS(status) : -1, use.ru_maxrss};
}

}  // namespace

// A script that loops without waiting never moves the virtual clock; the
// time limit still ends it, after a million statements for each second,
// and its trace goes to the file as it is made.
TEST(Hardening, MaxTimeEndsALoopThatNeverWaits) {
    Game g;
    g.Script("open", "@top\nA=A+1\ngoto top\n");
    const std::vector<std::string> base = {"--game", g.dir, "--max-time", "1", "--dump-record",
                                           g.root / "rec.bin", "OpenDebugMode"};
    auto [code, plainKb] = RunMeasured(base);
    ASSERT_EQ(code, 0) << "124: the run did not end";
    std::string rec = g.root.Read("rec.bin");
    ASSERT_TRUE(g.Record(rec));
    // A turn is two statements: `goto` goes on after its label.
    EXPECT_EQ(g.Record(rec)->vars[0], 500000);

    std::vector<std::string> traced = base;
    traced.insert(traced.end(), {"--trace", g.root / "trace.txt"});
    auto [tracedCode, tracedKb] = RunMeasured(traced);
    ASSERT_EQ(tracedCode, 0);
    std::string trace = g.root.Read("trace.txt");
    size_t lines = 0;
    for (char c : trace) lines += c == '\n';
    EXPECT_EQ(lines, 1000000u);
    EXPECT_EQ(trace.substr(trace.size() - 18), "\n0 open (2) A=A+1\n");
    // Held in memory, the trace's 17 MB would show in the run's size.
    EXPECT_LT(tracedKb - plainKb, 8 * 1024) << "plain " << plainKb << " kB, traced " << tracedKb << " kB";
}
