// "Eventos da folha": one row per figure of the hours, with the payroll
// program's event code under which the payroll file writes it, or the mark
// "Não exportar" (worktime/payroll_events.h).
//
// The rows are edited in the grid and stored together by "&Grava" (every
// code checked first; a fault names its figure and nothing is stored).
// "&Retorna" asks whether to store edits not yet stored.
#pragma once

#include "ui/window_kit.h"

class QLabel;
class QPushButton;
class QTableWidget;

namespace keldo::db {
class TDDados;
}

namespace keldo::exchange {

class TfmEventosFolha : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmEventosFolha(db::TDDados& dm, QWidget* parent = nullptr);

    // Grid columns.
    enum Column { kFigura, kDescricao, kEvento, kNaoExportar };

private:
    void load();
    bool save(); // true when stored
    void SpeedButton1Click();
    void SpeedButton5Click();

    db::TDDados& dm_;
    QTableWidget* Grade;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton5;
    QLabel* Label1;
    bool changed_ = false;
};

} // namespace keldo::exchange
