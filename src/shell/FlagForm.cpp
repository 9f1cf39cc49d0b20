/*
 * A dialog for editing flags and variables and for looking up macros, all through a FlagView
 * model. Every edit goes to the model first, and Refresh then rebuilds all the cells from it, so
 * the grids show what the model holds. The filling_ flag keeps those rebuilds from being taken as
 * new edits. The start box and the ±100 buttons move the window of flags, and the macro box shows
 * the lookup's definition and value. OK or Cancel tells the model to Apply or Discard its pending
 * edits before the dialog closes.
 */
#include "shell/FlagForm.h"

#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "platform/Encoding.h"

namespace talex {

namespace {

QString Q(const std::string& cp932) { return QString::fromStdString(Cp932ToUtf8(cp932)); }

// The variables are shown in two bands of 13: a row of letters over a row of values.
constexpr int kVarColumns = 13;

// Builds a fixed-font table with no scroll bars whose sections fit their contents. A double click,
// F2 or any typed key starts editing a cell.
QTableWidget* Grid(QWidget* parent, int rows, int columns, const char* name) {
    auto* t = new QTableWidget(rows, columns, parent);
    t->setObjectName(name);
    t->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
    t->horizontalHeader()->setFont(t->font());
    t->verticalHeader()->setFont(t->font());
    t->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->verticalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    t->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                       QAbstractItemView::AnyKeyPressed);
    return t;
}

// Sizes a grid to show all its cells, headers and frame.
void FitGrid(QTableWidget* t) {
    t->resizeColumnsToContents();
    t->resizeRowsToContents();
    // The headers' own size hints: before the grid is first shown their
    // geometry is not laid out yet.
    int w = t->verticalHeader()->isHidden() ? 0 : t->verticalHeader()->sizeHint().width();
    int h = t->horizontalHeader()->isHidden() ? 0 : t->horizontalHeader()->sizeHint().height();
    // Adds each column's width to the row header's width and each row's height to the column
    // header's height, so the fixed size holds every cell without scrolling.
    for (int c = 0; c < t->columnCount(); ++c) w += t->columnWidth(c);
    for (int r = 0; r < t->rowCount(); ++r) h += t->rowHeight(r);
    t->setFixedSize(w + 2 * t->frameWidth(), h + 2 * t->frameWidth());
}

}  // namespace

TFlagForm::TFlagForm(QWidget* parent) : QDialog(parent) {
    setObjectName("TFlagForm");
    setWindowTitle(QString::fromUtf8("フラグ"));
    auto* layout = new QVBoxLayout(this);

    auto* startRow = new QHBoxLayout;
    auto* startLabel = new QLabel(QString::fromUtf8("開始番号 F"), this);
    start_ = new QLineEdit(this);
    start_->setObjectName("EdStart");
    // Only starts from 0 to FlagView::kLastStart can be typed.
    start_->setValidator(new QIntValidator(0, FlagView::kLastStart, start_));
    // Eight digit widths wide.
    start_->setFixedWidth(start_->fontMetrics().horizontalAdvance('0') * 8);
    startLabel->setBuddy(start_);
    auto* minus = new QPushButton("-100", this);
    minus->setObjectName("BtMinus");
    minus->setAutoDefault(false);
    auto* plus = new QPushButton("+100", this);
    plus->setObjectName("BtPlus");
    plus->setAutoDefault(false);
    startRow->addWidget(startLabel);
    startRow->addWidget(start_);
    startRow->addWidget(minus);
    startRow->addWidget(plus);
    startRow->addStretch();

    flags_ = Grid(this, FlagView::kRows, FlagView::kColumns, "SgFlag");
    for (int c = 0; c < FlagView::kColumns; ++c)
        flags_->setHorizontalHeaderItem(c, new QTableWidgetItem(Q(FlagView::ColumnHeader(c))));
    vars_ = Grid(this, 4, kVarColumns, "SgVar");
    // The variable grid carries its letters in its own rows, so Qt's headers are hidden.
    vars_->horizontalHeader()->hide();
    vars_->verticalHeader()->hide();

    auto* macroRow = new QGridLayout;
    macro_ = new QLineEdit(this);
    macro_->setObjectName("EdMacro");
    definition_ = new QLineEdit(this);
    definition_->setObjectName("EdDefine");
    definition_->setReadOnly(true);
    value_ = new QLineEdit(this);
    value_->setObjectName("EdValue");
    value_->setReadOnly(true);
    const char* captions[] = {"マクロ", "定義", "値"};
    QLineEdit* boxes[] = {macro_, definition_, value_};
    for (int i = 0; i < 3; ++i) {
        auto* l = new QLabel(QString::fromUtf8(captions[i]), this);
        l->setBuddy(boxes[i]);
        macroRow->addWidget(l, 0, i * 2);
        macroRow->addWidget(boxes[i], 0, i * 2 + 1);
    }

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText("OK");
    buttons->button(QDialogButtonBox::Ok)->setObjectName("BtOk");
    buttons->button(QDialogButtonBox::Cancel)->setText(QString::fromUtf8("キャンセル"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName("BtCancel");
    // OK stores the pending edits in the model before closing, and Cancel drops them.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        view_.Apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, [this] {
        view_.Discard();
        reject();
    });

    layout->addLayout(startRow);
    layout->addWidget(flags_);
    layout->addWidget(vars_);
    layout->addLayout(macroRow);
    layout->addWidget(buttons);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(minus, &QPushButton::clicked, this, [this] { Step(-100); });
    connect(plus, &QPushButton::clicked, this, [this] { Step(100); });
    // Uses textEdited rather than textChanged, so the setText calls in Refresh do not come back
    // here.
    connect(start_, &QLineEdit::textEdited, this, [this] {
        view_.SetStart(start_->text().toInt());
        Refresh();
    });
    // Each cell commit reaches the model through these handlers, which ignore the changes made
    // while filling.
    connect(flags_, &QTableWidget::cellChanged, this, &TFlagForm::FlagEdited);
    connect(vars_, &QTableWidget::cellChanged, this, &TFlagForm::VariableEdited);
    connect(macro_, &QLineEdit::textChanged, this, &TFlagForm::MacroChanged);
    setTabOrder(start_, minus);
    setTabOrder(minus, plus);
    setTabOrder(plus, flags_);
    setTabOrder(flags_, vars_);
    setTabOrder(vars_, macro_);
    Refresh();
    // The widest start and value keep the grids' sizes from then on.
    FitGrid(flags_);
    FitGrid(vars_);
}

void TFlagForm::Step(int delta) {
    view_.Step(delta);
    Refresh();
}

void TFlagForm::showEvent(QShowEvent* e) {
    Refresh();
    QDialog::showEvent(e);
}

void TFlagForm::Refresh() {
    filling_ = true;
    // The box is rewritten unless it has focus and already shows the model's start. While the
    // author types a matching number the text stays untouched, and any other text is replaced by
    // the start the model settled on.
    if (start_->text() != QString::number(view_.Start()) || !start_->hasFocus())
        start_->setText(QString::number(view_.Start()));
    for (int r = 0; r < FlagView::kRows; ++r) {
        // Row headers depend on the start, so they are rebuilt along with the cells.
        flags_->setVerticalHeaderItem(r, new QTableWidgetItem(Q(view_.RowHeader(r))));
        for (int c = 0; c < FlagView::kColumns; ++c) {
            std::string cell = view_.FlagCell(r, c);
            auto* item = new QTableWidgetItem(Q(cell));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // Past F2047 there is no flag to edit.
            if (cell.empty()) item->setFlags(Qt::NoItemFlags);
            flags_->setItem(r, c, item);
        }
    }
    // There are 26 variables, 13 to a band. For example, i = 14 falls in band 1, column 1, with
    // its letter in row 2 and its value in row 3.
    for (int i = 0; i < 26; ++i) {
        int band = i / kVarColumns, c = i % kVarColumns;
        auto* head = new QTableWidgetItem(Q(FlagView::VariableHeader(i)));
        // Enabled only: the letter cells can be neither selected nor edited.
        head->setFlags(Qt::ItemIsEnabled);
        vars_->setItem(band * 2, c, head);
        auto* item = new QTableWidgetItem(Q(view_.VariableCell(i)));
        item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The value cell of variable index 5 is shown but cannot be edited.
        if (i == 5) item->setFlags(Qt::ItemIsEnabled);
        vars_->setItem(band * 2 + 1, c, item);
    }
    // Cleared before the macro lookup, which sets only the two read-only boxes.
    filling_ = false;
    // The lookup runs again on every refresh, so the value box follows edits and steps.
    MacroChanged();
}

void TFlagForm::FlagEdited(int row, int column) {
    if (filling_) return;
    // The flag number comes from the cell. With start 100 and ten columns, row 2, column 3 is 100
    // + 20 + 3 = 123.
    int n = view_.Start() + row * FlagView::kColumns + column;
    view_.EditFlag(n, Utf8ToCp932(flags_->item(row, column)->text().toStdString()));
    // What the grid keeps is what OK will store (a refused edit reverts).
    Refresh();
}

void TFlagForm::VariableEdited(int row, int column) {
    // Even rows hold the letters; only the odd rows carry values.
    if (filling_ || row % 2 == 0) return;
    // For example, row 3, column 1 is band 1, so i = 13 + 1 = 14 and the letter is 'A' + 14, which
    // is 'O'.
    int i = row / 2 * kVarColumns + column;
    view_.EditVariable(static_cast<char>('A' + i), vars_->item(row, column)->text().toStdString());
    Refresh();
}

void TFlagForm::MacroChanged() {
    FlagView::Macro m = FlagView::LookUp(Utf8ToCp932(macro_->text().toStdString()));
    // The definition is shown only for a defined macro, and the value only when it is not
    // negative.
    definition_->setText(m.defined ? Q(m.definition) : QString());
    value_->setText(m.value >= 0 ? QString::number(m.value) : QString());
}

}  // namespace talex
