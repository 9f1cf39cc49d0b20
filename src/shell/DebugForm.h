// The debug window ("デバッグ"): the running line or a script error report
// in `EdLine` and `Memo`, the current picture and sound names, the text
// editor settings, and the search for the first unread line.
#pragma once

#include <QDialog>
#include <QStringList>
#include <functional>

class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace talex {

class TDebugForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent);
    // Fills the fields and shows the form modally until the author closes it.
    void ShowReport(const QString& line, const QStringList& memo);
    // The running line: as the report, with the eight current names.
    void ShowNowLine(const QString& line, const QStringList& memo, const QStringList& names);
    // What "Editor Jump" runs before the window closes.
    void SetEditorJump(std::function<void()> jump) { editorJump_ = std::move(jump); }
    // "未読位置確認": the search's answer in the memo.
    void SearchUnread();
    QLineEdit* EdLine() const { return edLine_; }
    QPlainTextEdit* Memo() const { return memo_; }
    QLineEdit* NameBox(int i) const { return names_[i]; }
    QPushButton* UnreadButton() const { return unread_; }
    QLineEdit* EditorPath() const { return editorPath_; }

protected:
    void showEvent(QShowEvent* e) override;
    void done(int r) override;

private:
    void Fill(const QString& line, const QStringList& memo);
    QLineEdit* edLine_;
    QPlainTextEdit* memo_;
    QLineEdit* names_[8];
    QLineEdit* editorPath_;
    QLineEdit* scrPath_;
    QLineEdit* jpOption_;
    QPushButton* unread_;
    std::function<void()> editorJump_;
};

}  // namespace talex
