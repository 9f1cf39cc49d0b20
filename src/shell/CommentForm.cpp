/*
 * A modal dialog for editing a save comment in a single line edit. Edit loads the CP932 comment as
 * Unicode text, runs the dialog, and on OK writes back the edit's text, which Comment converts to
 * CP932. While the author types, TextChanged trims the text through CutComment and writes the
 * trimmed result back with the edit's signals blocked.
 */
#include "shell/CommentForm.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/Encoding.h"
#include "story/SaveScreen.h"

namespace talex {

TComForm::TComForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TComForm");
    setWindowTitle(QString::fromUtf8("コメントの入力"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("EdComment");
    edit_->setMinimumWidth(420);
    auto* ok = new QLabel(QString::fromUtf8("［ＯＫ］で上書き"), this);
    ok->setObjectName("LbOk");
    auto* cancel = new QLabel(QString::fromUtf8("［キャンセル］でセーブしない"), this);
    cancel->setObjectName("LbCancel");
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // setText also emits textChanged, so this runs for the text Edit loads too. A stored comment
    // over the limit is therefore already trimmed when the dialog opens.
    connect(edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    layout->addWidget(edit_);
    layout->addWidget(ok);
    layout->addWidget(cancel);
    layout->addWidget(buttons);
}

std::string TComForm::Comment() const { return Utf8ToCp932(edit_->text().toStdString()); }

void TComForm::TextChanged() {
    // Every change is cut to 48 bytes of CP932 and loses its backslashes.
    std::string bytes = Comment();
    std::string cut = CutComment(bytes);
    // When nothing was cut, the text is left alone, so the cursor and the selection stay where the
    // author put them.
    if (cut == bytes) return;
    // Blocks textChanged so that writing the trimmed text back does not call this method again.
    QSignalBlocker block(edit_);
    edit_->setText(QString::fromStdString(Cp932ToUtf8(cut)));
}

bool TComForm::Edit(std::string& comment) {
    edit_->setText(QString::fromStdString(Cp932ToUtf8(comment)));
    edit_->selectAll();
    edit_->setFocus();
    if (exec() != QDialog::Accepted) return false;
    comment = Comment();
    return true;
}

}  // namespace talex
