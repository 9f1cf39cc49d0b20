// The start-up sequence, the close query and the return to the title, driven
// through the test host.
#include <gtest/gtest.h>

#include "app/Engine.h"
#include "files/ArcFile.h"
#include "graphics/DIB.h"
#include "graphics/DIBSprite.h"
#include "platform/Config.h"
#include "platform/Globals.h"
#include "script/Script.h"
#include "record/SaveData.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

using namespace talex;
using talex::test::TempDir;
using talex::test::testHost;

namespace {

// An archive with no entries: a valid 16-byte header.
const std::string kEmptyArchive(16, '\0');

// scr.dat and cg.dat are always written. The sound archive and the opening script are optional, so
// a failure case can leave out exactly one of them.
void WriteGame(const TempDir& dir, bool withScript = true, bool withWav = true) {
    dir.Write("scr.dat", kEmptyArchive);
    dir.Write("cg.dat", kEmptyArchive);
    if (withWav) dir.Write("wav.dat", kEmptyArchive);
    if (withScript) dir.Write("scr/open.scr", "N; title\r\n");
}

Engine::Options Opts(const TempDir& dir, std::vector<std::string> args = {}) {
    Engine::Options o;
    o.gameDir = dir.path();
    o.args = std::move(args);
    return o;
}

// Joins each message box into "caption | text", so a whole sequence of boxes compares in one
// assertion.
std::vector<std::string> BoxTexts() {
    std::vector<std::string> t;
    for (const auto& b : testHost().boxes) t.push_back(b.caption + " | " + b.text);
    return t;
}

// Saves the working folder before each test and returns to it afterwards. The loops below also
// chdir back after every case, because a started engine can leave the process in the game folder.
class EngineTest : public ::testing::Test {
protected:
    void SetUp() override {
        char buf[4096];
        cwd_ = getcwd(buf, sizeof buf);
    }
    // The (void)! discards chdir's result without an unused-result warning.
    void TearDown() override { (void)!chdir(cwd_.c_str()); }
    std::string cwd_;
};

}  // namespace

// The two quick-save files are deleted whatever their case, while Save001.dat survives. A normal
// start shows no box and loads "open". Destroy must clear the global script and archive pointers.
TEST_F(EngineTest, StartsAGameFolderAndDeletesTheQuickSaves) {
    TempDir dir;
    WriteGame(dir);
    // Brought over from a folder where case does not count.
    dir.Write("SAVE800.DAT", "x");
    dir.Write("save900.dat", "x");
    dir.Write("Save001.dat", "x");
    Engine e(Opts(dir));
    e.Construct();
    EXPECT_FALSE(dir.Exists("SAVE800.DAT"));
    EXPECT_FALSE(dir.Exists("save900.dat"));
    EXPECT_TRUE(dir.Exists("Save001.dat"));
    ASSERT_TRUE(e.StartUp());
    EXPECT_TRUE(BoxTexts().empty());
    EXPECT_EQ(testHost().caption, "トワイリヨ");
    EXPECT_STREQ(g_saveData.scriptName, "open");
    EXPECT_EQ(g_saveData.version, 600);
    e.Destroy();
    EXPECT_EQ(g_script, nullptr);
    EXPECT_EQ(g_scrArc, nullptr);
}

// With the debug word, start-up succeeds with no archives and no script and shows no box, and the
// quick save is kept.
TEST_F(EngineTest, DebugModeKeepsQuickSavesAndIsSilent) {
    TempDir dir;  // no archives, no script
    dir.Write("Save800.dat", "x");
    Engine e(Opts(dir, {"OpenDebugMode"}));
    e.Construct();
    EXPECT_TRUE(g_debugMode);
    EXPECT_TRUE(dir.Exists("Save800.dat"));
    EXPECT_TRUE(e.StartUp());
    EXPECT_TRUE(BoxTexts().empty());
    e.Destroy();
}

// Each case removes one thing the start needs. The start must fail as fatal, set quit and show
// exactly the expected box. CloseQuery then returns true and adds no second box.
TEST_F(EngineTest, StartUpFailures) {
    const struct {
        const char* name;
        bool script, wav, folderMissing;
        std::vector<std::string> boxes;
    } cases[] = {
        {"no script", false, true, false,
         {"TALEX ver 2.70 | シナリオが初期化できません"}},
        {"no wav.dat and no disc", true, false, false,
         {"TALEX ver 2.70 | データファイルが読めません\nwav.dat"}},
        {"no game folder", true, true, true, {"TALEX ver 2.70 | フォルダが変更できません"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testHost().Reset();
        TempDir dir;
        WriteGame(dir, c.script, c.wav);
        Engine::Options o = Opts(dir);
        // Points the game folder at a subfolder that was never created.
        if (c.folderMissing) o.gameDir = dir / "missing";
        Engine e(o);
        e.Construct();
        EXPECT_FALSE(e.StartUp());
        EXPECT_TRUE(e.FatalStartFailure());
        EXPECT_TRUE(g_main.quit);
        EXPECT_EQ(BoxTexts(), c.boxes);
        // A fatal start-up closes without asking.
        EXPECT_TRUE(e.CloseQuery());
        EXPECT_EQ(BoxTexts(), c.boxes);
        e.Destroy();
        (void)!chdir(cwd_.c_str());
    }
}

// Each desktop misses one limit: depth 8, width 799 or height 599. Each one gets the same single
// box and a close request to the host.
TEST_F(EngineTest, SmallOrShallowDesktopIsRefused) {
    for (auto [w, h, d] : {std::tuple{1024, 768, 8}, {799, 600, 32}, {800, 599, 32}}) {
        testHost().Reset();
        testHost().desktopW = w;
        testHost().desktopH = h;
        testHost().desktopDepth = d;
        TempDir dir;
        WriteGame(dir);
        Engine e(Opts(dir));
        e.Construct();
        EXPECT_FALSE(e.StartUp());
        EXPECT_EQ(BoxTexts(), std::vector<std::string>{
                                  "TALEX ver 2.70 | デスクトップを 800 × 600 ハイカラー以上にして下さい"});
        EXPECT_TRUE(testHost().closeRequested);
        e.Destroy();
        (void)!chdir(cwd_.c_str());
    }
}

// Answering No keeps running and writes no settings. Answering Yes sets quit and writes the
// changed Se volume after Bgm. Once quit is set, a further CloseQuery returns true without a new
// box.
TEST_F(EngineTest, CloseQueryAsksAndWritesTheSettingsOnYes) {
    TempDir dir;
    WriteGame(dir);
    Engine e(Opts(dir));
    e.Construct();
    ASSERT_TRUE(e.StartUp());
    testHost().answers = {MsgResult::No};
    EXPECT_FALSE(e.CloseQuery());
    EXPECT_FALSE(g_main.quit);
    EXPECT_FALSE(dir.Exists("talex.ini"));
    ASSERT_EQ(testHost().boxes.size(), 1u);
    EXPECT_EQ(testHost().boxes[0].caption, "確認");
    EXPECT_EQ(testHost().boxes[0].text, "本当に終了してもよろしいですか？");

    testHost().answers = {MsgResult::Yes};
    g_config.volSe = 33;
    EXPECT_TRUE(e.CloseQuery());
    EXPECT_TRUE(g_main.quit);
    EXPECT_NE(dir.Read("talex.ini").find("[Volume]\r\nBgm=100\r\nSe=33\r\n"), std::string::npos);
    // Once quitting, closing asks nothing more.
    EXPECT_TRUE(e.CloseQuery());
    EXPECT_EQ(testHost().boxes.size(), 2u);
    e.Destroy();
    // g_config is global, so it is reset here to keep the changed volume out of later tests.
    g_config = Config();
}

// The first TitleClick is answered No and the second Yes; only the Yes sets titleReturn.
// ReturnToTitle must stop the fast-forward, reload "open", and clear the flags and layer names
// while leaving vars untouched.
TEST_F(EngineTest, ReturnToTitleClearsFlagsAndReloadsTheTitle) {
    TempDir dir;
    WriteGame(dir);
    Engine e(Opts(dir));
    e.Construct();
    ASSERT_TRUE(e.StartUp());
    testHost().answers = {MsgResult::No, MsgResult::Yes};
    e.TitleClick();
    EXPECT_FALSE(g_main.titleReturn);
    e.TitleClick();
    EXPECT_TRUE(g_main.titleReturn);
    std::strcpy(g_saveData.scriptName, "day1");
    g_saveData.flags[5] = 1;
    g_saveData.flags[2047] = 1;
    std::strcpy(g_saveData.layerNames[0], "bg01");
    g_saveData.vars[0] = 7;
    g_script->StartFastForward();  // the player was skipping to the next choice
    e.ReturnToTitle();
    EXPECT_FALSE(g_main.titleReturn);
    EXPECT_FALSE(g_script->FastForward());
    EXPECT_STREQ(g_saveData.scriptName, "open");
    EXPECT_EQ(g_saveData.flags[5], 0);
    EXPECT_EQ(g_saveData.flags[2047], 0);
    EXPECT_EQ(g_saveData.layerNames[0][0], 0);
    EXPECT_EQ(g_saveData.vars[0], 7);  // variables are not part of the title reset
    e.Destroy();
}

// The opening script is written here with four assignments that set A to D. The step count must
// equal the limit exactly. With limit 3, vars become 1, 2, 3 and D stays 0; with limit 0, no
// statement runs.
TEST_F(EngineTest, StepLimitCountsStatements) {
    for (long limit : {0L, 1L, 3L}) {
        SCOPED_TRACE(limit);
        testHost().Reset();
        TempDir dir;
        WriteGame(dir, false);
        dir.Write("scr/open.scr", "NA=1\r\nB=2\r\nC=3\r\nD=4\r\n");
        Engine::Options o = Opts(dir);
        o.maxSteps = limit;
        Engine e(o);
        e.Construct();
        ASSERT_TRUE(e.StartUp());
        e.RunLoop();
        EXPECT_EQ(e.StepsRun(), limit);
        // Statements run in order: the limit decides how many letters are set.
        for (int i = 0; i < 4; ++i) EXPECT_EQ(g_saveData.vars[i], i < limit ? i + 1 : 0) << i;
        e.Destroy();
        (void)!chdir(cwd_.c_str());
    }
}

// Only the iso9660 and udf lines are kept, and the \040 in a mount path becomes a space. A file
// that does not exist gives an empty list.
TEST(OpticalMounts, ListsOnlyDiscFileSystems) {
    TempDir dir;
    dir.Write("mounts",
              "/dev/vda / ext4 rw 0 0\n"
              "/dev/sr0 /media/cdrom0 iso9660 ro 0 0\n"
              "/dev/sr1 /media/My\\040Disc udf ro 0 0\n"
              "tmpfs /tmp tmpfs rw 0 0\n");
    EXPECT_EQ(OpticalMountPoints(dir / "mounts"),
              (std::vector<std::string>{"/media/cdrom0", "/media/My Disc"}));
    EXPECT_TRUE(OpticalMountPoints(dir / "none").empty());
}

// A 4x3 picture with one known pixel is saved under an upper-case .BMP name. In both modes, sprite
// 0 exists and the missing wav is passed along with the picture. Only debug mode loads the
// picture, and the pixel then reaches the back buffer; the top byte is masked off.
TEST_F(EngineTest, DroppedPicturesLoadInDebugModeOnly) {
    TempDir dir;
    WriteGame(dir);
    {
        CDIBitmap pic;
        ASSERT_TRUE(pic.Create(4, 3, 1, true));
        pic.Pixels(0)[0] = 0xFF336699;
        ASSERT_TRUE(pic.SaveBmp(dir / "Drop.BMP", 0, 0, false));
    }
    for (bool debug : {false, true}) {
        Engine e(Opts(dir, {debug ? "OpenDebugMode" : "CloseDebugMode"}));
        e.Construct();
        ASSERT_TRUE(e.StartUp());
        e.DropFiles({dir / "Drop.BMP", dir / "missing.wav"});
        ASSERT_NE(g_sprites[0], nullptr);
        EXPECT_EQ(g_sprites[0]->HasContent(), debug);
        if (debug) {
            EXPECT_EQ(g_screen->BackBuffer()->Pixels(0)[0] & 0xFFFFFF, 0x336699u);
        }
        e.Destroy();
        (void)!chdir(cwd_.c_str());
    }
}

// Save700.dat is written when leaving either by ReturnToTitle or by a Yes to CloseQuery, but never
// while the script is "open" in any case. When it is written, it holds a raw tagSAVE_DATA whose
// checksum matches RecordChecksum.
TEST_F(EngineTest, ResumeSlotIsWrittenOutsideTheTitleOnly) {
    for (const char* script : {"open", "OPEN", "day1"}) {
        SCOPED_TRACE(script);
        for (bool viaTitle : {false, true}) {
            testHost().Reset();
            TempDir dir;
            WriteGame(dir);
            Engine e(Opts(dir));
            e.Construct();
            ASSERT_TRUE(e.StartUp());
            std::strcpy(g_saveData.scriptName, script);
            g_saveData.vars[1] = 77;
            if (viaTitle) {
                e.ReturnToTitle();
            } else {
                testHost().answers = {MsgResult::Yes};
                ASSERT_TRUE(e.CloseQuery());
            }
            bool expected = std::string(script) == "day1";
            EXPECT_EQ(dir.Exists("Save700.dat"), expected);
            if (expected) {
                std::string bytes = dir.Read("Save700.dat");
                ASSERT_EQ(bytes.size(), sizeof(tagSAVE_DATA));
                const auto* saved = reinterpret_cast<const tagSAVE_DATA*>(bytes.data());
                EXPECT_EQ(saved->checksum, RecordChecksum(*saved));
                EXPECT_STREQ(saved->scriptName, "day1");
                EXPECT_EQ(saved->vars[1], 77);
            }
            e.Destroy();
            (void)!chdir(cwd_.c_str());
        }
    }
}

// The third argument of LoadScript loads day1 either at top level or nested. Only a top-level
// script with no system screen running gets the resume save.
TEST_F(EngineTest, ResumeSlotIsNotWrittenForNestedScriptsOrSystemScreens) {
    const struct {
        const char* name;
        bool topLevel, systemScreen, written;
    } cases[] = {
        {"game at top level", true, false, true},
        {"nested script", false, false, false},
        {"system screen running", true, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testHost().Reset();
        TempDir dir;
        WriteGame(dir);
        dir.Write("scr/day1.scr", "N; day one\r\n");
        Engine e(Opts(dir));
        e.Construct();
        ASSERT_TRUE(e.StartUp());
        ASSERT_TRUE(g_script->LoadScript("scr\\day1.scr", &g_saveData, c.topLevel));
        std::strcpy(g_saveData.scriptName, "day1");
        g_script->systemScreenRunning = c.systemScreen;
        testHost().answers = {MsgResult::Yes};
        ASSERT_TRUE(e.CloseQuery());
        EXPECT_EQ(dir.Exists("Save700.dat"), c.written);
        e.Destroy();
        (void)!chdir(cwd_.c_str());
    }
}

// The three steps run A=5 and reach the idle. The fourth step's wait sees titleReturn and resets
// the script name to "open". The save written by ReturnToTitle still holds "day1" and A=5, so it
// must be taken before that reset.
TEST_F(EngineTest, ResumeSaveSurvivesTheWaitThatClearsTheRecord) {
    // The return to the title is usually noticed by a wait, which clears the
    // record before the run loop returns to the title: the resume save must
    // be taken first.
    TempDir dir;
    WriteGame(dir);
    dir.Write("scr/day1.scr", "NA=5\r\n");
    Engine e(Opts(dir));
    e.Construct();
    ASSERT_TRUE(e.StartUp());
    ASSERT_TRUE(g_script->LoadScript("scr\\day1.scr", &g_saveData, true));
    std::strcpy(g_saveData.scriptName, "day1");
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(g_script->Step());  // A=5, then the idle at the end
    g_main.titleReturn = true;
    ASSERT_TRUE(g_script->Step());  // the idle's wait sees the request
    EXPECT_STREQ(g_saveData.scriptName, "open");
    e.ReturnToTitle();
    std::string bytes = dir.Read("Save700.dat");
    ASSERT_EQ(bytes.size(), sizeof(tagSAVE_DATA));
    const auto* saved = reinterpret_cast<const tagSAVE_DATA*>(bytes.data());
    EXPECT_STREQ(saved->scriptName, "day1");
    EXPECT_EQ(saved->vars[0], 5);
    e.Destroy();
}

// The game folder has no wav.dat, and the host's driveChoice is -1. IMAGE/Wav.dat, with its
// mixed-case name, is enough for a start without any box.
TEST_F(EngineTest, WithoutADiscTheSoundsComeFromTheImageFolder) {
    TempDir dir;
    WriteGame(dir, true, false);
    dir.Write("IMAGE/Wav.dat", kEmptyArchive);
    testHost().driveChoice = -1;
    Engine e(Opts(dir));
    e.Construct();
    EXPECT_TRUE(e.StartUp());
    EXPECT_TRUE(BoxTexts().empty());
    e.Destroy();
}
