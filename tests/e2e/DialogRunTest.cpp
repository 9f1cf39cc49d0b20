// The dialogs and menu items of a headless run: F1 and F2 at a message, the
// keyboard help, the flag viewer's edits, the jump to a line and the
// debug window's running line, each driven by input lines.
#include <gtest/gtest.h>

#include <vector>

#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

using namespace talex::test;
using talex::tagSAVE_DATA;

namespace {

const char* kWindows =
    "auto_ret_off\n"
    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\n"
    "window 2 0 350 0 0 0 0 8 1 NULL 0 0\n"
    "window 3 0 0 0 0 10 10 20 10 NULL 0 0\n";

// Four messages; A tells which one the run stopped at. Message n is on
// script line 7 + 3 (n - 1), its `ret` on the line after.
const char* kStory =
    "define 好感 F12\n"
    "A=1\n"
    "一つ目\n"
    "ret\n"
    "A=2\n"
    "二つ目\n"
    "ret\n"
    "A=3\n"
    "三つ目\n"
    "ret\n"
    "A=4\n"
    "四つ目\n"
    "ret\n";

struct Game {
    TempDir dir;
    std::string record;
    Game() {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
        dir.Write("scr/open.scr", ScriptFileText(std::string(kWindows) + kStory));
    }
    RunResult Run(const std::string& input, bool debug = false) {
        dir.Write("in.txt", input);
        std::vector<std::string> args = {"--game", dir.path(), "--input", dir / "in.txt",
                                         "--dump-record", dir / "rec.bin", "--max-time", "60"};
        if (debug) args.push_back("OpenDebugMode");
        RunResult r = RunTalex(args);
        record = dir.Read("rec.bin");
        return r;
    }
    const tagSAVE_DATA* Record() const {
        return record.size() == sizeof(tagSAVE_DATA) ? reinterpret_cast<const tagSAVE_DATA*>(record.data())
                                                     : nullptr;
    }
    int Var(char v) const { return Record() ? Record()->vars[v - 'A'] : -999; }
};

}  // namespace

TEST(DialogRun, F2SavesAndF1LoadsFromAMessage) {
    Game g;
    // At the first message F2 opens the save screen: the first position is
    // saved (its comment dialog shows) and a right click leaves. At the
    // second message F1 opens the load screen and the save takes the game
    // back to the first.
    RunResult r = g.Run("key F2\nkey Down\nkey Enter\nrclick\nclick\nkey F1\nkey Down\nkey Enter\n");
    EXPECT_TRUE(r.HasPrefix("[comment] ")) << r.All();
    EXPECT_TRUE(g.dir.Exists("Save001.dat")) << r.All();
    EXPECT_EQ(g.Var('A'), 1) << r.All();
    // Without F1 the same input leaves the game at the second message.
    r = g.Run("key F2\nkey Down\nkey Enter\nrclick\nclick\n");
    EXPECT_EQ(g.Var('A'), 2) << r.All();
}

TEST(DialogRun, F2SavesAndF1LoadsAtAChoice) {
    Game g;
    g.dir.Write("scr/open.scr", ScriptFileText(std::string(kWindows) +
                                               "A=1\ndef_sel 一\ndef_sel 二\nselect2 1\nA=2\n"
                                               "最後\nret\n"));
    // Saved at the choice, the second row picked, and the save loaded from
    // the message after it: the choice is asked again, and the run ends there.
    RunResult r = g.Run("key F2\nkey Down\nkey Enter\nrclick\nkey Down\nkey Down\nkey Enter\n"
                        "key F1\nkey Down\nkey Enter\n");
    EXPECT_TRUE(g.dir.Exists("Save001.dat")) << r.All();
    EXPECT_EQ(g.Var('A'), 1) << r.All();
    r = g.Run("key F2\nkey Down\nkey Enter\nrclick\nkey Down\nkey Down\nkey Enter\n");
    EXPECT_EQ(g.Var('A'), 2) << r.All();
}

TEST(DialogRun, KeyboardHelpShowsTheKeys) {
    Game g;
    RunResult r = g.Run("menu MnKeyHelp\n");
    EXPECT_TRUE(r.HasPrefix("[help] キーボード説明\\n\\n[Ctrl] ・・・・・・・・・メッセージスキップ\\n")) << r.All();
    bool f1 = false;
    for (const auto& l : r.lines)
        f1 |= l.find("\\n[F1] ・・・・・・・・・・ロード画面表示\\n[F2] ・・・・・・・・・・セーブ画面表示\\n") !=
              std::string::npos;
    EXPECT_TRUE(f1) << r.All();
}

TEST(DialogRun, FlagViewerEditsAreStoredOnOkOnly) {
    Game g;
    // The menu runs before the first message, after `define`.
    RunResult r = g.Run("click\nmenu MnFlag\nflag 12 5\nflag 2047 300\nvar B -7\nmacro 好感\n", true);
    EXPECT_TRUE(r.Has("[flags] F12=5")) << r.All();
    EXPECT_TRUE(r.Has("[macro] 好感 = F12 (0)")) << r.All();  // the value before OK
    ASSERT_NE(g.Record(), nullptr) << r.All();
    EXPECT_EQ(g.Record()->flags[12], 5);
    EXPECT_EQ(g.Record()->flags[2047], 255);
    EXPECT_EQ(g.Var('B'), -7);

    r = g.Run("click\nmenu MnFlag\nflag 12 5\nanswer cancel\n", true);
    EXPECT_FALSE(r.HasPrefix("[flags] F12")) << r.All();
    EXPECT_EQ(g.Record()->flags[12], 0);

    // Outside debug mode the debug items do nothing.
    r = g.Run("click\nmenu MnFlag\nflag 12 5\n");
    EXPECT_FALSE(r.HasPrefix("[flags]")) << r.All();
    EXPECT_EQ(g.Record()->flags[12], 0);
}

TEST(DialogRun, JumpSkipsToTheLine) {
    Game g;
    const struct {
        const char* input;
        bool debug;
        int stopsAt;  // A at the message the run ends on
        const char* report;
    } cases[] = {
        // The dialog answers in the wait the click ends; the skip then runs
        // on to the first message at or after the line.
        {"click\nmenu MnJump\njump 12\n", true, 3, "[jump] 12"},
        {"click\nmenu CmJump\njump 15\n", true, 4, "[jump] 15"},
        {"click\nmenu MnJump\njump 12\nanswer cancel\n", true, 2, "[jump] 0"},
        {"click\nmenu MnJump\n", true, 2, "[jump] 0"},          // the empty edit's OK
        {"click\nmenu MnJump\njump 0\n", true, 2, "[jump] 0"},
        {"click\nmenu MnJump\njump 12\n", false, 2, nullptr},   // not outside debug mode
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        RunResult r = g.Run(c.input, c.debug);
        EXPECT_EQ(g.Var('A'), c.stopsAt) << r.All();
        if (c.report) EXPECT_TRUE(r.Has(c.report)) << r.All();
        else EXPECT_FALSE(r.HasPrefix("[jump]")) << r.All();
    }
}

TEST(DialogRun, DebugWindowShowsTheRunningLineAndFindsUnreadText) {
    Game g;
    RunResult r = g.Run("click\nmenu MnNowLine\nunread\nanswer ok\n", true);
    // After the first message: the running statement is its `ret`.
    EXPECT_TRUE(r.Has("[now-line] open (8) | ret || - - - - - - - -")) << r.All();
    // The story has no voice commands, so no line of it is tracked: the
    // search finds nothing unread (tests/app finds unread lines).
    EXPECT_TRUE(r.Has("[unread] 未読は見つかりませんでした")) << r.All();
}
