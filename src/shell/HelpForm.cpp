/*
 * A read-only help window listing KeyHelpLines, converted from CP932, in a memo that does not
 * wrap. The memo is sized once to its text, and the close button shuts the window.
 */
#include "shell/HelpForm.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FormModels.h"
#include "platform/Encoding.h"

namespace talex {

THelpForm::THelpForm(QWidget* parent) : QDialog(parent) {
    setObjectName("THelpForm");
    setWindowTitle(QString::fromUtf8("キーボード説明"));
    auto* layout = new QVBoxLayout(this);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo");
    memo_->setReadOnly(true);
    memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
    // The dots line the descriptions up only in a face whose full-width
    // characters are twice as wide as its half-width ones.
    QFont f(QStringLiteral("IPAGothic"));
    f.setStyleHint(QFont::Monospace);
    memo_->setFont(f);
    QStringList lines;
    for (const std::string& l : KeyHelpLines()) lines << QString::fromStdString(Cp932ToUtf8(l));
    memo_->setPlainText(lines.join('\n'));
    int width = 0;
    for (const QString& l : lines) width = std::max(width, memo_->fontMetrics().horizontalAdvance(l));
    // Leaves 48 pixels beyond the widest line for the frame and margins, and two line spacings
    // beyond the text; for example, 20 lines take 22 line spacings.
    memo_->setFixedSize(width + 48, memo_->fontMetrics().lineSpacing() * (lines.size() + 2));
    auto* close = new QPushButton(QString::fromUtf8("閉じる"), this);
    close->setObjectName("BtClose");
    close->setDefault(true);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    auto* row = new QHBoxLayout;
    row->addStretch();
    row->addWidget(close);
    layout->addWidget(memo_);
    layout->addLayout(row);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    // Starts with focus on the default button, so Enter closes the window at once.
    close->setFocus();
}

}  // namespace talex
