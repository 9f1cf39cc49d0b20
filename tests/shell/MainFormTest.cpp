// The Qt window, offscreen: menus, input bits and the painting of the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <chrono>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "graphics/DIB.h"
#include "platform/Globals.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "shell/CommentForm.h"
#include "shell/DrvForm.h"
#include "shell/MainForm.h"
#include "shell/OptionForm.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

using namespace talex;

namespace {

QApplication& App() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    // Never destroyed: Qt's input devices must not be torn down by static
    // destructors after the test program's own exit handlers.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        App();
        Engine::Options o;
        o.gameDir = dir_.path();
        o.args = {"OpenDebugMode"};
        form_ = std::make_unique<TMainForm>(o);
        g_inputHeld = g_inputPressed = 0;
    }
    void TearDown() override {
        form_.reset();
        SetHost(&test::testHost());
        SetClock(&test::testHost());
    }
    test::TempDir dir_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace

TEST_F(MainFormTest, MenuCaptionsShortcutsAndStates) {
    const struct {
        const char* name;
        const char* caption;
        const char* shortcut;
        bool enabled;
    } items[] = {
        {"MnFile", "ファイル(&F)", "", true},
        {"MnTitle", "タイトル画面に戻る(&T)", "", true},
        {"MnQLoad", "クイックロード(&1)", "Shift+F1", false},
        {"MnQSave", "クイックセーブ(&2)", "Shift+F2", false},
        {"MnExit", "終了(&X)", "Alt+F4", true},
        {"MnMove", "動作(&M)", "", true},
        {"MnNext", "次の選択肢へ(&N)", "Shift+Down", false},
        {"MnPrev", "最後に選択した選択肢へ(&P)", "Shift+Up", false},
        {"MnView", "表示(&V)", "", true},
        {"MnWindow", "ウィンドウ(&W)", "", true},
        {"MnHP", "Pellwick ホームページ(&P)...", "", true},  // hidden while no address is set
        {"MnDebug", "デバッグ(&D)", "", true},
        {"MnDebugCopy", "行をコピー(&C)", "Alt+C", true},
        {"MnNextScr", "次のスクリプトまでスキップ(&N)", "Alt+N", true},
        {"MnDebugRoot", "分岐無視(&R)", "", true},
    };
    for (const auto& i : items) {
        QAction* a = form_->Action(i.name);
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(i.caption)) << i.name;
        EXPECT_EQ(a->shortcut().toString(), QString(i.shortcut)) << i.name;
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
    }
    EXPECT_TRUE(form_->Action("MnDebug")->isVisible());  // debug mode
    EXPECT_FALSE(form_->Action("MnKaisouExit")->isVisible());
    EXPECT_FALSE(form_->Action("MnOpen")->isVisible());
    EXPECT_EQ(form_->View()->size(), QSize(800, 600));
}

TEST_F(MainFormTest, DebugFormCaptions) {
    auto* debug = form_->findChild<QDialog*>("TDebugForm");
    ASSERT_NE(debug, nullptr);
    EXPECT_EQ(debug->windowTitle(), QString::fromUtf8("デバッグ"));
    auto* close = debug->findChild<QPushButton*>("BtClose");
    ASSERT_NE(close, nullptr);
    EXPECT_EQ(close->text(), QString::fromUtf8("閉じる"));
}

TEST_F(MainFormTest, DriveDialogAsksForTheGameDisc) {
    TDrvForm form(form_.get());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("ドライブの設定"));
    auto* label = form.findChild<QLabel*>("LbDrive");
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), QString::fromUtf8("ゲームディスクの場所を指定して下さい"));
    form.Fill({"/media/cdrom0", "/media/cdrom1"});
    EXPECT_EQ(form.List()->count(), 2);
    EXPECT_EQ(form.List()->currentIndex(), 0);
    EXPECT_EQ(form.List()->currentText(), QString("/media/cdrom0"));
}

TEST_F(MainFormTest, PresentsArePacedToTheDisplayFrame) {
    // The window draws from the presented frame until the next one: it
    // outlives the form.
    static std::vector<uint32_t> px(800 * 600);
    PresentFrame f;
    f.pixels = px.data();
    f.width = 800;
    f.height = 600;
    // Timed from before the first present, so a slow first repaint on a busy
    // machine cannot eat into the frames that follow: four presents are
    // three frame periods apart at least (50 ms at 60 Hz).
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 4; ++i) form_->Present(f);
    auto elapsed = std::chrono::steady_clock::now() - start;
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count(), 3 * 16667);
}

TEST_F(MainFormTest, ComingBackToFullScreenAsksForARedraw) {
    dir_.Write("scr.dat", std::string(16, '\0'));
    dir_.Write("cg.dat", std::string(16, '\0'));
    dir_.Write("wav.dat", std::string(16, '\0'));
    dir_.Write("scr/open.scr", "N; title\r\n");
    ASSERT_TRUE(form_->engine().StartUp());
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        g_screen->SetWindowed(windowed);
        g_script->redrawRequest = false;
        form_->ApplicationStateChanged(Qt::ApplicationInactive);
        EXPECT_FALSE(g_script->redrawRequest);
        form_->ApplicationStateChanged(Qt::ApplicationActive);
        EXPECT_EQ(g_script->redrawRequest, !windowed);
    }
}

namespace {
// A 2x2 32-bit Windows cursor with its hot spot at (1, 0).
std::string CursorFile() {
    std::string f;
    auto u16 = [&](int v) { f += char(v & 0xFF), f += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    u16(0), u16(2), u16(1);                        // a cursor directory, one entry
    f += char(2), f += char(2), f += char(0), f += char(0);
    u16(1), u16(0);                                // the hot spot
    u32(40 + 16 + 8), u32(22);
    u32(40), u32(2), u32(4), u16(1), u16(32), u32(0), u32(16 + 8), u32(0), u32(0), u32(0), u32(0);
    for (int i = 0; i < 4; ++i) u32(0xFF0000FF);   // blue, opaque
    for (int i = 0; i < 2; ++i) u32(0);            // the AND mask
    return f;
}
}  // namespace

TEST_F(MainFormTest, ConfiguredCursorFile) {
    dir_.Write("scr.dat", std::string(16, '\0'));
    dir_.Write("cg.dat", std::string(16, '\0'));
    dir_.Write("wav.dat", std::string(16, '\0'));
    dir_.Write("scr/open.scr", "N; title\r\n");
    dir_.Write("Pointer.cur", CursorFile());
    // Neither a folder nor a FIFO is a cursor file; the FIFO would make the
    // read wait for a writer, and the alarm ends a test that hangs.
    ASSERT_EQ(mkdir((dir_ / "Folder.cur").c_str(), 0755), 0);
    ASSERT_EQ(mkfifo((dir_ / "Pipe.cur").c_str(), 0644), 0);
    alarm(60);
    const struct {
        const char* ini;
        bool custom;
    } cases[] = {
        {"[Mouse]\r\nType=1\r\nName=pointer.CUR\r\n", true},
        {"[Mouse]\r\nType=0\r\nName=Pointer.cur\r\n", false},
        {"[Mouse]\r\nType=1\r\nName=\r\n", false},
        {"[Mouse]\r\nType=1\r\nName=missing.cur\r\n", false},
        {"[Mouse]\r\nType=1\r\nName=Folder.cur\r\n", false},
        {"[Mouse]\r\nType=1\r\nName=Pipe.cur\r\n", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.ini);
        dir_.Write("talex.ini", c.ini);
        form_->unsetCursor();
        ASSERT_TRUE(form_->engine().StartUp());
        form_->ApplyConfiguredCursor();
        EXPECT_EQ(form_->cursor().shape() == Qt::BitmapCursor, c.custom);
        if (c.custom) {
            EXPECT_EQ(form_->cursor().hotSpot(), QPoint(1, 0));
            EXPECT_EQ(form_->cursor().pixmap().toImage().pixel(0, 0), 0xFF0000FFu);
        }
        form_->engine().Destroy();
    }
    alarm(0);
}

TEST_F(MainFormTest, KeysAndButtonsSetInputBits) {
    QTest::keyPress(form_.get(), Qt::Key_PageUp);
    EXPECT_EQ(g_inputHeld, uint32_t(kInputPageUp));
    QTest::keyRelease(form_.get(), Qt::Key_PageUp);
    EXPECT_EQ(g_inputHeld, 0u);
    EXPECT_EQ(g_inputPressed, uint32_t(kInputPageUp));

    g_inputPressed = 0;
    QTest::keyClick(form_.get(), Qt::Key_F1, Qt::ShiftModifier);  // a menu shortcut
    EXPECT_EQ(g_inputPressed & kInputF1, 0u);
    QTest::keyClick(form_.get(), Qt::Key_Return, Qt::AltModifier);  // the display toggle
    EXPECT_EQ(g_inputPressed & kInputDecide, 0u);
    QTest::keyClick(form_.get(), Qt::Key_Return);
    EXPECT_EQ(g_inputPressed & kInputDecide, uint32_t(kInputDecide));

    g_inputPressed = 0;
    QTest::mouseClick(form_->View(), Qt::RightButton);
    EXPECT_EQ(g_inputPressed, uint32_t(kInputCancel));
    EXPECT_EQ(g_inputHeld, 0u);
}

TEST(ScreenView, ShakeAndZoomPainting) {
    App();
    std::vector<uint32_t> px(800 * 600);
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 800; ++x) px[y * 800 + x] = 0xFF000000u | (y << 10) | x;
    ScreenView view(nullptr);
    auto at = [&](int x, int y) { return view.Image().pixel(x, y) & 0xFFFFFF; };
    PresentFrame f;
    f.pixels = px.data();
    f.width = 800;
    f.height = 600;

    f.dy = -10;  // rows 10.. move up, a black band at the bottom
    f.dx = 30;   // ignored while there is a vertical shake
    view.SetFrame(f);
    EXPECT_EQ(at(5, 0), px[10 * 800 + 5] & 0xFFFFFF);
    EXPECT_EQ(at(5, 595), 0u);
    f.dy = 0;  // a black band of 30 columns on the left
    view.SetFrame(f);
    EXPECT_EQ(at(29, 7), 0u);
    EXPECT_EQ(at(30, 7), px[7 * 800] & 0xFFFFFF);
    f.dx = 0;
    f.zoom = 16;  // no scaling yet
    view.SetFrame(f);
    EXPECT_EQ(at(0, 0), px[0] & 0xFFFFFF);
    f.zoom = 128;  // the centred 400x300 region fills the window
    view.SetFrame(f);
    EXPECT_EQ(at(0, 0), px[150 * 800 + 200] & 0xFFFFFF);
}

TEST_F(MainFormTest, CommentDialogCutsAt48BytesAndDropsBackslashes) {
    TComForm form(form_.get());
    EXPECT_EQ(form.windowTitle(), QString::fromUtf8("コメントの入力"));
    ASSERT_NE(form.findChild<QLabel*>("LbOk"), nullptr);
    EXPECT_EQ(form.findChild<QLabel*>("LbOk")->text(), QString::fromUtf8("［ＯＫ］で上書き"));
    EXPECT_EQ(form.findChild<QLabel*>("LbCancel")->text(),
              QString::fromUtf8("［キャンセル］でセーブしない"));
    QLineEdit* edit = form.EditBox();
    edit->clear();
    QTest::keyClicks(edit, QString(50, 'a'));
    EXPECT_EQ(edit->text(), QString(48, 'a'));
    edit->clear();
    QTest::keyClicks(edit, "a\\b");
    EXPECT_EQ(edit->text(), QString("ab"));
    // 23 two-byte characters and one more: the 24th still fits, a 25th not.
    edit->setText(QString::fromUtf8("あいうえおかきくけこさしすせそたちつてとなにぬね"));
    EXPECT_EQ(form.Comment().size(), 48u);
    edit->setText(QString::fromUtf8("あいうえおかきくけこさしすせそたちつてとなにぬねの"));
    EXPECT_EQ(form.Comment().size(), 48u);
}

// The options dialog from its menu item: one widget per control, named after
// it; the music slider acts at once and Esc takes it back; OK writes the .ini.
TEST_F(MainFormTest, OptionDialogFromItsMenuItem) {
    g_config = Config();
    QAction* item = form_->Action("MnOption");
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(form_->Action("CmOption")->isEnabled());
    item->trigger();
    TOptionForm* dialog = form_->OptionForm();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("設定"));
    ASSERT_EQ(dialog->Tabs()->count(), kOptionTabCount);
    for (int t = 0; t < kOptionTabCount; ++t)
        EXPECT_EQ(dialog->Tabs()->tabText(t), QString::fromUtf8(kOptionTabs[t]));
    for (const OptionControl& c : OptionControls())
        EXPECT_NE(dialog->findChild<QWidget*>(c.name), nullptr) << c.name;

    auto* bgm = dialog->findChild<QSlider*>("TbBgm");
    bgm->setValue(40);
    EXPECT_EQ(g_config.volBgm, 40);
    EXPECT_EQ(dialog->findChild<QLabel*>("LbBgm")->text(), "40");
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(g_config.volBgm, 100);

    item->trigger();
    EXPECT_EQ(bgm->value(), 100);
    // Ctrl+Tab steps to the next page (a shortcut of the active window).
    QApplication::setActiveWindow(dialog);
    QTest::keyClick(dialog, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_EQ(dialog->Tabs()->currentIndex(), 1);
    dialog->findChild<QSlider*>("TbFade")->setValue(6);
    dialog->findChild<QRadioButton*>("RbMojiFukuro")->click();
    dialog->findChild<QCheckBox*>("CbRain2")->click();
    EXPECT_EQ(g_config.effectSpeed, -4);  // not before OK
    // Enter is OK, wherever the focus is (here the page list).
    dialog->findChild<QWidget*>("TabList")->setFocus();
    QTest::keyClick(dialog->findChild<QWidget*>("TabList"), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(g_config.effectSpeed, -6);
    const std::string ini = dir_.Read("talex.ini");
    EXPECT_NE(ini.find("Speed=-6"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MojiType=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Rain2=1"), std::string::npos) << ini;
    g_config = Config();
}
