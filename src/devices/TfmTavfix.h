// "Tavrun": the test window of the Tavrun punch terminal. It binds its
// buttons, lines, log and port choice to the terminal panel
// (tavrun_terminal.h), which holds the behaviour.
#pragma once

#include "tavrun_terminal.h"
#include "ui/window_kit.h"

class QButtonGroup;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace keldo::devices {

class TfmTavfix : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmTavfix(QWidget* parent = nullptr);
    ~TfmTavfix() override;

    // The panel, for tests that fire its timers by hand.
    tavrun::TavrunTerminal& terminal() { return terminal_; }

private:
    void refresh();
    void portClicked(int number);

    tavrun::TavrunTerminal terminal_;
    QLabel* lbStatus;
    QLabel* lbRegistro;
    QPlainTextEdit* Memo1;
    QButtonGroup* RadioGroup1;
};

} // namespace keldo::devices
