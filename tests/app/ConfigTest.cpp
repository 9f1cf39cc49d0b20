/*
 * Tests reading and writing of the settings file: defaults when the file is missing, a round trip
 * of changed values, truncation of names, effect-speed conversion and character rows sized from
 * content.ini. KeysInFile turns written text back into section/key pairs, so the written order can
 * be compared with kExpectedOrder. ReadConfig's return value follows the Window setting: true with
 * no file, false after Window=0.
 */
#include <gtest/gtest.h>

#include <sstream>

#include "app/ConfigFile.h"
#include "app/IniFile.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "sound/CharaVoice.h"
#include "support/TempDir.h"

using namespace talex;
using talex::test::TempDir;

namespace {

// The keys as a fresh file must list them, section and key, in this order.
const char* const kExpectedOrder[] = {
    "Display/Window", "Display/Refresh", "Display/Time", "Display/Date", "Display/TimeTop",
    "Display/DrawWait", "Display/IntegerScale", "Help/HomePage", "Speech/Enable", "Font/Name", "Font/Style", "User/Name", "User/Family",
    "Message/Speed", "Message/Readed", "Message/ReadedLumi", "Message/ReadedLumi2",
    "Message/MojiType", "Message/RetPosi", "Skip2/Cancel", "Skip2/Unread", "Skip2/Wait",
    "Skip/Wait", "Skip/Voice", "Skip/Effect", "Skip/Cancel", "Skip/Unread",
    "SkipSelect/Unread", "Window/Red", "Window/Green", "Window/Blue", "Window/Alpha",
    "Window/Guide", "Window/Drag", "Window/Window", "Window/Board", "Window/Icon",
    "Volume/Bgm", "Volume/Se", "Volume/Voice", "Volume/Pan", "Volume/SeX", "Volume/BgmOn",
    "Volume/SeOn", "Volume/VoOn", "Volume/SeXOn", "Save/OverWriteCheck", "Save/Recall",
    "Save/SamWin", "Save/SamSaveBig", "Effect/Speed", "Effect/ClickCancel",
    "Effect/WaitCancel", "Voice/Next", "Voice/Rate", "Voice/Guide", "Voice/GuideNo",
    "Bgm/AllBgm", "Bgm/BgmDown", "Bgm/BgmDownRate", "Key/Repeat", "Key/Context", "Log/Lumi",
    "Log/Exit", "Log/Cg", "Log/Bgm", "Log/Voice", "Log/Icon", "Log/Wheel", "Movie/Play",
    "System/NoActive", "Koukando/Alpha", "Mouse/Type", "Mouse/Name", "CharaVoice/0",
    "CharaVoice/1", "CharaVoice/2", "CharaVoice/3", "CharaVoice/4", "CharaVoice/5",
    "CharaVoice/6", "CharaVoice/7", "CharaVoice/8", "CharaVoice/9", "CharaVoice/10",
    "CharaVolume/0", "CharaVolume/1", "CharaVolume/2", "CharaVolume/3", "CharaVolume/4",
    "CharaVolume/5", "CharaVolume/6", "CharaVolume/7", "CharaVolume/8", "CharaVolume/9",
    "CharaVolume/10", "Novel/NovelRate", "Novel/NovelSpd", "Novel/NovelDisp",
    "Novel/NovelMoji", "Novel/NovelPage", "Niji/Rain1", "Niji/Rain2", "Editor/Path",
    "Editor/Scr Path", "Editor/Jump Option", "Midi/SoundFont",
};

// A line starting with '[' becomes the current section, with its first and last characters
// dropped. Any other line containing '=' yields section/key, where the key is the text before the
// first '='. For example, "[Display]\r\n" followed by "Window=1" gives "Display/Window". A CR is
// stripped first, so CRLF files parse like LF files.
std::vector<std::string> KeysInFile(const std::string& text) {
    std::vector<std::string> keys;
    std::istringstream in(text);
    std::string line, section;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty() && line[0] == '[') section = line.substr(1, line.size() - 2);
        else if (line.find('=') != std::string::npos)
            keys.push_back(section + "/" + line.substr(0, line.find('=')));
    }
    return keys;
}

}  // namespace

TEST(Config, FirstStartReadsDefaultsAndWritesEveryKeyInOrder) {
    TempDir dir;
    Config c;
    EXPECT_TRUE(ReadConfig(dir / "talex.ini", c));  // windowed by default
    EXPECT_EQ(c.effectSpeed, -4);
    EXPECT_EQ(c.userName, Sj("名無"));
    EXPECT_EQ(g_main.fontName, Sj("ＭＳ ゴシック"));
    EXPECT_EQ(c.volBgm, 100);
    EXPECT_EQ(c.logLumi, 160);
    EXPECT_TRUE(c.charaVoice[10]);
    EXPECT_EQ(c.charaVolume[10], 127);

    WriteConfig(dir / "talex.ini", c, true);
    std::string text = dir.Read("talex.ini");
    std::vector<std::string> expected(std::begin(kExpectedOrder), std::end(kExpectedOrder));
    // The whole list is compared, so adding, dropping or moving any key fails the test.
    EXPECT_EQ(KeysInFile(text), expected);
    // Checks CRLF line endings, and that a section header is followed directly by its first key.
    EXPECT_NE(text.find("[Display]\r\nWindow=1\r\nRefresh=60\r\n"), std::string::npos);
    EXPECT_NE(text.find("Name=" + Sj("ＭＳ ゴシック") + "\r\n"), std::string::npos);
    EXPECT_NE(text.find("[Effect]\r\nSpeed=-4\r\n"), std::string::npos);
    // A key with an empty value is still written, with nothing after the '='.
    EXPECT_NE(text.find("Scr Path=\r\n"), std::string::npos);
}

TEST(Config, ChangedValuesReadBack) {
    TempDir dir;
    dir.Write("talex.ini",
              "[Display]\r\nWindow=0\r\nRefresh=75\r\n[Volume]\r\nBgm=200\r\n"
              "[CharaVoice]\r\n3=0\r\n[CharaVolume]\r\n3=50\r\n[Editor]\r\n"
              "Scr Path=C:\\scr\\\r\nJump Option=-n%d \"%s\"\r\n[Midi]\r\nSoundFont=/opt/gm.sf2\r\n[User]\r\nFamily=" +
                  Sj("山田") + "\r\n");
    Config c;
    // The file sets Window=0, so ReadConfig returns false.
    EXPECT_FALSE(ReadConfig(dir / "talex.ini", c));
    EXPECT_EQ(c.volBgm, 200);
    // The unsupported rate falls back to index 0, yet the re-read below gives refresh 75. The
    // value as written in the file is kept and written out again.
    EXPECT_EQ(c.refreshIndex, 0);  // no display offers 75 Hz: the first entry
    // Only row 3 is changed. Every other row keeps the defaults: voice on and volume 127.
    for (int row = 0; row < kCharaRows; ++row) {
        EXPECT_EQ(c.charaVoice[row], row != 3) << row;
        EXPECT_EQ(c.charaVolume[row], row == 3 ? 50 : 127) << row;
    }
    // Backslashes, the trailing one included, and the quotes are kept with no escape processing.
    EXPECT_EQ(c.editorScrPath, "C:\\scr\\");
    EXPECT_EQ(c.editorJumpOption, "-n%d \"%s\"");
    EXPECT_EQ(c.midiSoundFont, "/opt/gm.sf2");
    // Name is absent from [User], so the default stays.
    EXPECT_EQ(c.userName, Sj("名無"));
    EXPECT_EQ(c.userFamily, Sj("山田"));

    // Writing keeps what was read, and a second read gives the same.
    WriteConfig(dir / "talex.ini", c, false);
    Config again;
    EXPECT_FALSE(ReadConfig(dir / "talex.ini", again));
    EXPECT_EQ(again.volBgm, 200);
    EXPECT_FALSE(again.charaVoice[3]);
    EXPECT_EQ(again.editorJumpOption, "-n%d \"%s\"");
    EXPECT_EQ(again.refresh, 75);
}

TEST(Config, NamesAreCutToTheirBuffers) {
    TempDir dir;
    // Seven two-byte characters: only five fit in eleven bytes.
    dir.Write("talex.ini", "[User]\r\nName=" + Sj("あいうえおかき") + "\r\n");
    Config c;
    ReadConfig(dir / "talex.ini", c);
    // Five characters take ten bytes. The cut never keeps the first byte of the sixth character,
    // even though an eleventh byte is available.
    EXPECT_EQ(c.userName, Sj("あいうえお"));
}

TEST(Config, EffectSpeedConversion) {
    const struct {
        int stored, read;
    } cases[] = {{100, 0}, {65, 0}, {64, -1}, {33, -1}, {32, -2}, {25, -2}, {24, -3}, {17, -3},
                 {16, -4}, {13, -4}, {12, -5}, {9, -5}, {8, -6}, {7, -6}, {6, -7}, {5, -7},
                 {4, -8}, {3, -9}, {2, -10}, {1, -11}, {0, 0}, {-7, -7}, {-20, -20}};
    // Positive stored values map to bands: 65 and above gives 0, 33 to 64 gives -1, 25 to 32 gives
    // -2, 17 to 24 gives -3, 13 to 16 gives -4, 9 to 12 gives -5. Below 9 the steps narrow, down
    // to 1 giving -11. A stored 0 stays 0, and negative values pass through unchanged.
    for (const auto& c : cases) EXPECT_EQ(ConvertEffectSpeed(c.stored), c.read) << c.stored;
}

// A game whose content.ini gives thirteen character rows keeps thirteen
// [CharaVoice] and [CharaVolume] keys, as many as the options dialog offers.
TEST(Config, CharacterRowsFollowTheGamesTable) {
    // Builds thirteen rows, c0 to c12. ResetCharaVoiceTable runs after the chdir into this folder,
    // and the settings file then uses rows 11 and 12, which lie beyond the default rows 0 to 10.
    TempDir dir;
    std::string rows = "[CharaVoice]\n";
    for (int i = 0; i < 13; ++i) rows += "c" + std::to_string(i) + ",p" + std::to_string(10 + i) + "\n";
    dir.Write("content.ini", rows);
    dir.Write("in.ini", "[CharaVolume]\r\n12=33\r\n[CharaVoice]\r\n11=0\r\n");
    talex::test::ScopedChdir cd(dir.path());
    ResetCharaVoiceTable();
    Config c;
    ReadConfig(dir / "in.ini", c);
    EXPECT_EQ(c.charaVolume[12], 33);
    EXPECT_FALSE(c.charaVoice[11]);
    WriteConfig(dir / "out.ini", c, true);
    IniFile out;
    out.Load(dir / "out.ini");
    EXPECT_EQ(out.ReadString("CharaVolume", "12", ""), "33");
    EXPECT_EQ(out.ReadString("CharaVoice", "11", ""), "0");
    // Row 13 is not written, so the written count follows the table exactly.
    EXPECT_EQ(out.ReadString("CharaVolume", "13", "(none)"), "(none)");
    ResetCharaVoiceTable();
}
