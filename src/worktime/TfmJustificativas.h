// "Justificativas": keeps the justification codes (effect, weekly rest,
// hour bank, payroll event) and records them for an employee, over whole
// days or a time span of one day, with the reason; lists and removes the
// employee's justifications. The rules live in justification.h; this window
// only binds controls to them.
#pragma once

#include "ui/window_kit.h"
#include "worktime/justification.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QPushButton;
class QTimeEdit;
class QTreeWidget;

namespace keldo::db {
class TDDados;
}

namespace keldo::worktime {

class TfmJustificativas : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmJustificativas(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmJustificativas() override;

    // The employee chosen through "..."; empty when none.
    const QString& chosen() const { return matricula_; }

private:
    void loadCodes();
    void showCode();
    void EfeitoChange();
    void GravaCodigoClick();
    void ExcluiCodigoClick();
    void EscolheClick();
    void loadJustifications();
    void LancaClick();
    void ExcluiLancamentoClick();

    db::TDDados& dm_;
    QString matricula_;
    QList<JustificationCode> codes_;
    QList<Justification> justifications_;

    QTreeWidget* lvCodigos;
    QLineEdit* edCodigo;
    QLineEdit* edDescricao;
    QComboBox* cbEfeito;
    QCheckBox* ckPerdeDsr;
    QCheckBox* ckBancoHoras;
    QLineEdit* edEvento;
    QPushButton* btGravaCodigo;
    QPushButton* btExcluiCodigo;

    QLineEdit* edNome;
    QPushButton* btEscolhe;
    QComboBox* cbCodigo;
    QDateEdit* dtInicio;
    QDateEdit* dtFim;
    QCheckBox* ckHorario;
    QTimeEdit* hrInicio;
    QTimeEdit* hrFim;
    QLineEdit* edMotivo;
    QPushButton* btLanca;
    QTreeWidget* lvLancamentos;
    QPushButton* btExcluiLancamento;
    QPushButton* btRetorna;
};

} // namespace keldo::worktime
