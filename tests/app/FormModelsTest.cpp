// The decisions of the small dialogs without a window: the name filter, the
// flag viewer's grids and edits, the jump, and the search for unread text.
#include <gtest/gtest.h>

#include <unistd.h>

#include "app/Engine.h"
#include "app/FormModels.h"
#include "files/ArcFile.h"
#include "files/FilesFixture.h"
#include "headless/HeadlessHost.h"
#include "platform/Encoding.h"
#include "record/List.h"
#include "record/SaveData.h"
#include "script/Script.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

using namespace talex;
using namespace talex::test;

namespace {

std::string U(const std::string& cp932) { return Cp932ToUtf8(cp932); }

// The first n characters of a UTF-8 text.
std::string Utf8Prefix(const std::string& utf8, size_t n) {
    size_t at = 0;
    for (size_t k = 0; k < n && at < utf8.size(); ++k) {
        unsigned char b = utf8[at];
        at += b < 0x80 ? 1 : b < 0xE0 ? 2 : b < 0xF0 ? 3 : 4;
    }
    return utf8.substr(0, at);
}

std::string Where(size_t offset) {
    char where[64];
    std::snprintf(where, sizeof where, "0x%zX (%zu) バイト", offset, offset);
    return where;
}

}  // namespace

TEST(NameEdit, KeepsTwoByteCharactersAndTheCaret) {
    const struct {
        const char* typed;   // UTF-8
        size_t caretChars;   // characters before the caret in `typed`
        int max;
        const char* kept;
        size_t keptCaret;    // two-byte characters before the caret afterwards
    } cases[] = {
        {"ab漢字", 4, 3, "漢字", 2},             // two letters then two kanji
        {"漢ab字", 3, 3, "漢字", 1},             // typed between: the caret stays after 漢
        {"漢　字", 2, 3, "漢字", 1},             // the full-width space goes
        {"ｱｲ漢", 3, 3, "漢", 1},                 // half-width katakana are single bytes
        {"名 無", 3, 3, "名無", 2},
        {"", 0, 3, "", 0},
        {"あいうえお", 5, 3, "あいう", 3},       // a paste beyond the limit keeps its start
        {"漢あ字語", 2, 3, "漢字語", 1},         // typing into a full name is refused
        {"漢字語あ", 4, 4, "漢字語あ", 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        NameEdit e(c.max);
        const std::string typed = Utf8ToCp932(c.typed);
        // The caret as a byte offset: the bytes of the characters before it.
        const size_t caret = Utf8ToCp932(Utf8Prefix(c.typed, c.caretChars)).size();
        e.Change(typed, caret);
        EXPECT_EQ(U(e.Text()), c.kept);
        EXPECT_EQ(e.Caret(), c.keptCaret * 2);
        EXPECT_EQ(e.OkEnabled(), *c.kept != 0);
    }
}

TEST(NameEdit, ShowsAStoredNameFilteredAndCut) {
    NameEdit e(3);
    e.Set(Utf8ToCp932("Aあいうえ"));
    EXPECT_EQ(U(e.Text()), "あいう");
    EXPECT_EQ(e.Caret(), 6u);
    e.Set("");
    EXPECT_FALSE(e.OkEnabled());
}

class FlagViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_saveData = tagSAVE_DATA{};
        g_defineList.Clear();
    }
    void TearDown() override {
        g_saveData = tagSAVE_DATA{};
        g_defineList.Clear();
    }
};

TEST_F(FlagViewTest, StartNumberStaysWithinTheFlags) {
    const struct {
        int start, delta, expected;
    } cases[] = {{1950, 100, 2000}, {50, -100, 0}, {0, 100, 100}, {2000, 100, 2000}, {100, -100, 0}};
    for (const auto& c : cases) {
        FlagView v;
        v.SetStart(c.start);
        v.Step(c.delta);
        EXPECT_EQ(v.Start(), c.expected) << c.start << " " << c.delta;
    }
}

TEST_F(FlagViewTest, GridsShowTheFlagsAndVariables) {
    g_saveData.flags[1957] = 42;
    g_saveData.vars[0] = -7;
    g_saveData.vars[5] = 99;
    FlagView v;
    v.SetStart(1950);
    EXPECT_EQ(FlagView::ColumnHeader(7), "  +7");
    EXPECT_EQ(v.RowHeader(0), "1950");
    EXPECT_EQ(v.RowHeader(9), "2040");
    EXPECT_EQ(v.FlagCell(0, 7), "  42");
    EXPECT_EQ(v.FlagCell(9, 7), "   0");  // F2047, the last flag
    EXPECT_EQ(v.FlagCell(9, 8), "");      // there is no F2048
    EXPECT_EQ(FlagView::VariableHeader(0), "   A");
    EXPECT_EQ(v.VariableCell(0), "     -7");
    EXPECT_EQ(v.VariableCell(5), "XXXXXXX");
}

TEST_F(FlagViewTest, EditsWaitForOkAndKeepTheScriptsRange) {
    FlagView v;
    const struct {
        int flag;
        const char* text;
        bool taken;
        int stored;
    } edits[] = {
        {12, "5", true, 5},     {13, " 300 ", true, 255}, {14, "-5", true, 0},
        {15, "x", false, 0},    {16, "", false, 0},       {2048, "1", false, 0},
        {-1, "1", false, 0},    {17, "99999999999999", false, 0},
    };
    for (const auto& e : edits) EXPECT_EQ(v.EditFlag(e.flag, e.text), e.taken) << e.flag;
    EXPECT_TRUE(v.EditVariable('B', "-123"));
    EXPECT_FALSE(v.EditVariable('F', "1"));
    EXPECT_FALSE(v.EditVariable('1', "1"));
    // The grid shows the edit, the game does not have it yet.
    EXPECT_EQ(v.FlagCell(1, 3), " 255");
    EXPECT_EQ(g_saveData.flags[13], 0);

    std::vector<std::string> changed = v.Apply();
    EXPECT_EQ(changed, (std::vector<std::string>{"F12=5", "F13=255", "F14=0", "B=-123"}));
    for (const auto& e : edits)
        if (e.flag >= 0 && e.flag < kFlagCount) EXPECT_EQ(g_saveData.flags[e.flag], e.stored) << e.flag;
    EXPECT_EQ(g_saveData.vars[1], -123);
    EXPECT_FALSE(v.HasEdits());

    // Cancel drops what was typed.
    EXPECT_TRUE(v.EditFlag(12, "9"));
    v.Discard();
    EXPECT_TRUE(v.Apply().empty());
    EXPECT_EQ(g_saveData.flags[12], 5);
}

TEST_F(FlagViewTest, MacroBoxShowsTheDefinitionAndItsFlag) {
    g_defineList.Add(Utf8ToCp932("好感度"), "F812");
    g_defineList.Add("TWO", "2");
    g_defineList.Add("BIG", "F9999");
    g_saveData.flags[812] = 33;
    const struct {
        const char* name;
        bool defined;
        const char* definition;
        int value;
    } cases[] = {
        {"好感度", true, "F812", 33}, {"TWO", true, "2", -1}, {"BIG", true, "F9999", -1},
        {"two", false, "", -1},       {"", false, "", -1},
    };
    for (const auto& c : cases) {
        FlagView::Macro m = FlagView::LookUp(Utf8ToCp932(c.name));
        EXPECT_EQ(m.defined, c.defined) << c.name;
        EXPECT_EQ(m.definition, c.definition) << c.name;
        EXPECT_EQ(m.value, c.value) << c.name;
    }
}

TEST(JumpDialog, TakesOnlyAPositiveLineNumber) {
    const struct {
        const char* text;
        int line;
    } cases[] = {{"120", 120}, {" 7 ", 7}, {"0", 0}, {"-3", 0}, {"", 0}, {"12a", 0}, {"99999999999", 0}};
    for (const auto& c : cases) EXPECT_EQ(JumpLineFromText(c.text), c.line) << c.text;
}

namespace {

class UnreadSearchTest : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        cwd_ = getcwd(buf, sizeof buf);
        g_readList.Clear();
        ASSERT_EQ(chdir(dir_.path().c_str()), 0);
    }
    void TearDown() override {
        (void)!chdir(cwd_.c_str());
        g_readList.Clear();
        delete g_scrArc;
        g_scrArc = nullptr;
    }
    void Mark(const std::string& key, int id) { g_readList.IsRead(key, id, true); }
    std::vector<std::string> Search() {
        std::vector<std::string> out;
        for (const std::string& l : FindFirstUnread()) out.push_back(U(l));
        return out;
    }
    TempDir dir_;
    std::string cwd_;
};

// Line identifiers: 0 the first vo, 1-3 the vo_sel and its two options, 4
// the last vo; a vo in a comment counts nothing.
const std::string kScriptA = "N\r\nvo a1\r\n; vo no\r\nvo_sel 2\r\nvo a2\r\n";

}  // namespace

TEST_F(UnreadSearchTest, LooseScriptsByNameThenNothingUnread) {
    dir_.Write("scr/b.scr", "N\r\nvo b1\r\n");
    dir_.Write("scr/A.scr", kScriptA);
    dir_.Write("scr/notes.txt", "N vo x\r\n");
    const std::string a = "scr\\A.scr", b = "scr\\b.scr";
    // The scripts were never loaded in this run: their own marks decide.
    EXPECT_EQ(Search(), (std::vector<std::string>{"ここが未読です", a, "0x3 (3) バイト"}));
    Mark(a, 0);
    EXPECT_EQ(Search(), (std::vector<std::string>{"ここが未読です", a, Where(kScriptA.find("vo a2"))}));
    // The marks of the choice's identifiers do not stand for the last vo.
    for (int id : {1, 2, 3}) Mark(a, id);
    EXPECT_EQ(Search()[1], a);
    Mark(a, 4);
    EXPECT_EQ(Search(), (std::vector<std::string>{"ここが未読です", b, "0x3 (3) バイト"}));
    Mark(b, 0);
    EXPECT_EQ(Search(), (std::vector<std::string>{"未読は見つかりませんでした"}));
    // The search asks; it adds no script to the read marks.
    EXPECT_EQ(g_readList.Count(), 2);
}

TEST_F(UnreadSearchTest, ArchiveEntriesInIndexOrderWhenNoLooseScript) {
    // Index order, not by name; the second entry is scrambled as shipped.
    Bytes second = ToBytes(kScriptA);
    static const unsigned char kKey[7] = {0x5C, 0x1E, 0x67, 0x2B, 0x09, 0x71, 0x3A};
    for (size_t i = 1; i < second.size(); ++i) second[i] ^= kKey[(i - 1) % 7];
    second[0] = 'X';
    WriteFile(dir_ / "scr.dat",
              BuildArchive({{"z.scr", ToBytes("N\r\nvo z1\r\n")}, {"a.scr", second}}, true));
    g_scrArc = new CArcFile;
    ASSERT_TRUE(g_scrArc->Open("scr.dat", true));
    EXPECT_EQ(Search(), (std::vector<std::string>{"ここが未読です", "scr\\z.scr", "0x3 (3) バイト"}));
    Mark("scr\\z.scr", 0);
    Mark("scr\\a.scr", 0);
    EXPECT_EQ(Search(), (std::vector<std::string>{"ここが未読です", "scr\\a.scr", Where(kScriptA.find("vo a2"))}));
}

TEST(HeadlessDialogs, NameDialogTakesTheTextLineThroughTheFilter) {
    const struct {
        const char* input;
        bool ok;
        const char* name;  // afterwards
    } cases[] = {
        {"text ab漢字\n", true, "漢字"},
        {"text 一二三四\n", true, "一二三"},
        {"text abc\n", false, "名無"},      // nothing left: OK is disabled
        {"text 漢字\nanswer cancel\n", false, "名無"},
        {"", true, "名無"},                  // --auto and no line: OK as shown
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        std::deque<InputEvent> events;
        std::string error;
        ASSERT_TRUE(ParseInput(c.input, events, error)) << error;
        HeadlessHost h;
        h.SetInput(events);
        std::string name = Utf8ToCp932("名無");
        EXPECT_EQ(h.EditName(name, Utf8ToCp932("名無"), 3), c.ok);
        EXPECT_EQ(U(name), c.name);
    }
}

TEST(HeadlessDialogs, DialogLinesAreCheckedWhenRead) {
    for (const char* bad : {"flag 2048 1\n", "flag -1 1\n", "flag 3\n", "var F 1\n", "var AB 1\n",
                            "var a 1\n", "jump\n", "macro\n"}) {
        std::deque<InputEvent> events;
        std::string error;
        EXPECT_FALSE(ParseInput(bad, events, error)) << bad;
    }
}
