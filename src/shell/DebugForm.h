// The debug window. For now it shows the script error report: the running
// line in `EdLine` and the report in `Memo`.
#pragma once

#include <QDialog>
#include <QStringList>

class QLineEdit;
class QPlainTextEdit;

namespace talex {

class TDebugForm : public QDialog {
    Q_OBJECT
public:
    explicit TDebugForm(QWidget* parent);
    // Fills the fields and shows the form modally until the author closes it.
    void ShowReport(const QString& line, const QStringList& memo);
    QLineEdit* EdLine() const { return edLine_; }
    QPlainTextEdit* Memo() const { return memo_; }

private:
    QLineEdit* edLine_;
    QPlainTextEdit* memo_;
};

}  // namespace talex
