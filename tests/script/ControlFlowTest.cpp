// Labels, script changes, the restart from the top script, replays, the
// name tables and the debug switch that ignores branches.
#include "ScriptFixture.h"
#include "files/ArcFile.h"
#include "files/FilesFixture.h"

namespace talex::test {
namespace {

// Each run that reaches the end of its script reports this text, so a clean run's error list is
// just kEnd.
const std::string kEnd = "最後まで実行しました ";

using ControlFlowTest = ScriptTest;

TEST_F(ControlFlowTest, GotoSearchesFromTheTop) {
    // A loop backwards; a label inside a comment; the first of two labels.
    WriteScript("main",
                "A=0\r\n"
                "@top\r\n"
                "A+=1\r\n"
                "[A<3]\r\n{\r\ngoto top\r\n}\r\n"
                "goto hidden\r\n"
                "B=1\r\n"
                "; not code: @hidden\r\n"
                "C=1\r\n"
                "goto twice\r\n"
                "@twice\r\nD=1\r\n"
                "@twice\r\nD=2\r\n"
                "E=D\r\n");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Var('A'), 3);
    // The '@hidden' inside the ';' comment still counts as a label: B=1 is jumped over, C=1 runs,
    // and no missing-label error appears.
    EXPECT_EQ(Var('B'), 0);
    EXPECT_EQ(Var('C'), 1);
    // goto twice lands on the first label, so D=1 runs, then D=2.
    EXPECT_EQ(Var('E'), 2);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kEnd});
    EXPECT_EQ(Errors()[0][0], "main (18)");  // lines counted across the jumps
}

TEST_F(ControlFlowTest, GotoLineNumberAfterTheJump) {
    WriteScript("main", "goto x\r\n\r\n\r\n@x nosuch\r\n");
    ASSERT_TRUE(Load("main"));
    Run(2);
    ASSERT_EQ(ErrorTexts(), std::vector<std::string>{"未定義のコマンド nosuch"});
    EXPECT_EQ(Errors()[0][0], "main (4)");
    EXPECT_EQ(Errors()[0][3], "nosuch");
}

// The near misses @nowher and @nowhere2 do not match, so nothing runs, Run(5) returns 0 and A
// stays 0.
TEST_F(ControlFlowTest, MissingLabelEndsTheRun) {
    struct Case {
        std::string text;
    } cases[] = {
        {"\r\ngoto nowhere\r\n@nowher\r\n@nowhere2\r\nA=1"},
        // A stray zero byte does not stop the search from ending.
        {std::string("goto nowhere\r\n\0\0 x", 19)},
    };
    for (const Case& c : cases) {
        testHost().Reset();
        // The text is written raw with an "N" in front; the second case's explicit length of 19
        // keeps its two NUL bytes and " x", where a C string would stop.
        WriteRaw("scr/main.scr", "N" + c.text);
        ASSERT_TRUE(Load("main"));
        EXPECT_EQ(Run(5), 0);
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"ラベルが見つからない nowhere"});
    }
    EXPECT_EQ(Var('A'), 0);
}

// An empty quoted string just before @x must not hide the label from the search, so A=1 is skipped
// and B=1 runs.
TEST_F(ControlFlowTest, GotoStepsOverAnEmptyQuotedToken) {
    WriteScript("main", "goto x\r\nA=1\r\nmsg \"\"@x\r\nB=1");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Var('A'), 0);
    EXPECT_EQ(Var('B'), 1);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kEnd});
}

// A label on the last line, with no line break after it, is still found.
TEST_F(ControlFlowTest, LabelAtTheVeryEndIsFound) {
    WriteScript("main", "goto last\r\nA=1\r\n@last");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Var('A'), 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kEnd});
}

// A missing script is only reported, and execution goes on with B=1; the change to second then
// leaves main, so C=1 never runs.
TEST_F(ControlFlowTest, ChangeToAnotherScriptAndToAMissingOne) {
    WriteScript("main", "A=1\r\nchange nothere\r\nB=1\r\nchange second\r\nC=1\r\n");
    WriteScript("second", "\r\nD=A+B\r\n");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Var('B'), 1);
    EXPECT_EQ(Var('C'), 0);
    EXPECT_EQ(Var('D'), 2);  // flags and variables survive the change
    EXPECT_STREQ(g_saveData.scriptName, "second");
    EXPECT_STREQ(script_->ScriptPath(), "scr\\second.scr");
    EXPECT_EQ(ErrorTexts(),
              (std::vector<std::string>{"ファイルが存在しない scr\\nothere.scr", kEnd}));
    EXPECT_EQ(Errors()[0][0], "main (2)");
    EXPECT_EQ(Errors()[1][0], "second (3)");
}

TEST_F(ControlFlowTest, ChangeToAScriptThatFailsToLoadEndsTheRun) {
    WriteScript("main", "change empty\r\nA=1");
    WriteRaw("scr/empty.scr", "");
    ASSERT_TRUE(Load("main"));
    // An empty script file fails to load, and Step returns false instead of going on with A=1.
    EXPECT_FALSE(script_->Step());
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"サイズがおかしい "});
    EXPECT_EQ(Errors()[0][0], "SCRIPT (485)");
}

TEST_F(ControlFlowTest, ReplaysEndAtChangeAndKaisouEnd) {
    // Ending a replay takes the skip marks (sprite 258) away.
    CreateSprites();
    ASSERT_TRUE(g_sprites[258]->CreateBox(2, 2, 1, true));
    // change_kaisou moves to next inside the replay, so B=1 runs; the plain change in next then
    // ends the replay, so neither C=1 nor other's D=1 runs.
    WriteScript("scene", "A=1\r\nchange_kaisou next\r\n");
    WriteScript("next", "B=1\r\nchange other\r\nC=1");
    WriteScript("other", "D=1");
    // Loading with false starts a replay rather than the top-level script.
    ASSERT_TRUE(Load("scene", false));
    EXPECT_EQ(Run(), 3);  // change ends the replay without loading
    EXPECT_EQ(Var('A') + Var('B'), 2);
    EXPECT_EQ(Var('C') + Var('D'), 0);
    EXPECT_FALSE(script_->TopLevel());
    EXPECT_FALSE(g_sprites[258]->HasContent());

    ASSERT_TRUE(g_sprites[258]->CreateBox(2, 2, 1, true));
    WriteScript("scene", "kaisou_end\r\nA=5");
    ASSERT_TRUE(Load("scene", false));
    EXPECT_EQ(Run(), 0);
    EXPECT_FALSE(g_sprites[258]->HasContent());
    // At top level kaisou_end does nothing, so both lines run and A becomes 5.
    ASSERT_TRUE(Load("scene", true));
    EXPECT_EQ(Run(2), 2);  // no effect at top level
    EXPECT_EQ(Var('A'), 5);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ControlFlowTest, TitleRestartsFromTheTopScript) {
    WriteScript("open", "B=B+1");
    WriteScript("main", "A=7\r\nF5=1\r\ntitle\r\nC=1");
    ASSERT_TRUE(Load("main"));
    CreateSprites();
    for (int slot : {0, 12, 79, 258}) ASSERT_TRUE(g_sprites[slot]->CreateBox(2, 2, 1, true));
    script_->SetAutoMode(true);
    script_->SetSkipMode(true);
    // Four steps: A=7, F5=1, title, then open's B=B+1. title clears the sprites, variables and
    // flags, turns auto and skip off, resets the record and starts open, so C=1 never runs.
    EXPECT_EQ(Run(4), 4);
    for (int slot : {0, 12, 79, 258}) EXPECT_FALSE(g_sprites[slot]->HasContent()) << slot;
    EXPECT_EQ(Var('A'), 0);
    EXPECT_EQ(Flag(5), 0);
    EXPECT_EQ(Var('B'), 1);
    EXPECT_EQ(Var('C'), 0);
    EXPECT_EQ(g_saveData.version, 600);
    EXPECT_STREQ(g_saveData.scriptName, "open");
    EXPECT_FALSE(script_->AutoMode());
    EXPECT_FALSE(script_->SkipMode());

    // In a replay it is reported and the replay goes on.
    testHost().Reset();
    WriteScript("scene", "title\r\nA=3");
    ASSERT_TRUE(Load("scene", false));
    EXPECT_EQ(Run(2), 2);
    EXPECT_EQ(Var('A'), 3);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{
                                "Ｔｏｐスクリプトでは無いので title コマンドは使えません "});
}

// Of the 1002 define lines, the first 1000 fill the table; a new name and even a redefinition of
// 名5 are refused once it is full, one error each, so 名5 still writes F5.
TEST_F(ControlFlowTest, DefineTablesHoldAThousandEntries) {
    std::string text;
    for (int i = 0; i < 1000; ++i) text += "define 名" + std::to_string(i) + " F" + std::to_string(i % 100) + "\r\n";
    text += "define 新しい F1\r\ndefine 名5 F6\r\n名5=3\r\n";
    text += "def_cg ev01 1500\r\n";
    WriteScript("main", text);
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(g_defineList.Count(), 1000);
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{"これ以上登録できない ",
                                                       "これ以上登録できない ", kEnd}));
    EXPECT_EQ(Flag(5), 3);  // the redefinition was refused
    EXPECT_EQ(Flag(6), 0);
    ASSERT_NE(g_unlockList.Find("ev01"), nullptr);
    EXPECT_EQ(*g_unlockList.Find("ev01"), "1500");
}

TEST_F(ControlFlowTest, DefineReplacesAndUnlockEntriesSetTheirFlag) {
    // Defining 名 again points it at F2; def_cg stores EV01, and RecordUnlock finds it as ev01 and
    // sets flag 1500.
    WriteScript("main", "define 名 F1\r\ndefine 名 F2\r\n名=4\r\ndef_cg EV01 1500\r\n");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Flag(1), 0);
    EXPECT_EQ(Flag(2), 4);
    script_->RecordUnlock("ev01");
    EXPECT_EQ(Flag(1500), 1);
    // Not recorded in a replay; out-of-range numbers are refused.
    g_saveData.flags[1500] = 0;
    ASSERT_TRUE(Load("main", false));
    script_->RecordUnlock("ev01");
    EXPECT_EQ(Flag(1500), 0);
    g_unlockList.Add("far", "5000");
    ASSERT_TRUE(Load("main", true));
    script_->RecordUnlock("far");
}

// name_check sets V to 1 only when the configured user name, converted to CP932, equals 名無; any
// other name, the empty one included, sets V to 0 over the 7 stored before.
TEST_F(ControlFlowTest, NameCheckComparesWithTheDefaultName) {
    struct Case {
        const char* name;
        int v;
    } cases[] = {{"名無", 1}, {"太郎", 0}, {"", 0}};
    for (const Case& c : cases) {
        g_config.userName = Sj(c.name);
        g_saveData.vars['V' - 'A'] = 7;
        WriteScript("main", "name_check");
        ASSERT_TRUE(Load("main"));
        ASSERT_TRUE(script_->Step());
        EXPECT_EQ(Var('V'), c.v) << c.name;
    }
}

// Builds scr.dat listing a, open, b, open, c and turns g_ignoreBranches on; TearDown clears
// g_scrArc before arc_ is destroyed with the fixture.
class IgnoreBranchesTest : public ControlFlowTest {
protected:
    void SetUp() override {
        ControlFlowTest::SetUp();
        // The script archive lists the scripts in its own order.
        std::vector<ArchiveEntry> entries;
        for (const char* n : {"a.scr", "open.scr", "b.scr", "open.scr", "c.scr"})
            entries.push_back({n, ToBytes("N")});
        WriteFile("scr.dat", BuildArchive(entries, false));
        arc_ = std::make_unique<CArcFile>();
        ASSERT_TRUE(arc_->Open("scr.dat", false));
        g_scrArc = arc_.get();
        g_ignoreBranches = true;
    }
    void TearDown() override {
        g_scrArc = nullptr;
        ControlFlowTest::TearDown();
    }
    std::unique_ptr<CArcFile> arc_;
};

// With branches ignored, goto, change and title all fall through: each line runs, b is never
// loaded, and only the missing script is still reported.
TEST_F(IgnoreBranchesTest, JumpsAndChangesAreNotMade) {
    WriteScript("a", "goto x\r\nA=1\r\nchange b\r\nchange nothere\r\ntitle\r\nB=1\r\n@x\r\nC=1");
    WriteScript("b", "D=1");
    ASSERT_TRUE(Load("a"));
    EXPECT_EQ(Run(8), 8);
    EXPECT_EQ(Var('A') + Var('B') + Var('C'), 3);
    EXPECT_EQ(Var('D'), 0);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{"ファイルが存在しない scr\\nothere.scr"});
}

TEST_F(IgnoreBranchesTest, TheEndOfAScriptStartsTheNextInArchiveOrder) {
    WriteScript("a", "A=1");
    WriteScript("b", "B=1");
    WriteScript("c", "C=1");
    ASSERT_TRUE(Load("a"));
    // a, then b (passing over open.scr), then c, then c's end idles quietly.
    EXPECT_EQ(Run(8), 8);
    EXPECT_EQ(Var('A') + Var('B') + Var('C'), 3);
    EXPECT_STREQ(g_saveData.scriptName, "c");
    EXPECT_TRUE(Errors().empty());
}

}  // namespace
}  // namespace talex::test
