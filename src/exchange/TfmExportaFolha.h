// "Exportação para a folha": the period, the company and the preset of the
// payroll file (payroll_export.h), and the button that writes it.
//
// Idle until "&Exportar"; during an export the button is disabled, the
// cursor is the hourglass and the progress counts employees; afterwards both
// return, whether the export ended, was refused or failed.
#pragma once

#include "exchange/payroll_export.h"
#include "ui/window_kit.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;

namespace keldo::db {
class TDDados;
}

namespace keldo::exchange {

class TfmExportaFolha : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmExportaFolha(db::TDDados& dm, QWidget* parent = nullptr);

private:
    void SpeedButton1Click();
    PayrollPreset preset() const;

    db::TDDados& dm_;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QComboBox* ComboBox1;
    QRadioButton* RadioButton1; // fixed positions
    QRadioButton* RadioButton2; // CSV
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2; // opens "Eventos da folha"
    QPushButton* SpeedButton5;
    QLabel* Label5;
    QProgressBar* ProgressBar1;
};

} // namespace keldo::exchange
