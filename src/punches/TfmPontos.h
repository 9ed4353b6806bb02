// "Cartão de ponto": an employee (none for every employee) and a period;
// "&Relatório" previews the time card (time_card.h) of that period.
#pragma once

#include "ui/window_kit.h"

class QLineEdit;
class QPushButton;

namespace keldo::db {
class TDDados;
}
namespace keldo::ui {
class MaskEdit;
}

namespace keldo::punches {

class TfmPontos : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmPontos(db::TDDados& dm, QWidget* parent = nullptr);

    // The employee chosen; empty for every employee.
    QString matricula() const { return matricula_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button1Click();
    void SpeedButton1Click();

    db::TDDados& dm_;
    QString matricula_;
    QLineEdit* edFuncionario;
    QPushButton* Button1;
    ui::MaskEdit* edInicio;
    ui::MaskEdit* edFim;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
};

} // namespace keldo::punches
