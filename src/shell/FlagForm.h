// The flag viewer ("フラグ", debug mode): a 10 x 10 window onto the flags,
// the variables and the macro box. Cells can be edited; "OK" stores the
// edits in the running game, "キャンセル" drops them.
#pragma once

#include <QDialog>

#include "app/FormModels.h"

class QLabel;
class QLineEdit;
class QTableWidget;

namespace talex {

class TFlagForm : public QDialog {
    Q_OBJECT
public:
    explicit TFlagForm(QWidget* parent);
    // Shows the current values (keeping the edits not yet stored).
    void Refresh();
    QTableWidget* Flags() const { return flags_; }
    QTableWidget* Variables() const { return vars_; }
    QLineEdit* StartBox() const { return start_; }
    QLineEdit* MacroBox() const { return macro_; }
    QLineEdit* DefinitionBox() const { return definition_; }
    QLineEdit* ValueBox() const { return value_; }
    FlagView& View() { return view_; }

protected:
    void showEvent(QShowEvent* e) override;

private:
    void FlagEdited(int row, int column);
    void VariableEdited(int row, int column);
    void MacroChanged();
    void Step(int delta);

    FlagView view_;
    QLineEdit* start_;
    QTableWidget* flags_;
    QTableWidget* vars_;
    QLineEdit* macro_;
    QLineEdit* definition_;
    QLineEdit* value_;
    bool filling_ = false;
};

}  // namespace talex
