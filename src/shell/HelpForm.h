// The keyboard help ("キーボード説明"): the keys and what they do.
#pragma once

#include <QDialog>

class QPlainTextEdit;

namespace talex {

class THelpForm : public QDialog {
    Q_OBJECT
public:
    explicit THelpForm(QWidget* parent);
    QPlainTextEdit* Memo() const { return memo_; }

private:
    QPlainTextEdit* memo_;
};

}  // namespace talex
