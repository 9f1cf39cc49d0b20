/*
 * A modal debug dialog. It shows the running script line, a message memo, eight read-only name
 * boxes and three editable text-editor settings kept in g_config. showEvent loads the settings
 * from g_config each time the dialog opens, and done writes them back whichever way it closes, so
 * an edit counts even on a plain close. ShowReport and ShowNowLine both fill the line and the memo
 * through Fill and then run exec. The Editor Jump button closes the dialog first and then calls
 * the callback given to SetEditorJump.
 */
#include "shell/DebugForm.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/FormModels.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Globals.h"

namespace talex {

namespace {
// Converts CP932 text to a QString by way of UTF-8; Cp does the reverse for the settings written
// back.
QString Q(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }
std::string Cp(const QString& s) { return Utf8ToCp932(s.toStdString()); }
}  // namespace

TDebugForm::TDebugForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TDebugForm");
    setWindowTitle(QString::fromUtf8("デバッグ"));
    auto* layout = new QVBoxLayout(this);
    auto* top = new QFormLayout;
    edLine_ = new QLineEdit(this);
    edLine_->setObjectName("EdLine");
    edLine_->setReadOnly(true);
    top->addRow(QString::fromUtf8("実行中の行"), edLine_);
    memo_ = new QPlainTextEdit(this);
    memo_->setObjectName("Memo");
    memo_->setReadOnly(true);
    // Six lines tall in the memo's own font.
    memo_->setFixedHeight(memo_->fontMetrics().lineSpacing() * 6);
    top->addRow(QString::fromUtf8("メッセージ"), memo_);
    layout->addLayout(top);

    auto* namesGrid = new QGridLayout;
    const char* captions[8] = {"背景", "立ち１", "立ち２", "立ち３", "立ち４", "ＢＧＭ", "ＳＥ", "音声"};
    for (int i = 0; i < 8; ++i) {
        names_[i] = new QLineEdit(this);
        names_[i]->setObjectName(QString("EdName%1").arg(i));
        names_[i]->setReadOnly(true);
        // Click focus only, so tabbing passes over the eight name boxes.
        names_[i]->setFocusPolicy(Qt::ClickFocus);
        auto* label = new QLabel(QString::fromUtf8(captions[i]), this);
        // Two bands of four rows. For example, i = 5 lands in row 1, with its label in column 2
        // and its box in column 3.
        namesGrid->addWidget(label, i % 4, i / 4 * 2);
        namesGrid->addWidget(names_[i], i % 4, i / 4 * 2 + 1);
    }
    layout->addLayout(namesGrid);

    auto* editor = new QGroupBox("Text Editor", this);
    auto* form = new QFormLayout(editor);
    editorPath_ = new QLineEdit(editor);
    editorPath_->setObjectName("EdEditorPath");
    scrPath_ = new QLineEdit(editor);
    scrPath_->setObjectName("EdScrPath");
    jpOption_ = new QLineEdit(editor);
    jpOption_->setObjectName("EdJpOption");
    form->addRow("Editor Path", editorPath_);
    form->addRow("Scr Path", scrPath_);
    form->addRow("Jp Option", jpOption_);
    auto* jump = new QPushButton("Editor Jump", editor);
    jump->setObjectName("BtEditorJump");
    // Not auto-default, so Enter in a settings field reaches the default close button instead of
    // starting the editor.
    jump->setAutoDefault(false);
    form->addRow(QString(), jump);
    layout->addWidget(editor);

    auto* row = new QHBoxLayout;
    unread_ = new QPushButton(QString::fromUtf8("未読位置確認"), this);
    unread_->setObjectName("BtUnread");
    unread_->setAutoDefault(false);
    auto* close = new QPushButton(QString::fromUtf8("閉じる"), this);
    close->setObjectName("BtClose");
    close->setDefault(true);
    row->addWidget(unread_);
    row->addStretch();
    row->addWidget(close);
    layout->addLayout(row);

    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(unread_, &QPushButton::clicked, this, &TDebugForm::SearchUnread);
    connect(jump, &QPushButton::clicked, this, [this] {
        // The editor starts with the paths as edited here.
        done(QDialog::Accepted);
        if (editorJump_) editorJump_();
    });
    setFixedWidth(560);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void TDebugForm::showEvent(QShowEvent* e) {
    // The unread search is offered only in debug mode, and this is checked again on every show.
    unread_->setVisible(g_debugMode);
    editorPath_->setText(Q(g_config.editorPath));
    scrPath_->setText(Q(g_config.editorScrPath));
    jpOption_->setText(Q(g_config.editorJumpOption));
    memo_->selectAll();
    edLine_->setFocus();
    QDialog::showEvent(e);
}

void TDebugForm::done(int r) {
    // The editor settings are the [Editor] keys of the .ini.
    g_config.editorPath = Cp(editorPath_->text());
    g_config.editorScrPath = Cp(scrPath_->text());
    g_config.editorJumpOption = Cp(jpOption_->text());
    // The settings are stored before the dialog finishes, so the jump callback run after done
    // already reads them.
    QDialog::done(r);
}

void TDebugForm::Fill(const QString& line, const QStringList& memo) {
    edLine_->setText(line);
    memo_->setPlainText(memo.join('\n'));
}

void TDebugForm::ShowReport(const QString& line, const QStringList& memo) {
    Fill(line, memo);
    // A report clears the names, so none left over from an earlier ShowNowLine remain.
    for (QLineEdit* n : names_) n->clear();
    exec();
}

void TDebugForm::ShowNowLine(const QString& line, const QStringList& memo, const QStringList& names) {
    Fill(line, memo);
    // Fewer than eight names leave the remaining boxes blank, and names past the eighth are
    // ignored.
    for (int i = 0; i < 8; ++i) names_[i]->setText(i < names.size() ? names[i] : QString());
    exec();
}

void TDebugForm::SearchUnread() {
    QStringList lines;
    // Replaces the memo with the search's lines, one per row, each converted from CP932.
    for (const std::string& l : FindFirstUnread()) lines << Q(l);
    memo_->setPlainText(lines.join('\n'));
}

}  // namespace talex
