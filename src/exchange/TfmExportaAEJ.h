// "Exportar AEJ": the period and the company of the working-day file
// (aej_export.h), what the configuration says of the collector's clock and
// of the signature, and the button that writes the file.
//
// Idle until "&Exportar"; during an export the button is disabled, the
// cursor is the hourglass and the progress counts employees; afterwards both
// return, whether the export ended, was refused or failed.
#pragma once

#include "exchange/aej_export.h"
#include "ui/window_kit.h"

class QComboBox;
class QDateEdit;
class QLabel;
class QProgressBar;
class QPushButton;

namespace keldo::db {
class TDDados;
}

namespace keldo::exchange {

class TfmExportaAEJ : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmExportaAEJ(db::TDDados& dm, QWidget* parent = nullptr);

    // The settings as KELDO32.INI holds them now.
    devices::AejSettings settings() const;

private:
    void SpeedButton1Click();
    void showSettings();

    db::TDDados& dm_;
    QDateEdit* DateTimePicker1;
    QDateEdit* DateTimePicker2;
    QComboBox* ComboBox1;
    QLabel* lbRep;
    QLabel* lbAssinatura;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2; // opens the configuration window
    QPushButton* SpeedButton5;
    QLabel* Label5;
    QProgressBar* ProgressBar1;
};

} // namespace keldo::exchange
