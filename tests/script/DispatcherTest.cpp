// The statement forms, the command table's argument reading and the end of
// a script.
#include <cstring>

#include "ScriptFixture.h"
#include "script/Commands.h"

namespace talex::test {
namespace {

const std::string kEnd = "最後まで実行しました ";

using DispatcherTest = ScriptTest;

// The script has three statements, so Run(3) answering 3 means each of them ran as a true step;
// the fourth step is the first to find no statement left.
TEST_F(DispatcherTest, EndOfScriptIsReportedOnceThenIdles) {
    // Message text needs the message window.
    WriteScript("main", "window 0 0 0 0 0 0 0 20 4 NULL 0 0\r\nA=1\r\n$台詞");
    ASSERT_TRUE(Load("main"));
    EXPECT_EQ(Run(3), 3);
    // The clock is read before the reporting step, so the 600 checked below covers that step and
    // the five idle ones, six steps in all.
    uint32_t before = testHost().now;
    EXPECT_TRUE(script_->Step());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kEnd});
    EXPECT_EQ(Errors()[0][0], "main (3)");
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(script_->Step());
    EXPECT_EQ(Errors().size(), 1u);
    EXPECT_EQ(testHost().now - before, 600u);  // 100 ms per idle step

    // A new script does not re-arm the report; the return to the title does.
    ASSERT_TRUE(Load("main"));
    // Three statements and one step past the end, with the report still disarmed from the first
    // run, so no second end report is added.
    Run(4);
    EXPECT_EQ(Errors().size(), 1u);
    g_main.titleReturn = true;
    EXPECT_TRUE(script_->Step());
    EXPECT_TRUE(g_reportScriptEnd);
}

// A failed load after a good one does not keep the earlier script: Size drops to 0, the next step
// runs nothing and the end is reported at once.
TEST_F(DispatcherTest, AFailedLoadLeavesAnEmptyScript) {
    WriteScript("main", "A=1");
    ASSERT_TRUE(Load("main"));
    EXPECT_FALSE(Load("nothere"));
    EXPECT_EQ(script_->Size(), 0);
    EXPECT_TRUE(script_->Step());
    // A=1 belonged to the script loaded before the failure, so a 0 here shows none of it survived.
    EXPECT_EQ(Var('A'), 0);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"オープンできません ", kEnd}));
}

// Each line ends with an assignment that runs only if the command before it took exactly its own
// arguments, so each variable set to 1 proves one form was read correctly.
TEST_F(DispatcherTest, StatementForms) {
    WriteScript("main",
                "window 0 0 0 0 0 0 0 20 4 NULL 0 0 "
                "bg1_ room A=1\r\n"      // "bg1_" takes one name
                "bg1 room B=1\r\n"       // and so does "bg1"
                "BG1 room\r\n"           // unknown: reported, the token skipped
                "@label C=1\r\n"         // a label does nothing
                "map minigame macro x set_ff y D=1 ; E=1\r\n"
                "\\n \\i \\k F=1\r\n"
                "$text G=1\r\n"
                "台詞 H=1\r\n"
                "sp1 a ; comment after the arguments\r\n"
                "I=1\r\n");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    // E is left out because it follows ";" on its line, and so is a comment.
    for (char v : std::string("ABCDFGHI")) EXPECT_EQ(Var(v), 1) << v;
    EXPECT_EQ(Var('E'), 0);
    // The unknown word gives one report, then "room" is read as a statement of its own and gives a
    // second one.
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"未定義のコマンド BG1",
                                                       "未定義のコマンド room", kEnd}));
    // The fourth field of a report holds the text of the line being run.
    EXPECT_EQ(Errors()[0][3], "BG1 room");
}

// If a row read too few tokens, the leftover argument would be reported as an unknown command; if
// it read too many, it would swallow "Z=1" and Z would stay 0.
TEST_F(DispatcherTest, CommandsReadTheirArguments) {
    // Each command with the arguments of its row, then an assignment that
    // must be the next statement.
    const char* cases[] = {
        "window 0 1 2 3 4 5 6 7 8 win 10 11",
        "window_sel 1 1 2 3 4 5 6 7 8 9 10 img 12 13",
        "msg \"a long text with blanks\"",
        "def_sel \"choice one\"",
        "bg4_fi b l c r",
        "bg mybg FADE_IN",
        "sp 1 name FADE_SET",
        "effect FADE_IN 255 rule back",
        "flash3 1 2 3 4 5",
        "move_xyset 1 2 3 4 5 6",
        "date_disp 10 20 \"%d月 %d日\"",
        "bgm song LOOP 0",
        "bgm1_ex song 10",
        "set_rgb_ex3 100 100 100",
        "rotate 10 90 ROTATE_SET",
        "vo_sel 3",
        "ending end1",
        "koukando_disp 1",
        "flag_update",
    };
    for (const char* c : cases) {
        // Reports and Z are cleared for each case, so a failure in one case cannot be hidden by an
        // earlier case's Z=1.
        testHost().Reset();
        g_saveData.vars['Z' - 'A'] = 0;
        WriteScript("main", std::string(c) + "\r\nZ=1");
        ASSERT_TRUE(Load("main"));
        EXPECT_EQ(Run(2), 2) << c;
        EXPECT_EQ(Var('Z'), 1) << c;
        // rfind with position 0 is a prefix test, so it matches both "bgm" and "bgm1_ex".
        if (std::string(c).rfind("bgm", 0) == 0) {
            // Music names a file: its absence is the only report.
            EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"ファイルが存在しない wav\\song.wav"}) << c;
        } else {
            EXPECT_TRUE(Errors().empty()) << c;
        }
    }
}

// If a keyword appeared in two rows, FindCommand would answer the same row for both, and the check
// against the later row would fail.
TEST_F(DispatcherTest, EveryKeywordHasARowOfItsOwn) {
    int count = 0;
    const CommandRow* rows = CommandTable(&count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(FindCommand(rows[i].keyword), &rows[i]) << rows[i].keyword;
        for (const char* a = rows[i].args; *a; ++a)
            EXPECT_NE(std::strchr("vnwkat", *a), nullptr) << rows[i].keyword;
    }
    // Lookup is exact and case-sensitive: a change of case or a trailing blank finds no row.
    EXPECT_EQ(FindCommand("Bg1"), nullptr);
    EXPECT_EQ(FindCommand("bg1 "), nullptr);
}

TEST_F(DispatcherTest, FamiliesCarryTheirFixedParameters) {
    // Rows that share a handler are told apart by what the row adds.
    struct Case {
        const char* keyword;
        const char* fixed;
        int p1, p2;
    } cases[] = {
        {"bg1", "FADE_NONE", 0, 0},   {"bg1_mi", "MOSAIC_IN", 0, 0}, {"bg1_", "FADE_SET", 0, 0},
        {"ev1_cf", "FADE_CROSS", 0, 0}, {"sp4_", "FADE_SET", 0, 0},
        {"sp", "", 2026, 0},          {"spl", "", 2024, 0},          {"spr", "", 2028, 0},
        {"fo", "FADE_OUT", 1, 0},     {"fo2", "FADE_OUT", 2, 0},     {"fi2", "FADE_IN", 2, 0},
        {"set_rgb", "", 0, 0},        {"set_rgb2", "", 1, 0},        {"set_rgb_ex3", "", 1, 3},
        {"ef2", "FADE_IN", 255, 0},   {"select", "", 1, 0},          {"select2", "", 0, 0},
        {"se3", "LOOP_NONE", 2, 1},   {"se_bgm1", "LOOP", 5, 0},     {"sex", "LOOP", 6, 0},
        {"vo_wait", "", 4, 0},        {"bgm2_ex", "LOOP_NONE", 0, 0},
        {"def_sp_left3", "", 2030, 0}, {"auto_ret_off", "", 2047, 1},
    };
    for (const Case& c : cases) {
        const CommandRow* row = FindCommand(c.keyword);
        ASSERT_NE(row, nullptr) << c.keyword;
        EXPECT_STREQ(row->fixed, c.fixed) << c.keyword;
        EXPECT_EQ(row->p1, c.p1) << c.keyword;
        EXPECT_EQ(row->p2, c.p2) << c.keyword;
    }
}

TEST_F(DispatcherTest, DebugCaptionShowsTheRunningLine) {
    g_debugMode = true;
    WriteScript("main", "\r\n\r\nbg1 room ; the hall\r\n");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(script_->Step());
    EXPECT_EQ(testHost().caption, "main (3) : bg1 room ; the hall");
}

// Auto, skip and fast-forward are all switched on first, so the checks below show that break turns
// each of them off. It is reported once, and A=1 still runs on the next step.
TEST_F(DispatcherTest, BreakStopsForTheAuthorAndGoesOn) {
    WriteScript("main", "break\r\nA=1");
    ASSERT_TRUE(Load("main"));
    script_->SetAutoMode(true);
    script_->SetSkipMode(true);
    script_->SkipToNextScript();
    EXPECT_EQ(Run(2), 2);
    EXPECT_EQ(Var('A'), 1);
    EXPECT_FALSE(script_->AutoMode());
    EXPECT_FALSE(script_->SkipMode());
    EXPECT_FALSE(script_->FastForward());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"break コマンドにより停止しました "});
}

TEST_F(DispatcherTest, LineCopyForTheClipboard) {
    WriteScript("main", "A=1\r\n\r\n$first line\r\n");
    ASSERT_TRUE(Load("main"));
    Run(2);
    script_->DebugCopyLine();
    // The copy holds the location and then the line text, each ending in CR LF. The empty second
    // line is passed over, so the current line is 3.
    EXPECT_EQ(testHost().clipboard, "main (3)\r\n$first line\r\n");
}

TEST_F(DispatcherTest, LongLineIsReportedOnThePeekAndRunGoesOn) {
    WriteScript("main", "A=1 ; " + std::string(1100, 'x') + "\r\nB=1");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Var('A') + Var('B'), 2);
    // The one long line is reported twice, yet both assignments run, so an over-long line does not
    // end the run.
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"１行が１０２４文字を超えている ",
                                                       "１行が１０２４文字を超えている ", kEnd}));
}

}  // namespace
}  // namespace talex::test
