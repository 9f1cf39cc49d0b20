// The drive dialog: choose the disc that holds the sound data.
#pragma once

#include <QDialog>
#include <string>
#include <vector>

class QListWidget;

namespace talex {

class TDrvForm : public QDialog {
    Q_OBJECT
public:
    explicit TDrvForm(QWidget* parent);
    // Shows the roots modally; answers the chosen index, or -1.
    int Choose(const std::vector<std::string>& roots);
    QListWidget* List() const { return list_; }

private:
    QListWidget* list_;
};

}  // namespace talex
