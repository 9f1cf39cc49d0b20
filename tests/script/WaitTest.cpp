// The wait primitives, the play modes and the commands wait and sleep, on
// the test host's virtual clock (each present is one 16 ms frame).
#include <clocale>
#include <filesystem>
#include <functional>

#include "ScriptFixture.h"
#include "graphics/PictureBuilder.h"

namespace talex::test {
namespace {

// A test host whose Ctrl key can be held and whose window can lose focus.
class KeyHost : public TestHost {
public:
    bool ctrl = false;
    bool active = true;
    int pumps = 0;
    std::function<void()> onPump;
    bool IsCtrlDown() override { return ctrl; }
    bool IsActive() override { return active; }
    void PumpMessages() override {
        ++pumps;
        if (onPump) onPump();
    }
};

class WaitTest : public ScriptTest {
protected:
    // Runs one wait or sleep statement; answers the milliseconds it took.
    uint64_t Timed(const std::string& statement) {
        WriteScript("main", statement + "\r\nZ=1");
        EXPECT_TRUE(Load("main"));
        uint64_t start = clock().Ticks();
        EXPECT_TRUE(script_->Step());
        return clock().Ticks() - start;
    }
};

TEST_F(WaitTest, Durations) {
    struct Case {
        const char* statement;
        uint64_t atLeast;
    } cases[] = {{"wait 1.5", 1500}, {"wait 2", 2000}, {"sleep 0.25", 250}, {"sleep 1", 1000}};
    for (const Case& c : cases) {
        uint64_t took = Timed(c.statement);
        EXPECT_GE(took, c.atLeast) << c.statement;
        EXPECT_LT(took, c.atLeast + 17) << c.statement;  // one frame at most beyond
    }
    EXPECT_TRUE(Errors().empty());
}

TEST_F(WaitTest, SecondsDoNotDependOnTheLocale) {
    // A desktop whose locale writes decimals with a comma still reads "1.5"
    // as one and a half seconds.
    std::string old = std::setlocale(LC_NUMERIC, nullptr);
    const char* found = nullptr;
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name)) {
            found = name;
            break;
        }
    if (!found) GTEST_SKIP() << "no locale with a decimal comma is installed";
    uint32_t took = Timed("sleep 1.5");
    std::setlocale(LC_NUMERIC, old.c_str());
    EXPECT_GE(took, 1500u) << found;
    EXPECT_LT(took, 1517u) << found;
}

// Waits beyond a day, and durations past 32 bits of milliseconds, are
// reported and end after one day instead of never.
TEST_F(WaitTest, WaitsLongerThanADayAreReportedAndCutToADay) {
    KeyHost host;
    SetHost(&host);
    SetClock(&host);
    host.onPump = [&] { host.now += 60 * 60 * 1000; };  // an hour a pass keeps the test short
    const uint64_t day = 24ull * 60 * 60 * 1000;
    for (const char* statement :
         {"sleep 4294968", "wait 2147483647", "wait 99999999999999999999.0", "sleep 86401"}) {
        host.scriptErrors.clear();
        WriteScript("main", std::string(statement) + "\r\nZ=1");
        ASSERT_TRUE(Load("main"));
        uint64_t start = host.now;
        EXPECT_TRUE(script_->Step()) << statement;
        uint64_t took = host.now - start;
        EXPECT_GE(took, day) << statement;
        EXPECT_LE(took, day + 2 * 60 * 60 * 1000) << statement;
        ASSERT_EQ(host.scriptErrors.size(), 1u) << statement;
        EXPECT_NE(host.scriptErrors[0][2].find("パラメータが不正"), std::string::npos)
            << host.scriptErrors[0][2];
    }
    host.scriptErrors.clear();
    WriteScript("main", "sleep 86400\r\nZ=1");  // exactly a day is allowed
    ASSERT_TRUE(Load("main"));
    EXPECT_TRUE(script_->Step());
    EXPECT_TRUE(host.scriptErrors.empty());
    SetHost(&testHost());
    SetClock(&testHost());
}

TEST_F(WaitTest, AFailedCompositionEndsTheWait) {
    // A screen without its back buffer cannot be composed; the clock moves
    // with every pump, since nothing is presented.
    KeyHost host;
    SetHost(&host);
    SetClock(&host);
    host.onPump = [&] { host.now += 16; };
    CDIB broken;
    g_screen = &broken;
    WriteScript("main", "wait 1\r\nZ=1");
    ASSERT_TRUE(Load("main"));
    EXPECT_FALSE(script_->Step());
    EXPECT_LT(host.now, 1000u);
    g_screen = screen_.get();
    SetHost(&testHost());
    SetClock(&testHost());
}

TEST_F(WaitTest, RedrawsLeaveTheScreenToAMovie) {
    // A movie's picture in the back buffer; the scene would compose to black.
    uint32_t* px = UncountedPixels(*g_screen->BackBuffer(), 0);
    px[0] = px[800 * 600 - 1] = 0xFF123456;
    g_main.paintSuppressed = true;
    int before = testHost().presents;
    EXPECT_TRUE(script_->Redraw());
    EXPECT_EQ(px[0], 0xFF123456u);
    EXPECT_EQ(px[800 * 600 - 1], 0xFF123456u);
    EXPECT_EQ(testHost().presents, before);
    g_main.paintSuppressed = false;
    EXPECT_TRUE(script_->Redraw());
    EXPECT_NE(px[0], 0xFF123456u);
}

TEST_F(WaitTest, WaitCancelSkipsWaitButNotSleep) {
    g_config.waitCancel = true;
    EXPECT_EQ(Timed("wait 2"), 0u);
    EXPECT_GE(Timed("sleep 2"), 2000u);
}

TEST_F(WaitTest, ClickDuringWait) {
    struct Case {
        bool clickCancel;
        const char* statement;
        bool endsEarly, consumed;
    } cases[] = {
        {false, "wait 1", false, true},
        {true, "wait 1", true, true},
        {true, "sleep 1", false, false},  // the click stays for the next wait
    };
    for (const Case& c : cases) {
        g_config.clickCancel = c.clickCancel;
        g_saveData.vars['C' - 'A'] = 0;
        script_->SetAutoMode(true);
        script_->SetSkipMode(false);
        g_inputPressed = kInputDecide;
        uint64_t took = Timed(c.statement);
        EXPECT_EQ(took < 1000, c.endsEarly) << c.statement << took;
        EXPECT_EQ(Var('C'), c.consumed ? 1 : 0) << c.statement;
        EXPECT_EQ(g_inputPressed == 0, c.consumed) << c.statement;
        EXPECT_EQ(script_->AutoMode(), !c.consumed) << c.statement;
    }
}

TEST_F(WaitTest, CtrlAndSkipModeEndWaitsButNotSleeps) {
    KeyHost keys;
    SetHost(&keys);
    SetClock(&keys);
    keys.ctrl = true;
    EXPECT_LT(Timed("wait 1"), 20u);
    EXPECT_GE(Timed("sleep 1"), 1000u);
    EXPECT_NE(g_inputHeld & kInputCtrl, 0u);
    // Losing the focus clears Ctrl in the held mask.
    keys.active = false;
    script_->Pump();
    EXPECT_EQ(g_inputHeld & kInputCtrl, 0u);
    keys.active = true;
    keys.ctrl = false;
    script_->SetSkipMode(true);
    EXPECT_LT(Timed("wait 1"), 20u);
    script_->SetSkipMode(false);
    // Auto mode ends an interruptible wait only with [Skip] Effect.
    script_->SetAutoMode(true);
    EXPECT_GE(Timed("wait 1"), 1000u);
    g_config.skipEffect = true;
    EXPECT_LT(Timed("wait 1"), 20u);
    SetHost(&testHost());
    SetClock(&testHost());
}

TEST_F(WaitTest, PumpClearsTheWheelBits) {
    g_inputHeld = kInputPageUp | kInputPageDown | kInputDecide;
    EXPECT_TRUE(script_->Pump());
    EXPECT_EQ(g_inputHeld, static_cast<uint32_t>(kInputDecide));
    g_main.quit = true;
    EXPECT_FALSE(script_->Pump());
}

TEST_F(WaitTest, FastForwardPassesWaitsAndEndsAtSleep) {
    script_->SkipToNextScript();
    EXPECT_TRUE(script_->FastForward());
    EXPECT_EQ(g_jumpLine, 32000);
    EXPECT_EQ(Timed("wait 5"), 0u);
    EXPECT_TRUE(script_->FastForward());
    // A load while a jump target is set makes it 1.
    EXPECT_EQ(g_jumpLine, 1);
    EXPECT_GE(Timed("sleep 1"), 1000u);
    EXPECT_FALSE(script_->FastForward());
}

TEST_F(WaitTest, CommaInADuration) {
    // The comma is reported; the value is then read as written: a term runs
    // on over a comma, while a leading comma is a bad value of one pass.
    struct Case {
        const char* statement;
        std::vector<std::string> reports;
        uint32_t atLeast, below;
    } cases[] = {
        {"wait 1,5", {"不正な文字があります 1,5"}, 1000, 1017},
        {"sleep ,5", {"不正な文字があります ,5", "パラメータが不正 ,5"}, 0, 20},
    };
    for (const Case& c : cases) {
        testHost().Reset();
        uint64_t took = Timed(c.statement);
        EXPECT_GE(took, c.atLeast) << c.statement;
        EXPECT_LT(took, c.below) << c.statement;
        EXPECT_EQ(ErrorTexts(), c.reports);
        EXPECT_TRUE(script_->Step());
        EXPECT_EQ(Var('Z'), 1);
    }
}

TEST_F(WaitTest, QuitAndTitleReturnEndWaits) {
    g_main.quit = true;
    EXPECT_EQ(Timed("wait 10"), 0u);
    g_main.quit = false;

    g_main.titleReturn = true;
    g_saveData.vars[0] = 5;
    g_reportScriptEnd = false;
    script_->SetAutoMode(true);
    EXPECT_LT(Timed("sleep 10"), 20u);
    EXPECT_TRUE(script_->Poll(false));
    EXPECT_TRUE(g_reportScriptEnd);
    EXPECT_FALSE(script_->AutoMode());
    EXPECT_EQ(Var('A'), 0);
    EXPECT_EQ(g_saveData.version, 600);
    EXPECT_STREQ(g_saveData.scriptName, "open");
}

TEST_F(WaitTest, SwitchingAModeOnTakesTheReturnIconAway) {
    CreateSprites();
    struct Case {
        void (CScript::*set)(bool);
        bool on, released;
    } cases[] = {
        {&CScript::SetAutoMode, true, true},
        {&CScript::SetSkipMode, true, true},
        {&CScript::SetAutoMode, false, false},
        {&CScript::SetSkipMode, false, false},
    };
    for (const Case& c : cases) {
        ASSERT_TRUE(g_sprites[79]->CreateBox(2, 2, 1, true));
        (script_.get()->*c.set)(c.on);
        EXPECT_EQ(g_sprites[79]->HasContent(), !c.released) << c.on;
    }
}

TEST_F(WaitTest, FastForwardShowsTheSkipIconUntilItEnds) {
    CreateSprites();
    std::filesystem::create_directory("cg");
    Bytes bmp = BuildBmp(1, 1, 24, 0, {}, {0, 0, 255, 0});
    WriteRaw("cg/_Skip.bmp", std::string(bmp.begin(), bmp.end()));
    script_->SkipToNextScript();
    EXPECT_TRUE(g_sprites[258]->HasContent());
    EXPECT_EQ(g_sprites[258]->Width(), 1);
    Timed("sleep 0.1");
    EXPECT_FALSE(script_->FastForward());
    EXPECT_FALSE(g_sprites[258]->HasContent());
    EXPECT_TRUE(Errors().empty());
    EXPECT_TRUE(testHost().boxes.empty());
}

TEST_F(WaitTest, PlayModeCaptions) {
    struct Rec : TestHost {
        std::vector<std::pair<std::string, std::string>> captions;
        void SetMenuCaption(const char* n, const std::string& c) override {
            captions.emplace_back(n, Cp932ToUtf8(c));
        }
    } rec;
    SetHost(&rec);
    script_->SetAutoMode(true);
    script_->SetAutoMode(false);
    script_->SetSkipMode(true);
    script_->SetSkipMode(false);
    SetHost(&testHost());
    EXPECT_EQ(rec.captions, (std::vector<std::pair<std::string, std::string>>{
                                {"MnSkip", "自動再生中(&A)"},
                                {"MnSkip", "自動再生(&A)"},
                                {"MnSkip2", "スキップ中(&S)"},
                                {"MnSkip2", "スキップ(&S)"}}));
}

}  // namespace
}  // namespace talex::test
