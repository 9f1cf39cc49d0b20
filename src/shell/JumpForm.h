// The jump dialog ("スキップ先"): the line number the debug skip runs to.
#pragma once

#include <QDialog>

class QLineEdit;

namespace talex {

class TJumpForm : public QDialog {
    Q_OBJECT
public:
    explicit TJumpForm(QWidget* parent);
    // Shows the dialog modally: the number typed on OK, else 0. The edit is
    // cleared afterwards.
    int Ask();
    QLineEdit* EditBox() const { return edit_; }

private:
    QLineEdit* edit_;
};

}  // namespace talex
