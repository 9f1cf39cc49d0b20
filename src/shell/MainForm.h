// The main window: the 800x600 screen, the main menu, the engine's host.
#pragma once

#include <QEvent>
#include <QImage>
#include <QMainWindow>
#include <QMap>
#include <QWidget>
#include <memory>

#include "app/Engine.h"
#include "platform/Host.h"

class QAction;
class QMenu;

namespace talex {

class TDebugForm;
class TOptionForm;
class TFlagForm;
class THelpForm;
class TJumpForm;
class TNameForm;

// Loads Qt's own translations for the program's language, Japanese like the
// program's texts, so the standard buttons read はい, いいえ, キャンセル.
// False when the translation files are missing (the buttons stay English).
bool InstallQtTranslations();

// The client area: shows the last presented frame.
class ScreenView : public QWidget {
public:
    explicit ScreenView(QWidget* parent);
    // A frame shown as it is is drawn straight from the engine's back
    // buffer (which lives as long as the engine); a shaken or zoomed one is
    // first painted into a picture of the view's own.
    void SetFrame(const PresentFrame& frame);
    // Repaints at once what the frame changed: its changed rectangle when
    // it is drawn straight from the back buffer, else everything.
    void RepaintChanged(const PresentFrame& frame);
    // What the view shows.
    const QImage& Image() const { return direct_ ? backBuffer_ : image_; }
    // Keeps a copy of the shown frame before the back buffer goes away.
    void Detach();

protected:
    void paintEvent(QPaintEvent*) override;

private:
    // Where the 800x600 picture lies in the view (scaled at full screen).
    QRect PictureRect() const;

    QImage image_;
    QImage backBuffer_;  // wraps the back buffer, no copy
    bool direct_ = false;
};

class TMainForm : public QMainWindow, public Host, public Clock {
    Q_OBJECT
public:
    enum : int {
        kStartUpEvent = QEvent::User,        // WM_USER
        kRunLoopEvent = QEvent::User + 1,    // WM_USER+1
        kMovieEvent = QEvent::User + 13,     // WM_USER+13
    };

    explicit TMainForm(Engine::Options options);
    ~TMainForm() override;

    QAction* Action(const char* name) const { return actions_.value(name, nullptr); }
    Engine& engine() { return *engine_; }
    ScreenView* View() const { return view_; }

    // Host
    void Present(const PresentFrame& frame) override;
    void PresentUnchanged() override;
    void PumpMessages() override;
    bool IsActive() override;
    bool IsCtrlDown() override;
    void SetCaption(const std::string& text) override;
    MsgResult MessageBox(const std::string& text, const std::string& caption,
                         MsgButtons buttons, MsgIcon icon, MsgResult def) override;
    void ShowScriptError(const std::string& edLine, const std::string& m1,
                         const std::string& m2, const std::string& m3) override;
    void SetMenuEnabled(const char* name, bool enabled) override;
    void SetMenuCaption(const char* name, const std::string& caption) override;
    void SetMenuChecked(const char* name, bool checked) override;
    void SetMenuVisible(const char* name, bool visible) override;
    void SetClipboardText(const std::string& text) override;
    void DesktopMode(int& w, int& h, int& depth) override;
    int SelectDrive(const std::vector<std::string>& roots) override;
    bool EditComment(std::string& comment) override;
    // The name, flag, debug, jump and keyboard-help dialogs.
    bool EditName(std::string& name, const std::string& defaultName, int maxChars) override;
    void ShowNowLine(const std::string& edLine, const std::vector<std::string>& memo,
                     const std::vector<std::string>& names) override;
    void ShowFlagForm() override;
    void FlagsChanged() override;
    int AskJumpLine() override;
    void ShowKeyHelp() override;
    void RequestClose() override;
    void SetDisplayMode(bool windowed) override;
    void ShowPopupMenu() override;
    void ToggleDisplayMode() override;
    bool OpenWithDesktop(const std::string& target) override;
    bool StartProgram(const std::string& program, const std::vector<std::string>& args) override;
    // The options dialog (modeless) and the rates of the screen for its list.
    void ShowOptionDialog() override;
    std::vector<int> FullScreenRates() override;
    TOptionForm* OptionForm() const { return optionForm_; }
    QMenu* PopupMenu() const { return popup_; }

    // Uses the cursor file of the settings when they ask for one.
    void ApplyConfiguredCursor();
    // The application-level activate/deactivate handler.
    void ApplicationStateChanged(Qt::ApplicationState state);

    // Clock
    uint64_t Ticks() override;
    void Sleep(uint32_t ms) override;
    int64_t Now() override;

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void wheelEvent(QWheelEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

private:
    void BuildMenus();
    QAction* AddItem(QMenu* menu, const char* name, const char* caption,
                     const QKeySequence& shortcut = QKeySequence());
    void MenuClick(const QString& name);
    void BuildPopupMenu();
    void ChooseFont();
    void ShowAbout();

    std::unique_ptr<Engine> engine_;
    ScreenView* view_ = nullptr;
    TDebugForm* debugForm_ = nullptr;
    TOptionForm* optionForm_ = nullptr;
    TNameForm* nameForm_ = nullptr;
    TFlagForm* flagForm_ = nullptr;
    TJumpForm* jumpForm_ = nullptr;
    THelpForm* helpForm_ = nullptr;
    QMap<QString, QAction*> actions_;
    QMenu* popup_ = nullptr;
    bool inRunLoop_ = false;
    qint64 nextPresentMicros_ = 0;  // steady clock: the earliest next present
    // A left press on the message window may start dragging it: a press that
    // moves a few pixels drags, one that does not is a click.
    bool dragPending_ = false;
    bool dragging_ = false;
    QPoint dragLast_;
    void PaceFrame();
};

}  // namespace talex
