// Speech seen from a headless run: with [Speech] Enable=1 each message is
// said as it is shown, the speaker first, and a choice list when it appears;
// off (the default) nothing is said.
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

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
    "msg2 ユキ\n"
    "「おはよう、●名●」\n"
    "ret\n"
    "msg2 ●名●\n"
    "$rかわ$川の音がする。\n"
    "key\n"
    "遠くで鳥が鳴いた。\n"
    "ret\n"
    "def_selmes どこへ行こうか。\n"
    "def_selmes2 ユキ\n"
    "def_sel 川沿いを歩く\n"
    "def_sel NULL\n"
    "def_sel 家に帰る\n"
    "select2 1\n";

std::vector<std::string> Spoken(const RunResult& r) {
    std::vector<std::string> said;
    for (const std::string& l : r.lines)
        if (l.rfind("[speak] ", 0) == 0) said.push_back(l.substr(8));
    return said;
}

TEST(SpeechRun, SaysMessagesWithTheirSpeakerAndTheChoicesWhenOn) {
    struct Case {
        const char* ini;
        std::vector<std::string> said;
    } cases[] = {
        {"[User]\nName=太郎\n[Speech]\nEnable=1\n",
         {"ユキ 「おはよう、太郎」", "太郎 川の音がする。", "遠くで鳥が鳴いた。",
          "ユキ どこへ行こうか。", "1 川沿いを歩く", "2 家に帰る"}},
        {"[User]\nName=太郎\n", {}},
    };
    for (const Case& c : cases) {
        TempDir dir;
        for (const char* a : {"scr.dat", "cg.dat", "wav.dat"}) dir.Write(a, std::string(16, '\0'));
        dir.Write("scr/open.scr", ScriptFileText(kScript));
        dir.Write("talex.ini", talex::Utf8ToCp932(c.ini));
        dir.Write("in.txt", "click\nclick\nclick\nkey Down\nkey Enter\n");
        const RunResult r = RunTalex({"--game", dir.path(), "--input", dir / "in.txt"});
        EXPECT_EQ(r.exitCode, 0) << r.All();
        EXPECT_EQ(Spoken(r), c.said) << c.ini << "\n" << r.All();
    }
}

}  // namespace
}  // namespace talex::test
