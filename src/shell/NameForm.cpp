/*
 * Runs the name dialog. Every change in the line edit goes through a NameEdit model that works on
 * CP932 bytes; the model's kept text and caret are written back to the edit, and the model also
 * decides whether OK is enabled. Prepare resets the model with the character limit and stores the
 * default name, then Show loads the text. Edit runs the dialog modally, and the Default button
 * reloads the stored default name through Show.
 */
#include "shell/NameForm.h"

#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "platform/Encoding.h"

namespace talex {

namespace {
// The model holds CP932 bytes, while Qt uses QString; Q and Cp convert between the two through
// UTF-8.
QString Q(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }
std::string Cp(const QString& s) { return Utf8ToCp932(s.toStdString()); }
}  // namespace

TNameForm::TNameForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TNameForm");
    setWindowTitle(QString::fromUtf8("名前の変更"));
    auto* layout = new QVBoxLayout(this);
    edit_ = new QLineEdit(this);
    edit_->setObjectName("EdName");
    QFont f = edit_->font();
    f.setPointSize(f.pointSize() + 4);
    edit_->setFont(f);
    // Sets the minimum width to fit eight full-width characters at the enlarged font.
    edit_->setMinimumWidth(edit_->fontMetrics().horizontalAdvance(QString::fromUtf8("あ")) * 8);
    default_ = new QPushButton(QString::fromUtf8("デフォルト"), this);
    default_->setObjectName("BtDefault");
    default_->setAutoDefault(false);
    ok_ = new QPushButton("OK", this);
    ok_->setObjectName("BtOk");
    ok_->setDefault(true);
    auto* cancel = new QPushButton(QString::fromUtf8("キャンセル"), this);
    cancel->setObjectName("BtCancel");
    cancel->setAutoDefault(false);
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(default_);
    buttons->addStretch();
    buttons->addWidget(ok_);
    buttons->addWidget(cancel);
    layout->addWidget(edit_);
    layout->addLayout(buttons);
    connect(edit_, &QLineEdit::textChanged, this, [this] { TextChanged(); });
    connect(default_, &QPushButton::clicked, this, [this] {
        Show(defaultName_);
        edit_->setFocus();
    });
    connect(ok_, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Tab goes from the edit through the buttons in reading order.
    setTabOrder(edit_, default_);
    setTabOrder(default_, ok_);
    setTabOrder(ok_, cancel);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

std::string TNameForm::Name() const { return Cp(edit_->text()); }

void TNameForm::Show(const std::string& text) {
    model_.Set(text);
    // Blocking signals stops setText from calling TextChanged, so the model is not fed its own
    // text again.
    QSignalBlocker block(edit_);
    edit_->setText(Q(model_.Text()));
    edit_->setCursorPosition(edit_->text().size());
    ok_->setEnabled(model_.OkEnabled());
}

void TNameForm::TextChanged() {
    // The filter works on the CP932 bytes; the caret is carried over as the
    // bytes before it, so it stays behind the same characters.
    const QString text = edit_->text();
    // Turns the QString caret into a byte count. For example, "aあb" with the caret after "あ" gives
    // 1 + 2 = 3 bytes.
    const size_t caret = Cp(text.left(edit_->cursorPosition())).size();
    model_.Change(Cp(text), caret);
    const QString kept = Q(model_.Text());
    if (kept != text) {
        QSignalBlocker block(edit_);
        edit_->setText(kept);
        // Decodes the bytes before the model's caret to get the caret position in QString
        // characters.
        edit_->setCursorPosition(Q(model_.Text().substr(0, model_.Caret())).size());
    }
    ok_->setEnabled(model_.OkEnabled());
}

void TNameForm::Prepare(const std::string& name, const std::string& defaultName, int maxChars) {
    // Replacing the model drops the earlier text and limit before the new name is loaded.
    model_ = NameEdit(maxChars);
    defaultName_ = defaultName;
    Show(name);
    edit_->setFocus();
}

bool TNameForm::Edit(std::string& name, const std::string& defaultName, int maxChars) {
    Prepare(name, defaultName, maxChars);
    // `name` is left unchanged unless the dialog was accepted and the model still allows OK.
    if (exec() != QDialog::Accepted || !model_.OkEnabled()) return false;
    name = model_.Text();
    return true;
}

}  // namespace talex
