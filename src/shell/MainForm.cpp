/*
 * The main window and its screen widget connect the engine to Qt. TMainForm registers itself as
 * host and clock, creates the engine, builds the menus and dialogs, and posts a start-up event.
 * That event runs the engine's StartUp and then posts a second event whose handler runs the engine
 * loop, which calls back into Present, PumpMessages, the dialog methods and the menu setters.
 * Keys, mouse and wheel become input bits through InputSet and InputRelease, and menu clicks reach
 * MenuClick and mostly go on to the engine by action name. ScreenView shows each presented frame
 * either straight from the engine's buffer or from its own image, scaled in full screen.
 */
#include "shell/MainForm.h"
#include "shell/OptionForm.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>
#include <QGridLayout>
#include <QLayout>
#include <QSpacerItem>
#include <QMenuBar>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QActionGroup>
#include <QDesktopServices>
#include <QFontDialog>
#include <QProcess>
#include <QScreen>
#include <QUrl>
#include <cmath>
#include <QThread>
#include <QWheelEvent>
#include <ctime>
#include <iterator>

#include "graphics/DIB.h"
#include "graphics/Paint.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"
#include "platform/Paths.h"
#include "platform/RegularFile.h"
#include "platform/Speech.h"
#include "script/InputMask.h"
#include "script/Script.h"
#include "story/MessageWindow.h"
#include "shell/CommentForm.h"
#include "shell/DebugForm.h"
#include "shell/DrvForm.h"
#include "shell/FlagForm.h"
#include "shell/HelpForm.h"
#include "shell/JumpForm.h"
#include "shell/NameForm.h"

namespace talex {

namespace {

QString Q(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }

// One timer, started on first use and shared by Ticks and PaceFrame, so both count from the same
// moment.
QElapsedTimer& SteadyTimer() {
    static QElapsedTimer t;
    if (!t.isValid()) t.start();
    return t;
}

}  // namespace

// Loads Qt's Japanese translations for the texts of the standard dialogs and buttons. If the file
// cannot be loaded it answers false and installs nothing.
bool InstallQtTranslations() {
    // The program speaks Japanese whatever the desktop's language.
    QLocale::setDefault(QLocale(QLocale::Japanese, QLocale::Japan));
    // Parented to the application object, so an installed translator outlives this function.
    auto* translator = new QTranslator(qApp);
    if (!translator->load(QLocale(QLocale::Japanese, QLocale::Japan), QStringLiteral("qtbase"),
                          QStringLiteral("_"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    QCoreApplication::installTranslator(translator);
    return true;
}

ScreenView::ScreenView(QWidget* parent) : QWidget(parent) {
    // Fixed to the engine's screen size for windowed mode; SetDisplayMode lifts these limits for
    // full screen.
    setFixedSize(kScreenWidth, kScreenHeight);
    // Opaque: each paint covers its whole area, so Qt does not clear the background first.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(true);
    image_ = QImage(kScreenWidth, kScreenHeight, QImage::Format_RGB32);
    image_.fill(Qt::black);
}

void ScreenView::SetFrame(const PresentFrame& f) {
    // The frame is wrapped without a copy only when the engine's pixels exist, have the screen's
    // size, have no offset and have a zoom of at most 16. Any other frame is composed into the
    // widget's own image.
    direct_ = f.pixels && f.width == kScreenWidth && f.height == kScreenHeight && f.dx == 0 &&
              f.dy == 0 && f.zoom <= 16;
    if (!direct_) {
        // PaintFrame writes the composed picture into image_'s RGB32 pixels as 32-bit words.
        PaintFrame(f, reinterpret_cast<uint32_t*>(image_.bits()));
        return;
    }
    const uchar* bits = reinterpret_cast<const uchar*>(f.pixels);
    // A read-only picture over the buffer: Qt draws from it without a copy.
    if (backBuffer_.isNull() || backBuffer_.constBits() != bits)
        backBuffer_ = QImage(bits, kScreenWidth, kScreenHeight, kScreenWidth * 4, QImage::Format_RGB32);
}

// The destructor calls this before the engine is destroyed. A directly shown picture is copied
// into image_ first, so later paints read only the widget's own pixels.
void ScreenView::Detach() {
    if (direct_) image_ = backBuffer_.copy();
    direct_ = false;
    backBuffer_ = QImage();
}

void ScreenView::RepaintChanged(const PresentFrame& f) {
    // A whole-frame change, or a frame composed into image_, repaints the entire widget.
    if (f.Whole() || !direct_) {
        repaint();
        return;
    }
    const QRect changed(f.changedX, f.changedY, f.changedW, f.changedH);
    // At the native size, the changed rectangle maps one to one onto the widget.
    if (width() == kScreenWidth && height() == kScreenHeight) {
        repaint(changed);
        return;
    }
    // Scaled: the changed pixels and a pixel around them, which smoothing
    // also reaches.
    const QRect to = PictureRect();
    const double sx = to.width() / double(kScreenWidth), sy = to.height() / double(kScreenHeight);
    // For example, with the picture at (0,0) and a scale of 2, a change at (10,20) of 30 by 40
    // repaints from (18,38), 64 by 84 pixels.
    repaint(QRectF(to.x() + (changed.x() - 1) * sx, to.y() + (changed.y() - 1) * sy,
                   (changed.width() + 2) * sx, (changed.height() + 2) * sy)
                .toAlignedRect());
}

QRect ScreenView::PictureRect() const {
    // The smaller of the two ratios wins, so the whole picture fits with its aspect kept.
    double scale = std::min(width() / double(kScreenWidth), height() / double(kScreenHeight));
    // Whole factors keep every pixel square and sharp (never below 1).
    if (g_config.integerScale) scale = std::max(1.0, std::floor(scale));
    // For example, a ratio of 2.7 gives 2 with integer scaling; a ratio of 0.8 still gives 1, and
    // the centring offsets then become negative.
    int w = int(kScreenWidth * scale), h = int(kScreenHeight * scale);
    return QRect((width() - w) / 2, (height() - h) / 2, w, h);
}

void ScreenView::paintEvent(QPaintEvent* e) {
    // While a movie plays the engine's own redraws stay off the screen; the
    // window shows what was presented last, the movie's picture.
    QPainter p(this);
    if (width() == kScreenWidth && height() == kScreenHeight) {
        // Only what the window asks for: a changed rectangle costs no more.
        const QRect r = e->rect() & rect();
        p.drawImage(r.topLeft(), Image(), r);
        return;
    }
    // Full screen: the picture scaled to fit with its aspect kept, black bars.
    p.fillRect(rect(), Qt::black);
    // Smoothing is used only for fractional scaling; integer factors draw hard pixels.
    if (!g_config.integerScale) p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(PictureRect(), Image());
}

TMainForm::TMainForm(Engine::Options options) {
    // Host and clock are registered before the engine is created and constructed.
    SetHost(this);
    SetClock(this);
    engine_ = std::make_unique<Engine>(std::move(options));
    engine_->Construct();
    QApplication::setApplicationName(QString::fromUtf8("トワイリヨ"));
    // Full screen reacts to the application losing or regaining focus in ApplicationStateChanged.
    connect(qApp, &QGuiApplication::applicationStateChanged, this,
            &TMainForm::ApplicationStateChanged);

    // FormCreate
    view_ = new ScreenView(this);
    setCentralWidget(view_);
    // The view passes pointer moves up to this window, which only receives
    // them without a button held when it tracks the mouse too.
    setMouseTracking(true);
    BuildMenus();
    BuildPopupMenu();
    Action("MnHP")->setText(QString::fromUtf8("Pellwick ホームページ(&P)..."));
    // The fast pixel kernels are chosen by the graphics layer's processor check.
    Action("MnDebug")->setVisible(g_debugMode);
    Action("MnKaisouExit")->setVisible(false);
    // A fixed-size window with a title, a system menu and minimize and close buttons only.
    setWindowFlags(Qt::Window | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    // The window takes the view's fixed size.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // Key compression is off, so each key press arrives as its own event.
    setAttribute(Qt::WA_KeyCompression, false);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // Files can be dropped onto the window only in debug mode, and dragEnterEvent checks the same
    // flag.
    setAcceptDrops(g_debugMode);
    // The dialog forms live as long as the window, as the original's did.
    debugForm_ = new TDebugForm(this);
    // Editor Jump goes through the same engine command as the MnEditor menu item.
    debugForm_->SetEditorJump([this] { engine_->MenuCommand("MnEditor"); });
    nameForm_ = new TNameForm(this);
    flagForm_ = new TFlagForm(this);
    jumpForm_ = new TJumpForm(this);
    helpForm_ = new THelpForm(this);
    // Start-up runs from the event loop, once the constructor has returned and the window can be
    // shown.
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kStartUpEvent)));
}

TMainForm::~TMainForm() {
    // The view releases the engine's buffer before the engine is destroyed, and the host and clock
    // registrations are cleared last.
    view_->Detach();
    engine_->Destroy();
    SetHost(nullptr);
    SetClock(nullptr);
}

QAction* TMainForm::AddItem(QMenu* menu, const char* name, const char* caption,
                            const QKeySequence& shortcut) {
    QAction* a = menu->addAction(QString::fromUtf8(caption));
    a->setObjectName(name);
    if (!shortcut.isEmpty()) a->setShortcut(shortcut);
    // Actions are found by name through actions_, and the same name selects the engine command in
    // MenuClick.
    actions_.insert(name, a);
    QString n = name;
    connect(a, &QAction::triggered, this, [this, n] { MenuClick(n); });
    return a;
}

void TMainForm::BuildMenus() {
    QMenuBar* bar = menuBar();
    auto submenu = [&](const char* name, const char* caption) {
        QMenu* m = bar->addMenu(QString::fromUtf8(caption));
        m->setObjectName(name);
        // The submenu's own action carries the name too, so Action can hide a whole menu, as is
        // done with MnDebug.
        m->menuAction()->setObjectName(name);
        actions_.insert(name, m->menuAction());
        return m;
    };
    QMenu* file = submenu("MnFile", "ファイル(&F)");
    AddItem(file, "MnOpen", "開く(&O)...")->setVisible(false);
    AddItem(file, "MnTitle", "タイトル画面に戻る(&T)");
    AddItem(file, "MnQLoad", "クイックロード(&1)", QKeySequence(Qt::SHIFT | Qt::Key_F1));
    AddItem(file, "MnQSave", "クイックセーブ(&2)", QKeySequence(Qt::SHIFT | Qt::Key_F2));
    AddItem(file, "MnExit", "終了(&X)", QKeySequence(Qt::ALT | Qt::Key_F4));
    AddItem(file, "MnKaisouExit", "メニューに戻る(&R)");

    QMenu* move = submenu("MnMove", "動作(&M)");
    AddItem(move, "MnSkip2", "スキップ(&S)");
    AddItem(move, "MnSkip", "自動再生(&A)");
    AddItem(move, "MnNext", "次の選択肢へ(&N)", QKeySequence(Qt::SHIFT | Qt::Key_Down));
    AddItem(move, "MnPrev", "最後に選択した選択肢へ(&P)", QKeySequence(Qt::SHIFT | Qt::Key_Up));

    QMenu* view = submenu("MnView", "表示(&V)");
    AddItem(view, "MnWindow", "ウィンドウ(&W)")->setCheckable(true);
    AddItem(view, "MnFull16", "全画面(&0)")->setCheckable(true);
    // MnFull32 exists only as a hidden action, so MenuClick still recognises the name.
    AddItem(view, "MnFull32", "")->setVisible(false);

    view->addSeparator();
    AddItem(view, "MnIntegerScale", "全画面を整数倍で拡大(&I)")->setCheckable(true);
    AddItem(view, "MnSpeech", "文章を読み上げる(&V)")->setCheckable(true);

    QMenu* setting = submenu("MnSetting", "設定(&O)");
    AddItem(setting, "MnFontNormal", "標準のフォント(&N)");
    AddItem(setting, "MnFont", "フォントの設定(&F)...");
    AddItem(setting, "MnOption", "オプション(&O)...");

    QMenu* help = submenu("MnHelp", "ヘルプ(&H)");
    AddItem(help, "MnManual", "マニュアル(&H)...")->setVisible(false);
    AddItem(help, "MnKeyHelp", "キーボード説明(&K)...");
    AddItem(help, "MnHP", "ホームページ(&P)...");
    AddItem(help, "MnAbout", "バージョン情報(&A)...");

    QMenu* debug = submenu("MnDebug", "デバッグ(&D)");
    AddItem(debug, "MnNowLine", "実行中の行(&L)...");
    AddItem(debug, "MnDebugCopy", "行をコピー(&C)", QKeySequence(Qt::ALT | Qt::Key_C));
    AddItem(debug, "MnEditor", "エディタで開く(&E)", QKeySequence(Qt::ALT | Qt::Key_E));
    AddItem(debug, "MnFlag", "フラグ(&F)...");
    AddItem(debug, "MnJump", "指定行番号までスキップ(&J)...", QKeySequence(Qt::ALT | Qt::Key_J));
    AddItem(debug, "MnNextScr", "次のスクリプトまでスキップ(&N)", QKeySequence(Qt::ALT | Qt::Key_N));
    AddItem(debug, "MnOmake", "おまけＡＬＬオン")->setCheckable(true);
    AddItem(debug, "MnMakeCg", "仮データを自動作成する(&M)")->setCheckable(true);
    AddItem(debug, "MnAutoSave", "最後の4つを自動的にセーブ(&S)")->setCheckable(true);
    AddItem(debug, "MnDebugRoot", "分岐無視(&R)")->setCheckable(true);
    AddItem(debug, "MnDebugSelect", "選択肢を自動で選択")->setCheckable(true);

    // The engine enables these when they can act.
    for (const char* n : {"MnQLoad", "MnQSave", "MnNext", "MnPrev"}) Action(n)->setEnabled(false);
}

void TMainForm::BuildPopupMenu() {
    popup_ = new QMenu(this);
    popup_->setObjectName("PopupMenu1");
    AddItem(popup_, "MnNone", "キャンセル(&A)");
    popup_->addSeparator();
    AddItem(popup_, "CmHide", "ウィンドウを隠す(&X)");
    AddItem(popup_, "CmLogClose", "バックログを終了(&X)");
    AddItem(popup_, "CmLoadClose", "セーブ・ロードを終了(&X)");
    popup_->addSeparator();
    AddItem(popup_, "CmQLoad", "クイックロード(&1)");
    AddItem(popup_, "CmQSave", "クイックセーブ(&2)");
    AddItem(popup_, "CmNext", "次の選択肢へ(&N)");
    AddItem(popup_, "CmPrev", "最後に選択した選択肢へ(&P)");
    AddItem(popup_, "MnWinDef", "ウィンドウを標準の位置へ(&D)");
    // Hidden and disabled here; the engine can change both through the menu setters.
    Action("MnWinDef")->setVisible(false);
    Action("MnWinDef")->setEnabled(false);
    QMenu* drag = popup_->addMenu(QString::fromUtf8("ウィンドウの移動(&W)"));
    drag->menuAction()->setObjectName("CmWinDrag");
    actions_.insert("CmWinDrag", drag->menuAction());
    // The group makes the three drag modes exclude one another.
    auto* group = new QActionGroup(drag);
    for (auto [n, c] : {std::pair{"CmWinDragNone", "不可(&N)"}, std::pair{"CmWinDragFree", "自由移動(&F)"},
                        std::pair{"CmWinDragUpDown", "上下のみ(&U)"}}) {
        QAction* a = AddItem(drag, n, c);
        a->setCheckable(true);
        group->addAction(a);
    }
    drag->menuAction()->setVisible(false);
    drag->menuAction()->setEnabled(false);
    popup_->addSeparator();
    AddItem(popup_, "CmOption", "オプション(&O)...");
    AddItem(popup_, "CmDisp", "ウィンドウ⇔全画面(&S)");
    popup_->addSeparator();
    AddItem(popup_, "CmTitle", "タイトル画面に戻る(&T)");
    AddItem(popup_, "CmExit", "ゲームの終了(&X)");
    popup_->addSeparator();
    AddItem(popup_, "CmNowLine", "実行中の行(&L)...");
    AddItem(popup_, "CmDebugCopy", "行をコピー(&C)");
    AddItem(popup_, "CmEditor", "エディタで開く(&E)");
    AddItem(popup_, "CmFlag", "フラグ(&F)...");
    AddItem(popup_, "CmJump", "指定行番号までスキップ(&J)...");
    AddItem(popup_, "CmNextScr", "次のスクリプトまでスキップ(&N)");
}

void TMainForm::ShowPopupMenu() {
    // Guards calls made before the popup has been built.
    if (!popup_) return;
    // Modal, as the window's own popup menus are: the engine waits meanwhile.
    popup_->exec(QCursor::pos());
}

void TMainForm::ShowOptionDialog() {
    // Created on first use and then kept, so the accepted connection is made only once.
    if (!optionForm_) {
        // The dialog is given the engine's ini write path through a callback.
        optionForm_ = new TOptionForm(this, [this] { return engine_->IniWritePath(); });
        // A cursor file chosen in the dialog is used from OK on.
        connect(optionForm_, &QDialog::accepted, this, [this] { ApplyConfiguredCursor(); });
    }
    optionForm_->ShowDialog();
}

std::vector<int> TMainForm::FullScreenRates() {
    // The port shows full screen in the desktop's own mode, so the one
    // usable rate is the screen's.
    const QScreen* s = screen();
    // With no screen, or a reported rate of 0 or below, the rate is 60; for example, 59.94 rounds
    // to 60.
    int rate = s ? qRound(s->refreshRate()) : 60;
    return {rate > 0 ? rate : 60};
}

void TMainForm::ToggleDisplayMode() {
    if (!g_screen) return;
    // The engine's windowed state is flipped first; the window then follows it and the two menu
    // checks mirror it.
    g_screen->SetWindowed(!g_screen->Windowed());
    SetDisplayMode(g_screen->Windowed());
    Action("MnWindow")->setChecked(g_screen->Windowed());
    Action("MnFull16")->setChecked(!g_screen->Windowed());
}

bool TMainForm::OpenWithDesktop(const std::string& target) {
    QString t = Q(target);
    // Text containing :// is taken as a URL and anything else as a local path, which opens in the
    // desktop's associated program.
    QUrl url = t.contains("://") ? QUrl(t) : QUrl::fromLocalFile(t);
    return url.isValid() && QDesktopServices::openUrl(url);
}

bool TMainForm::StartProgram(const std::string& program, const std::vector<std::string>& args) {
    QStringList list;
    for (const std::string& a : args) list << Q(a);
    // An argument list: no shell ever reads these texts.
    return QProcess::startDetached(Q(program), list);
}

void TMainForm::ChooseFont() {
    bool ok = false;
    QFont initial(Q(g_main.fontName));
    // Style bits: 1 is bold and 2 is italic.
    initial.setBold(g_main.fontStyle & 1);
    initial.setItalic(g_main.fontStyle & 2);
    QFont f = QFontDialog::getFont(&ok, initial, this);
    if (!ok) return;
    // The size is always the message size; of the styles only bold and
    // italic count, and any other combination keeps the style there was.
    bool bold = f.bold(), italic = f.italic();
    bool other = f.underline() || f.strikeOut();
    // For example, bold italic stores 3, while an underlined choice leaves the stored style as it
    // was.
    if (!other) g_main.fontStyle = (bold ? 1 : 0) | (italic ? 2 : 0);
    g_main.fontName = Utf8ToCp932(f.family().toStdString());
    // The engine then applies the new font through its own command.
    engine_->MenuCommand("MnFontApplied");
}

void TMainForm::MenuClick(const QString& name) {
    // The items up to MnAutoSave are handled here; every other name goes on to the engine.
    if (name == "MnFont") {
        ChooseFont();
        return;
    }
    if (name == "MnIntegerScale") {
        // The check has already toggled when triggered fires, so it holds the new setting.
        g_config.integerScale = Action("MnIntegerScale")->isChecked();
        view_->update();
        return;
    }
    if (name == "MnSpeech") {
        g_config.speech = Action("MnSpeech")->isChecked();
        // Turning speech off also stops any reading in progress.
        if (!g_config.speech) StopSpeaking();
        return;
    }
    if (name == "MnAbout") {
        ShowAbout();
        return;
    }
    if (name == "MnWindow" || name == "MnFull16" || name == "MnFull32") {
        QAction* a = Action(name.toUtf8().constData());
        // The click has already toggled the check: act only when it was off.
        if (name == "MnWindow" && a->isChecked()) g_screen->SetWindowed(true);
        else if (name == "MnFull16" && a->isChecked()) g_screen->SetWindowed(false);
        // With no screen object, the window counts as windowed.
        bool w = g_screen ? g_screen->Windowed() : true;
        SetDisplayMode(w);
        Action("MnWindow")->setChecked(w);
        Action("MnFull16")->setChecked(!w);
        return;
    }
    if (name == "MnAutoSave") return;  // a check only
    // All other items, the popup's Cm entries included, reach the engine by their object name.
    engine_->MenuCommand(name.toStdString());
}

bool TMainForm::event(QEvent* e) {
    switch (int(e->type())) {
        case kStartUpEvent:
            raise();
            activateWindow();
            // If StartUp fails, no loop event is posted and the engine loop never starts.
            if (engine_->StartUp()) {
                ApplyConfiguredCursor();
                // Our settings: the home page item only with an address, the scaling choice.
                Action("MnHP")->setVisible(!g_config.homePage.empty());
                Action("MnIntegerScale")->setChecked(g_config.integerScale);
                Action("MnSpeech")->setChecked(g_config.speech);
                // The loop starts from its own event, so this handler returns to Qt first.
                QCoreApplication::postEvent(this, new QEvent(QEvent::Type(kRunLoopEvent)));
            }
            update();
            return true;
        case kRunLoopEvent:
            // The flag keeps RunLoop from being entered again while it is already running.
            if (!inRunLoop_) {
                inRunLoop_ = true;
                engine_->RunLoop();
                inRunLoop_ = false;
            }
            return true;
        case kMovieEvent:
            // Only marks the playing media as finished in g_main.
            g_main.mediaFinished = true;
            return true;
        default:
            return QMainWindow::event(e);
    }
}

void TMainForm::ApplyConfiguredCursor() {
    // A mouseType of 0 or an empty file name keeps the default cursor.
    if (g_config.mouseType == 0 || g_config.mouseName.empty()) return;
    // A Windows cursor file: an icon directory of type 2 whose first entry
    // carries the hot spot. A file that cannot be read keeps the arrow.
    // The largest cursor an icon directory describes (256x256, 32 bits, with
    // its mask) is far below this.
    constexpr size_t kMaxCursorBytes = size_t(4) << 20;
    std::string bytes;
    bool tooLarge = false;
    // The file is read through the game-path resolver with a size cap; a failed read or a file
    // over the cap keeps the current cursor.
    if (ReadRegularFile(ResolveGamePath(g_config.mouseName), bytes, kMaxCursorBytes, &tooLarge) !=
            FileRead::kOk || tooLarge)
        return;
    // 22 bytes are the 6-byte directory header plus one 16-byte entry, whose hot spot is read at
    // offsets 10 and 12.
    if (bytes.size() < 22) return;
    // Reads a little-endian 16-bit value at the given offset.
    auto u16 = [&](size_t at) {
        return static_cast<int>(static_cast<unsigned char>(bytes[at]) |
                                static_cast<unsigned char>(bytes[at + 1]) << 8);
    };
    QImage image = QImage::fromData(QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size())), "ICO");
    if (image.isNull()) return;
    // Type 2 marks a cursor. For any other type, -1 lets QCursor place the hot spot at the
    // picture's centre.
    int hotX = u16(2) == 2 ? u16(10) : -1;
    int hotY = u16(2) == 2 ? u16(12) : -1;
    setCursor(QCursor(QPixmap::fromImage(image), hotX, hotY));
}

void TMainForm::closeEvent(QCloseEvent* e) {
    // The engine decides; a refusal keeps the window open.
    if (engine_->CloseQuery()) e->accept();
    else e->ignore();
}

namespace {
// Maps a Qt key to its input bit, or 0 for keys the engine does not use.
uint32_t KeyBit(int key, bool shift, bool press) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
        case Qt::Key_Space: return kInputDecide;
        case Qt::Key_Escape: return kInputCancel;
        case Qt::Key_PageUp: return kInputPageUp;
        case Qt::Key_PageDown: return kInputPageDown;
        case Qt::Key_End: return kInputEnd;
        case Qt::Key_Home: return kInputHome;
        case Qt::Key_Left: return kInputLeft;
        case Qt::Key_Right: return kInputRight;
        // With Shift these four are menu shortcuts and set nothing.
        case Qt::Key_Up: return shift && press ? 0 : kInputUp;
        case Qt::Key_Down: return shift && press ? 0 : kInputDown;
        case Qt::Key_F1: return shift && press ? 0 : kInputF1;
        case Qt::Key_F2: return shift && press ? 0 : kInputF2;
        default: return 0;
    }
}
}  // namespace

void TMainForm::keyPressEvent(QKeyEvent* e) {
    bool alt = e->modifiers() & Qt::AltModifier;
    // Alt+Enter toggles the display mode and updates the two menu checks, as ToggleDisplayMode
    // does, and sets no input bit.
    if (alt && (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)) {
        if (g_screen) {
            g_screen->SetWindowed(!g_screen->Windowed());
            SetDisplayMode(g_screen->Windowed());
            Action("MnWindow")->setChecked(g_screen->Windowed());
            Action("MnFull16")->setChecked(!g_screen->Windowed());
        }
        return;
    }
    // Keys without a bit go to the base class.
    if (uint32_t bit = KeyBit(e->key(), e->modifiers() & Qt::ShiftModifier, true)) InputSet(bit);
    else QMainWindow::keyPressEvent(e);
}

void TMainForm::keyReleaseEvent(QKeyEvent* e) {
    // Auto-repeat releases are ignored, so a held key stays set.
    if (e->isAutoRepeat()) return;
    // Releases ignore Shift, so the bit is cleared whatever modifiers are held.
    if (uint32_t bit = KeyBit(e->key(), false, false)) InputRelease(bit);
}

void TMainForm::mousePressEvent(QMouseEvent* e) {
    // A click carries its own position: the icons are hit where it was
    // pressed, even when no move came before it.
    mouseMoveEvent(e);
    if (e->button() == Qt::LeftButton) {
        // A press on a draggable part of the message window may start a drag, so Decide waits for
        // the release.
        if (MessageWindowDraggableAt(g_main.mouseX, g_main.mouseY)) {
            dragPending_ = true;
            dragging_ = false;
            // Drag positions are in the view's coordinates, the same as g_main.mouseX and mouseY.
            dragLast_ = QPoint(g_main.mouseX, g_main.mouseY);
        } else {
            InputSet(kInputDecide);
        }
    } else if (e->button() == Qt::MiddleButton) {
        // The middle button acts as the Home key while it is held.
        InputSet(kInputHome);
    }
}

void TMainForm::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() == Qt::LeftButton) {
        // A press on the window that never moved is a click after all.
        if (dragPending_ && !dragging_) InputSet(kInputDecide);
        dragPending_ = dragging_ = false;
        // Decide is released after every left press, whether it was a drag or a click.
        InputRelease(kInputDecide);
    } else if (e->button() == Qt::MiddleButton) {
        InputRelease(kInputHome);
    } else if (e->button() == Qt::RightButton) {
        // The popup menu where its rule allows; otherwise the click is Cancel.
        engine_->RightClick();
    }
}

void TMainForm::mouseMoveEvent(QMouseEvent* e) {
    // Pointer positions are stored in the view's coordinates.
    QPoint p = view_->mapFrom(this, e->position().toPoint());
    g_main.mouseX = p.x();
    g_main.mouseY = p.y();
    if (dragPending_ && (e->buttons() & Qt::LeftButton)) {
        // A move of 4 pixels or more, counted as the sum of both axes, turns the pending press
        // into a drag. For example, 2 right and 2 down starts it, while 3 right does not.
        if (!dragging_ && (p - dragLast_).manhattanLength() >= 4) dragging_ = true;
        if (dragging_) {
            // Each move drags the window by the step since the last move.
            DragMessageWindow(p.x() - dragLast_.x(), p.y() - dragLast_.y());
            dragLast_ = p;
        }
    }
    // Full screen: the menu bar shows while the pointer is in the top 8 rows.
    if (isFullScreen() || (g_screen && !g_screen->Windowed())) {
        int y = mapFromGlobal(e->globalPosition().toPoint()).y();
        // Once shown, the bar stays while the pointer is over it.
        bool show = y <= 8 || (menuBar()->isVisible() && y < menuBar()->height());
        if (menuBar()->isVisible() != show) menuBar()->setVisible(show);
    }
}

void TMainForm::wheelEvent(QWheelEvent* e) {
    // One page per wheel event, whatever the size of its delta.
    if (e->angleDelta().y() > 0) InputSet(kInputPageUp);
    else if (e->angleDelta().y() < 0) InputSet(kInputPageDown);
}

void TMainForm::dragEnterEvent(QDragEnterEvent* e) {
    if (g_debugMode && e->mimeData()->hasUrls()) e->acceptProposedAction();
}

void TMainForm::dropEvent(QDropEvent* e) {
    std::vector<std::string> paths;
    for (const QUrl& url : e->mimeData()->urls())
        if (url.isLocalFile()) paths.push_back(url.toLocalFile().toStdString());
    engine_->DropFiles(paths);
    e->acceptProposedAction();
}

void TMainForm::ApplicationStateChanged(Qt::ApplicationState state) {
    // Windowed mode needs nothing here.
    if (!g_screen || g_screen->Windowed()) return;
    // Leaving the application shows the desktop again; coming back returns
    // to full screen and has the engine compose the screen anew.
    if (state != Qt::ApplicationActive) {
        // Leaves full screen while the application is inactive; the engine's windowed state is not
        // touched.
        showNormal();
        return;
    }
    SetDisplayMode(false);
    // The engine is asked to redraw, since the screen was composed anew.
    if (g_script) g_script->redrawRequest = true;
}

void TMainForm::Present(const PresentFrame& frame) {
    // The frame is paced first, then the new picture is swapped in and repainted.
    PaceFrame();
    view_->SetFrame(frame);
    view_->RepaintChanged(frame);
}

void TMainForm::PresentUnchanged() { PaceFrame(); }

void TMainForm::PaceFrame() {
    // One present per display frame, so that an effect takes the same time
    // on every machine.
    constexpr qint64 kFrameMicros = 16667;
    // Microseconds on the shared timer.
    qint64 now = SteadyTimer().nsecsElapsed() / 1000;
    if (now < nextPresentMicros_) {
        // For example, two presents 5 ms apart make the second one sleep about 11.7 ms.
        QThread::usleep(static_cast<unsigned long>(nextPresentMicros_ - now));
        now = SteadyTimer().nsecsElapsed() / 1000;
    }
    // The next deadline counts from the actual present, so a late frame does not cause a burst of
    // unpaced ones.
    nextPresentMicros_ = now + kFrameMicros;
}

// Lets the engine loop handle pending Qt events, input and repaints included, between its own
// steps.
void TMainForm::PumpMessages() { QCoreApplication::processEvents(QEventLoop::AllEvents); }

bool TMainForm::IsActive() { return isActiveWindow(); }

bool TMainForm::IsCtrlDown() {
    // Queries the keyboard now, not the modifiers of the last event.
    return QGuiApplication::queryKeyboardModifiers() & Qt::ControlModifier;
}

void TMainForm::SetCaption(const std::string& text) { setWindowTitle(Q(text)); }

MsgResult TMainForm::MessageBox(const std::string& text, const std::string& caption,
                                MsgButtons buttons, MsgIcon icon, MsgResult def) {
    // Without a visible main window the box has no parent, so it still appears on its own.
    QMessageBox box(isVisible() ? this : nullptr);
    box.setWindowTitle(Q(caption));
    box.setText(Q(text));
    switch (icon) {
        case MsgIcon::Stop: box.setIcon(QMessageBox::Critical); break;
        case MsgIcon::Question: box.setIcon(QMessageBox::Question); break;
        case MsgIcon::Warning: box.setIcon(QMessageBox::Warning); break;
        case MsgIcon::Info: box.setIcon(QMessageBox::Information); break;
        case MsgIcon::None: break;
    }
    auto button = [](MsgResult r) {
        switch (r) {
            case MsgResult::Ok: return QMessageBox::Ok;
            case MsgResult::Cancel: return QMessageBox::Cancel;
            case MsgResult::Yes: return QMessageBox::Yes;
            case MsgResult::No: return QMessageBox::No;
        }
        return QMessageBox::Ok;
    };
    switch (buttons) {
        case MsgButtons::Ok: box.setStandardButtons(QMessageBox::Ok); break;
        case MsgButtons::OkCancel: box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel); break;
        case MsgButtons::YesNo: box.setStandardButtons(QMessageBox::Yes | QMessageBox::No); break;
    }
    // A single-button box needs no default.
    if (buttons != MsgButtons::Ok) box.setDefaultButton(button(def));
    int r = box.exec();
    switch (r) {
        case QMessageBox::Yes: return MsgResult::Yes;
        case QMessageBox::No: return MsgResult::No;
        case QMessageBox::Cancel: return MsgResult::Cancel;
        case QMessageBox::Ok: return MsgResult::Ok;
        // Closing the box any other way, such as with Escape or its close button, counts as No for
        // yes/no boxes and Cancel for the rest.
        default: return buttons == MsgButtons::YesNo ? MsgResult::No : MsgResult::Cancel;
    }
}

bool TMainForm::EditName(std::string& name, const std::string& defaultName, int maxChars) {
    bool ok = nameForm_->Edit(name, defaultName, maxChars);
    // Focus returns to the main window after the modal dialog.
    activateWindow();
    return ok;
}

void TMainForm::ShowNowLine(const std::string& edLine, const std::vector<std::string>& memo,
                            const std::vector<std::string>& names) {
    QStringList m, n;
    for (const std::string& s : memo) m << Q(s);
    for (const std::string& s : names) n << Q(s);
    debugForm_->ShowNowLine(Q(edLine), m, n);
    activateWindow();
}

void TMainForm::ShowFlagForm() {
    // The flag form is modeless: it is refreshed, shown and brought to the front, and FlagsChanged
    // keeps it current while it is visible.
    flagForm_->Refresh();
    flagForm_->show();
    flagForm_->raise();
    flagForm_->activateWindow();
}

void TMainForm::FlagsChanged() {
    if (flagForm_->isVisible()) flagForm_->Refresh();
}

int TMainForm::AskJumpLine() {
    int line = jumpForm_->Ask();
    activateWindow();
    return line;
}

void TMainForm::ShowKeyHelp() {
    helpForm_->show();
    helpForm_->raise();
    helpForm_->activateWindow();
}

void TMainForm::ShowAbout() {
    QMessageBox box(this);
    box.setObjectName("AboutBox");
    box.setWindowTitle(QString::fromUtf8("バージョン情報"));
    box.setText(QString::fromUtf8("トワイリヨ\nTALEX ver 2.70"));
    box.setStandardButtons(QMessageBox::Ok);
    // A message box is as narrow as its text; the caption then loses its
    // end under many window managers. The box is made wide enough for it.
    const int captionWidth = box.fontMetrics().horizontalAdvance(box.windowTitle()) * 2 + 120;
    // The spacer spans every column in a new last row, which forces that minimum width.
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
        grid->addItem(new QSpacerItem(captionWidth, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    box.exec();
}

void TMainForm::ShowScriptError(const std::string& edLine, const std::string& m1,
                                const std::string& m2, const std::string& m3) {
    // The three message lines become the memo's three rows.
    debugForm_->ShowReport(Q(edLine), {Q(m1), Q(m2), Q(m3)});
}

void TMainForm::SetMenuEnabled(const char* name, bool enabled) {
    // A name with no action does nothing; the other setters below follow the same rule.
    if (QAction* a = Action(name)) a->setEnabled(enabled);
}
void TMainForm::SetMenuCaption(const char* name, const std::string& caption) {
    if (QAction* a = Action(name)) a->setText(Q(caption));
}
void TMainForm::SetMenuChecked(const char* name, bool checked) {
    if (QAction* a = Action(name)) a->setChecked(checked);
}
void TMainForm::SetMenuVisible(const char* name, bool visible) {
    if (QAction* a = Action(name)) a->setVisible(visible);
}

void TMainForm::SetClipboardText(const std::string& text) {
    QGuiApplication::clipboard()->setText(Q(text));
}

void TMainForm::DesktopMode(int& w, int& h, int& depth) {
    // Falls back to the primary screen when the window has none; with no screen at all, all three
    // values are 0.
    QScreen* s = screen() ? screen() : QGuiApplication::primaryScreen();
    if (!s) {
        w = h = depth = 0;
        return;
    }
    w = s->geometry().width();
    h = s->geometry().height();
    depth = s->depth();
}

bool TMainForm::EditComment(std::string& comment) {
    // A fresh dialog each time, destroyed when this method returns.
    TComForm form(this);
    bool ok = form.Edit(comment);
    // The screen behind goes on drawing only while this window is active.
    activateWindow();
    return ok;
}

int TMainForm::SelectDrive(const std::vector<std::string>& roots) {
    // A fresh dialog each call; its answer is the index into roots, or -1.
    TDrvForm form(this);
    return form.Choose(roots);
}

void TMainForm::RequestClose() { close(); }

void TMainForm::SetDisplayMode(bool windowed) {
    if (windowed) {
        // Leaves full screen first, so the fixed size below can take effect.
        if (isFullScreen()) showNormal();
        menuBar()->setVisible(true);
        view_->setFixedSize(kScreenWidth, kScreenHeight);
        layout()->setSizeConstraint(QLayout::SetFixedSize);
        adjustSize();
        if (QScreen* s = screen()) {
            QRect g = s->availableGeometry();
            // Centres the window's frame on the screen's available area.
            move(g.x() + g.width() / 2 - frameGeometry().width() / 2,
                 g.y() + g.height() / 2 - frameGeometry().height() / 2);
        }
    } else {
        // The picture is scaled to the screen with its aspect kept; the
        // desktop's display mode is never changed.
        layout()->setSizeConstraint(QLayout::SetDefaultConstraint);
        // Lifts the limits the fixed-size layout set, so full screen can resize the window.
        setMinimumSize(0, 0);
        setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The view never shrinks below the screen size.
        view_->setMinimumSize(kScreenWidth, kScreenHeight);
        view_->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        // The menu bar stays hidden until the pointer reaches the top edge.
        menuBar()->setVisible(false);
        showFullScreen();
        // Without a window manager the full-screen state alone does nothing.
        if (QScreen* s = screen()) setGeometry(s->geometry());
    }
}

// Milliseconds since the shared timer started.
uint64_t TMainForm::Ticks() { return static_cast<uint64_t>(SteadyTimer().elapsed()); }

void TMainForm::Sleep(uint32_t ms) { QThread::msleep(ms); }

int64_t TMainForm::Now() {
    std::time_t t = std::time(nullptr);
    std::tm local{};
    localtime_r(&t, &local);
    // Seconds since the epoch shifted by the local offset from UTC, so the value reads as local
    // time; for example, UTC+9 adds 32400.
    return static_cast<int64_t>(t) + local.tm_gmtoff;
}

}  // namespace talex
