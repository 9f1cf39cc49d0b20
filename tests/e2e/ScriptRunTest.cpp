// The interpreter seen from outside: scripts run headless, the state read
// back from the record that --dump-record writes, the reports from stderr.
#include <gtest/gtest.h>

#include "platform/Encoding.h"
#include "record/SaveData.h"
#include "support/RunTalex.h"
#include "support/ScriptText.h"
#include "support/TempDir.h"

using namespace talex::test;
using talex::tagSAVE_DATA;

namespace {

struct Game {
    TempDir dir;
    Game() {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    }
    // Scripts are written in UTF-8 here and stored in CP932, lines ending CR LF.
    void Script(const std::string& name, const std::string& utf8) {
        std::string text = ScriptFileText(utf8);
        dir.Write("scr/" + name + ".scr", text);
    }
    RunResult Run(std::vector<std::string> extra = {}) {
        std::vector<std::string> args = {"--game", dir.path(), "--dump-record", dir / "rec.bin"};
        args.insert(args.end(), extra.begin(), extra.end());
        RunResult r = RunTalex(args);
        record = dir.Read("rec.bin");
        return r;
    }
    const tagSAVE_DATA* Record() const {
        return record.size() == sizeof(tagSAVE_DATA)
                   ? reinterpret_cast<const tagSAVE_DATA*>(record.data()) : nullptr;
    }
    int Var(char v) const { return Record()->vars[v - 'A']; }
    int Flag(int n) const { return Record()->flags[n]; }
    std::string record;
};

}  // namespace

TEST(ScriptRun, EvaluatorSaturationAndNestedBlocks) {
    Game g;
    g.Script("open",
             "; the evaluator has no precedence\n"
             "A=1+2*3\n"
             "B=-7/2\n"
             "C=A\n"
             "C*=2\n"
             "C-=1\n"
             "F1=300\n"
             "F2=10\n"
             "F2-=20\n"
             "F3=F1+F2+1\n"
             "[A=9&F1>200]\n"
             "{\n"
             "  D=1\n"
             "  [F2=0|A<0]\n"
             "  {\n"
             "    E=1\n"
             "  }\n"
             "  [F2=1]\n"
             "  {\n"
             "    $一行目;}} は本文の中\n"
             "    ; } も { もコメントの中\n"
             "    「ボマボ」\n"
             "    G=1\n"
             "  }\n"
             "  H=1\n"
             "}\n"
             "I=1\n");
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.All();
    ASSERT_NE(g.Record(), nullptr);
    EXPECT_EQ(g.Var('A'), 9);
    EXPECT_EQ(g.Var('B'), -3);
    EXPECT_EQ(g.Var('C'), 17);
    EXPECT_EQ(g.Flag(1), 255);  // flags saturate
    EXPECT_EQ(g.Flag(2), 0);
    EXPECT_EQ(g.Flag(3), 255);
    EXPECT_EQ(g.Var('D'), 1);
    EXPECT_EQ(g.Var('E'), 1);
    EXPECT_EQ(g.Var('G'), 0);  // the skipped block hid braces in text and comments
    EXPECT_EQ(g.Var('H'), 1);
    EXPECT_EQ(g.Var('I'), 1);
}

TEST(ScriptRun, GotoChangeDefineRandomParamCalc) {
    Game g;
    g.Script("open",
             "define 好感 F100\n"
             "define 回数 F50\n"
             "define 名前 B\n"
             "; @back is a label; so is one mentioned in a comment: @comment\n"
             "goto skip\n"
             "A=99\n"
             "@skip\n"
             "回数+=1\n"
             "[回数<3]\n"
             "{\n"
             "  goto skip\n"
             "}\n"
             "名前=7\n"
             "好感=5\n"
             "[好感=5]\n"
             "{\n"
             "  C=1\n"
             "}\n"
             "random 6\n"
             "D=R\n"
             "F771=30\n"
             "F772=56\n"
             "F773=15\n"
             "F774=32\n"
             "F775=8\n"
             "param_calc\n"
             "change missing\n"
             "E=1\n"
             "change day1\n"
             "Z=1\n");
    g.Script("day1", "goto comment\nF=1\n; the label stands in a comment: @comment\nG=1\n");
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.All();
    ASSERT_NE(g.Record(), nullptr);
    EXPECT_EQ(g.Var('A'), 0);  // jumped over
    EXPECT_EQ(g.Flag(50), 3);  // the backwards goto ran twice
    EXPECT_EQ(g.Var('B'), 7);  // an alias of a variable in an assignment
    EXPECT_EQ(g.Flag(100), 5);
    EXPECT_EQ(g.Var('C'), 1);
    EXPECT_GE(g.Var('D'), 0);
    EXPECT_LE(g.Var('D'), 5);
    // 1000, 2000, 500, 1000, 500: the second parameter first, then the first.
    EXPECT_EQ(g.Flag(0), 2);
    EXPECT_EQ(g.Flag(1), 1);
    // A missing script is reported and the current one goes on.
    EXPECT_TRUE(r.HasPrefix("[script-error] open (27) | スクリプトエラー | ファイルが存在しない scr\\missing.scr"))
        << r.All();
    EXPECT_EQ(g.Var('E'), 1);
    EXPECT_EQ(g.Var('Z'), 0);  // changed to day1 before this line
    EXPECT_STREQ(g.Record()->scriptName, "day1");
    EXPECT_EQ(g.Var('F'), 0);
    EXPECT_EQ(g.Var('G'), 1);
}

TEST(ScriptRun, RandomStaysInRangeAndRepeatsForTheSameStartTime) {
    Game g;
    std::string text = "A=0\n@top\nrandom 3\nF[0]=0\n";
    // Count the results 0, 1, 2 in F10..F12 over 60 draws.
    text = "A=0\n@top\nrandom 3\n[R=0]\n{\n F10+=1\n}\n[R=1]\n{\n F11+=1\n}\n[R=2]\n{\n F12+=1\n}\n"
           "[R>2|R<0]\n{\n F13=1\n}\nA+=1\n[A<60]\n{\n goto top\n}\n";
    g.Script("open", text);
    RunResult r = g.Run();
    EXPECT_EQ(r.exitCode, 0) << r.All();
    ASSERT_NE(g.Record(), nullptr);
    EXPECT_EQ(g.Flag(10) + g.Flag(11) + g.Flag(12), 60);
    EXPECT_EQ(g.Flag(13), 0);
    EXPECT_GT(g.Flag(10), 0);
    EXPECT_GT(g.Flag(11), 0);
    EXPECT_GT(g.Flag(12), 0);
    std::string first = g.record;
    g.Run();
    EXPECT_EQ(g.record, first);  // same start time, same draws
    g.Run({"--time", "2011-05-06T07:08:09"});
    EXPECT_NE(g.record, first);
}

TEST(ScriptRun, ErrorsNameScriptAndLineAndEndTheRunOrNot) {
    const struct {
        const char* script;
        std::string line;  // the report's first fields
        bool runGoesOn;    // whether A=1 after the error still runs
    } cases[] = {
        {"B=1\nBOGUS\nA=1\n", "[script-error] open (2) | スクリプトエラー | 未定義のコマンド BOGUS", true},
        {"B=1\n\nC=5/0\nA=1\n", "[script-error] open (3) | スクリプトエラー | パラメータが不正 5/0", true},
        // The search for a label reads the whole script: the report names
        // the line where it ended.
        {"B=1\ngoto nowhere\nA=1\n",
         "[script-error] open (4) | スクリプトエラー | ラベルが見つからない nowhere | goto nowhere", false},
        // In a condition an alias must name a flag.
        {"define 名 B\n[名=0]\n{\n}\nA=1\n", "[script-error] open (2) | スクリプトエラー | 不正な文字  | [名=0]", false},
        {"[F3000=1]\n{\n}\nA=1\n", "[script-error] open (1) | スクリプトエラー | フラグの範囲を超えている", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        Game g;
        g.Script("open", c.script);
        RunResult r = g.Run();
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.HasPrefix(c.line)) << r.All();
        ASSERT_NE(g.Record(), nullptr);
        EXPECT_EQ(g.Var('A'), c.runGoesOn ? 1 : 0);
    }
}

