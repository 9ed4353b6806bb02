// "Relatório de batidas": a period; "R&elatório" previews the punches of
// every employee in it (reports.h, PunchReport).
#pragma once

#include "ui/window_kit.h"

class QDateEdit;
class QPushButton;

namespace keldo::db {
class TDDados;
}

namespace keldo::punches {

class TfmRelBatid : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmRelBatid(db::TDDados& dm, QWidget* parent = nullptr);

private:
    void SpeedButton2Click();

    db::TDDados& dm_;
    QDateEdit* edIni;
    QDateEdit* edfim;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton1;
};

} // namespace keldo::punches
