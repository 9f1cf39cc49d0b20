/*
 * Builds the modeless options dialog from the OptionControls table: each tab page gets group boxes
 * of checkboxes, sliders, radio rows, combos, line edits and buttons, each registered under its
 * control name in widgets_. User edits go through Changed, Pressed or SetText into model_.
 * LoadWidgets pushes model values back into the widgets under loading_ and signal blockers, so the
 * reload is not echoed back as edits. ShowDialog opens the model and loads the widgets before
 * showing. OK passes the ini path and the windowed state to model_.Ok, and Cancel calls
 * model_.Cancel. A list on the left stands in for the hidden tab bar and stays in step with it.
 */
#include "shell/OptionForm.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QSlider>
#include <QTabBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include "graphics/DIB.h"
#include "platform/Config.h"
#include "platform/Encoding.h"
#include "platform/Host.h"
#include "platform/Paths.h"

namespace talex {

namespace {

QString U(const char* utf8) { return QString::fromUtf8(utf8); }
// These four sliders get no caption label; their on/off checkbox fills column 0 of the same row
// instead.
bool IsVolume(const OptionControl& c) {
    const QString n = c.name;
    return n == "TbBgm" || n == "TbSe" || n == "TbVoice" || n == "TbSeX";
}
// These checkboxes take column 0 without advancing the row, so the volume slider that follows
// shares their row.
bool IsVolumeSwitch(const OptionControl& c) {
    const QString n = c.name;
    return n == "CbBgmOn" || n == "CbSeOn" || n == "CbVoOn" || n == "CbSeXOn";
}
// Model text is CP932; these two convert at the boundary with Qt's strings.
QString FromCp932(const std::string& s) { return QString::fromStdString(Cp932ToUtf8(s)); }
std::string ToCp932(const QString& s) { return Utf8ToCp932(s.toStdString()); }

}  // namespace

TOptionForm::TOptionForm(QWidget* parent, std::function<std::string()> iniPath)
    : QDialog(parent), iniPath_(std::move(iniPath)) {
    setObjectName("TOptionForm");
    setWindowTitle(U("設定"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    tabs_ = new QTabWidget(this);
    tabs_->setObjectName("PageControl");
    // BuildTab picks the controls whose tab equals t, so page order follows kOptionTabs.
    for (int t = 0; t < kOptionTabCount; ++t) {
        auto* page = new QWidget(tabs_);
        BuildTab(t, page);
        tabs_->addTab(page, U(kOptionTabs[t]));
    }
    // Fourteen tabs in one row would make the dialog wider than the game's
    // window; they are listed down the left side instead, all in view, and
    // Ctrl+Tab still steps through them.
    tabs_->tabBar()->hide();
    auto* list = new QListWidget(this);
    list->setObjectName("TabList");
    for (int t = 0; t < kOptionTabCount; ++t) list->addItem(U(kOptionTabs[t]));
    list->setStyleSheet("QListWidget::item { padding: 3px 8px; }");
    // Width is the widest item plus both frame edges and 24 pixels of slack, so no entry is cut
    // off.
    list->setFixedWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + 24);
    list->setCurrentRow(0);
    // The two connections form a loop that stops, because neither signal fires when the index is
    // already current.
    connect(list, &QListWidget::currentRowChanged, tabs_, &QTabWidget::setCurrentIndex);
    connect(tabs_, &QTabWidget::currentChanged, list, [list](int i) { list->setCurrentRow(i); });
    auto step = [this](int by) {
        // Adding the count keeps the sum non-negative before the modulo: with 14 tabs, stepping
        // back from tab 0 gives (0 - 1 + 14) % 14 = 13, the last tab.
        tabs_->setCurrentIndex((tabs_->currentIndex() + by + kOptionTabCount) % kOptionTabCount);
    };
    for (auto [keys, by] : {std::pair{QKeySequence(Qt::CTRL | Qt::Key_Tab), 1},
                            std::pair{QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Backtab), -1},
                            std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageDown), 1},
                            std::pair{QKeySequence(Qt::CTRL | Qt::Key_PageUp), -1}}) {
        auto* shortcut = new QShortcut(keys, this);
        // The structured binding is copied into by = by, because C++17 lambdas cannot capture a
        // structured binding directly.
        connect(shortcut, &QShortcut::activated, this, [step, by = by] { step(by); });
    }
    auto* pages = new QHBoxLayout;
    pages->addWidget(list);
    pages->addWidget(tabs_);
    layout->addLayout(pages);

    auto* buttons = new QHBoxLayout;
    auto* defaults = new QPushButton(U("デフォルトに更新"), this);
    defaults->setObjectName("BtDefault");
    // Without auto-default, Enter on a focused button still goes to OK, the only default button.
    defaults->setAutoDefault(false);
    auto* ok = new QPushButton("OK", this);
    ok->setObjectName("BtOk");
    ok->setDefault(true);
    auto* cancel = new QPushButton(U("キャンセル"), this);
    cancel->setObjectName("BtCancel");
    cancel->setAutoDefault(false);
    buttons->addWidget(defaults);
    buttons->addStretch(1);
    buttons->addWidget(ok);
    buttons->addWidget(cancel);
    layout->addLayout(buttons);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The widgets reload under loading_, so filling them with the defaults does not come back
    // through Changed.
    connect(defaults, &QPushButton::clicked, this, [this] {
        model_.LoadDefaults(ResolveGamePath("Default.ini"));
        LoadWidgets();
    });
    // Fixed to what its widgets need, in the fonts and scale of the desktop.
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

// Walks the whole table and opens a new group box whenever the group caption changes, so only
// adjacent controls share a box; the row counter and radio row restart with each box.
void TOptionForm::BuildTab(int tab, QWidget* page) {
    auto* pageLayout = new QVBoxLayout(page);
    QGroupBox* box = nullptr;
    QGridLayout* grid = nullptr;
    QHBoxLayout* radioRow = nullptr;
    // Identifies the Config int field the current radio row sets; a change of field starts a new
    // row and button group.
    int Config::*radioField = nullptr;
    QButtonGroup* radioGroup = nullptr;
    int row = 0;
    QString groupName;
    for (const OptionControl& c : OptionControls()) {
        if (c.tab != tab) continue;
        // The !box test makes the first control open a box even when its group caption matches the
        // initial empty groupName.
        if (!box || groupName != U(c.group)) {
            groupName = U(c.group);
            box = new QGroupBox(groupName, page);
            grid = new QGridLayout(box);
            grid->setColumnStretch(1, 1);
            pageLayout->addWidget(box);
            row = 0;
            radioRow = nullptr;
        }
        const QString name = c.name;
        QWidget* w = nullptr;
        // Any non-radio control ends the current radio row, so radios separated by another control
        // get a new row and group.
        if (c.kind != OptionKind::Radio) radioRow = nullptr;
        switch (c.kind) {
            case OptionKind::Check: {
                auto* cb = new QCheckBox(U(c.caption), box);
                // c is captured by reference, so the table entry must outlive this widget's
                // connections.
                connect(cb, &QCheckBox::toggled, this, [this, &c](bool on) { Changed(c, on ? 1 : 0); });
                // A channel's on/off box is the label of its volume slider.
                if (IsVolumeSwitch(c)) grid->addWidget(cb, row, 0);
                else grid->addWidget(cb, row++, 0, 1, 3);
                w = cb;
                break;
            }
            case OptionKind::Slider: {
                // A volume sits beside its on/off box, which labels it.
                QWidget* label = IsVolume(c) ? nullptr : new QLabel(U(c.caption), box);
                auto* slider = new QSlider(Qt::Horizontal, box);
                // The character volume is fixed to 0-255 whatever the table's min and max are.
                const bool chara = name == "TbChrVol";
                slider->setRange(chara ? 0 : c.min, chara ? 255 : c.max);
                slider->setMinimumWidth(220);
                auto* value = new QLabel(box);
                // The value label is named "Lb" plus the control name minus its first two
                // characters, e.g. "TbBgm" becomes "LbBgm".
                value->setObjectName("Lb" + name.mid(2));
                value->setMinimumWidth(value->fontMetrics().horizontalAdvance("0000"));
                value->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
                // Volumes have no label, so the caption still reaches assistive tools through the
                // accessible name.
                slider->setAccessibleName(U(c.caption));
                if (label) {
                    static_cast<QLabel*>(label)->setBuddy(slider);
                    grid->addWidget(label, row, 0);
                }
                // While LoadWidgets runs, the slider's signals are blocked, so it sets this label
                // itself.
                connect(slider, &QSlider::valueChanged, this, [this, &c, value](int v) {
                    value->setNum(v);
                    Changed(c, v);
                });
                grid->addWidget(slider, row, 1);
                grid->addWidget(value, row++, 2);
                valueLabels_.insert(name, value);
                w = slider;
                break;
            }
            case OptionKind::Radio: {
                // A row and exclusive group begin when there is no current row or the field
                // differs from the previous radio's field.
                if (!radioRow || radioField != c.intField) {
                    radioRow = new QHBoxLayout;
                    grid->addLayout(radioRow, row++, 0, 1, 3);
                    radioField = c.intField;
                    radioGroup = new QButtonGroup(box);
                }
                auto* rb = new QRadioButton(U(c.caption), box);
                radioGroup->addButton(rb);
                // Only the button being turned on reports, always with 1; which setting value that
                // means is up to model_.SetInt for this control.
                connect(rb, &QRadioButton::toggled, this, [this, &c](bool on) {
                    if (on) Changed(c, 1);
                });
                radioRow->addWidget(rb);
                w = rb;
                break;
            }
            case OptionKind::Choice: {
                auto* label = new QLabel(U(c.caption), box);
                auto* combo = new QComboBox(box);
                combo->setMinimumWidth(160);
                label->setBuddy(combo);
                // qOverload picks the int overload of currentIndexChanged.
                connect(combo, qOverload<int>(&QComboBox::currentIndexChanged), this,
                        [this, &c](int i) { Changed(c, i); });
                grid->addWidget(label, row, 0);
                grid->addWidget(combo, row++, 1);
                w = combo;
                break;
            }
            case OptionKind::Edit: {
                auto* label = new QLabel(U(c.caption), box);
                auto* edit = new QLineEdit(box);
                label->setBuddy(edit);
                // The names change only through their dialog, which keeps
                // them to what the game can show.
                const bool heroName = name == "EdName" || name == "EdFamily";
                edit->setReadOnly(heroName);
                if (!heroName)
                    connect(edit, &QLineEdit::textEdited, this, [this, &c](const QString& t) {
                        // textEdited fires only for user typing, not for setText during
                        // LoadWidgets; loading_ guards the model as well.
                        if (!loading_) model_.SetText(c, ToCp932(t));
                    });
                grid->addWidget(label, row, 0);
                grid->addWidget(edit, row++, 1);
                w = edit;
                break;
            }
            case OptionKind::Button: {
                auto* bt = new QPushButton(U(c.caption), box);
                bt->setAutoDefault(false);
                connect(bt, &QPushButton::clicked, this, [this, &c] { Pressed(c); });
                // A button that belongs to the field before it sits beside it.
                const bool beside = name == "BtName" || name == "BtFamily" || name == "BtMouseRef";
                // Takes column 2 of the row the previous control used and does not advance the
                // row.
                if (beside) grid->addWidget(bt, row - 1, 2);
                else grid->addWidget(bt, row++, 1, Qt::AlignLeft);
                w = bt;
                break;
            }
        }
        w->setObjectName(name);
        // LoadWidgets finds each widget through this map, and the object name makes it findable by
        // control name.
        widgets_.insert(name, w);
    }
    // The stretch keeps the group boxes packed at the top of the page.
    pageLayout->addStretch(1);
}

void TOptionForm::Changed(const OptionControl& c, int value) {
    if (loading_) return;
    model_.SetInt(c, value);
    // Another character row shows its own box and volume.
    if (QString(c.name) == "CBoxChrVoice") LoadWidgets();
}

// Three buttons are handled by the form itself; every other button goes to model_.Press.
void TOptionForm::Pressed(const OptionControl& c) {
    const QString name = c.name;
    if (name == "BtMouseRef") {
        BrowseCursor();
    } else if (name == "BtName") {
        EditHeroName(*FindOptionControl("EdName"));
    } else if (name == "BtFamily") {
        EditHeroName(*FindOptionControl("EdFamily"));
    } else {
        model_.Press(c);
    }
}

void TOptionForm::BrowseCursor() {
    const OptionControl& edit = *FindOptionControl("EdMouseName");
    // The dialog starts in the folder of the cursor file in use, else in the
    // game folder; it never changes the process's current folder.
    QString current = FromCp932(model_.Text(edit));
    // With no cursor file set, the dialog starts in the game folder; otherwise it starts in the
    // current file's folder.
    QString start = current.isEmpty() ? QString::fromStdString(ResolveGamePath("."))
                                      : QFileInfo(current).absolutePath();
    QString chosen = QFileDialog::getOpenFileName(this, U("参照"), start,
                                                  U("マウスカーソル (*.cur *.ani)"));
    // Cancelling the file dialog leaves the setting untouched.
    if (chosen.isEmpty()) return;
    model_.SetText(edit, ToCp932(chosen));
    LoadWidgets();
}

// A default-constructed Config, read through the control's textField member pointer, supplies the
// name a fresh configuration starts with.
void TOptionForm::EditHeroName(const OptionControl& edit) {
    // The game's name dialog: two-byte characters only, at most three, and
    // "デフォルト" brings back the name a new configuration starts with.
    std::string name = model_.Text(edit);
    Config fresh;
    const std::string& defaultName = fresh.*edit.textField;
    // EditName edits name in place; false means the player cancelled, and nothing is stored.
    if (!host().EditName(name, defaultName, 3)) return;
    // The name stays in the model's encoding, so it is stored without conversion.
    model_.SetText(edit, name);
    LoadWidgets();
}

void TOptionForm::LoadWidgets() {
    loading_ = true;
    for (const OptionControl& c : OptionControls()) {
        QWidget* w = widgets_.value(c.name, nullptr);
        if (!w) continue;
        // Each widget's signals are blocked only for its own iteration.
        QSignalBlocker block(w);
        switch (c.kind) {
            case OptionKind::Check:
                static_cast<QCheckBox*>(w)->setChecked(model_.Value(c) != 0);
                break;
            case OptionKind::Slider: {
                int v = model_.Value(c);
                static_cast<QSlider*>(w)->setValue(v);
                if (QLabel* l = valueLabels_.value(c.name, nullptr)) l->setNum(v);
                break;
            }
            case OptionKind::Radio: {
                auto* rb = static_cast<QRadioButton*>(w);
                // A group whose setting matches none of its buttons shows
                // none checked (and OK keeps that setting).
                if (QButtonGroup* g = rb->group(); g && model_.Value(c) != 0) {
                    g->setExclusive(true);
                    rb->setChecked(true);
                } else if (rb->isChecked()) {
                    if (g) g->setExclusive(false);
                    rb->setChecked(false);
                    if (g) g->setExclusive(true);
                }
                break;
            }
            case OptionKind::Choice: {
                auto* combo = static_cast<QComboBox*>(w);
                // The list is rebuilt from model_.Entries on every load, so its items follow the
                // model's current state.
                combo->clear();
                for (const std::string& e : model_.Entries(c)) combo->addItem(FromCp932(e));
                combo->setCurrentIndex(model_.Value(c));
                break;
            }
            case OptionKind::Edit:
                static_cast<QLineEdit*>(w)->setText(FromCp932(model_.Text(c)));
                break;
            // Buttons carry no state to load.
            case OptionKind::Button:
                break;
        }
    }
    loading_ = false;
}

void TOptionForm::ShowDialog() {
    // The model opens and the widgets reload only when the dialog was hidden, so pending edits
    // survive a second ShowDialog.
    if (!isVisible()) {
        model_.Open();
        LoadWidgets();
        show();
    }
    raise();
    activateWindow();
}

void TOptionForm::accept() {
    // Without g_screen the settings are saved as windowed.
    model_.Ok(iniPath_(), g_screen ? g_screen->Windowed() : true);
    QDialog::accept();
}

void TOptionForm::reject() {
    // The model is cancelled before the dialog closes.
    model_.Cancel();
    QDialog::reject();
}

}  // namespace talex
