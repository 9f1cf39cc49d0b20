// The recorder end to end: a short play in the window under Xvfb, driven by
// xdotool and recorded with --record, replayed headless from the recording;
// the quick save each run made at the same place holds the same record.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

namespace talex::test {
namespace {

const char* kScript =
    "auto_ret_off\n"
    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\n"
    "window 2 0 350 0 0 0 0 8 1 NULL 0 0\n"
    "window_sel 1 0 0 0 0 0 100 0 0 0 0 NULL 0 0\n"
    "一行目\n"
    "ret\n"
    "A=7\n"
    "二行目\n"
    "ret\n"
    "def_sel 一\n"
    "def_sel 二\n"
    "def_sel 三\n"
    "select2 1\n"
    "B=S\n"
    "三行目\n"
    "ret\n"
    "四行目\n"
    "ret\n";

// The record of a save with what differs between two runs by nature (the
// checksum over it and the comment, which holds the time of the save)
// cleared.
std::string Comparable(std::string save) {
    if (save.size() != sizeof(tagSAVE_DATA)) return save;
    auto* r = reinterpret_cast<tagSAVE_DATA*>(save.data());
    r->checksum = 0;
    std::memset(r->comment, 0, sizeof r->comment);
    return save;
}

TEST(RecorderRun, APlayInTheWindowReplaysHeadlessToTheSameRecord) {
    TempDir dir;
    for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    dir.Write("scr/open.scr", ScriptFileText(kScript));

    const std::string cmd = ShellQuote(std::string(TALEX_SOURCE_DIR) + "/tests/tools/record_play.sh") +
                            " " + ShellQuote(std::string(TALEX_BINARY_DIR) + "/talex") + " " +
                            ShellQuote(dir.path()) + " " + ShellQuote(dir / "play.txt");
    const int status = std::system(cmd.c_str());
    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (code == 77) GTEST_SKIP() << "no X server could be started (Xvfb)";
    ASSERT_EQ(code, 0);

    const std::string recording = dir.Read("play.txt");
    // What the player did, as headless lines: two clicks, the keys at the
    // choice, the quick save as its menu command, the close and its answer,
    // and waits between them.
    for (const char* line : {"\nclick ", "\nkey Down\n", "\nkey Enter\n", "\nmenu MnQSave\n",
                             "\nwait ", "\nclose\nanswer yes\n"})
        EXPECT_NE(recording.find(line), std::string::npos) << line << " in\n" << recording;
    const std::string windowSave = dir.Read("Save800.dat");
    ASSERT_EQ(windowSave.size(), sizeof(tagSAVE_DATA)) << "the window made no quick save\n" << recording;
    const auto* w = reinterpret_cast<const tagSAVE_DATA*>(windowSave.data());
    EXPECT_EQ(w->vars['A' - 'A'], 7);
    EXPECT_EQ(w->vars['B' - 'A'], 2) << "the second row was picked";

    std::filesystem::remove(dir / "Save800.dat");
    const RunResult r = RunTalex({"--game", dir.path(), "--input", dir / "play.txt"});
    EXPECT_EQ(r.exitCode, 0) << r.All();
    const std::string replaySave = dir.Read("Save800.dat");
    ASSERT_EQ(replaySave.size(), sizeof(tagSAVE_DATA)) << "the replay made no quick save\n"
                                                       << r.All() << recording;
    EXPECT_TRUE(Comparable(windowSave) == Comparable(replaySave)) << recording;
}

}  // namespace
}  // namespace talex::test
