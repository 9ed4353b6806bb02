// "Relatório de Anormalidades": a period to the minute and an anomaly kind;
// "R&elatório" previews the anomalies (reports.h, AnomalyReport).
#pragma once

#include "ui/window_kit.h"

class QComboBox;
class QPushButton;

namespace keldo::db {
class TDDados;
}
namespace keldo::ui {
class MaskEdit;
}

namespace keldo::punches {

class TfmRelAnor : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmRelAnor(db::TDDados& dm, QWidget* parent = nullptr);

private:
    void SpeedButton2Click();

    db::TDDados& dm_;
    ui::MaskEdit* edIni;
    ui::MaskEdit* edFim;
    QComboBox* ComboBox1;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton1;
};

} // namespace keldo::punches
