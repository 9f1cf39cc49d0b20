/*
 * A modal dialog that asks for a line number. Its validator limits typing to non-negative int
 * values. Ask converts the text with JumpLineFromText on OK and answers 0 otherwise.
 */
#include "shell/JumpForm.h"

#include <QDialogButtonBox>
#include <QIntValidator>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FormModels.h"

namespace talex {

TJumpForm::TJumpForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TJumpForm");
    setWindowTitle(QString::fromUtf8("スキップ先"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("EdJump");
    // Limits typing to 0 through the largest 32-bit int.
    edit_->setValidator(new QIntValidator(0, 2147483647, edit_));
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance('0') * 16);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("BtOk");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("BtCancel");
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(edit_);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

int TJumpForm::Ask() {
    edit_->setFocus();
    int line = exec() == QDialog::Accepted ? JumpLineFromText(edit_->text().toStdString()) : 0;
    // Cleared whichever button closed the dialog, so the next Ask starts empty.
    edit_->clear();
    return line;
}

}  // namespace talex
