// Choices seen from outside: headless input (pad buttons, the popup line, the
// skip to the next choice) drives a branch; S is read from the dumped record.
#include <gtest/gtest.h>

#include <algorithm>

#include "platform/Encoding.h"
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
    "window_sel 1 0 0 0 0 0 100 0 0 0 0 NULL 0 0\n";

struct Game {
    TempDir dir;
    Game() {
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
    }
    void Open(const std::string& utf8) {
        std::string text = ScriptFileText(utf8);
        dir.Write("scr/open.scr", text);
    }
    RunResult Run(const std::string& input, const std::string& ini = "") {
        dir.Write("in.txt", input);
        if (!ini.empty()) dir.Write("talex.ini", ini);
        RunResult r = RunTalex({"--game", dir.path(), "--dump-record", dir / "rec.bin", "--input",
                                dir / "in.txt"});
        record = dir.Read("rec.bin");
        return r;
    }
    int Var(char v) const {
        if (record.size() != sizeof(tagSAVE_DATA)) return -999;
        return reinterpret_cast<const tagSAVE_DATA*>(record.data())->vars[v - 'A'];
    }
    std::string record;
};

TEST(ChoiceRun, PadButtonsPickTheSecondRowPastANullChoice) {
    Game g;
    g.Open(std::string(kWindows) +
           "def_sel 一\ndef_sel NULL\ndef_sel 三\nselect 1\nB=S\n");
    RunResult r = g.Run("pad Down\npad Down\npad A\n");
    EXPECT_EQ(r.exitCode, 0) << r.All();
    // Whatever the light shuffle did, two rows stand and S names a registered choice.
    int s = g.Var('B');
    EXPECT_TRUE(s == 1 || s == 3) << s;
    // select2 keeps its order: the second row is the third def_sel.
    g.Open(std::string(kWindows) + "def_sel 一\ndef_sel NULL\ndef_sel 三\nselect2 1\nB=S\n");
    r = g.Run("pad Down\npad Down\npad A\n");
    EXPECT_EQ(g.Var('B'), 3) << r.All();
    // The left stick and D-pad wrap: Up from none is the last row.
    r = g.Run("pad Up\npad A\n");
    EXPECT_EQ(g.Var('B'), 3) << r.All();
}

TEST(ChoiceRun, PopupOpensOnlyUnderItsRule) {
    Game g;
    g.Open(std::string(kWindows) + "一行目\nret\ndef_sel 一\ndef_sel 二\nselect2 1\nB=S\n");
    // At the message and at the choice the popup opens; its item comes next.
    RunResult r = g.Run("popup\nmenu MnNone\nclick\npopup\nmenu MnNone\nkey Down\nkey Enter\n");
    EXPECT_EQ(std::count(r.lines.begin(), r.lines.end(), "[popup] open"), 2) << r.All();
    EXPECT_EQ(g.Var('B'), 1);
    // With [Key] Context off a right click never opens it and is Cancel,
    // which hides the window; the next click only shows it again.
    r = g.Run("popup\nclick\nclick\nkey Down\nkey Enter\n", "[Key]\nContext=0\n");
    EXPECT_FALSE(r.Has("[popup] open")) << r.All();
    EXPECT_TRUE(r.HasPrefix("[popup] line 1: no popup menu here")) << r.All();
    EXPECT_EQ(g.Var('B'), 1);
}

TEST(ChoiceRun, SkipToTheNextChoicePassesTextAndStopsAtSelect) {
    Game g;
    g.Open(std::string(kWindows) +
           "vo a\n一行目\nret\nvo b\n二行目\nret\nvo c\n三行目\nret_noskip\nvo d\n四行目\nret\n"
           "def_sel 一\ndef_sel 二\nselect2 1\nB=S\n");
    // [SkipSelect] Unread off: unread text is passed; ret_noskip stops the skip.
    RunResult r = g.Run("key Down shift\nclick\nkey Down shift\nkey Down\nkey Down\nkey Enter\n",
                        "[SkipSelect]\nUnread=0\n");
    EXPECT_EQ(g.Var('B'), 2) << r.All();
    // With it on (the default) the skip stops at the next unread line, so the
    // keys meant for the choice go to the message waits first.
    r = g.Run("key Down shift\nclick\nclick\nclick\nkey Down\nkey Enter\n",
              "[SkipSelect]\nUnread=1\n");
    EXPECT_EQ(g.Var('B'), 1) << r.All();
}

}  // namespace
