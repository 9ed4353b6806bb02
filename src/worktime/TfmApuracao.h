// "Apuração de horas": an employee (none for every employee) and a period,
// chosen as in the time card; "&Apurar" fills the grid with one line per
// day (hours_report.h's columns) and the employee's totals below it,
// "&Relatório" previews the same as the printed statement. Both go through
// calculateHours and change nothing stored. The month's closing is done
// here too: "Tratar batidas ímpares" completes the odd days whose forgotten
// mark is plain (odd_punches.h), "Fechar período" closes up to the period's
// end and "Reabrir período" opens again from its start (period_closing.h),
// for the chosen employee's company or, with nobody chosen, for all.
#pragma once

#include "ui/window_kit.h"
#include "worktime/day_calculation.h"

#include <optional>

class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;

namespace keldo::db {
class TDDados;
}
namespace keldo::ui {
class MaskEdit;
}

namespace keldo::worktime {

class HoursModel;

class TfmApuracao : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmApuracao(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmApuracao() override;

    // The employee chosen; empty for every employee.
    QString matricula() const { return matricula_; }
    // What the last "&Apurar" calculated, one entry per employee.
    const QList<EmployeeHours>& results() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button1Click();
    void ApurarClick();
    void SpeedButton1Click();
    void ImparesClick();
    void FecharClick();
    void ReabrirClick();
    void rowChanged();
    // The job of the fields, or nothing after telling what is wrong.
    std::optional<HoursJob> jobOfFields();
    void showTotals(int employee);
    // The company the closing buttons act on: the chosen employee's (none
    // when he has none), or none for every company. False after telling
    // what is wrong.
    bool scopeOfClosing(std::optional<int>& company);
    // Whether the operator of the session holds the "Senhas de acesso" right.
    bool mayReopen();

    db::TDDados& dm_;
    QString matricula_;
    HoursModel* model_;
    QLineEdit* edFuncionario;
    QPushButton* Button1;
    ui::MaskEdit* edInicio;
    ui::MaskEdit* edFim;
    QPushButton* btApurar;
    QPushButton* SpeedButton1;
    QPushButton* SpeedButton2;
    QPushButton* btImpares;
    QPushButton* btFechar;
    QPushButton* btReabrir;
    QTableView* grDias;
    QLabel* lbHorarioDia;
    QGroupBox* gbTotais;
    QGridLayout* totalsGrid_;
};

} // namespace keldo::worktime
