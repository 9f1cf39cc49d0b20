// Text layout, glyph styles, the message window's wait and the read marks.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "graphics/DIBitmap.h"
#include "graphics/PictureBuilder.h"
#include "graphics/DIBSprite.h"
#include "script/ScriptFixture.h"
#include "story/Fonts.h"
#include "story/Glyphs.h"
#include "record/List.h"
#include "story/MessageWindow.h"
#include "story/TextLayout.h"

namespace talex::test {
namespace {

// Fonts from the default face: the Japanese fallback must give real glyphs.
class TextTest : public ScriptTest {
protected:
    void SetUp() override {
        ScriptTest::SetUp();
        ResetMessageState();
        MakeFonts();
        CreateSprites();
        ASSERT_TRUE(surface_.Create(800, 600, 1, false));
    }
    void TearDown() override {
        DestroyFonts();
        ScriptTest::TearDown();
    }
    // Lays a UTF-8 text out at (0, 0) and answers the box.
    TextBox Layout(const std::string& utf8, int columns = 20, int rows = 4, bool kinsoku = true) {
        TextBox box;
        box.text = Sj(utf8);
        box.font = g_messageFont;
        box.columns = columns;
        box.rows = rows;
        box.pitch = 28;
        box.kinsoku = kinsoku;
        int wait = 0;
        surface_.Clear(0);
        LayoutText(box, &surface_, wait, -1, true);
        return box;
    }
    // True when some pixel inside the cell (column, line) is drawn.
    bool CellInked(int column, int line) {
        for (int y = line * 42; y < line * 42 + 28; ++y)
            for (int x = column * 28; x < column * 28 + 28; ++x)
                if (surface_.Pixels(0)[y * 800 + x] >> 24) return true;
        return false;
    }
    CDIBitmap surface_;
};

TEST_F(TextTest, DefaultFaceFallsBackToAJapaneseFace) {
    ASSERT_TRUE(g_messageFont && g_messageFont->IsOpen());
    const std::string kan = Sj("漢");
    const Glyph& g = g_messageFont->Get(reinterpret_cast<const unsigned char*>(kan.data()), 2);
    EXPECT_GT(g.width, 20);
    EXPECT_GT(g.height, 20);
    // A second page of the same character is not rasterised again.
    int renders = g_messageFont->RenderCount();
    Layout("漢漢漢漢");
    Layout("漢漢漢漢");
    EXPECT_EQ(g_messageFont->RenderCount(), renders);
}

TEST_F(TextTest, GlyphsStayInsideTheirCells) {
    TextBox box = Layout("漢字の国");
    for (int c = 0; c < 4; ++c) EXPECT_TRUE(CellInked(c, 0)) << c;
    EXPECT_FALSE(CellInked(4, 0));
    // Nothing outside the first line's cells plus the one-pixel shadow.
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x)
            if (surface_.Pixels(0)[y * 800 + x] >> 24) {
                ASSERT_LT(x, 4 * 28 + 1);
                ASSERT_LT(y, 28 + 1);
            }
    EXPECT_EQ(box.endX, 4 * 28);
    EXPECT_EQ(box.endY, 0);
}

TEST_F(TextTest, LineBreakingWithHangingIndentAndKinsoku) {
    struct Case {
        const char* text;
        int columns;
        int endX, endY;  // where the next character would go
        int indent;
    } cases[] = {
        // 19 characters fill a line; the 20th column takes only "。".
        {"一二三四五六七八九十一二三四五六七八九。", 20, 0, 42, -1},
        {"一二三四五六七八九十一二三四五六七八九十", 20, 28, 42, -1},
        // After "「" continuation lines start one column right of it.
        {"「一二三四五六七八九十一二三四五六七八九十", 20, 3 * 28, 42, 0},
        // "\n" breaks the line; a full-width space takes a cell.
        {"一\\n　二", 20, 2 * 28, 42, -1},
        // One-byte characters take half a cell.
        {"ab", 20, 28, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        TextBox box = Layout(c.text, c.columns);
        EXPECT_EQ(box.endX, c.endX);
        EXPECT_EQ(box.endY, c.endY);
        EXPECT_EQ(box.indentColumn, c.indent);
    }
    // The hanging "。" is drawn in the last column of the first line.
    Layout("一二三四五六七八九十一二三四五六七八九。");
    EXPECT_TRUE(CellInked(19, 0));
    EXPECT_FALSE(CellInked(0, 1));
    // Any other character moves to the next line.
    Layout("一二三四五六七八九十一二三四五六七八九十");
    EXPECT_FALSE(CellInked(19, 0));
    EXPECT_TRUE(CellInked(0, 1));
    // With the indent: the continuation line starts at column 1.
    Layout("「一二三四五六七八九十一二三四五六七八九十");
    EXPECT_FALSE(CellInked(0, 1));
    EXPECT_TRUE(CellInked(1, 1));
}

TEST_F(TextTest, NamesRubyAndOverflow) {
    g_config.userName = Sj("太郎");
    TextBox box = Layout("●名●です");
    EXPECT_EQ(box.endX, 4 * 28);
    // Ruby draws 14 pixels above the line and takes no room.
    TextBox ruby;
    ruby.text = Sj("$rかん$漢");
    ruby.font = g_messageFont;
    ruby.x = 100;
    ruby.y = 100;
    ruby.columns = 20;
    ruby.rows = 4;
    int wait = 0;
    surface_.Clear(0);
    LayoutText(ruby, &surface_, wait, -1, true);
    EXPECT_EQ(ruby.endX, 128);
    bool above = false;
    for (int y = 86; y < 100; ++y)
        for (int x = 100; x < 130; ++x) above |= (surface_.Pixels(0)[y * 800 + x] >> 24) != 0;
    EXPECT_TRUE(above);
    // A page beyond its rows is cut; the report only in debug mode.
    g_debugMode = true;
    TextBox over = Layout("一二三\\n四\\n五", 20, 2);
    EXPECT_EQ(over.text, Sj("一二三\\n四\\n"));
    EXPECT_EQ(testHost().boxes.size(), 1u);
    // "\x": reported once, then a blank.
    TextBox bad = Layout("一\\x二");
    EXPECT_EQ(bad.text, Sj("一\\ 二"));
}

TEST_F(TextTest, GlyphStylesPutShadowAndOutlineWhereExpected) {
    const unsigned char ch[] = {0x81, 0xA1};  // "■": a solid square
    for (int type : {0, 1, 2, 3}) {
        SCOPED_TRACE(type);
        surface_.Clear(0);
        DrawGlyph(surface_, 100, 100, ch, 2, *g_messageFont, 0xFFFFFF, type);
        // Find the square's right edge on a middle row.
        const Glyph& g = g_messageFont->Get(ch, 2);
        int row = 100 + g.top + g.height / 2;
        int right = -1;
        for (int x = 100; x < 160; ++x)
            if ((surface_.Pixels(0)[row * 800 + x] >> 24) == 255) right = x;
        ASSERT_GT(right, 100);
        uint32_t beyond = surface_.Pixels(0)[row * 800 + right + 1];
        if (type == 0 || type == 1) {
            // White text: a black shadow (254) to the right of the edge.
            EXPECT_EQ(beyond >> 24, 254u);
            EXPECT_EQ(beyond & 0xFFFFFF, 0u);
        } else {
            EXPECT_NE(beyond >> 24, 254u);
        }
        // The outline also covers the row above the top; the shadow does not.
        int top = 100 + g.top;
        int col = 100 + g.left + g.width / 2;
        uint32_t aboveTop = surface_.Pixels(0)[(top - 1) * 800 + col];
        if (type == 1) EXPECT_EQ(aboveTop >> 24, 254u);
        if (type == 0) EXPECT_EQ(aboveTop >> 24, 0u);
    }
    // Read text: the shadow is the ReadedLumi2 grey.
    g_config.readedLumi2 = 77;
    EXPECT_EQ(GlyphShadowColour(0x808080), 0x4D4D4Du);
    EXPECT_EQ(GlyphShadowColour(0), 0u);  // 0 is white, its shadow black
}

TEST_F(TextTest, ReadListFileKeepsEveryMark) {
    CReadList list;
    list.Reset("scr\\a.scr");
    for (int i = 0; i < 5; ++i) list.Register("scr\\a.scr", i, 10 * i);
    list.Reset("scr\\b.scr");
    list.Register("scr\\b.scr", 0, 3);
    EXPECT_FALSE(list.IsRead("SCR\\A.SCR", 1, true));
    EXPECT_TRUE(list.IsRead("scr\\a.scr", 1, false));
    list.IsRead("scr\\a.scr", 4, true);
    list.IsRead("scr\\b.scr", 0, true);
    std::string bytes = list.Serialize();
    std::string expected = std::string("scr\\a.scr") + '\0' + std::string("\0\1\0\0\1", 5) +
                           '\xFF' + "scr\\b.scr" + '\0' + '\1' + '\xFF';
    EXPECT_EQ(bytes, expected);
    ASSERT_TRUE(list.Save("SaveXXX.dat"));
    CReadList back;
    ASSERT_TRUE(back.Load("SaveXXX.dat"));
    EXPECT_EQ(back.Serialize(), expected);
    EXPECT_EQ(back.ReadCount(), 3);
    EXPECT_EQ(back.OffsetOf("scr\\a.scr", 1), 1);  // positions wait for the script
    // A file cut short keeps what it holds.
    CReadList cut;
    cut.Parse(expected.substr(0, 13));
    EXPECT_EQ(cut.Count(), 1);
    EXPECT_TRUE(cut.IsRead("scr\\a.scr", 1, false));
    // The read count ignores marks beyond the registered count.
    list.Reset("scr\\a.scr");
    list.Register("scr\\a.scr", 0, 0);
    EXPECT_EQ(list.ReadCount(), 1);
}

const char* kWindows =
    "auto_ret_off\r\n"
    "window 0 0 400 0 0 10 10 20 3 NULL 0 0\r\n"
    "window 2 0 350 0 0 0 0 8 1 NULL 0 0\r\n";

TEST_F(TextTest, EndOfMessageWaitEndsOnClickCtrlAndAuto) {
    struct Case {
        const char* name;
        int mode;  // 0 click, 1 ctrl, 2 auto
    } cases[] = {{"click", 0}, {"ctrl", 1}, {"auto", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteScript("main", std::string(kWindows) + "vo a\r\n一行目\r\nret\r\nA=1\r\n");
        ASSERT_TRUE(Load("main"));
        for (int i = 0; i < 5; ++i) ASSERT_TRUE(script_->Step());  // up to the message
        if (c.mode == 0) InputSet(kInputDecide);
        if (c.mode == 1) testHost().ctrl = true;
        if (c.mode == 2) script_->SetAutoMode(true);
        uint32_t before = testHost().now;
        ASSERT_TRUE(script_->Step());  // ret
        testHost().ctrl = false;
        EXPECT_FALSE(g_main.quit);
        EXPECT_TRUE(g_message.newPage);  // the page was closed
        EXPECT_TRUE(g_readList.IsRead("scr\\main.scr", 0, false));
        if (c.mode == 2) EXPECT_GE(testHost().now - before, 5u * 19 + 100);
        script_->SetAutoMode(false);
        g_readList.Clear();
    }
}

// Crafted read-mark files: every table stays within its bounds, any
// identifier may be asked about, and a file within them is kept byte for byte.
TEST_F(TextTest, CraftedReadMarkFilesStayWithinTheirBounds) {
    std::string manyRecords;
    for (int i = 0; i < 1100; ++i) manyRecords += "scr\\s" + std::to_string(i) + ".scr" + '\0' + '\1' + '\xFF';
    const struct {
        const char* what;
        std::string bytes;
        int entries;
        int read;
    } cases[] = {
        // The key ends at 255 bytes; the rest reads as marks.
        {"a key of 300 bytes", std::string(300, 'k') + '\0' + '\1' + '\xFF', 1, 1},
        // 4096 marks end the entry; the rest reads as the next key (255
        // bytes) and its marks.
        {"5000 marks without an end", std::string("scr\\a.scr") + '\0' + std::string(5000, '\1'), 2,
         5000 - 255},
        {"1100 records", manyRecords, 1000, 1000},
        {"cut inside a key", std::string("scr\\a.s"), 1, 0},
    };
    for (const auto& c : cases) {
        CReadList list;
        list.Parse(c.bytes);
        EXPECT_EQ(list.Count(), c.entries) << c.what;
        EXPECT_EQ(list.ReadCount(), c.read) << c.what;
        for (int id : {-1, 0, 4095, 4096, INT32_MAX, INT32_MIN}) {
            EXPECT_EQ(list.OffsetOf("scr\\a.scr", id), 1) << c.what << " " << id;
            list.IsRead("scr\\a.scr", id, true);
        }
    }
    // Marks other than 0 and 1 are kept as they are.
    const std::string odd = std::string("scr\\a.scr") + '\0' + std::string("\0\1\2\xFE", 4) + '\xFF';
    CReadList list;
    list.Parse(odd);
    EXPECT_EQ(list.Serialize(), odd);
}

// A script's window numbers are held in range where they enter, as a
// save's are: the message and the speaker are then placed without overflow.
TEST_F(TextTest, WindowNumbersFarOutOfRangeAreHeldInRange) {
    WriteScript("main",
                "window 0 2147483647 -2147483647 7 -7 2147483647 -2147483647 2147483647 "
                "2147483647 NULL 2147483647 -2147483647\r\n"
                "window 2 2147483647 2147483647 0 0 2147483647 2147483647 2147483647 -5 NULL 0 0\r\n"
                "window_sel 1 0 0 0 0 0 2147483647 0 0 0 0 NULL 0 -2147483647\r\n"
                "msg2 ユキ\r\n一行目\r\nA=1\r\n");
    ASSERT_TRUE(Load("main"));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(script_->Step());
    const tagSAVE_DATA& r = *script_->Record();
    EXPECT_EQ(r.vars[0], 1);
    const struct {
        const char* what;
        int32_t got, want;
    } cases[] = {
        {"x", r.window0.x, 32767},           {"y", r.window0.y, -32768},
        {"extra1", r.window0.extra1, 7},     {"extra2", r.window0.extra2, -7},
        {"text dx", r.window0.textDx, 32767}, {"text dy", r.window0.textDy, -32768},
        {"columns", r.window0.columns, 1024}, {"rows", r.window0.rows, 1024},
        {"image dx", r.window0.imageDx, 32767}, {"image dy", r.window0.imageDy, -32768},
        {"current x", r.window.x, 32767},    {"window 2 rows", r.window2.rows, 0},
        {"choice top", r.windowSelArgs[5], 32767}, {"choice image dy", r.windowSelArgs[11], -32768},
    };
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want) << c.what;
}

// While a message waits, its animated return icon redraws and repaints its
// own rectangle only, with a speaker's name in its window.
TEST_F(TextTest, AWaitingMessageRepaintsOnlyItsReturnIcon) {
    PsdSpec icon;
    icon.channels = 4;
    icon.width = icon.height = 24;
    icon.layerSection = true;
    icon.storedLayerCount = -4;
    for (int f = 0; f < 4; ++f)
        icon.layers.push_back(SolidLayer(f * 3, 2, f * 3 + 12, 22, 255, uint8_t(60 * f), 0, 255));
    icon.composite.assign(2, 0);
    icon.composite.insert(icon.composite.end(), 4 * 24 * 24, 0);
    std::filesystem::create_directory("cg");
    const Bytes psd = BuildPsd(icon);
    WriteRaw("cg/_RetPage.psd", std::string(psd.begin(), psd.end()));
    WriteScript("main", std::string(kWindows) + "msg2 ユキ\r\nvo a\r\n一行目\r\nret\r\n");
    ASSERT_TRUE(Load("main"));
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(script_->Step());  // up to the message
    int waits = 0, whole = 0;
    std::vector<PresentFrame> parts;
    testHost().onPlayerWait = [&](PlayerWait) {
        if (++waits == 20) InputSet(kInputDecide);
    };
    testHost().onPresent = [&](const PresentFrame& f) {
        if (waits < 2 || waits >= 20) return;  // the page shown, the page closed
        if (f.Whole()) ++whole;
        else parts.push_back(f);
    };
    // The name is drawn by the text renderer as the screen is composed.
    InstallTextSpriteRenderer();
    ASSERT_TRUE(script_->Step());  // ret
    SetTextRenderer(nullptr);
    testHost().onPresent = nullptr;
    testHost().onPlayerWait = nullptr;
    EXPECT_EQ(whole, 0);
    EXPECT_GE(parts.size(), 15u);  // the icon's frames
    const CDIBSprite& ret = *g_sprites[79];
    for (const PresentFrame& f : parts) {
        EXPECT_GE(f.changedX, ret.X());
        EXPECT_GE(f.changedY, ret.Y());
        EXPECT_LE(f.changedX + f.changedW, ret.X() + 24);
        EXPECT_LE(f.changedY + f.changedH, ret.Y() + 24);
    }
}

TEST_F(TextTest, SkipModeStopsAtUnreadText) {
    WriteScript("main", std::string(kWindows) +
                            "vo a\r\n一行目\r\nret\r\nvo b\r\n二行目\r\nret\r\n");
    ASSERT_TRUE(Load("main"));
    // The first line was read on an earlier pass, the second was not.
    g_readList.IsRead("scr\\main.scr", 0, true);
    script_->SetSkipMode(true);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(script_->Step());  // up to the read line
    // Read text is grey ([Message] ReadedLumi).
    ASSERT_TRUE(g_sprites[kSlotMessage]->IsText());
    EXPECT_EQ(g_sprites[kSlotMessage]->TextColour(), 0x808080u);
    ASSERT_TRUE(script_->Step());  // ret passes in skip mode
    EXPECT_TRUE(script_->SkipMode());
    EXPECT_FALSE(g_main.quit);
    for (int i = 0; i < 2; ++i) ASSERT_TRUE(script_->Step());  // vo b, the unread line
    EXPECT_FALSE(script_->SkipMode());
}

// A message after `key` is indented by the columns its line has used; when
// the window was moved far to the left in between, those columns are the
// window's at most (they were millions, and the engine stalled building them).
TEST_F(TextTest, ContinuedLineAfterTheWindowMovedStaysWithinTheWindow) {
    const struct {
        const char* x;
        size_t widest;  // bytes of the message sprite's text at most
    } cases[] = {{"0", 2 * 3 + 5}, {"-100000", 2 * 20 + 5}, {"-2000000000", 2 * 20 + 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        WriteScript("main", std::string(kWindows) + "一行目\r\nkey\r\nwindow 0 " + c.x +
                                " 400 0 0 10 10 20 3 NULL 0 0\r\n続き\r\nret\r\n");
        ASSERT_TRUE(Load("main"));
        for (int i = 0; i < 4; ++i) ASSERT_TRUE(script_->Step());  // up to the first line
        InputSet(kInputDecide);
        for (int i = 0; i < 3; ++i) ASSERT_TRUE(script_->Step());  // key, window, the line
        ASSERT_TRUE(g_sprites[kSlotMessage]->IsText());
        const std::string& text = g_sprites[kSlotMessage]->Text();
        EXPECT_LE(text.size(), c.widest);
        EXPECT_NE(text.find(Sj("続き")), std::string::npos);
        g_inputPressed = 0;
    }
}

}  // namespace
}  // namespace talex::test

namespace talex::test {
namespace {

// Dragging the message window moves its whole group and the current window's
// position, freely or up and down only, and only while a message waits.
TEST_F(TextTest, DraggingTheWindowMovesItsGroupAsTheModeAllows) {
    tagSAVE_DATA& r = *script_->Record();
    r.window.x = 20;
    r.window.y = 400;
    CDIBSprite* image = g_sprites[kSlotWindowImage];
    CDIBSprite* icon = g_sprites[kSlotReturnIcon];
    ASSERT_TRUE(image->CreateBox(760, 180, 1, false));
    image->SetPosition(20, 400);
    ASSERT_TRUE(icon->CreateBox(16, 16, 1, false));
    icon->SetPosition(700, 550);
    const struct {
        int mode;
        bool waiting;
        int dx, dy;
        bool draggable;
        int x, y;  // the window afterwards
    } cases[] = {
        {1, true, 10, -30, true, 30, 370},
        {2, true, 10, -30, true, 20, 370},
        {0, true, 10, -30, false, 20, 400},
        {1, false, 10, -30, false, 20, 400},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        r.window.x = 20;
        r.window.y = 400;
        image->SetPosition(20, 400);
        icon->SetPosition(700, 550);
        g_config.windowDrag = c.mode;
        script_->textWait = c.waiting;
        EXPECT_EQ(MessageWindowDraggableAt(100, 450), c.draggable);
        EXPECT_FALSE(MessageWindowDraggableAt(100, 300));  // above the window
        if (MessageWindowDraggableAt(100, 450)) DragMessageWindow(c.dx, c.dy);
        EXPECT_EQ(r.window.x, c.x);
        EXPECT_EQ(r.window.y, c.y);
        EXPECT_EQ(image->X(), c.x);
        EXPECT_EQ(icon->Y(), 550 + c.y - 400);
    }
    script_->textWait = false;
    g_config.windowDrag = 1;
}

}  // namespace
}  // namespace talex::test
