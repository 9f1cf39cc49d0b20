// Values, assignments, conditions with their blocks, and the commands that
// compute: random, param_calc, set_read_mode, def_sp_*.
#include <climits>
#include <set>

#include "ScriptFixture.h"

namespace talex::test {
namespace {

const std::string kEnd = "最後まで実行しました ";
// Reports of bad values begin with this text, followed by the expression or line it was found in.
const std::string kBadParam = "パラメータが不正 ";

class ExpressionTest : public ScriptTest {
protected:
    // Loading an empty script gives Evaluate a loaded script to work against, without any
    // statements to run.
    void SetUp() override {
        ScriptTest::SetUp();
        WriteScript("main", "");
        ASSERT_TRUE(Load("main"));
    }
};

// With A=6, B=3, F3=200 and F2047=9, the cases below show left-to-right evaluation (1+2 then *3
// gives 9), division and remainder that truncate toward zero, digits read up to the first letter
// (12abc counts as 12), and the highest flag, 2047, accepted.
TEST_F(ExpressionTest, Evaluate) {
    g_saveData.vars['A' - 'A'] = 6;
    g_saveData.vars['B' - 'A'] = 3;
    g_saveData.flags[3] = 200;
    g_saveData.flags[2047] = 9;
    struct Case {
        const char* text;
        int32_t value;
    } cases[] = {
        {"42", 42},
        {"1+2*3", 9},  // no precedence
        {"-5", -5},
        {"7/2", 3},
        {"-7/2", -3},
        {"-7%3", -1},
        {"6&3", 2},
        {"6|3", 7},
        {"A*B-1", 17},
        {"AB", 6},       // only the first letter of a variable term counts
        {"A^B", 6},      // "^" does not end a term, so it is part of "A^B"
        {"A+^B", 6 ^ 3}, // a second operator replaces the first
        {"F3+F2047", 209},
        {"12abc+1", 13},
        {"2147483647+1", INT32_MIN},  // wraps at 32 bits
    };
    for (const Case& c : cases) EXPECT_EQ(script_->Evaluate(c.text), c.value) << c.text;
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ExpressionTest, EvaluateErrors) {
    struct Case {
        const char* text;
        std::string report;
    } cases[] = {
        {"1+", kBadParam + "1+"},
        {"1 2", kBadParam + "1 2"},
        {"a", kBadParam + "a"},
        {"F2048", "フラグの範囲を超えている F2048"},
        {"F99999999999", "フラグの範囲を超えている F99999999999"},
        {"5/0", kBadParam + "5/0"},
        {"5%0", kBadParam + "5%0"},
    };
    // Each bad expression answers INT32_MIN and adds exactly one report, with the text appended;
    // F2048 is the first flag past the accepted range.
    for (const Case& c : cases) {
        testHost().Reset();
        EXPECT_EQ(script_->Evaluate(c.text), INT32_MIN) << c.text;
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.report}) << c.text;
    }
    // The smallest value divided by -1 has no 32-bit answer; it stays itself.
    g_saveData.vars['M' - 'A'] = -1;
    // Read left to right, 0-2147483647-1 reaches INT32_MIN before it is divided by M=-1, and the
    // remainder of that division comes out as 0.
    EXPECT_EQ(script_->Evaluate("0-2147483647-1/M"), INT32_MIN);
    EXPECT_EQ(script_->Evaluate("0-2147483647-1%M"), 0);
}

TEST_F(ExpressionTest, Assignments) {
    // There are 22 statements; the 23rd step reports the end and still answers true.
    ASSERT_EQ(RunScript("F5=300\r\nF6=-3\r\nF7=4\r\nF7-=10\r\nF8=250\r\nF8+=10\r\n"
                        "F9=20\r\nF9/=3\r\nF10=7\r\nF10*=2\r\n"
                        "A=1+2*3\r\nB=-5\r\nC=B\r\nD=10\r\nD*=3\r\nD/=4\r\nD-=1\r\nD+=100\r\n"
                        "E=2\r\nF10+E=9\r\nF2047=1\r\nF20=1/0\r\n",
                        23),
              23);
    // Flags are held to 0..255: 300 becomes 255, -3 becomes 0, 4-10 becomes 0, 250+10 becomes 255,
    // and 20/3 becomes 6.
    EXPECT_EQ(Flag(5), 255);
    EXPECT_EQ(Flag(6), 0);
    EXPECT_EQ(Flag(7), 0);
    EXPECT_EQ(Flag(8), 255);
    EXPECT_EQ(Flag(9), 6);
    EXPECT_EQ(Flag(10), 14);
    EXPECT_EQ(Var('A'), 9);
    EXPECT_EQ(Var('B'), -5);
    EXPECT_EQ(Var('C'), -5);
    // D goes 10, then *3 is 30, /4 is 7, -1 is 6 and +100 is 106.
    EXPECT_EQ(Var('D'), 106);
    EXPECT_EQ(Flag(12), 9);  // F10+E with E = 2
    EXPECT_EQ(Flag(2047), 1);
    EXPECT_EQ(Flag(20), 0);  // the error value stores 0
    EXPECT_EQ(ErrorTexts(), (std::vector<std::string>{kBadParam + "1/0", kEnd}));
}

TEST_F(ExpressionTest, AssignmentErrorsEndTheRun) {
    struct Case {
        const char* text;
        std::string report;
    } cases[] = {
        {"F2048=1", "フラグの範囲を超えている F2048"},
        {"@x=1", "代入できない @x"},
        {"a=1", "代入できない a"},
    };
    for (const Case& c : cases) {
        testHost().Reset();
        EXPECT_EQ(RunScript(std::string("\r\n\r\n") + c.text + "\r\nA=5"), 0) << c.text;
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{c.report});
        EXPECT_EQ(Errors()[0][0], "main (3)");
        EXPECT_EQ(Errors()[0][3], c.text);
        EXPECT_NE(Var('A'), 5);
    }
}

TEST_F(ExpressionTest, AssignmentKeepsALeadByteThatEndsIt) {
    // The value "\x82" is not a value: it is reported and the error value stored.
    WriteRaw("scr/main.scr", "NA=\x82 \r\nB=1");
    // The "N" is the file marker, so the statement is A= followed by a lone lead byte. A starts at
    // 7, so finding INT32_MIN shows the error value was stored.
    g_saveData.vars[0] = 7;
    ASSERT_TRUE(Load("main"));
    EXPECT_EQ(Run(2), 2);
    EXPECT_EQ(Var('A'), INT32_MIN);
    EXPECT_EQ(Var('B'), 1);
    ASSERT_EQ(Errors().size(), 1u);
    EXPECT_EQ(ErrorText(0).rfind(kBadParam, 0), 0u) << ErrorText(0);
}

TEST_F(ExpressionTest, DefinedNamesInAssignmentsAndConditions) {
    // The first name stands for F100 and the second for B: F100 goes 5, then +2 is 7, and B is
    // 7*2=14. The first condition holds, so A=1, and the second fails, so A stays 1.
    WriteScript("main",
                "define 好感 F100\r\ndefine 回数 B\r\n"
                "好感=5\r\n好感+=2\r\n回数=好感*2\r\n"
                "[好感=7]\r\n{\r\nA=1\r\n}\r\n"
                "[好感=8]\r\n{\r\nA=2\r\n}\r\n");
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Flag(100), 7);
    EXPECT_EQ(Var('B'), 14);
    EXPECT_EQ(Var('A'), 1);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kEnd});
}

// With F1=1, F2=0 and A=3, each case wraps Z=1 in a block. The end report is re-armed each time,
// so RunToEnd stops at the end of that case's script.
TEST_F(ExpressionTest, ConditionsSelectBlocks) {
    g_saveData.flags[1] = 1;
    g_saveData.flags[2] = 0;
    g_saveData.vars[0] = 3;  // A
    struct Case {
        const char* cond;
        bool taken;
    } cases[] = {
        {"[F1=1]", true},   {"[F1=0]", false},  {"[F1=1&F2=0]", true},
        {"[F1=1&F2=1]", false}, {"[F1=0|F2=0]", true}, {"[A>=3]", true},
        {"[A>3]", false},   {"[A<=3]", true},   {"[A<4]", true},
        {"[F1]", false},    // a term without a comparison contributes nothing
        {"[A!=3]", true},   // the "=" replaces the "!", so this reads as A=3
        {"[3=A]", true},    {"[F=0]", true},    // "F" alone is flag 0
    };
    for (const Case& c : cases) {
        testHost().Reset();
        g_reportScriptEnd = true;
        g_saveData.vars['Z' - 'A'] = 0;
        WriteScript("main", std::string(c.cond) + "\r\n{\r\nZ=1\r\n}\r\nY=1");
        ASSERT_TRUE(Load("main"));
        ASSERT_TRUE(RunToEnd()) << c.cond;
        EXPECT_EQ(Var('Z'), c.taken ? 1 : 0) << c.cond;
        EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kEnd}) << c.cond;
    }
}

TEST_F(ExpressionTest, SkippedBlocksHideBracesInCommentsAndTwoByteText) {
    // A false block with nested blocks, a ";" in message text hiding
    // braces, braces in a comment, and two-byte characters whose second
    // byte is a brace ("ボ" 83 7B, "マ" 83 7D), which never count.
    const char* text =
        "[F1=1]\r\n"
        "{\r\n"
        "  $台詞;}}\r\n"
        "  ; }}} comment\r\n"
        "  「ボマボ」\r\n"
        "  [F2=0]\r\n"
        "  {\r\n"
        "    A=1\r\n"
        "  }\r\n"
        "  B=1\r\n"
        "}\r\n"
        "C=1\r\n"
        "[F2=0]\r\n"
        "; a comment line before the brace\r\n"
        "{\r\n"
        "  [F2=0]\r\n"
        "  {\r\n"
        "    D=1\r\n"
        "  }\r\n"
        "  E=1\r\n"
        "}\r\n"
        "G=1";
    WriteScript("main", text);
    ASSERT_TRUE(Load("main"));
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Var('A'), 0);
    EXPECT_EQ(Var('B'), 0);
    EXPECT_EQ(Var('C'), 1);
    EXPECT_EQ(Var('D'), 1);
    EXPECT_EQ(Var('E'), 1);
    EXPECT_EQ(Var('G'), 1);
    EXPECT_EQ(ErrorTexts(), std::vector<std::string>{kEnd});
    EXPECT_EQ(Errors()[0][0], "main (22)");
}

TEST_F(ExpressionTest, IgnoreBranchesRunsEveryBlock) {
    // With branches ignored, both blocks run, even though their conditions cannot both hold.
    g_ignoreBranches = true;
    WriteScript("main", "[F1=1]\r\n{\r\nA=1\r\n}\r\n[F1=0]\r\n{\r\nB=1\r\n}\r\n");
    ASSERT_TRUE(Load("main"));
    EXPECT_EQ(Run(6), 6);
    EXPECT_EQ(Var('A'), 1);
    EXPECT_EQ(Var('B'), 1);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ExpressionTest, ConditionReports) {
    struct Case {
        const char* text;
        std::vector<std::string> reports;
        bool goesOn;
    } cases[] = {
        {"[F1 = 0]\r\n{\r\nA=1\r\n}",
         {"余分なスペースが入っている ", "余分なスペースが入っている "}, true},
        {"[F1=0\r\n]\r\n{\r\nA=1\r\n}", {"改行で終わっている ", "改行で終わっている "}, true},
        {"[F1=0] A=1", {"複文が開始されていない "}, false},
        {"[F1=0]\r\n; only a comment", {"スクリプトの終わりになった ", "複文が開始されていない "}, false},
        {"[F1=0", {"スクリプトの終わりになった "}, false},
        {"[F1=]\r\n{\r\n}", {"演算が途中で終わっている "}, false},
        {"[F1=0&]\r\n{\r\n}", {"演算が途中で終わっている "}, false},
        {"[x=1]\r\n{\r\n}", {"不正な文字 "}, false},
        {"[F1=1]\r\n{\r\nA=1\r\n", {"スクリプトの終わりになった "}, false},
        {"[F1=1]\r\n}\r\n", {"括弧が閉じていない "}, false},
        {"[F1=1]\r\n{\r\n; }", {"スクリプトの終わりになった "}, false},
    };
    // goesOn is whether the first step answers true; in the two cases that go on, the block is
    // still entered and A=1 runs on the next steps.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        testHost().Reset();
        WriteScript("main", c.text);
        ASSERT_TRUE(Load("main"));
        EXPECT_EQ(script_->Step(), c.goesOn);
        EXPECT_EQ(ErrorTexts(), c.reports);
        if (c.goesOn) {
            Run(2);
            EXPECT_EQ(Var('A'), 1);
        }
    }
}

TEST_F(ExpressionTest, RandomRanges) {
    // R starts at 9, so the 0 checked below shows that random 0 wrote 0.
    ASSERT_EQ(RunScript("R=9\r\nrandom 0\r\n", 2), 2);
    EXPECT_EQ(Var('R'), 0);
    std::set<int> seen;
    // Each draw of random 6 must land in 0..5, and 200 draws are expected to reach all six values.
    for (int i = 0; i < 200; ++i) {
        WriteScript("main", "random 6");
        ASSERT_TRUE(Load("main"));
        ASSERT_TRUE(script_->Step());
        ASSERT_GE(Var('R'), 0);
        ASSERT_LE(Var('R'), 5);
        seen.insert(Var('R'));
    }
    EXPECT_EQ(seen.size(), 6u);
    EXPECT_TRUE(Errors().empty());
}

TEST_F(ExpressionTest, ParamCalcRanksFiveParameters) {
    struct Case {
        int f[5];
        int first, second;
    } cases[] = {
        {{0, 0, 0, 0, 0}, 1, 2},
        {{0, 0, 0, 0, 16}, 5, 1},
        {{30, 0, 45, 0, 16}, 3, 1},  // 1000, 1500, 1000: ties keep the lower number first
        {{0, 28, 0, 64, 0}, 4, 2},
    };
    // The five parameters sit in flags 771..775. The first and second ranked are written to F0 and
    // F1 as numbers 1 to 5, so all zeros give 1 and 2.
    for (const Case& c : cases) {
        for (int i = 0; i < 5; ++i) g_saveData.flags[771 + i] = static_cast<uint8_t>(c.f[i]);
        WriteScript("main", "param_calc");
        ASSERT_TRUE(Load("main"));
        ASSERT_TRUE(script_->Step());
        EXPECT_EQ(Flag(0), c.first);
        EXPECT_EQ(Flag(1), c.second);
    }
}

TEST_F(ExpressionTest, ReadModeAndSpritePositions) {
    // 257 is kept as a byte, giving F2023=1. -100 is 0xFF9C in 16 bits, stored low byte then high
    // in F2024 and F2025. 400 is 0x0190, giving F2032=0x90 and F2033=0x01.
    ASSERT_EQ(RunScript("set_read_mode 257\r\ndef_sp_left -100\r\ndef_sp_right3 400\r\n", 3), 3);
    EXPECT_EQ(Flag(2023), 1);
    EXPECT_EQ(Flag(2024), 0x9C);
    EXPECT_EQ(Flag(2025), 0xFF);
    EXPECT_EQ(Flag(2032), 0x90);
    EXPECT_EQ(Flag(2033), 0x01);
}

}  // namespace
}  // namespace talex::test
