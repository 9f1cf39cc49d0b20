/*
 * A modal dialog that offers a list of root paths in a combo box. Choose fills the list, runs the
 * dialog and answers the selected index, or -1 on cancel.
 */
#include "shell/DrvForm.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QVBoxLayout>

namespace talex {

TDrvForm::TDrvForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TDrvForm");
    setWindowTitle(QString::fromUtf8("ドライブの設定"));
    auto* layout = new QVBoxLayout(this);
    auto* label = new QLabel(QString::fromUtf8("ゲームディスクの場所を指定して下さい"), this);
    label->setObjectName("LbDrive");
    list_ = new QComboBox(this);
    list_->setObjectName("CbDrive");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(label);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

void TDrvForm::Fill(const std::vector<std::string>& roots) {
    list_->clear();
    // The roots are decoded with the local 8-bit codec, not with the CP932 conversion the other
    // dialogs use.
    for (const std::string& r : roots) list_->addItem(QString::fromLocal8Bit(r.c_str()));
    if (!roots.empty()) list_->setCurrentIndex(0);
}

int TDrvForm::Choose(const std::vector<std::string>& roots) {
    Fill(roots);
    if (exec() != QDialog::Accepted) return -1;
    // With an empty list the combo box has no current item, so OK also answers -1.
    return list_->currentIndex();
}

}  // namespace talex
