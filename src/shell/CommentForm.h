// The save-comment dialog: the comment of a save, at most 48 bytes.
#pragma once

#include <QDialog>
#include <string>

class QLineEdit;

namespace talex {

class TComForm : public QDialog {
    Q_OBJECT
public:
    explicit TComForm(QWidget* parent);
    // Shows the comment (CP932) modally; on OK stores the edited text in it.
    bool Edit(std::string& comment);
    QLineEdit* EditBox() const { return edit_; }
    // The edit's text as CP932.
    std::string Comment() const;

private:
    void TextChanged();
    QLineEdit* edit_;
};

}  // namespace talex
