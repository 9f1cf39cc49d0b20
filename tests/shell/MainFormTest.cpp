// The Qt window, offscreen: menus, input bits and the painting of the screen.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QCheckBox>
#include <QRadioButton>
#include <QSlider>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <chrono>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

#include "graphics/DIB.h"
#include "platform/Globals.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "app/FormModels.h"
#include "platform/Encoding.h"
#include "record/List.h"
#include "story/ExtrasUnlock.h"
#include "shell/CommentForm.h"
#include "shell/DebugForm.h"
#include "shell/DrvForm.h"
#include "shell/FlagForm.h"
#include "shell/HelpForm.h"
#include "shell/JumpForm.h"
#include "shell/MainForm.h"
#include "shell/OptionForm.h"
#include "shell/NameForm.h"
#include "support/TempDir.h"
#include "support/TestHost.h"

using namespace talex;

namespace {

// Answers the one QApplication for the whole test program, creating it on the first call; every
// widget test calls this before building any widget. The argument count and list are statics
// because QApplication keeps references to them for its whole life.
QApplication& App() {
    static int argc = 1;
    static char arg0[] = "test";
    static char* argv[] = {arg0, nullptr};
    // Never destroyed: Qt's input devices must not be torn down by static
    // destructors after the test program's own exit handlers.
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// Each test gets a fresh main form over its own temporary game folder, started with the debug-mode
// argument, with both global input masks cleared. After the test, the global host and clock go
// back to the shared test host.
class MainFormTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The application must exist before the form's widgets are constructed.
        App();
        Engine::Options o;
        o.gameDir = dir_.path();
        // Later checks depend on this argument: the debug menu is visible and the debug window
        // shows its unread-search button.
        o.args = {"OpenDebugMode"};
        form_ = std::make_unique<TMainForm>(o);
        // The input masks are globals shared by all tests, and the key test compares whole masks,
        // so no bits may be left over from an earlier test.
        g_inputHeld = g_inputPressed = 0;
    }
    void TearDown() override {
        // The form goes first, and only then are the host and clock pointed back at the test host,
        // so a test that swapped them in cannot leave its own host in place for the next test.
        form_.reset();
        SetHost(&test::testHost());
        SetClock(&test::testHost());
    }
    // Declared before the form, so the folder is destroyed after the form even if TearDown never
    // ran.
    test::TempDir dir_;
    std::unique_ptr<TMainForm> form_;
};

}  // namespace

// Checks each named menu action in a form where no game has been started: its caption with its
// mnemonic, its shortcut written as text, and whether it is enabled.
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
        // ASSERT stops this test at a missing action, so the null pointer is never used below.
        ASSERT_NE(a, nullptr) << i.name;
        EXPECT_EQ(a->text(), QString::fromUtf8(i.caption)) << i.name;
        // An action without a shortcut gives an empty string, which matches the empty entries in
        // the table.
        EXPECT_EQ(a->shortcut().toString(), QString(i.shortcut)) << i.name;
        EXPECT_EQ(a->isEnabled(), i.enabled) << i.name;
    }
    EXPECT_TRUE(form_->Action("MnDebug")->isVisible());  // debug mode
    EXPECT_FALSE(form_->Action("MnKaisouExit")->isVisible());
    EXPECT_FALSE(form_->Action("MnOpen")->isVisible());
    // The screen view is fixed at 800x600, the frame size that the painting tests below use.
    EXPECT_EQ(form_->View()->size(), QSize(800, 600));
}

TEST_F(MainFormTest, DebugFormCaptions) {
    // The debug dialog already exists as a child of the form, found by its object name, before
    // anything opens it.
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
    // Given two mount points, the drive list holds both and selects the first.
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
    // Four presents are made back to back with no event loop in between, so any waiting has to
    // happen inside each Present call.
    for (int i = 0; i < 4; ++i) form_->Present(f);
    auto elapsed = std::chrono::steady_clock::now() - start;
    // Three periods of 1/60 s are 3 x 16667 = 50001 µs, the least the four presents may take.
    EXPECT_GE(std::chrono::duration_cast<std::chrono::microseconds>(elapsed).count(), 3 * 16667);
}

TEST_F(MainFormTest, ComingBackToFullScreenAsksForARedraw) {
    // These four files are the smallest game that StartUp accepts here: three 16-byte zero-filled
    // archives and a one-line opening script.
    dir_.Write("scr.dat", std::string(16, '\0'));
    dir_.Write("cg.dat", std::string(16, '\0'));
    dir_.Write("wav.dat", std::string(16, '\0'));
    dir_.Write("scr/open.scr", "N; title\r\n");
    ASSERT_TRUE(form_->engine().StartUp());
    // In both modes, losing the application focus never asks for a redraw; getting it back asks
    // for one only in full screen.
    for (bool windowed : {true, false}) {
        SCOPED_TRACE(windowed ? "windowed" : "full screen");
        g_screen->SetWindowed(windowed);
        // The flag is cleared before each pass, so each pass sees only the requests made by the
        // two state changes.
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
    // Writes 16-bit values low byte first, as the cursor format requires; u32 writes its low half
    // first in the same way.
    auto u16 = [&](int v) { f += char(v & 0xFF), f += char(v >> 8 & 0xFF); };
    auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    // Directory header: reserved 0, type 2 (cursor), one entry.
    u16(0), u16(2), u16(1);                        // a cursor directory, one entry
    // Entry: width 2, height 2, no palette, reserved byte.
    f += char(2), f += char(2), f += char(0), f += char(0);
    // In a cursor entry, the planes and bit-count fields hold the hot spot, here x 1 and y 0.
    u16(1), u16(0);                                // the hot spot
    // The image takes 40 header bytes + 16 pixel bytes (2x2 at 4 bytes) + 8 mask bytes (two rows,
    // each padded to 4) = 64, and starts at byte 22 (6-byte directory + 16-byte entry).
    u32(40 + 16 + 8), u32(22);
    // Bitmap header: the height of 4 is twice the real 2 because it counts the colour rows and the
    // mask rows; 1 plane, 32 bits, no compression, 24 bytes of image data, and the remaining
    // fields zero.
    u32(40), u32(2), u32(4), u16(1), u16(32), u32(0), u32(16 + 8), u32(0), u32(0), u32(0), u32(0);
    // Written low byte first, these bytes are blue FF, green 0, red 0, alpha FF.
    for (int i = 0; i < 4; ++i) u32(0xFF0000FF);   // blue, opaque
    // One padded mask row for each line, all zero, so every pixel is drawn.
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
    // Only Type=1 with a name that leads to a regular file gives a bitmap cursor, and the name is
    // matched without regard to case: pointer.CUR finds Pointer.cur. Type=0, an empty name, a
    // missing file, a folder and a FIFO all keep the default cursor.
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
        // Clears the cursor set by the previous case, so a case that expects the default cannot
        // pass on a stale bitmap cursor.
        form_->unsetCursor();
        // Started after the .ini is rewritten, so the settings of this case are the ones in force
        // when the cursor is applied.
        ASSERT_TRUE(form_->engine().StartUp());
        form_->ApplyConfiguredCursor();
        EXPECT_EQ(form_->cursor().shape() == Qt::BitmapCursor, c.custom);
        if (c.custom) {
            EXPECT_EQ(form_->cursor().hotSpot(), QPoint(1, 0));
            // As a QRgb, 0xFF0000FF is opaque blue, the colour written into the file.
            EXPECT_EQ(form_->cursor().pixmap().toImage().pixel(0, 0), 0xFF0000FFu);
        }
        // Shuts the engine down, so that the next case's StartUp begins from nothing.
        form_->engine().Destroy();
    }
    // Cancels the pending alarm, so it cannot kill a later test once this one has finished.
    alarm(0);
}

TEST_F(MainFormTest, KeysAndButtonsSetInputBits) {
    // A key sets its bit in the held mask while it is down; the release clears the held bit and
    // leaves the bit in the pressed mask.
    QTest::keyPress(form_.get(), Qt::Key_PageUp);
    EXPECT_EQ(g_inputHeld, uint32_t(kInputPageUp));
    QTest::keyRelease(form_.get(), Qt::Key_PageUp);
    EXPECT_EQ(g_inputHeld, 0u);
    EXPECT_EQ(g_inputPressed, uint32_t(kInputPageUp));

    g_inputPressed = 0;
    // Shift+F1 is the quick-load shortcut from the menu table, so the menu consumes it and no F1
    // bit is set.
    QTest::keyClick(form_.get(), Qt::Key_F1, Qt::ShiftModifier);  // a menu shortcut
    EXPECT_EQ(g_inputPressed & kInputF1, 0u);
    QTest::keyClick(form_.get(), Qt::Key_Return, Qt::AltModifier);  // the display toggle
    EXPECT_EQ(g_inputPressed & kInputDecide, 0u);
    QTest::keyClick(form_.get(), Qt::Key_Return);
    EXPECT_EQ(g_inputPressed & kInputDecide, uint32_t(kInputDecide));

    g_inputPressed = 0;
    // A right click on the view, press and release, leaves the cancel bit pressed and nothing
    // held.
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
    // Masks off the alpha byte, so only the colour is compared.
    auto at = [&](int x, int y) { return view.Image().pixel(x, y) & 0xFFFFFF; };
    PresentFrame f;
    f.pixels = px.data();
    f.width = 800;
    f.height = 600;

    f.dy = -10;  // rows 10.. move up, a black band at the bottom
    f.dx = 30;   // ignored while there is a vertical shake
    view.SetFrame(f);
    // With dy -10, window row 0 shows source row 10, and the last ten window rows, 590 to 599,
    // stay black.
    EXPECT_EQ(at(5, 0), px[10 * 800 + 5] & 0xFFFFFF);
    EXPECT_EQ(at(5, 595), 0u);
    f.dy = 0;  // a black band of 30 columns on the left
    view.SetFrame(f);
    // With dx 30, window column 30 shows source column 0, and columns 0 to 29 are black.
    EXPECT_EQ(at(29, 7), 0u);
    EXPECT_EQ(at(30, 7), px[7 * 800] & 0xFFFFFF);
    f.dx = 0;
    f.zoom = 16;  // no scaling yet
    view.SetFrame(f);
    EXPECT_EQ(at(0, 0), px[0] & 0xFFFFFF);
    f.zoom = 128;  // the centred 400x300 region fills the window
    view.SetFrame(f);
    // The top-left of the window shows source pixel (200, 150): the corner of a 400x300 region
    // centred in 800x600, since (800 - 400) / 2 = 200 and (600 - 300) / 2 = 150.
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
    // Fifty typed single-byte letters leave 48, so the limit counts bytes.
    QTest::keyClicks(edit, QString(50, 'a'));
    EXPECT_EQ(edit->text(), QString(48, 'a'));
    edit->clear();
    // A typed backslash is dropped, and the letters on both sides of it stay.
    QTest::keyClicks(edit, "a\\b");
    EXPECT_EQ(edit->text(), QString("ab"));
    // 23 two-byte characters and one more: the 24th still fits, a 25th not.
    edit->setText(QString::fromUtf8("あいうえおかきくけこさしすせそたちつてとなにぬね"));
    EXPECT_EQ(form.Comment().size(), 48u);
    edit->setText(QString::fromUtf8("あいうえおかきくけこさしすせそたちつてとなにぬねの"));
    // Text set by the program is cut in the same way as typed text: the 25th character would make
    // 50 bytes, so it is left out and the comment stays at 48 bytes.
    EXPECT_EQ(form.Comment().size(), 48u);
}

// The options dialog from its menu item: one widget per control, named after
// it; the music slider acts at once and Esc takes it back; OK writes the .ini.
TEST_F(MainFormTest, OptionDialogFromItsMenuItem) {
    // Starts from the default settings, where the music volume is 100 and the effect speed is -4;
    // the end of the test resets them again so that no change reaches a later test.
    g_config = Config();
    QAction* item = form_->Action("MnOption");
    ASSERT_TRUE(item->isEnabled());
    ASSERT_TRUE(form_->Action("CmOption")->isEnabled());
    // The dialog is not modal, so trigger returns at once and the test can work its controls
    // directly.
    item->trigger();
    TOptionForm* dialog = form_->OptionForm();
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->isVisible());
    EXPECT_FALSE(dialog->isModal());
    EXPECT_EQ(dialog->windowTitle(), QString::fromUtf8("設定"));
    ASSERT_EQ(dialog->Tabs()->count(), kOptionTabCount);
    for (int t = 0; t < kOptionTabCount; ++t)
        EXPECT_EQ(dialog->Tabs()->tabText(t), QString::fromUtf8(kOptionTabs[t]));
    // Every control listed in the shared table has a widget of the same object name in the dialog.
    for (const OptionControl& c : OptionControls())
        EXPECT_NE(dialog->findChild<QWidget*>(c.name), nullptr) << c.name;

    auto* bgm = dialog->findChild<QSlider*>("TbBgm");
    bgm->setValue(40);
    EXPECT_EQ(g_config.volBgm, 40);
    EXPECT_EQ(dialog->findChild<QLabel*>("LbBgm")->text(), "40");
    // Escape closes the dialog and puts the volume back to the value it had when the dialog
    // opened.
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
    // The fade slider is set to 6, but the setting keeps its old -4 until OK; after OK it reads
    // -6.
    EXPECT_EQ(g_config.effectSpeed, -4);  // not before OK
    // Enter is OK, wherever the focus is (here the page list).
    dialog->findChild<QWidget*>("TabList")->setFocus();
    QTest::keyClick(dialog->findChild<QWidget*>("TabList"), Qt::Key_Return);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(g_config.effectSpeed, -6);
    // The .ini on disk holds the three changes: the speed -6, the radio button as MojiType=1 and
    // the checkbox as Rain2=1.
    const std::string ini = dir_.Read("talex.ini");
    EXPECT_NE(ini.find("Speed=-6"), std::string::npos) << ini;
    EXPECT_NE(ini.find("MojiType=1"), std::string::npos) << ini;
    EXPECT_NE(ini.find("Rain2=1"), std::string::npos) << ini;
    g_config = Config();
}

namespace {

// Types text as a keyboard or an input method delivers it: one key event
// carrying the characters.
void Type(QWidget* w, const QString& text) {
    QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, text);
    // sendEvent delivers the event synchronously, so the widget has handled the text by the time
    // Type returns.
    QApplication::sendEvent(w, &press);
}

QString U8(const char* s) { return QString::fromUtf8(s); }

// Starts the engine on a one-line game without its run loop: the window's
// own start-up event is dropped, so a dialog's event loop cannot start the
// run loop under the test.
bool StartSmallGame(const test::TempDir& dir, TMainForm& form) {
    dir.Write("scr.dat", std::string(16, '\0'));
    dir.Write("cg.dat", std::string(16, '\0'));
    dir.Write("wav.dat", std::string(16, '\0'));
    dir.Write("scr/open.scr", "N; title\r\n");
    QCoreApplication::removePostedEvents(&form);
    // The result of StartUp is returned so that each test can ASSERT on it.
    return form.engine().StartUp();
}

}  // namespace

TEST_F(MainFormTest, NameDialogDropsSingleByteCharactersAndKeepsTheCaret) {
    TNameForm form(form_.get());
    EXPECT_EQ(form.windowTitle(), U8("名前の変更"));
    // Both names are passed in CP932, as the game stores them; the edit box shows them as Unicode.
    form.Prepare(Utf8ToCp932("名無"), Utf8ToCp932("名無"), 3);
    QLineEdit* edit = form.EditBox();
    EXPECT_EQ(edit->text(), U8("名無"));
    EXPECT_TRUE(form.OkButton()->isEnabled());
    const struct {
        const char* typed;
        const char* text;  // afterwards
        int caret;
    } steps[] = {
        {"ab", "名無", 1},      // half-width letters go, the caret stays between
        {"　", "名無", 1},      // so does the full-width space
        {"ｱ", "名無", 1},       // and half-width katakana
        {"漢", "名漢無", 2},    // a kanji goes in at the caret
        {"字", "名漢無", 2},    // three characters are the most
    };
    // The caret starts between the two characters, so each accepted character goes into the middle
    // of the name.
    edit->setCursorPosition(1);
    // Each step sends one text event; rejected input leaves both the text and the caret as they
    // were.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.typed);
        Type(edit, U8(s.typed));
        EXPECT_EQ(edit->text(), U8(s.text));
        EXPECT_EQ(edit->cursorPosition(), s.caret);
    }
    // Two half-width letters and two kanji typed into an empty field leave
    // the kanji; clearing the field disables OK.
    edit->clear();
    EXPECT_FALSE(form.OkButton()->isEnabled());
    // Each character is sent as its own event: the letters are dropped and the kanji are kept.
    for (const char* t : {"a", "b", "山", "川"}) Type(edit, U8(t));
    EXPECT_EQ(edit->text(), U8("山川"));
    EXPECT_TRUE(form.OkButton()->isEnabled());
    // The default button puts back the default name, and Name returns it as CP932 bytes.
    QTest::mouseClick(form.DefaultButton(), Qt::LeftButton);
    EXPECT_EQ(edit->text(), U8("名無"));
    EXPECT_EQ(form.Name(), Utf8ToCp932("名無"));
}

TEST_F(MainFormTest, NameDialogOkStoresAndEscapeKeeps) {
    ASSERT_TRUE(StartSmallGame(dir_, *form_));
    for (bool ok : {true, false}) {
        SCOPED_TRACE(ok);
        std::string name = Utf8ToCp932("名無");
        // A zero timer fires only once an event loop runs; the first one to run is the dialog's
        // inside EditName, so this lambda drives the dialog while EditName waits. The references
        // it captures stay valid because EditName returns only after the lambda has run.
        QTimer::singleShot(0, [&] {
            auto* f = form_->findChild<TNameForm*>();
            ASSERT_NE(f, nullptr);
            f->EditBox()->clear();
            // The leading x is dropped as a single-byte character, which leaves 太郎.
            Type(f->EditBox(), U8("x太郎"));
            QTest::keyClick(f->EditBox(), ok ? Qt::Key_Return : Qt::Key_Escape);
        });
        // Return makes EditName answer true and write the new name into name; Escape makes it
        // answer false and leaves name unchanged.
        EXPECT_EQ(form_->EditName(name, Utf8ToCp932("名無"), 3), ok);
        EXPECT_EQ(QString::fromStdString(Cp932ToUtf8(name)), ok ? U8("太郎") : U8("名無"));
    }
}

TEST_F(MainFormTest, MenuItemsThatWereGreyedWork) {
    ASSERT_TRUE(StartSmallGame(dir_, *form_));
    for (const char* n : {"MnSkip2", "MnSkip", "MnKeyHelp", "MnNowLine", "MnFlag", "MnJump", "MnOmake",
                          "MnMakeCg", "CmNowLine", "CmFlag", "CmJump"})
        EXPECT_TRUE(form_->Action(n)->isEnabled()) << n;

    form_->Action("MnSkip2")->trigger();
    EXPECT_TRUE(g_script->SkipMode());
    EXPECT_EQ(form_->Action("MnSkip2")->text(), U8("スキップ中(&S)"));
    // Turning on auto mode turns skip mode off, so the two modes are never on together.
    form_->Action("MnSkip")->trigger();
    EXPECT_TRUE(g_script->AutoMode());
    EXPECT_FALSE(g_script->SkipMode());
    EXPECT_EQ(form_->Action("MnSkip")->text(), U8("自動再生中(&A)"));
    form_->Action("MnSkip")->trigger();
    EXPECT_FALSE(g_script->AutoMode());

    // The extras item toggles every extra on or off and shows its state as a check mark.
    form_->Action("MnOmake")->trigger();
    EXPECT_TRUE(AllExtrasOpen());
    EXPECT_TRUE(form_->Action("MnOmake")->isChecked());
    form_->Action("MnOmake")->trigger();
    EXPECT_FALSE(AllExtrasOpen());

    // The help window already exists before its menu item is triggered.
    auto* help = form_->findChild<THelpForm*>();
    ASSERT_NE(help, nullptr);
    form_->Action("MnKeyHelp")->trigger();
    EXPECT_TRUE(help->isVisible());
    EXPECT_EQ(help->windowTitle(), U8("キーボード説明"));
    QStringList lines = help->Memo()->toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[0], U8("キーボード説明"));
    EXPECT_EQ(lines[9], U8("[F1] ・・・・・・・・・・ロード画面表示"));
    EXPECT_TRUE(help->Memo()->isReadOnly());
    help->close();

    auto* flags = form_->findChild<TFlagForm*>();
    ASSERT_NE(flags, nullptr);
    form_->Action("CmFlag")->trigger();
    EXPECT_TRUE(flags->isVisible());
    EXPECT_EQ(flags->windowTitle(), U8("フラグ"));
    flags->close();
}

TEST_F(MainFormTest, FlagViewerStepsEditsAndStoresOnOk) {
    ASSERT_TRUE(StartSmallGame(dir_, *form_));
    // Flag 1957 holds 42, and the macro LOVE is defined as F1957, for the lookup further down.
    g_script->SetFlag(1957, 42);
    g_defineList.Add("LOVE", "F1957");
    form_->Action("MnFlag")->trigger();
    auto* f = form_->findChild<TFlagForm*>();
    ASSERT_NE(f, nullptr);
    // Columns are labelled with offsets and rows with their first flag; row 1 starts at 10, so
    // each row holds ten flags and the first page starts at flag 0.
    EXPECT_EQ(f->Flags()->horizontalHeaderItem(3)->text(), QString("  +3"));
    // The grids show every cell: ten columns and ten rows, all 26 variables.
    for (QTableWidget* t : {f->Flags(), f->Variables()}) {
        const int lastColumn = t->columnCount() - 1, lastRow = t->rowCount() - 1;
        EXPECT_GE(t->viewport()->width(), t->columnViewportPosition(lastColumn) + t->columnWidth(lastColumn));
        EXPECT_GE(t->viewport()->height(), t->rowViewportPosition(lastRow) + t->rowHeight(lastRow));
    }
    EXPECT_EQ(f->Flags()->verticalHeaderItem(1)->text(), QString("  10"));
    auto* plus = f->findChild<QPushButton*>("BtPlus");
    auto* minus = f->findChild<QPushButton*>("BtMinus");
    // Twenty-five steps of 100 would reach 2500, but the start stops at 2000; one step back gives
    // 1900.
    for (int i = 0; i < 25; ++i) QTest::mouseClick(plus, Qt::LeftButton);
    EXPECT_EQ(f->StartBox()->text(), QString("2000"));
    QTest::mouseClick(minus, Qt::LeftButton);
    EXPECT_EQ(f->Flags()->verticalHeaderItem(0)->text(), QString("1900"));
    f->StartBox()->clear();
    QTest::keyClicks(f->StartBox(), "1950");
    // With the start at 1950, cell (0, 7) is flag 1950 + 7 = 1957, and cell (9, 8) is 1950 + 98 =
    // 2048, past the last flag, so it is empty.
    EXPECT_EQ(f->Flags()->item(0, 7)->text(), QString("  42"));
    EXPECT_EQ(f->Flags()->item(9, 8)->text(), QString());  // no F2048

    // An edit shows at once, reaches the game on OK only, within 0-255.
    f->Flags()->item(0, 7)->setText("300");
    // 300 is shown clamped to 255, right-aligned in four characters, while the game still holds 42
    // until OK.
    EXPECT_EQ(f->Flags()->item(0, 7)->text(), QString(" 255"));
    EXPECT_EQ(g_script->Flag(1957), 42);
    f->Flags()->item(0, 8)->setText("abc");  // refused: the old value stays
    EXPECT_EQ(f->Flags()->item(0, 8)->text(), QString("   0"));
    // Typing a macro name shows its definition and the game's current value, 42, because the edit
    // to 255 has not yet been stored.
    QTest::keyClicks(f->MacroBox(), "LOVE");
    EXPECT_EQ(f->DefinitionBox()->text(), QString("F1957"));
    EXPECT_EQ(f->ValueBox()->text(), QString("42"));
    QTest::mouseClick(f->findChild<QPushButton*>("BtOk"), Qt::LeftButton);
    EXPECT_FALSE(f->isVisible());
    EXPECT_EQ(g_script->Flag(1957), 255);

    form_->Action("MnFlag")->trigger();
    f->Flags()->item(0, 7)->setText("9");
    // Cancel drops the edit to 9, and reopening the viewer reloads the cells from the game.
    QTest::mouseClick(f->findChild<QPushButton*>("BtCancel"), Qt::LeftButton);
    EXPECT_EQ(g_script->Flag(1957), 255);
    form_->Action("MnFlag")->trigger();
    EXPECT_EQ(f->Flags()->item(0, 7)->text(), QString(" 255"));  // the dropped edit is gone
    f->close();
    // The define list is global, so it is emptied for later tests.
    g_defineList.Clear();
}

TEST_F(MainFormTest, JumpDialogStartsTheSkipToItsLine) {
    // The skip shows its mark: a 1x1 24-bit picture.
    std::string bmp = "BM";
    // The file takes 58 bytes: a 14-byte file header, a 40-byte info header, and one 3-byte pixel
    // padded to a 4-byte row; the pixels start at byte 54.
    auto u32 = [&](uint32_t v) { for (int i = 0; i < 4; ++i) bmp += char(v >> (8 * i) & 0xFF); };
    auto u16 = [&](uint16_t v) { bmp += char(v & 0xFF), bmp += char(v >> 8); };
    u32(58), u32(0), u32(54), u32(40), u32(1), u32(1), u16(1), u16(24), u32(0), u32(4);
    // After the zeroed resolution and palette fields, the pixel row is FF FF FF (white) followed
    // by one padding byte.
    u32(0), u32(0), u32(0), u32(0), u32(0x00FFFFFF);
    dir_.Write("cg/_Skip.bmp", bmp);
    ASSERT_TRUE(StartSmallGame(dir_, *form_));
    const struct {
        const char* typed;
        int key;
        int jumpLine;
    } cases[] = {{"12", Qt::Key_Escape, 0}, {"", Qt::Key_Return, 0}, {"12", Qt::Key_Return, 12}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        g_jumpLine = 0;
        QTimer::singleShot(0, [&] {
            auto* j = form_->findChild<TJumpForm*>();
            ASSERT_NE(j, nullptr);
            EXPECT_EQ(j->windowTitle(), U8("スキップ先"));
            QTest::keyClicks(j->EditBox(), c.typed);
            QTest::keyClick(j->EditBox(), Qt::Key(c.key));
        });
        form_->Action("MnJump")->trigger();
        EXPECT_EQ(g_jumpLine, c.jumpLine);
        EXPECT_EQ(g_script->FastForward(), c.jumpLine > 0);
        // The edit box is emptied every time the dialog closes, so the next case starts without
        // the previous text.
        EXPECT_TRUE(form_->findChild<TJumpForm*>()->EditBox()->text().isEmpty());
    }
    // Ends the fast forward started by the last case and clears the global jump line for later
    // tests.
    g_script->EndFastForward();
    g_jumpLine = 0;
}

TEST_F(MainFormTest, DebugWindowShowsTheRunningLineAndSearchesUnreadText) {
    ASSERT_TRUE(StartSmallGame(dir_, *form_));
    QString line, memo;
    bool unreadShown = false;
    // The values are captured inside the lambda and checked after trigger returns; an ASSERT
    // inside the lambda would only leave the lambda, not the test.
    QTimer::singleShot(0, [&] {
        auto* d = form_->findChild<TDebugForm*>();
        ASSERT_NE(d, nullptr);
        line = d->EdLine()->text();
        unreadShown = d->UnreadButton()->isVisible();
        QTest::mouseClick(d->UnreadButton(), Qt::LeftButton);
        memo = d->Memo()->toPlainText();
        QTest::keyClick(d, Qt::Key_Escape);
    });
    form_->Action("MnNowLine")->trigger();
    EXPECT_TRUE(line.endsWith(" (1)")) << line.toStdString();
    EXPECT_TRUE(unreadShown);  // debug mode
    // With this one-line script, the unread search reports that no unread text was found.
    EXPECT_EQ(memo, U8("未読は見つかりませんでした"));
}

TEST_F(MainFormTest, StandardButtonsAndTheCloseQuestionReadJapanese) {
    // Loads Qt's own Japanese translations, which the standard buttons below are read in.
    ASSERT_TRUE(InstallQtTranslations()) << "qtbase_ja.qm missing (qt6-translations-l10n)";
    QMessageBox box;
    box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
    // startsWith leaves room for anything the translation puts after the word itself.
    EXPECT_TRUE(box.button(QMessageBox::Yes)->text().startsWith(U8("はい")));
    EXPECT_TRUE(box.button(QMessageBox::No)->text().startsWith(U8("いいえ")));
    EXPECT_TRUE(box.button(QMessageBox::Cancel)->text().startsWith(U8("キャンセル")));
}
