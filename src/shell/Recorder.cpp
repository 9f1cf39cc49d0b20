#include "shell/Recorder.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMainWindow>
#include <QMessageBox>
#include <QMouseEvent>
#include <QWheelEvent>

namespace talex {

namespace {

// The keys the headless input knows, by their Qt codes.
const char* KeyName(int key) {
    switch (key) {
        case Qt::Key_Return:
        case Qt::Key_Enter: return "Enter";
        case Qt::Key_Space: return "Space";
        case Qt::Key_Escape: return "Escape";
        case Qt::Key_PageUp: return "PageUp";
        case Qt::Key_PageDown: return "PageDown";
        case Qt::Key_Home: return "Home";
        case Qt::Key_End: return "End";
        case Qt::Key_Left: return "Left";
        case Qt::Key_Right: return "Right";
        case Qt::Key_Up: return "Up";
        case Qt::Key_Down: return "Down";
        case Qt::Key_F1: return "F1";
        case Qt::Key_F2: return "F2";
        default: return nullptr;
    }
}

// Waits shorter than this are the time a hand needs between two events,
// not time the player left the game alone.
constexpr qint64 kLeastWaitMs = 50;

}  // namespace

bool Recorder::Open(const std::string& path) {
    file_ = std::fopen(path.c_str(), "w");
    if (!file_) return false;
    std::fputs("# recorded by talex --record\n", file_);
    std::fflush(file_);
    return true;
}

Recorder::~Recorder() {
    if (qApp) qApp->removeEventFilter(this);
    if (file_) std::fclose(file_);
}

void Recorder::Attach(QMainWindow* window) {
    window_ = window;
    since_.start();
    qApp->installEventFilter(this);
    // Menu commands by their control names, however they were given (the
    // menu, a shortcut, the popup menu).
    for (QAction* a : window->findChildren<QAction*>()) {
        const QString name = a->objectName();
        if (name.isEmpty()) continue;
        // The window's own handler runs first; a command that closed the
        // window (the exit item) is in the file as its close already.
        connect(a, &QAction::triggered, this, [this, name] {
            if (window_ && window_->isVisible()) Line("menu " + name.toStdString());
        });
    }
}

void Recorder::Line(const std::string& text) {
    if (!file_) return;
    const qint64 ms = since_.restart();
    // The time a question or a dialog is open is no game time: the engine
    // waits inside it, and its answer belongs right after what asked.
    const bool answer = text.rfind("answer ", 0) == 0 || text.rfind("text ", 0) == 0;
    if (ms >= kLeastWaitMs && !answer) std::fprintf(file_, "wait %lld\n", static_cast<long long>(ms));
    std::fprintf(file_, "%s\n", text.c_str());
    // A report comes from a player whose program may not end well: every
    // line is on disk as soon as it is made.
    std::fflush(file_);
}

bool Recorder::Ours(QObject* watched) const {
    if (!window_ || !watched->isWidgetType()) return false;
    QWidget* w = static_cast<QWidget*>(watched);
    return w->window() == window_;
}

bool Recorder::eventFilter(QObject* watched, QEvent* event) {
    const int type = event->type();
    // Answers to questions and text typed into dialogs, when they close.
    if (type == QEvent::Hide && watched->isWidgetType()) {
        if (auto* box = qobject_cast<QMessageBox*>(watched)) {
            switch (box->standardButton(box->clickedButton())) {
                case QMessageBox::Yes: Line("answer yes"); break;
                case QMessageBox::No: Line("answer no"); break;
                case QMessageBox::Ok: Line("answer ok"); break;
                case QMessageBox::Cancel: Line("answer cancel"); break;
                default: break;
            }
        } else if (auto* dialog = qobject_cast<QDialog*>(watched)) {
            if (dialog->result() == QDialog::Accepted) {
                if (QLineEdit* edit = dialog->findChild<QLineEdit*>())
                    Line("text " + edit->text().toStdString());
            } else {
                Line("answer cancel");
            }
        }
        return false;
    }
    if (!Ours(watched)) return false;
    auto once = [&](const QInputEvent* e) {
        if (e == lastEvent_ && e->timestamp() == lastStamp_ && type == lastType_) return false;
        lastEvent_ = e;
        lastStamp_ = e->timestamp();
        lastType_ = type;
        return true;
    };
    QWidget* screen = window_->centralWidget();
    switch (type) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease: {
            auto* e = static_cast<QMouseEvent*>(event);
            // Only on the screen: the menu bar takes its own clicks.
            QWidget* on = static_cast<QWidget*>(watched);
            if (!screen || (on != screen && !screen->isAncestorOf(on)) || !once(e)) break;
            const QPoint p = screen->mapFromGlobal(e->globalPosition().toPoint());
            const std::string at = " " + std::to_string(p.x()) + " " + std::to_string(p.y());
            // As the window takes them: the left button on its press, the
            // right one on its release, the middle one as a whole.
            if (type == QEvent::MouseButtonPress && e->button() == Qt::LeftButton)
                Line("click" + at);
            else if (type == QEvent::MouseButtonRelease && e->button() == Qt::RightButton)
                Line("rclick" + at);
            else if (type == QEvent::MouseButtonPress && e->button() == Qt::MiddleButton)
                Line("mclick");
            break;
        }
        case QEvent::Wheel: {
            auto* e = static_cast<QWheelEvent*>(event);
            if (!once(e) || e->angleDelta().y() == 0) break;
            Line(e->angleDelta().y() > 0 ? "wheel up" : "wheel down");
            break;
        }
        case QEvent::KeyPress:
        case QEvent::KeyRelease: {
            auto* e = static_cast<QKeyEvent*>(event);
            if (!once(e) || e->isAutoRepeat()) break;
            if (e->key() == Qt::Key_Control) {
                const bool down = type == QEvent::KeyPress;
                if (down != ctrl_) Line(down ? "ctrl on" : "ctrl off");
                ctrl_ = down;
                break;
            }
            if (type != QEvent::KeyPress) break;
            const char* name = KeyName(e->key());
            if (!name) break;
            std::string line = std::string("key ") + name;
            if (e->modifiers() & Qt::ShiftModifier) line += " shift";
            if (e->modifiers() & Qt::AltModifier) line += " alt";
            Line(line);
            break;
        }
        case QEvent::Close:
            if (watched == window_) Line("close");
            break;
        default:
            break;
    }
    return false;
}

}  // namespace talex
