// "Exclusão de movimentos": removes the punches, messages and holidays
// dated up to a limit date (movement_deletion.h holds the rule).
#pragma once

#include "ui/window_kit.h"

class QDateEdit;
class QPushButton;

namespace keldo::db {
class TDDados;
}

namespace keldo::punches {

class TfmExclui : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmExclui(db::TDDados& dm, QWidget* parent = nullptr);

private:
    void SpeedButton2Click(); // "&Excluir"

    db::TDDados& dm_;
    QDateEdit* edData;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
};

} // namespace keldo::punches
