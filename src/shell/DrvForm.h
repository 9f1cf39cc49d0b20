// The drive dialog: choose the disc that holds the sound data.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QComboBox;

namespace talex {

class TDrvForm : public QDialog {
    Q_OBJECT
public:
    explicit TDrvForm(QWidget* parent);
    // Shows the roots modally; answers the chosen index, or -1.
    int Choose(const std::vector<std::string>& roots);
    // Fills the drop-down list and selects its first entry.
    void Fill(const std::vector<std::string>& roots);
    QComboBox* List() const { return list_; }

private:
    QComboBox* list_;
};

}  // namespace talex
