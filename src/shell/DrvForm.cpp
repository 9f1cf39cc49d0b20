#include "shell/DrvForm.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QVBoxLayout>

namespace talex {

TDrvForm::TDrvForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TDrvForm");
    setWindowTitle(QString::fromUtf8("ドライブの設定"));
    auto* layout = new QVBoxLayout(this);
    list_ = new QListWidget(this);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(list_, &QListWidget::itemDoubleClicked, this, &QDialog::accept);
    layout->addWidget(list_);
    layout->addWidget(buttons);
}

int TDrvForm::Choose(const std::vector<std::string>& roots) {
    list_->clear();
    for (const std::string& r : roots) list_->addItem(QString::fromLocal8Bit(r.c_str()));
    if (!roots.empty()) list_->setCurrentRow(0);
    if (exec() != QDialog::Accepted) return -1;
    return list_->currentRow();
}

}  // namespace talex
