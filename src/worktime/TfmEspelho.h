// "Espelho de ponto": the time statement of one employee (picked with "...")
// or of every employee of the company chosen, over a period (by default the
// previous month). "&Visualizar" previews it, "Salvar em &PDF..." writes it
// to a file; both go through TimeStatement (time_statement.h), whose
// refusals (a reversed period, an employer without a valid CNPJ...) are
// told before any page. Nothing stored is changed.
#pragma once

#include "ui/window_kit.h"
#include "worktime/time_statement.h"

#include <optional>

class QComboBox;
class QLineEdit;
class QPushButton;

namespace keldo::db {
class TDDados;
}
namespace keldo::ui {
class MaskEdit;
}

namespace keldo::worktime {

class TfmEspelho : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmEspelho(db::TDDados& dm, QWidget* parent = nullptr);

    // The employee chosen; empty for every employee of the company.
    QString matricula() const { return matricula_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button1Click();
    void VisualizarClick();
    void SalvarClick();
    void clearEmployee();
    // The job of the fields, or nothing after telling what is wrong.
    std::optional<StatementJob> jobOfFields();
    // Builds the statement of the fields and hands it to `use`, telling the
    // operator what was refused or failed.
    template <class F> void withStatement(QPushButton* button, F&& use);

    db::TDDados& dm_;
    QString matricula_;
    QLineEdit* edFuncionario;
    QPushButton* Button1;
    QComboBox* cbEmpresa;
    ui::MaskEdit* edInicio;
    ui::MaskEdit* edFim;
    QPushButton* btVisualizar;
    QPushButton* btPdf;
    QPushButton* SpeedButton2;
};

} // namespace keldo::worktime
