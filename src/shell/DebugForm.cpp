#include "shell/DebugForm.h"

#include <QDialogButtonBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace talex {

TDebugForm::TDebugForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TDebugForm");
    setWindowTitle(QString::fromUtf8("デバッグ"));
    auto* layout = new QVBoxLayout(this);
    edLine_ = new QLineEdit(this);
    edLine_->setObjectName("EdLine");
    edLine_->setReadOnly(true);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo");
    memo_->setReadOnly(true);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QString::fromUtf8("閉じる"), QDialogButtonBox::RejectRole);
    close->setObjectName("BtClose");
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(edLine_);
    layout->addWidget(memo_);
    layout->addWidget(buttons);
    resize(480, 240);
}

void TDebugForm::ShowReport(const QString& line, const QStringList& memo) {
    edLine_->setText(line);
    memo_->clear();
    for (const QString& m : memo) memo_->appendPlainText(m);
    exec();
}

}  // namespace talex
