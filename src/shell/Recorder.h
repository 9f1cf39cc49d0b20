// The window's recorder (--record FILE): what the player does in the window
// written as a headless input file, so that a bug report becomes a run
// anyone can replay with `talex --headless --input FILE`.
#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <cstdio>
#include <string>

class QMainWindow;
class QWidget;

namespace talex {

class Recorder : public QObject {
public:
    // Opens the file (replacing what was there); false when it cannot be written.
    bool Open(const std::string& path);
    // Watches the application's events for this window and its dialogs, and
    // the window's menu commands.
    void Attach(QMainWindow* window);
    ~Recorder() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // Writes one line, after a `wait` line for the time since the last one.
    void Line(const std::string& text);
    bool Ours(QObject* watched) const;

    std::FILE* file_ = nullptr;
    QPointer<QMainWindow> window_;
    QElapsedTimer since_;
    // Qt hands one event to a widget and then to its parents: each is
    // written once.
    const QEvent* lastEvent_ = nullptr;
    unsigned long lastStamp_ = 0;
    int lastType_ = 0;
    bool ctrl_ = false;
};

}  // namespace talex
