// The options dialog's model: what each control writes into the .ini, and
// what キャンセル and デフォルトに更新 do to the settings that act at once.
#include <gtest/gtest.h>

#include "app/IniFile.h"
#include "app/OptionModel.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "support/TempDir.h"
#include "graphics/DIBSprite.h"
#include "story/Choices.h"
#include "story/MessageWindow.h"
#include "support/TestHost.h"

using namespace talex;
using talex::test::TempDir;
using talex::test::testHost;

namespace {

// Copies g_config when constructed and writes it back when destroyed, so a test that changes the
// global settings, even one stopped early by a failed ASSERT, hands the next test the values it
// found.
struct ConfigGuard {
    Config saved = g_config;
    ~ConfigGuard() { g_config = saved; }
};

// One row of kCases: the control's name in the dialog's table, the text passed to
// OptionDialog::Set, and the section, key and text expected in the .ini after Ok.
struct Case {
    const char* control;
    const char* value;     // as the headless `option` line gives it
    const char* section;
    const char* key;
    const char* written;   // what the .ini holds after OK
};

// Every control of the dialog with a value other than its default, and the
// key that OK must write: sliders by position (the transition speed
// negated), radio buttons as their group's index, the refresh list as the rate.
const Case kCases[] = {
    {"TbMsgSpeed", "37", "Message", "Speed", "37"},
    {"CbReaded", "0", "Message", "Readed", "0"},
    {"TbReaded", "90", "Message", "ReadedLumi", "90"},
    {"TbReaded2", "91", "Message", "ReadedLumi2", "91"},
    {"RbMojiNorm", "1", "Message", "MojiType", "0"},
    {"RbMojiFukuro", "1", "Message", "MojiType", "1"},
    {"RbMojiNone", "1", "Message", "MojiType", "2"},
    {"RbRetLast", "1", "Message", "RetPosi", "0"},
    {"RbRetFix", "1", "Message", "RetPosi", "1"},
    {"TbSkipWait2", "11", "Skip2", "Wait", "11"},
    {"CbSkipCancel2", "0", "Skip2", "Cancel", "0"},
    {"CbSkipUnread2", "0", "Skip2", "Unread", "0"},
    {"TbSkipWait", "12", "Skip", "Wait", "12"},
    {"CbSkipVoice", "1", "Skip", "Voice", "1"},
    {"CbSkipEffect", "1", "Skip", "Effect", "1"},
    {"CbSkipCancel", "0", "Skip", "Cancel", "0"},
    {"CbSkipUnread", "0", "Skip", "Unread", "0"},
    {"CbSkipSelect", "0", "SkipSelect", "Unread", "0"},
    {"TbRed", "10", "Window", "Red", "10"},
    {"TbGreen", "20", "Window", "Green", "20"},
    {"TbBlue", "30", "Window", "Blue", "30"},
    {"TbAlpha", "40", "Window", "Alpha", "40"},
    {"RbWinDragNone", "1", "Window", "Drag", "0"},
    {"RbWinDragFree", "1", "Window", "Drag", "1"},
    {"RbWinDragUpDown", "1", "Window", "Drag", "2"},
    {"CbDispWin", "0", "Window", "Window", "0"},
    {"CbDispBoard", "0", "Window", "Board", "0"},
    {"CbDispIcon", "0", "Window", "Icon", "0"},
    {"CbGuide", "0", "Window", "Guide", "0"},
    {"CbBgmOn", "0", "Volume", "BgmOn", "0"},
    {"CbSeOn", "0", "Volume", "SeOn", "0"},
    {"CbVoOn", "0", "Volume", "VoOn", "0"},
    {"CbSeXOn", "0", "Volume", "SeXOn", "0"},
    {"TbBgm", "201", "Volume", "Bgm", "201"},
    {"TbSe", "202", "Volume", "Se", "202"},
    {"TbVoice", "203", "Volume", "Voice", "203"},
    {"TbSeX", "204", "Volume", "SeX", "204"},
    {"TbPan", "33", "Volume", "Pan", "33"},
    {"RbVoNorm", "1", "Voice", "Rate", "0"},
    {"RbVo2By", "1", "Voice", "Rate", "1"},
    {"RbVoT1", "1", "Voice", "Rate", "2"},
    {"RbVoT2", "1", "Voice", "Rate", "3"},
    {"CbNextVoice", "1", "Voice", "Next", "1"},
    {"CbGuideVoice", "0", "Voice", "Guide", "0"},
    {"CBoxGuide", "2", "Voice", "GuideNo", "2"},
    {"CbAllBgm", "1", "Bgm", "AllBgm", "1"},
    {"CbBgmDown", "0", "Bgm", "BgmDown", "0"},
    {"TbBgmDownRate", "5", "Bgm", "BgmDownRate", "5"},
    {"CbOverWriteCheck", "0", "Save", "OverWriteCheck", "0"},
    {"CbSamWin", "0", "Save", "SamWin", "0"},
    {"CbRecall", "1", "Save", "Recall", "1"},
    {"CbContext", "0", "Key", "Context", "0"},
    {"TbKeyRep", "7", "Key", "Repeat", "7"},
    {"CbEffCancel", "1", "Effect", "ClickCancel", "1"},
    {"CbWaitCancel", "1", "Effect", "WaitCancel", "1"},
    {"TbFade", "9", "Effect", "Speed", "-9"},
    {"TbBackLogLumi", "77", "Log", "Lumi", "77"},
    {"CbLogExit", "0", "Log", "Exit", "0"},
    {"CbLogCg", "0", "Log", "Cg", "0"},
    {"CbLogBgm", "0", "Log", "Bgm", "0"},
    {"CbLogVoice", "0", "Log", "Voice", "0"},
    {"RbLogIcon0", "1", "Log", "Icon", "0"},
    {"RbLogIcon1", "1", "Log", "Icon", "1"},
    {"RbLogWheel0", "1", "Log", "Wheel", "0"},
    {"RbLogWheel1", "1", "Log", "Wheel", "1"},
    {"RbTime0", "1", "Display", "Time", "0"},
    {"RbTime1", "1", "Display", "Time", "1"},
    {"RbTime2", "1", "Display", "Time", "2"},
    {"CbDispDate", "1", "Display", "Date", "1"},
    {"RbTimeTop", "1", "Display", "TimeTop", "0"},
    {"RbTimeDown", "1", "Display", "TimeTop", "1"},
    {"RbTimeTop2", "1", "Display", "TimeTop", "2"},
    {"RbTimeDown2", "1", "Display", "TimeTop", "3"},
    {"RbFps15", "1", "Display", "DrawWait", "0"},
    {"RbFps30", "1", "Display", "DrawWait", "1"},
    {"RbFps60", "1", "Display", "DrawWait", "2"},
    {"RbFpsNo", "1", "Display", "DrawWait", "3"},
    {"CBoxRefresh", "75", "Display", "Refresh", "75"},
    {"RbMovie0", "1", "Movie", "Play", "0"},
    {"RbMovie1", "1", "Movie", "Play", "1"},
    {"RbMovie2", "1", "Movie", "Play", "2"},
    {"CbNoActive", "1", "System", "NoActive", "1"},
    {"TbKoAlpha", "66", "Koukando", "Alpha", "66"},
    {"RbMouseNormal", "1", "Mouse", "Type", "0"},
    {"RbMouseUser", "1", "Mouse", "Type", "1"},
    {"EdMouseName", "cur/hand.ani", "Mouse", "Name", "cur/hand.ani"},
    {"TbNovelLumi", "55", "Novel", "NovelRate", "55"},
    {"TbNovelSpd", "8", "Novel", "NovelSpd", "8"},
    {"CbNovelDisp", "0", "Novel", "NovelDisp", "0"},
    {"CbNovelMoji", "0", "Novel", "NovelMoji", "0"},
    {"CbNovelPage", "1", "Novel", "NovelPage", "1"},
    {"CbRain1", "0", "Niji", "Rain1", "0"},
    {"CbRain2", "1", "Niji", "Rain2", "1"},
};

}  // namespace

// Each row starts from a fresh Config, an empty directory and a newly opened dialog, so no earlier
// row can leak into it; the key is read back as text, and "(missing)" shows a key that Ok did not
// write.
TEST(OptionModel, EachControlIsWrittenToItsKeyByOk) {
    ConfigGuard guard;
    // The host offers 60, 75 and 85, so the CBoxRefresh row's 75 is a rate it lists; only 60 is
    // left once the loop ends.
    testHost().rates = {60, 75, 85};
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.control);
        g_config = Config();
        TempDir dir;
        OptionDialog d;
        d.Open();
        // Radio cases: move the group away first, so the case itself counts.
        std::string error;
        // A radio row sets its button to "1", which may already be its group's choice; first
        // choosing some other button of the group, one with the same intField but a different
        // value, makes the row's own Set the one that decides what Ok writes.
        if (FindOptionControl(c.control)->kind == OptionKind::Radio) {
            for (const OptionControl& other : OptionControls())
                if (other.intField == FindOptionControl(c.control)->intField &&
                    other.value != FindOptionControl(c.control)->value) {
                    ASSERT_TRUE(d.Set(other.name, "1", error)) << error;
                    break;
                }
        }
        ASSERT_TRUE(d.Set(c.control, c.value, error)) << error;
        d.Ok(dir / "talex.ini", true);
        IniFile ini;
        ini.Load(dir / "talex.ini");
        EXPECT_EQ(ini.ReadString(c.section, c.key, "(missing)"), c.written);
    }
    testHost().rates = {60};
}

// Rows are matched to the controls the dialog lists, so a new control that carries a setting fails
// here until kCases has a row for it.
TEST(OptionModel, EveryControlWithASettingHasACase) {
    // A control added to the dialog without a row above is not tested.
    for (const OptionControl& c : OptionControls()) {
        // A control with none of the three field pointers holds no setting and needs no row.
        if (!c.intField && !c.boolField && !c.textField) continue;
        // The names are left out of kCases; EdName is checked in
        // CharacterRowsAndNamesAreWrittenPerRow.
        if (std::string(c.name) == "EdName" || std::string(c.name) == "EdFamily") continue;
        bool found = false;
        for (const Case& k : kCases) found |= std::string(k.control) == c.name;
        EXPECT_TRUE(found) << c.name;
    }
}

TEST(OptionModel, CharacterRowsAndNamesAreWrittenPerRow) {
    ConfigGuard guard;
    g_config = Config();
    TempDir dir;
    OptionDialog d;
    d.Open();
    std::string error;
    // CBoxChrVoice picks the character row that CbChrVoice and TbChrVol edit: row 3 gets its voice
    // off and volume 200, then row 4 gets volume 17 with its voice left on.
    ASSERT_TRUE(d.Set("CBoxChrVoice", "3", error)) << error;
    ASSERT_TRUE(d.Set("CbChrVoice", "0", error)) << error;
    ASSERT_TRUE(d.Set("TbChrVol", "200", error)) << error;
    ASSERT_TRUE(d.Set("CBoxChrVoice", "4", error)) << error;
    ASSERT_TRUE(d.Set("TbChrVol", "17", error)) << error;
    // The names keep what the name dialog keeps: two-byte characters, no
    // full-width space, at most three of them.
    ASSERT_TRUE(d.Set("EdName", Sj("ab太　郎次x四"), error)) << error;
    d.Ok(dir / "talex.ini", true);
    IniFile ini;
    ini.Load(dir / "talex.ini");
    EXPECT_EQ(ini.ReadString("CharaVoice", "3", ""), "0");
    EXPECT_EQ(ini.ReadString("CharaVolume", "3", ""), "200");
    EXPECT_EQ(ini.ReadString("CharaVoice", "4", ""), "1");
    EXPECT_EQ(ini.ReadString("CharaVolume", "4", ""), "17");
    // Row 2 was never chosen, yet Ok writes it with 127, so rows the user did not touch are
    // written too.
    EXPECT_EQ(ini.ReadString("CharaVolume", "2", ""), "127");
    EXPECT_EQ(ini.ReadString("User", "Name", ""), Sj("太郎次"));
}

// Each refused Set must give an error text, and the Pending checks afterwards show that no refused
// value reached the settings. TbBgm takes 0 to 255, CbBgmOn only 0 or 1, CBoxRefresh only a rate
// the host offers, TbFade at most 11, and "abc" leaves no name after the filter.
TEST(OptionModel, BadNamesAndValuesAreRefused) {
    ConfigGuard guard;
    g_config = Config();
    OptionDialog d;
    d.Open();
    std::string error;
    struct {
        const char* control;
        const char* value;
    } bad[] = {
        {"TbNothing", "1"}, {"TbBgm", "256"}, {"TbBgm", "-1"}, {"TbBgm", "loud"},
        {"CbBgmOn", "2"},   {"CBoxRefresh", "61"}, {"CBoxChrVoice", "99"},
        {"TbFade", "12"},   {"EdName", "abc"},
    };
    for (auto& b : bad) {
        SCOPED_TRACE(std::string(b.control) + " " + b.value);
        EXPECT_FALSE(d.Set(b.control, b.value, error));
        EXPECT_FALSE(error.empty());
    }
    // 100, true and 名無 are what a fresh Config holds, so none of the refused Sets changed them.
    EXPECT_EQ(d.Pending().volBgm, 100);
    EXPECT_TRUE(d.Pending().bgmOn);
    EXPECT_EQ(d.Pending().userName, Sj("名無"));
}

// Open brings stored values into each control's range. volBgm 9999 shows as 255, charaVolume -5 as
// 0, voiceGuideNo 1000 drops below 20, and effectSpeed -40 puts TbFade at 11; the slider is the
// negated speed, so Pending holds -11.
TEST(OptionModel, ValuesFromTheFileAreBroughtIntoTheControlsRange) {
    ConfigGuard guard;
    g_config = Config();
    g_config.volBgm = 9999;
    g_config.effectSpeed = -40;
    g_config.charaVolume[0] = -5;
    g_config.voiceGuideNo = 1000;
    g_config.mojiType = 7;  // matches no radio button: shown unchecked, kept
    OptionDialog d;
    d.Open();
    EXPECT_EQ(d.Value(*FindOptionControl("TbBgm")), 255);
    EXPECT_EQ(d.Value(*FindOptionControl("TbFade")), 11);
    EXPECT_EQ(d.Pending().effectSpeed, -11);
    EXPECT_EQ(d.Value(*FindOptionControl("TbChrVol")), 0);
    EXPECT_LT(d.Pending().voiceGuideNo, 20);
    for (const char* rb : {"RbMojiNorm", "RbMojiFukuro", "RbMojiNone"})
        EXPECT_EQ(d.Value(*FindOptionControl(rb)), 0) << rb;
    TempDir dir;
    d.Ok(dir / "talex.ini", true);
    // Ok writes back the clamped 255 for volBgm, while mojiType 7, which no radio button showed,
    // is kept as it was.
    EXPECT_EQ(g_config.mojiType, 7);
    EXPECT_EQ(g_config.volBgm, 255);
}

// The nine sliders in live change g_config as soon as Set is called; Cancel returns each to
// before, the value it held when the dialog opened.
TEST(OptionModel, CancelRestoresTheSlidersThatActAtOnce) {
    ConfigGuard guard;
    g_config = Config();
    OptionDialog d;
    d.Open();
    std::string error;
    const struct {
        const char* control;
        // The Config member the slider drives, read below as g_config.*field.
        int Config::*field;
        int before;
    } live[] = {
        {"TbRed", &Config::windowRed, 0},        {"TbGreen", &Config::windowGreen, 0},
        {"TbBlue", &Config::windowBlue, 0},      {"TbAlpha", &Config::windowAlpha, 128},
        {"TbBgm", &Config::volBgm, 100},         {"TbSe", &Config::volSe, 100},
        {"TbVoice", &Config::volVoice, 100},     {"TbSeX", &Config::volSeX, 100},
        {"TbReaded", &Config::readedLumi, 128},
    };
    for (auto& l : live) {
        ASSERT_TRUE(d.Set(l.control, "250", error)) << error;
        // They act before OK ...
        EXPECT_EQ(g_config.*l.field, 250) << l.control;
    }
    // ... while the others wait for it.
    ASSERT_TRUE(d.Set("TbMsgSpeed", "50", error));
    ASSERT_TRUE(d.Set("TbReaded2", "50", error));
    // TbMsgSpeed and TbReaded2 act only on Ok, so g_config keeps 0 and 128 after both Sets.
    EXPECT_EQ(g_config.messageSpeed, 0);
    EXPECT_EQ(g_config.readedLumi2, 128);
    d.Cancel();
    for (auto& l : live) EXPECT_EQ(g_config.*l.field, l.before) << l.control;
    EXPECT_EQ(g_config.messageSpeed, 0);
}

TEST(OptionModel, DefaultsComeFromDefaultIniAndLeaveOtherSettingsAlone) {
    ConfigGuard guard;
    // Cleared so that only the request LoadDefaults makes is counted; Window=0 in the file should
    // give exactly one request, with false.
    testHost().displayModes.clear();
    g_config = Config();
    g_config.volBgm = 30;
    g_config.messageSpeed = 60;
    g_config.editorPath = "/usr/bin/editor";
    TempDir dir;
    dir.Write("Default.ini",
              "[Display]\r\nWindow=0\r\n[Volume]\r\nBgm=222\r\nSe=5000\r\n[Message]\r\nMojiType=2\r\n"
              "[Editor]\r\nPath=elsewhere\r\n");
    OptionDialog d;
    d.Open();
    // LoadDefaults reads the given Default.ini into the open dialog; nothing is saved, since Ok is
    // never called.
    d.LoadDefaults(dir / "Default.ini");
    // Shown at once, the live ones applied at once ...
    EXPECT_EQ(d.Value(*FindOptionControl("TbBgm")), 222);
    EXPECT_EQ(g_config.volBgm, 222);
    EXPECT_EQ(d.Value(*FindOptionControl("RbMojiNone")), 1);
    // A value beyond the control's range acts only as far as the control goes.
    EXPECT_EQ(g_config.volSe, 255);
    // ... the keys the file lacks at their built-in defaults ...
    EXPECT_EQ(d.Value(*FindOptionControl("TbMsgSpeed")), 0);
    // ... the display mode switched ...
    ASSERT_EQ(testHost().displayModes.size(), 1u);
    EXPECT_FALSE(testHost().displayModes[0]);
    // ... and what the dialog has no control for kept.
    EXPECT_EQ(g_config.editorPath, "/usr/bin/editor");
    // キャンセル still returns to the values the dialog was opened with.
    d.Cancel();
    // Cancel returns to the 30 that volBgm held at Open, not to the 222 from Default.ini.
    EXPECT_EQ(g_config.volBgm, 30);
}

TEST(OptionModel, TheGameAsksTheHostForTheDialogAndGoesOn) {
    // The icon bar and the game's screens open it from inside a script
    // command; being modeless, it never takes the story over.
    testHost().optionDialogs = 0;
    // The call returns false at once, and the host's counter shows the single request it received.
    EXPECT_FALSE(OpenOptionDialog());
    EXPECT_EQ(testHost().optionDialogs, 1);
}

// TbAlpha reaches the opacity of the pictures already on screen as soon as it is set: the message
// window, the name window and one choice row, each an 8 by 8 box.
TEST(OptionModel, TheTransparencySliderReachesTheWindowPicturesAtOnce) {
    ConfigGuard guard;
    g_config = Config();
    CreateSprites();
    // The message window, the name window and a choice row on screen; an
    // empty slot stays as it is.
    for (int slot : {int(kSlotWindowImage), int(kSlotNameImage), kSlotChoiceImage + 2})
        ASSERT_TRUE(g_sprites[slot]->CreateBox(8, 8, 1, false));
    OptionDialog d;
    d.Open();
    std::string error;
    ASSERT_TRUE(d.Set("TbAlpha", "40", error)) << error;
    for (int slot : {int(kSlotWindowImage), int(kSlotNameImage), kSlotChoiceImage + 2})
        EXPECT_EQ(g_sprites[slot]->Opacity(), 40) << slot;
    d.Cancel();
    // Cancel brings the window picture back to 128, the alpha a fresh Config holds according to
    // the live table above.
    EXPECT_EQ(g_sprites[kSlotWindowImage]->Opacity(), 128);
    // Frees the sprites CreateSprites made, so later tests start without them.
    DestroySprites();
}
