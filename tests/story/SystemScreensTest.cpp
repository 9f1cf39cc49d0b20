// The title menu, the extras galleries, the scene player and their tables.
#include <gtest/gtest.h>

#include <cstring>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>

#include "files/ContentFile.h"
#include "graphics/DIBSprite.h"
#include "graphics/DIBitmap.h"
#include "platform/PlayerFiles.h"
#include "script/ScriptFixture.h"
#include "story/ExtrasUnlock.h"
#include "story/Choices.h"
#include "story/Fonts.h"
#include "story/Galleries.h"
#include "story/GalleryContent.h"
#include "story/MessageWindow.h"
#include "story/ScenePlayer.h"
#include "story/SystemScreens.h"
#include "story/TextLayout.h"
#include "story/TitleMenu.h"

namespace talex::test {
namespace {

std::vector<std::string> g_menuCommands;
void RecordMenuCommand(const char* name) { g_menuCommands.push_back(name); }

class SystemScreensTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ResetMessageState();
        ResetChoiceState();
        MakeFonts();
        CreateSprites();
        InstallTextSpriteRenderer();
        ReloadGameContent();
        ResetGalleries();
        SetAllExtrasOpen(false);
        ResetTitleMenu();
        g_menuCommands.clear();
        g_mainMenuCommand = RecordMenuCommand;
        std::filesystem::create_directory("cg");
        WriteScript("main", "A=1\r\n");
        ASSERT_TRUE(Load("main"));
    }
    void TearDown() override {
        g_mainMenuCommand = nullptr;
        testHost().onPlayerWait = nullptr;
        ReloadGameContent();
        ResetGalleries();
        DestroyFonts();
        ScriptTest::TearDown();
    }
    // A picture of w x h with `frames` equal frames, as "cg\<name>.bmp"
    // (one frame: the engine reads a BMP as one frame; frames come from
    // taller sheets only in PSD files, so menu pictures here have one).
    static void Picture(const std::string& name, int w, int h) {
        CDIBitmap bmp;
        ASSERT_TRUE(bmp.Create(w, h, 1, true));
        uint32_t* px = bmp.Pixels(0);
        for (int i = 0; i < w * h; ++i) px[i] = 0xFF405060;
        ASSERT_TRUE(bmp.SaveBmp("cg/" + name + ".bmp", 0, 0, false));
    }
    static void Content(const std::string& text) {
        std::ofstream("content.ini", std::ios::binary) << text;
        ReloadGameContent();
        ResetGalleries();
    }
    // The player: each wait of a system screen runs the next action; with
    // none left the window closes.
    void Play(std::deque<std::function<void()>> actions) {
        actions_ = std::move(actions);
        testHost().onPlayerWait = [this](PlayerWait kind) {
            if (kind != PlayerWait::Title) return;
            if (actions_.empty()) {
                g_main.quit = true;
                return;
            }
            auto next = std::move(actions_.front());
            actions_.pop_front();
            next();
        };
    }
    static void Press(uint32_t bit) {
        InputSet(bit);
        InputRelease(bit);
    }
    static std::string Back() {
        CDIBSprite* sp = Slot(130);
        return sp && sp->HasContent() ? sp->FileName() : std::string();
    }
    std::deque<std::function<void()>> actions_;
};

TEST_F(SystemScreensTest, KeysPassOverTheMissingExtrasItem) {
    struct Case { int from, step; bool extras; int want; } cases[] = {
        {-1, 1, false, kTitleNewGame}, {-1, -1, false, kTitleQuit},
        {kTitleLoad, 1, false, kTitleOption}, {kTitleOption, -1, false, kTitleLoad},
        {kTitleLoad, 1, true, kTitleExtras}, {kTitleOption, -1, true, kTitleExtras},
        {kTitleQuit, 1, false, kTitleNewGame}, {kTitleNewGame, -1, true, kTitleQuit},
    };
    for (const Case& c : cases)
        EXPECT_EQ(NextTitleItem(c.from, c.step, c.extras), c.want) << c.from << " " << c.step << " " << c.extras;
}

TEST_F(SystemScreensTest, TitleWithoutTheFinishedFlagHasFourItems) {
    for (const char* name : {"_MnBack02", "_MnStart", "_MnLoad", "_MnOmake", "_MnOption", "_MnEnd"})
        Picture(name, 200, 40);
    // Which items the menu shows, and which one each key press lands on.
    std::vector<bool> shown;
    // One-frame pictures cannot show the pointed frame; the keys' item is
    // what Enter acts on, so the test follows it by what Enter does.
    Play({
        [&] {
            for (int i = 0; i < kTitleItems; ++i) shown.push_back(Slot(150 + i)->HasContent());
            Press(kInputDown);  // new game
        },
        [] { Press(kInputDown); },   // load
        [] { Press(kInputDown); },   // options: the extras position is passed over
        [] { Press(kInputDecide); },
        [] { Press(kInputUp); },     // load again
        [] { Press(kInputUp); },     // new game
        [] { Press(kInputDecide); },
    });
    g_saveData.flags[2000] = 0;
    RunTitleMenu(*script_);
    EXPECT_EQ(shown, (std::vector<bool>{true, true, false, true, true}));
    EXPECT_EQ(g_menuCommands, std::vector<std::string>{"MnOption"});
    EXPECT_FALSE(g_main.quit);  // the menu was left by the new game
    EXPECT_TRUE(actions_.empty());
}

TEST_F(SystemScreensTest, NewGameKeepsThePersistentFlagsAndDropsTheResumeSave) {
    for (bool keep : {false, true}) {
        WriteRaw("Save700.dat", "resume");
        tagSAVE_DATA& r = g_saveData;
        std::snprintf(r.scriptName, sizeof r.scriptName, "%s", "chapter3");
        r.vars[0] = 7;
        r.flags[5] = 1;
        r.flags[1023] = 2;
        r.flags[1024] = 3;
        r.flags[2000] = 1;
        r.flags[2047] = 4;
        r.backlogCount = 9;
        std::snprintf(r.bgmName, sizeof r.bgmName, "%s", "bgm01");
        StartNewGame(*script_, keep);
        EXPECT_EQ(r.version, kSaveVersion);
        EXPECT_STREQ(r.scriptName, "open");
        EXPECT_EQ(r.vars[0], 0);
        EXPECT_EQ(r.flags[5], 0);
        EXPECT_EQ(r.flags[1023], keep ? 2 : 0);
        EXPECT_EQ(r.flags[1024], 3);
        EXPECT_EQ(r.flags[2000], 1);
        EXPECT_EQ(r.flags[2047], 4);
        EXPECT_EQ(r.backlogCount, 0);
        EXPECT_EQ(r.bgmName[0], 0);
        EXPECT_FALSE(std::filesystem::exists("Save700.dat"));
    }
}

TEST_F(SystemScreensTest, AutomaticPlayerStartsAGameThenQuits) {
    EXPECT_EQ(AutoTitlePick(), kTitleNewGame);
    Play({[] { g_titlePick = AutoTitlePick(); }});
    RunTitleMenu(*script_);
    EXPECT_STREQ(g_saveData.scriptName, "open");
    EXPECT_EQ(AutoTitlePick(), kTitleQuit);  // a game was started in this run
}

TEST_F(SystemScreensTest, PartlySeenThumbnailCountsAndOpensOnTheSeenPicture) {
    Content("[CgGallery]\n1, 1, pa, 1101\n1, 1, pb, 1102\n1, 2, pc, 1103\n");
    const auto& cell = Galleries().cg[0][0];
    ASSERT_EQ(cell.size(), 2u);
    struct Case { int seenA, seenB; const char* count; std::vector<int> seen; } cases[] = {
        {0, 0, "", {}}, {0, 1, "1/2", {1}}, {1, 0, "1/2", {0}}, {1, 1, "", {0, 1}},
    };
    for (const Case& c : cases) {
        g_saveData.flags[1101] = c.seenA;
        g_saveData.flags[1102] = c.seenB;
        EXPECT_EQ(VariantCount(cell, g_saveData), c.count);
        EXPECT_EQ(SeenVariants(cell, g_saveData), c.seen);
    }

    // In the gallery: the count under the thumbnail, and a click shows the
    // second picture, the only one seen.
    for (const char* name : {"pa", "pb", "pc"}) Picture(name, 800, 600);
    g_saveData.flags[1101] = 0;
    g_saveData.flags[1102] = 1;
    std::string label, shown;
    bool cellOpen = false, lockedShown = false;
    Play({
        [&] {
            label = Slot(170) && Slot(170)->IsText() ? Slot(170)->Text() : "";
            cellOpen = Slot(150)->HasContent() && Slot(150)->CurrentFrame() == 1;
            lockedShown = Slot(151)->HasContent() && Slot(151)->CurrentFrame() == 0;
            g_main.mouseX = GalleryCellX(0) + 10;
            g_main.mouseY = GalleryCellY(0, false) + 10;
            Press(kInputDecide);
        },
        [&] {
            shown = Slot(0) && Slot(0)->HasContent() ? Slot(0)->FileName() : "";
            Press(kInputDecide);  // the last seen picture: back to the gallery
        },
        [] { Press(kInputCancel); },
    });
    EXPECT_EQ(RunGallery(*script_, kGalleryCg), kGalleryToTitle);
    EXPECT_EQ(label, "1/2");
    EXPECT_TRUE(cellOpen);
    EXPECT_TRUE(lockedShown);
    EXPECT_NE(shown.find("pb"), std::string::npos) << shown;
    EXPECT_TRUE(actions_.empty());
}

TEST_F(SystemScreensTest, RightClickInAGalleryReturnsToTheTitle) {
    Picture("_MnBack02", 800, 600);
    for (const char* name : {"_OmMnCg", "_OmMnKs", "_OmMnMu", "_OmMnCh", "_OmMnVo", "_OmCgBack",
                             "_OmKsBack"})
        Picture(name, 200, 40);
    std::vector<std::string> screens;
    auto note = [&] { screens.push_back(Back()); };
    Play({
        [&] { note(); Press(kInputDown); },  // the extras menu: pictures
        [&] { note(); Press(kInputDown); },  // recollections
        [&] { note(); Press(kInputDecide); },
        [&] { note(); Press(kInputCancel); },  // in the gallery
        [&] { note(); },                       // must not come: the title is next
    });
    RunExtrasMenu(*script_);
    EXPECT_EQ(screens, (std::vector<std::string>{"cg\\_MnBack02.bmp", "cg\\_MnBack02.bmp",
                                         "cg\\_MnBack02.bmp", "cg\\_OmKsBack.bmp"}));
    EXPECT_EQ(actions_.size(), 1u);
}

TEST_F(SystemScreensTest, RecollectionRunsAsAReplayAndLeavesTheLiveRecordAlone) {
    // The scene writes what it saw into F1023, the one flag that comes back:
    // F5 (cleared for the scene?), then K and L.
    WriteScript("sc", "F1023=F5\r\nF1023*=10\r\nF1023+=K\r\nF1023*=10\r\nF1023+=L\r\n"
                      "A=77\r\nF5=9\r\nF1500=1\r\nbgm1 nothing\r\nkaisou_end\r\nA=55\r\n");
    g_saveData.flags[5] = 3;
    g_saveData.vars[0] = 1;
    g_saveData.backlogCount = 4;
    auto before = std::make_unique<tagSAVE_DATA>(g_saveData);
    PlayScene(*script_, "sc", 2, true);
    EXPECT_EQ(g_saveData.flags[1023], 12);  // F5 was 0, K = 1, L = 2
    g_saveData.flags[1023] = before->flags[1023];
    EXPECT_EQ(std::memcmp(&g_saveData, before.get(), sizeof g_saveData), 0);
    EXPECT_EQ(g_script, script_.get());
    EXPECT_TRUE(script_->systemScreenRunning);  // no saving until the next load
    // The recall scene of a load changes nothing of the record at all.
    PlayScene(*script_, "sc", 2, false);
    EXPECT_EQ(std::memcmp(&g_saveData, before.get(), sizeof g_saveData), 0);
    // A scene that simply ends ends the replay, without the end-of-script
    // report.
    WriteScript("plain", "A=3\r\nF1023=2\r\n");
    testHost().scriptErrors.clear();
    PlayScene(*script_, "plain", 0, true);
    EXPECT_EQ(g_saveData.flags[1023], 2);
    EXPECT_TRUE(Errors().empty()) << ErrorText(0);
}

TEST_F(SystemScreensTest, SceneRecordClearsThePlayThroughAndSetsTheReplayVariables) {
    auto live = std::make_unique<tagSAVE_DATA>();
    FreshRecord(*live);
    live->flags[0] = live->flags[1023] = 5;
    live->flags[1024] = live->flags[2000] = 6;
    live->backlogCount = 3;
    live->backlog[0].text[0] = 'x';
    std::snprintf(live->layerNames[0], 64, "%s", "bg01");
    std::snprintf(live->se5Name, 64, "%s", "rain");
    auto scene = std::make_unique<tagSAVE_DATA>();
    BuildSceneRecord(*live, "as-002h", -7, *scene);
    EXPECT_STREQ(scene->scriptName, "as-002h");
    EXPECT_EQ(scene->flags[0], 0);
    EXPECT_EQ(scene->flags[1023], 0);
    EXPECT_EQ(scene->flags[1024], 6);
    EXPECT_EQ(scene->flags[2000], 6);
    EXPECT_EQ(scene->flags[kFlagRetWaits], 1);
    EXPECT_EQ(scene->flags[2045], 1);
    EXPECT_EQ(scene->backlogCount, 0);
    EXPECT_EQ(scene->backlog[0].text[0], 0);
    EXPECT_EQ(scene->layerNames[0][0], 0);
    EXPECT_EQ(scene->se5Name[0], 0);
    EXPECT_EQ(scene->vars['K' - 'A'], 1);
    EXPECT_EQ(scene->vars['L' - 'A'], -7);
}

TEST_F(SystemScreensTest, HostileContentRowsAreClampedOrDropped) {
    std::string longName(64, 'n');
    ContentFile f;
    f.Parse("[CgGallery]\n"
            "0, 1, a, 1101\n6, 1, a, 1101\n1, 0, a, 1101\n1, 21, a, 1101\n"  // page and cell out of range
            "1, 1, a, 2048\n1, 1, a, -1\n1, 1, a, x\n1, 1, , 1101\n"           // flag, name
            "1, 1, " + longName + ", 1101\n1, 1, ../a, 1101\n1, 1, a\\b, 1101\n"
            "1, 1, 99999999999999999999, 1101\n"                                  // a name that is a number is a name
            "5, 20, last, 2047\n"
            "[SceneGallery]\n1601, s1, 1\n-5, s2, 1\n1602, s3, big\n1603, s4, 99999999999\n1604, , 1\n"
            "[MusicGallery]\n1801, -100, 700, m1\n1802, 99999999999, -99999999999, m2\n1803, x, 1, m3\n"
            "1804, 10, 10\n"
            "[VoiceGallery]\n1901, 5, 5, v1\n"
            "[TitleMusic]\n\n, x\ntitle01\n");
    GalleryTables t = BuildGalleryTables(f);
    ASSERT_EQ(t.cg[0][0].size(), 1u);
    EXPECT_EQ(t.cg[0][0][0].picture, "99999999999999999999");
    ASSERT_EQ(t.cg[4][19].size(), 1u);
    EXPECT_EQ(t.cg[4][19][0].flag, 2047);
    int cells = 0;
    for (auto& page : t.cg)
        for (auto& cell : page) cells += cell.empty() ? 0 : 1;
    EXPECT_EQ(cells, 2);
    ASSERT_EQ(t.scenes.size(), 1u);
    EXPECT_EQ(t.scenes[0].script, "s1");
    ASSERT_EQ(t.music.size(), 2u);
    EXPECT_EQ(t.music[0].x, 0);
    EXPECT_EQ(t.music[0].y, 599);
    EXPECT_EQ(t.music[1].x, 799);
    EXPECT_EQ(t.music[1].y, 0);
    EXPECT_EQ(t.voices.size(), 1u);
    EXPECT_TRUE(t.charas.empty());
    EXPECT_EQ(t.titleBgm, "title01");

    // Too many rows: 14 variants a thumbnail, 20 scenes, 16 tracks, 9 voices.
    std::string many = "[CgGallery]\n";
    for (int i = 0; i < 30; ++i) many += "2, 3, p" + std::to_string(i) + ", 1101\n";
    many += "[CharaGallery]\n";
    for (int i = 0; i < 30; ++i) many += "1701, c, " + std::to_string(i) + "\n";
    many += "[MusicGallery]\n";
    for (int i = 0; i < 30; ++i) many += "1801, 1, 1, m\n";
    many += "[VoiceGallery]\n";
    for (int i = 0; i < 30; ++i) many += "1901, 1, 1, v\n";
    ContentFile g;
    g.Parse(many);
    t = BuildGalleryTables(g);
    EXPECT_EQ(t.cg[1][2].size(), 14u);
    EXPECT_EQ(t.cg[1][2].back().picture, "p13");
    EXPECT_EQ(t.charas.size(), 20u);
    EXPECT_EQ(t.music.size(), 16u);
    EXPECT_EQ(t.voices.size(), 9u);
    // Sections that are absent keep the built-in rows.
    ContentFile none;
    t = BuildGalleryTables(none);
    ASSERT_EQ(t.cg[0][0].size(), 2u);
    EXPECT_EQ(t.cg[0][0][1].picture, "evet0202");
    EXPECT_EQ(t.cg[0][0][1].flag, 1102);
    ASSERT_EQ(t.scenes.size(), 1u);
    EXPECT_EQ(t.scenes[0].script, "as-002h");
    EXPECT_EQ(t.scenes[0].flag, 1601);
    EXPECT_TRUE(t.titleBgm.empty());
}

}  // namespace
}  // namespace talex::test
