// The name dialog ("名前の変更"): the hero's given or family name, in
// two-byte characters only.
#pragma once

#include <QDialog>
#include <string>

#include "app/FormModels.h"

class QLineEdit;
class QPushButton;

namespace talex {

class TNameForm : public QDialog {
    Q_OBJECT
public:
    explicit TNameForm(QWidget* parent);
    // Shows `name` (CP932) modally with at most `maxChars` characters; on
    // OK stores the edited name in it. "デフォルト" puts `defaultName` in.
    bool Edit(std::string& name, const std::string& defaultName, int maxChars);
    QLineEdit* EditBox() const { return edit_; }
    QPushButton* OkButton() const { return ok_; }
    QPushButton* DefaultButton() const { return default_; }
    // Loads the edit without showing the dialog (Edit does this first).
    void Prepare(const std::string& name, const std::string& defaultName, int maxChars);
    // The edit's text as CP932.
    std::string Name() const;

private:
    void TextChanged();
    void Show(const std::string& text);
    NameEdit model_;
    std::string defaultName_;
    QLineEdit* edit_;
    QPushButton* ok_;
    QPushButton* default_;
};

}  // namespace talex
