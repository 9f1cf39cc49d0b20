// The backlog ring, the default comment, the thumbnails, the system data
// and where the player's files go when the game folder is read-only.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "graphics/DIBSprite.h"
#include "platform/PlayerFiles.h"
#include "script/ScriptFixture.h"
#include "story/Backlog.h"
#include "story/MessageWindow.h"
#include "story/SaveLoad.h"
#include "story/SaveScreen.h"
#include "story/Thumbnail.h"

namespace talex::test {
namespace {

class SaveTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ResetMessageState();
        WriteScript("main", "A=1\r\n");
        ASSERT_TRUE(Load("main"));
    }
    void TearDown() override {
        ForceGameFolderWritable(-1);
        ScriptTest::TearDown();
    }
    // Registers one message whose text is `text`; `page` says whether it
    // began a page.
    void Message(const std::string& text, bool page) {
        g_message.pageStart = page;
        BacklogSnapshot(*script_);
        BacklogRegister(*script_, text, false, false);
    }
    static std::string Text(int k) { return BacklogEntry(g_saveData, k).text; }
    static std::string ReadFile(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
};

TEST_F(SaveTest, RingKeepsTheLast512MessagesNewestFirst) {
    for (int i = 1; i <= 600; ++i) Message("m" + std::to_string(i), true);
    EXPECT_EQ(g_saveData.backlogCount, 512);
    EXPECT_EQ(g_saveData.backlogWrapped, 1);
    EXPECT_EQ(g_saveData.backlogWrite, 600 % 512);
    EXPECT_EQ(Text(1), "m600");
    EXPECT_EQ(Text(2), "m599");
    EXPECT_EQ(Text(512), "m89");
    // A load steps back one entry; the message shown again registers itself.
    BacklogStepBack(g_saveData);
    EXPECT_EQ(g_saveData.backlogCount, 511);
    EXPECT_EQ(Text(1), "m599");
}

TEST_F(SaveTest, PageStepsShowTheLastMessageOfEachPage) {
    // Pages: [p1a p1b] [p2a p2b p2c] [p3a]; k counts from the newest.
    const struct { const char* text; bool page; } story[] = {
        {"p1a", true}, {"p1b", false}, {"p2a", true}, {"p2b", false}, {"p2c", false}, {"p3a", true}};
    for (const auto& m : story) Message(m.text, m.page);
    auto older = [](int k) { return BacklogPageOlder(g_saveData, k); };
    auto newer = [](int k) { return BacklogPageNewer(g_saveData, k); };
    EXPECT_EQ(Text(older(1)), "p2c");
    EXPECT_EQ(Text(older(2)), "p1b");   // from the middle of page 2
    EXPECT_EQ(Text(older(older(1))), "p1b");
    EXPECT_EQ(older(6), 6);              // never beyond the oldest
    EXPECT_EQ(Text(newer(6)), "p2c");   // from page 1 to the end of page 2
    EXPECT_EQ(Text(newer(2)), "p3a");
    EXPECT_EQ(newer(1), 1);
}

TEST_F(SaveTest, EntriesKeepTheStateAtTheStartOfTheirMessage) {
    g_saveData.vars[0] = 5;
    g_saveData.flags[10] = 7;
    std::snprintf(g_saveData.voiceName, sizeof g_saveData.voiceName, "%s", "st001");
    std::snprintf(g_saveData.layerNames[0], 64, "%s", "bg01");
    BacklogSnapshot(*script_);
    g_saveData.vars[0] = 6;  // changed while the message shows
    g_message.speaker = Sj("●名●");
    g_config.userName = Sj("春");
    g_message.page = Sj("こんにちは、●名●");
    g_message.pageStart = true;
    BacklogRegister(*script_, "", false, false);
    const tagBACKLOG_ENTRY& e = BacklogEntry(g_saveData, 1);
    EXPECT_EQ(e.vars[0], 5);
    EXPECT_EQ(e.flags[10], 7);
    EXPECT_STREQ(e.voiceName, "st001");
    EXPECT_STREQ(e.layerNames[0], "bg01");
    EXPECT_EQ(std::string(e.speaker), Sj("春"));
    EXPECT_EQ(std::string(e.text), Sj("こんにちは、春"));
    EXPECT_EQ(e.pageStart, 1);
    EXPECT_FALSE(g_message.pageStart);
    // A choice replaces its placeholder entry.
    BacklogRegister(*script_, Sj("選択肢【左へ】"), true, true);
    EXPECT_EQ(g_saveData.backlogCount, 1);
    EXPECT_EQ(std::string(BacklogEntry(g_saveData, 1).text), Sj("選択肢【左へ】"));
}

TEST_F(SaveTest, AMessageWithoutItsOwnVoiceTakesTheSnapshotBeforeIt) {
    // No `vo` before the first message at all: the state as it is then.
    std::snprintf(g_saveData.layerNames[0], 64, "%s", "bg01");
    g_message.pageStart = true;
    BacklogRegister(*script_, "first", false, false);
    EXPECT_STREQ(BacklogEntry(g_saveData, 1).scriptName, "main");
    EXPECT_STREQ(BacklogEntry(g_saveData, 1).layerNames[0], "bg01");

    // A full ring: every slot holds an older message's entry.
    std::snprintf(g_saveData.scriptName, sizeof g_saveData.scriptName, "%s", "old");
    g_saveData.lineId = 7;
    for (int i = 0; i < kBacklogEntries; ++i) Message("old", true);
    std::snprintf(g_saveData.scriptName, sizeof g_saveData.scriptName, "%s", "main");

    // `vo`, a message, `key`, a message: the second continues the first's.
    g_saveData.lineId = 3;
    g_saveData.vars[0] = 9;
    BacklogSnapshot(*script_);
    g_message.pageStart = true;
    BacklogRegister(*script_, "a", false, false);
    g_saveData.vars[0] = 10;
    std::snprintf(g_saveData.layerNames[0], 64, "%s", "bg02");
    BacklogRegister(*script_, "a b", false, false);
    const tagBACKLOG_ENTRY& b = BacklogEntry(g_saveData, 1);
    EXPECT_STREQ(b.scriptName, "main");
    EXPECT_EQ(b.lineId, 3);
    EXPECT_EQ(b.vars[0], 9);
    EXPECT_STREQ(b.layerNames[0], "bg01");
    EXPECT_EQ(b.pageStart, 0);
    EXPECT_TRUE(SameSnapshot(BacklogEntry(g_saveData, 1), BacklogEntry(g_saveData, 2)));
    EXPECT_FALSE(SameSnapshot(BacklogEntry(g_saveData, 2), BacklogEntry(g_saveData, 3)));

    // A load runs the message again from its `vo`: both entries go.
    BacklogStepBackMessage(g_saveData);
    EXPECT_EQ(g_saveData.backlogCount, kBacklogEntries - 2);
    EXPECT_EQ(Text(1), "old");
}

TEST_F(SaveTest, DefaultCommentAndTheCommentDialogCut) {
    g_config.userName = Sj("春");
    const struct { const char* speaker; const char* page; const char* want; } cases[] = {
        {"ユキ", "$rかわぞ$川沿いのroad道$n", "ユキ川沿いの道"},
        {"", "ABCあいう123え", "あいうえ"},
        {"", "●名●さん", "春さん"},
        {"", "一二三四五六七八九十一二三四五六七八九十一二三四五六", "一二三四五六七八九十一二三四五六七八九十一二三四"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultComment(Sj(c.speaker), Sj(c.page)), Sj(c.want)) << c.page;
    EXPECT_EQ(CutComment(std::string(50, 'a')), std::string(48, 'a'));
    EXPECT_EQ(CutComment("a\\b"), "ab");
    // "ソ" ends in the byte of a backslash and stays whole.
    EXPECT_EQ(CutComment(Sj("ソ")), Sj("ソ"));
    // A two-byte character that would cross byte 48 is dropped whole.
    EXPECT_EQ(CutComment(std::string(47, 'a') + Sj("あ")), std::string(47, 'a'));
}

TEST_F(SaveTest, ScreenPositionsAndThumbnails) {
    EXPECT_EQ(SavePositionAt(349, 55), 0);
    EXPECT_EQ(SavePositionAt(576, 55), 10);  // the top of the right column
    EXPECT_EQ(SavePositionAt(576 + 208, 55 + 52 * 9 + 25), 19);
    EXPECT_EQ(SavePositionAt(348, 55), -1);
    EXPECT_EQ(SavePositionAt(349, 81), -1);

    // Each pixel its own value: the small picture takes the block means at
    // the even rows and columns that are not multiples of 10.
    std::vector<uint32_t> screen(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) screen[y * 800 + x] = uint32_t(x % 256) | uint32_t(y % 256) << 8;
    std::vector<uint32_t> small = SmallThumbnail(screen);
    ASSERT_EQ(small.size(), 320u * 240u);
    // Row 2, column 2: the block of rows 2-3 and columns 2-3 -> 2 and 2 (means round down).
    EXPECT_EQ(small[0] & 0xFFFF, (2u << 8) | 2u);
    // The next kept column is 4, the next kept row 4; column 10 is skipped.
    EXPECT_EQ(small[1] & 0xFF, 4u);
    EXPECT_EQ(small[4] & 0xFF, 12u);
    EXPECT_EQ((small[320] >> 8) & 0xFF, 4u);
    std::string bmp = BmpFile(small.data(), 320, 240);
    ASSERT_EQ(bmp.size(), 54u + 320 * 240 * 3);
    EXPECT_EQ(bmp.substr(0, 2), "BM");
    EXPECT_EQ(static_cast<unsigned char>(bmp[28]), 24);  // bits per pixel
    // Bottom-up: the first stored row is the last picture row (row 598).
    EXPECT_EQ(static_cast<unsigned char>(bmp[54 + 1]), 598 % 256);
    EXPECT_TRUE(InMosaicTable("EHAS0301"));
    EXPECT_FALSE(InMosaicTable("bg01"));
}

TEST_F(SaveTest, SystemDataMergesPersistentFlagsAndKeepsADamagedFileAside) {
    g_saveData.flags[1100] = 1;
    g_saveData.flags[2030] = 9;
    SystemSave();
    tagSAVE_DATA file;
    ASSERT_EQ(ReadSaveFile(0, file), 0);
    EXPECT_EQ(file.flags[1100], 1);
    EXPECT_EQ(file.flags[2030], 0);  // the file's system flags stay

    // A later play-through without flag 1100 keeps it in the file.
    FreshRecord(g_saveData);
    g_saveData.flags[1200] = 1;
    SystemSave();
    ASSERT_EQ(ReadSaveFile(0, file), 0);
    EXPECT_EQ(file.flags[1100], 1);
    EXPECT_EQ(file.flags[1200], 1);

    // A damaged file is reported, kept as "Save000.dat.bad" and rebuilt.
    std::string bytes = ReadFile("Save000.dat");
    bytes[100] ^= 1;
    WriteRaw("Save000.dat", bytes);
    testHost().boxes.clear();
    SystemSave();
    ASSERT_EQ(testHost().boxes.size(), 1u);
    EXPECT_NE(testHost().boxes[0].text.find("セーブデータが壊れています Save000.dat"), std::string::npos);
    EXPECT_EQ(ReadFile("Save000.dat.bad"), bytes);
    ASSERT_EQ(ReadSaveFile(0, file), 0);
    EXPECT_EQ(file.flags[1100], 0);  // rebuilt from the live record
    EXPECT_EQ(file.flags[1200], 1);

    // The system load takes the file but keeps the live system flags.
    FreshRecord(g_saveData);
    g_saveData.flags[2030] = 4;
    SystemLoad();
    EXPECT_EQ(g_saveData.flags[1200], 1);
    EXPECT_EQ(g_saveData.flags[2030], 4);
}

TEST_F(SaveTest, SystemDataOfAnOlderVersionLeavesLaterSavesLoadable) {
    g_saveData.flags[1100] = 1;
    g_saveData.version = kSaveVersion - 1;
    g_saveData.checksum = RecordChecksum(g_saveData);
    WriteRaw("Save000.dat", std::string(reinterpret_cast<const char*>(&g_saveData), sizeof g_saveData));

    FreshRecord(g_saveData);
    SystemLoad();
    EXPECT_EQ(g_saveData.flags[1100], 1);  // the progress is kept
    SystemSave();
    ASSERT_TRUE(SaveSlot(2));
    tagSAVE_DATA file;
    EXPECT_EQ(ReadSaveFile(0, file), 0);
    EXPECT_EQ(ReadSaveFile(2, file), 0);
}

TEST_F(SaveTest, ReadOnlyGameFolderKeepsPlayerFilesInTheUserDataFolder) {
    const std::string data = (dir_ / "xdg").string();
    setenv("XDG_DATA_HOME", data.c_str(), 1);
    ForceGameFolderWritable(0);
    const std::string folder = data + "/talex/" + dir_.filename().string();
    EXPECT_EQ(PlayerDataFolder(), folder);
    ASSERT_TRUE(SaveSlot(7));
    EXPECT_FALSE(std::filesystem::exists("Save007.dat"));
    EXPECT_EQ(std::filesystem::file_size(folder + "/Save007.dat"), sizeof(tagSAVE_DATA));
    EXPECT_EQ(std::filesystem::status(folder).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_all);
    tagSAVE_DATA file;
    EXPECT_EQ(ReadSaveFile(7, file), 0);
    EXPECT_TRUE(PlayerFileExists("Save007.dat"));
    EXPECT_FALSE(SaveFileTime(7).empty());
    // A writable folder writes beside the game and reads from there first.
    ForceGameFolderWritable(1);
    ASSERT_TRUE(SaveSlot(7));
    EXPECT_TRUE(std::filesystem::exists("Save007.dat"));
    EXPECT_EQ(PlayerFileReadPath("Save007.dat"), "Save007.dat");
    unsetenv("XDG_DATA_HOME");
}

}  // namespace
}  // namespace talex::test
