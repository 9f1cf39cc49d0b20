// Choices: registering with "NULL", the list's layout, the player's keys,
// mouse and wheel, the shuffle, the taken-choice grey and the backlog.
#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <set>

#include "graphics/DIBSprite.h"
#include "platform/Globals.h"
#include "script/ScriptFixture.h"
#include "story/Choices.h"
#include "story/Fonts.h"
#include "record/List.h"
#include "story/MessageWindow.h"
#include "story/TextLayout.h"

namespace talex::test {
namespace {

const char* kWindows =
    "auto_ret_off\r\n"
    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\r\n"
    "window 2 0 350 0 0 0 0 8 1 NULL 0 0\r\n"
    "window_sel 1 0 0 0 0 0 100 0 0 0 0 NULL 0 0\r\n";

class ChoiceTest : public ScriptTest {
protected:
    // The fixture's setup runs once per test, so tests that loop call ResetChoiceState again
    // themselves; SeedRandom(1) makes the shuffle of `select` repeat from run to run.
    void SetUp() override {
        ScriptTest::SetUp();
        ResetMessageState();
        ResetChoiceState();
        MakeFonts();
        CreateSprites();
        InstallTextSpriteRenderer();
        SeedRandom(1);
    }
    // g_autoSelect is cleared here because the debug test sets it, while each test clears
    // g_debugMode itself.
    void TearDown() override {
        g_autoSelect = false;
        DestroyFonts();
        ScriptTest::TearDown();
    }
    // Loads a script to run from its start (again).
    bool LoadAgain(const std::string& name) {
        // Passes in one test share saved variables and the read list across reloads: the grey test
        // relies on this, and the mouse test clears S by hand for it.
        g_reportScriptEnd = true;
        return Load(name);
    }
    // Plays the player: at each wait for a choice the next action runs once.
    void Play(std::deque<std::function<void()>> actions) {
        actions_ = std::move(actions);
        // Only choice waits count: each one records a Shot before acting, so seen_[0] is the list
        // as first drawn. When the actions run out, setting g_main.quit ends the run with no pick
        // made.
        testHost().onPlayerWait = [this](PlayerWait kind) {
            if (kind != PlayerWait::Choice) return;
            seen_.push_back(Snapshot());
            if (actions_.empty()) {
                g_main.quit = true;
                return;
            }
            // The action is copied out before pop_front so that it outlives its removal from the
            // deque.
            auto a = actions_.front();
            actions_.pop_front();
            a();
        };
    }
    // The texts of the rows on screen, top to bottom.
    static std::vector<std::string> Rows() {
        std::vector<std::string> r;
        // All ten choice slots are scanned and slots holding no text are skipped, so a "NULL"
        // registration leaves no gap in the rows returned.
        for (int j = 0; j < 10; ++j)
            if (g_sprites[kSlotChoiceText + j]->IsText())
                r.push_back(Cp932ToUtf8(g_sprites[kSlotChoiceText + j]->Text()));
        return r;
    }
    struct Shot {
        std::vector<std::string> rows;
        int selected;
    };
    static Shot Snapshot() { return {Rows(), g_choice.selected}; }
    // The press and its release happen within one action; the test relies on the press being
    // registered before it is released.
    static void Press(uint32_t bit) {
        InputSet(bit);
        InputRelease(bit);
    }
    std::deque<std::function<void()>> actions_;
    std::vector<Shot> seen_;
};

TEST_F(ChoiceTest, NullKeepsOrdinalsAndTheSecondRowGivesThree) {
    WriteScript("main", std::string(kWindows) +
                            "def_sel 一つ目\r\ndef_sel NULL\r\ndef_sel 三つ目\r\nselect2 1\r\nA=S\r\n");
    ASSERT_TRUE(LoadAgain("main"));
    // Down from none selects the first row, a second Down the second row.
    Play({[] { Press(kInputDown); }, [] { Press(kInputDown); }, [] { Press(kInputDecide); }});
    ASSERT_TRUE(RunToEnd());
    ASSERT_FALSE(seen_.empty());
    EXPECT_EQ(seen_[0].rows, (std::vector<std::string>{"一つ目", "三つ目"}));
    EXPECT_EQ(Var('S'), 3);
    EXPECT_EQ(Var('A'), 3);
    // The list is gone and the counter starts again.
    EXPECT_EQ(g_choice.count, 0);
    EXPECT_EQ(g_choice.counter, 0);
    EXPECT_FALSE(g_sprites[kSlotChoiceText]->IsText());
    // The taken-choice mark (line identifier 0 + S) and the next page.
    EXPECT_TRUE(g_readList.IsRead("scr\\main.scr", 3, false));
    EXPECT_FALSE(g_readList.IsRead("scr\\main.scr", 1, false));
    EXPECT_TRUE(g_message.newPage);
    // The backlog: the prompt page, then the choice in place of its placeholder.
    ASSERT_EQ(g_saveData.backlogCount, 2);
    EXPECT_EQ(Cp932ToUtf8(g_saveData.backlog[1].text), "選択肢【三つ目】");
    EXPECT_EQ(g_saveData.backlog[1].pageStart, 1);
}

TEST_F(ChoiceTest, FiveRowsStand62PixelsApartBelowTheListTop) {
    WriteScript("main", std::string(kWindows) +
                            "def_sel あ\r\ndef_sel いい\r\ndef_sel う\r\ndef_sel え\r\n"
                            "def_sel お\r\nselect2 1\r\n");
    ASSERT_TRUE(LoadAgain("main"));
    std::vector<std::pair<int, int>> pos;
    Play({[&] {
        for (int j = 0; j < 5; ++j)
            pos.emplace_back(g_sprites[kSlotChoiceText + j]->X(), g_sprites[kSlotChoiceText + j]->Y());
        Press(kInputUp);
    }, [] { Press(kInputDecide); }});
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(pos.size(), 5u);
    // Worked example for five rows: row 2 stands at 100 + 73 + 62 * 2 = 297. The two-row test uses
    // other numbers, so spacing and offset depend on the row count.
    for (int j = 0; j < 5; ++j) EXPECT_EQ(pos[j].second, 100 + 73 + 62 * j) << j;
    // Centred on x = 400: two bytes are 14 pixels to the left, four 28.
    EXPECT_EQ(pos[0].first, 400 - 14);
    EXPECT_EQ(pos[1].first, 400 - 28);
    // Up with no selection takes the last row.
    EXPECT_EQ(Var('S'), 5);
}

TEST_F(ChoiceTest, KeysAndWheelMoveTheSelectionWithWrapping) {
    struct Case {
        const char* name;
        std::vector<uint32_t> presses;
        int selected;
    } cases[] = {
        {"up from none", {kInputUp}, 2},
        {"down from none", {kInputDown}, 0},
        {"down wraps", {kInputDown, kInputDown, kInputDown, kInputDown}, 0},
        {"up wraps", {kInputDown, kInputUp}, 2},
        {"wheel down", {kInputPageDown, kInputPageDown}, 1},
        {"wheel up", {kInputPageUp}, 2},
        {"left and right", {kInputRight, kInputRight, kInputLeft}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case reloads the same script, so choice state and seen_ are cleared first to keep
        // one case from leaking into the next.
        ResetChoiceState();
        seen_.clear();
        WriteScript("main", std::string(kWindows) +
                                "def_sel あ\r\ndef_sel い\r\ndef_sel う\r\nselect2 1\r\n");
        ASSERT_TRUE(LoadAgain("main"));
        std::deque<std::function<void()>> acts;
        for (uint32_t b : c.presses) acts.push_back([b] { Press(b); });
        acts.push_back([] { Press(kInputDecide); });
        Play(acts);
        ASSERT_TRUE(RunToEnd());
        EXPECT_EQ(seen_.back().selected, c.selected);
        EXPECT_EQ(Var('S'), c.selected + 1);
    }
}

TEST_F(ChoiceTest, MouseHoverAndClickPick) {
    WriteScript("main", std::string(kWindows) +
                            "def_sel あああ\r\ndef_sel いいい\r\nselect2 1\r\n");
    ASSERT_TRUE(LoadAgain("main"));
    // Two rows: spacing 124, rows at 100 + 135 and 100 + 259.
    Play({[] { g_main.mouseX = 400; g_main.mouseY = 100 + 259 + 10; },
          [] { Press(kInputDecide); }});
    ASSERT_TRUE(RunToEnd());
    EXPECT_EQ(Var('S'), 2);
    // A click where no row stands picks nothing.
    ResetChoiceState();
    seen_.clear();
    g_saveData.vars['S' - 'A'] = 0;
    ASSERT_TRUE(LoadAgain("main"));
    Play({[] { g_main.mouseX = 5; g_main.mouseY = 5; }, [] { Press(kInputDecide); }});
    // Quitting stops the run before the script ends, so Run with a step limit is used here instead
    // of RunToEnd.
    Run(20);  // the player leaves without a pick
    EXPECT_EQ(Var('S'), 0);
}

TEST_F(ChoiceTest, SelectShufflesWithTheRunsGeneratorSelect2Never) {
    // For each of seeds 1 to 12, the lambda records the row order as first drawn and returns the
    // set of distinct orders.
    auto orders = [&](const char* command, bool debug) {
        std::set<std::vector<std::string>> seenOrders;
        g_debugMode = debug;
        for (int seed = 1; seed <= 12; ++seed) {
            SeedRandom(seed);
            ResetChoiceState();
            seen_.clear();
            WriteScript("main", std::string(kWindows) + "def_sel あ\r\ndef_sel い\r\ndef_sel う\r\n" +
                                    command + " 1\r\n");
            EXPECT_TRUE(LoadAgain("main"));
            Play({[] { Press(kInputDown); }, [] { Press(kInputDecide); }});
            EXPECT_TRUE(RunToEnd());
            seenOrders.insert(seen_.front().rows);
            // S names the choice, wherever it stood.
            const std::string first = seen_.front().rows[0];
            // S follows the registration order, not the drawn position: if "い" is drawn first,
            // choosing it still gives 2.
            EXPECT_EQ(Var('S'), first == "あ" ? 1 : first == "い" ? 2 : 3);
        }
        g_debugMode = false;
        return seenOrders;
    };
    auto inOrder = std::vector<std::string>{"あ", "い", "う"};
    auto s2 = orders("select2", false);
    EXPECT_EQ(s2.size(), 1u);
    EXPECT_EQ(*s2.begin(), inOrder);
    auto s1 = orders("select", false);
    EXPECT_GT(s1.size(), 1u);
    auto debug = orders("select", true);
    EXPECT_EQ(debug.size(), 1u);
    EXPECT_EQ(*debug.begin(), inOrder);
    // The same seed gives the same order: runs repeat exactly.
    auto again = orders("select", false);
    EXPECT_EQ(again, s1);
}

TEST_F(ChoiceTest, ATakenChoiceIsGreyOnTheNextPass) {
    WriteScript("main", std::string(kWindows) + "def_sel あ\r\ndef_sel い\r\nselect2 1\r\n");
    ASSERT_TRUE(LoadAgain("main"));
    std::vector<uint32_t> colours;
    auto look = [&] {
        colours.push_back(g_sprites[kSlotChoiceText]->TextColour());
        colours.push_back(g_sprites[kSlotChoiceText + 1]->TextColour());
    };
    // Up from none selects the last row, so "い" is taken on the first pass and shows grey
    // (0x808080) on the second.
    Play({[&] { look(); Press(kInputUp); }, [] { Press(kInputDecide); }});
    ASSERT_TRUE(RunToEnd());
    ASSERT_TRUE(LoadAgain("main"));
    Play({[&] { look(); Press(kInputUp); }, [] { Press(kInputDecide); }});
    ASSERT_TRUE(RunToEnd());
    ASSERT_EQ(colours.size(), 4u);
    EXPECT_EQ(colours[0], 0xFFFFFFu);
    EXPECT_EQ(colours[1], 0xFFFFFFu);
    EXPECT_EQ(colours[2], 0xFFFFFFu);
    EXPECT_EQ(colours[3], 0x808080u);  // the second was taken
}

TEST_F(ChoiceTest, RegisteringErrorsAndThePrompt) {
    std::string script = kWindows;
    // Eleven registrations against a limit of ten: the eleventh raises the first error, and only
    // ten rows are drawn.
    for (int i = 0; i < 11; ++i) script += "def_sel 選" + std::to_string(i) + "\r\n";
    script += "def_selmes 問い\r\ndef_selmes2 話者\r\nselect 2\r\n";
    WriteScript("main", script);
    ASSERT_TRUE(LoadAgain("main"));
    std::string prompt, speaker;
    Play({[&] {
        prompt = Cp932ToUtf8(g_sprites[kSlotMessage]->Text());
        speaker = Cp932ToUtf8(g_sprites[kSlotName]->Text());
        Press(kInputDown);
    }, [] { Press(kInputDecide); }});
    ASSERT_TRUE(RunToEnd());
    std::vector<std::string> errs = ErrorTexts();
    ASSERT_GE(errs.size(), 2u);  // then the end of the script
    EXPECT_NE(errs[0].find("選択肢はこれ以上登録できない"), std::string::npos);
    // `select 2` raises the window-number error, yet the list, the prompt and the speaker still
    // appear.
    EXPECT_NE(errs[1].find("現在サポートされていないウィンドウＮｏ．"), std::string::npos);
    EXPECT_EQ(seen_[0].rows.size(), 10u);
    EXPECT_EQ(prompt, "問い");
    EXPECT_EQ(speaker, "話者");
    // The prompt outlives the selection.
    EXPECT_EQ(Cp932ToUtf8(g_choice.prompt), "問い");
}

TEST_F(ChoiceTest, DebugAutomaticChoiceTakesTheFirstRow) {
    g_debugMode = true;
    g_autoSelect = true;
    // The first row drawn is "あ", whose ordinal is 2 because of the "NULL" before it; with debug
    // mode on, `select` does not shuffle.
    WriteScript("main", std::string(kWindows) + "def_sel NULL\r\ndef_sel あ\r\ndef_sel い\r\nselect 1\r\n");
    ASSERT_TRUE(LoadAgain("main"));
    // No actions are queued: the automatic pick never reaches a choice wait, so an empty list is
    // enough.
    Play({});
    ASSERT_TRUE(RunToEnd());
    EXPECT_TRUE(seen_.empty());  // nobody was asked
    EXPECT_EQ(Var('S'), 2);
    g_debugMode = false;
}

}  // namespace
}  // namespace talex::test
