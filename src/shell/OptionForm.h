// TOptionForm ("設定"): the options dialog, modeless. Its widgets are made
// from the control table of app/OptionModel.h and named after the controls;
// every change goes to the model, which also applies what acts at once.
#pragma once

#include <QDialog>
#include <QMap>
#include <QString>
#include <functional>
#include <string>

#include "app/OptionModel.h"

class QLabel;
class QTabWidget;

namespace talex {

class TOptionForm : public QDialog {
    Q_OBJECT
public:
    // `iniPath` answers where OK writes the settings.
    TOptionForm(QWidget* parent, std::function<std::string()> iniPath);

    // Shows the dialog with its controls loaded from the settings; when it
    // is already up it only comes to the front.
    void ShowDialog();
    QTabWidget* Tabs() const { return tabs_; }
    OptionDialog& Model() { return model_; }
    // Reloads every widget from the model (on show and after the defaults).
    void LoadWidgets();

    void accept() override;  // OK
    void reject() override;  // キャンセル, Esc, the close box

private:
    void BuildTab(int tab, QWidget* page);
    void Changed(const OptionControl& c, int value);
    void Pressed(const OptionControl& c);
    void BrowseCursor();
    void EditHeroName(const OptionControl& edit);

    std::function<std::string()> iniPath_;
    OptionDialog model_;
    QTabWidget* tabs_ = nullptr;
    QMap<QString, QWidget*> widgets_;      // by control name
    QMap<QString, QLabel*> valueLabels_;   // the value shown beside each slider
    bool loading_ = false;
};

}  // namespace talex
