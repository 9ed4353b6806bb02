// "Horários de trabalho": keeps the contractual schedules (schedule.h) and
// which schedule each employee follows from which date. The list on the
// left holds the codes; the form shows the one chosen, weekly (pairs per
// weekday) or a cycle of N days, with the rules of its calculation.
// "&Inclui" starts a new one, "&Grava" stores the form (creates or replaces
// that code), "&Exclui" removes it. Below, an employee picked in the search
// dialog gets a schedule from a date ("&Atribui"), and his history is listed
// with "Re&move" for a line. Every text goes through schedule_form.h, so
// what keldoctl schedule refuses is refused here with the same message.
#pragma once

#include "ui/window_kit.h"
#include "worktime/schedule.h"

#include <array>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTableWidget;

namespace keldo::db {
class TDDados;
}
namespace keldo::ui {
class MaskEdit;
}

namespace keldo::worktime {

struct ScheduleTexts;

class TfmHorarios : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmHorarios(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmHorarios() override;

    // The code whose schedule the form shows; empty while including.
    QString currentCode() const { return current_; }
    // The employee chosen for the assignments; empty when none.
    QString matricula() const { return matricula_; }
    // The form holds changes not stored yet.
    bool isModified() const { return modified_; }

protected:
    // "&Retorna", Esc and the close box: pending changes are offered first.
    void reject() override;

private:
    void IncluiClick();
    bool GravaClick();
    void ExcluiClick();
    void Button1Click();
    void AtribuiClick();
    void RemoveClick();
    void listChanged();
    void kindChanged();
    void cycleDaysChanged(int days);
    void scheduleForAssignmentChanged();

    void reloadList(const QString& select);
    void selectInList(const QString& code);
    void showSchedule(const Schedule& s);
    void showTexts(const ScheduleTexts& t);
    ScheduleTexts formTexts() const;
    void reloadHistory();
    // Offers to store pending changes: false when the operator's answer
    // leaves them pending (the store was refused).
    bool settlePending();
    void markModified();

    db::TDDados& dm_;
    QList<Schedule> schedules_;
    QString current_;
    QString matricula_;
    bool modified_ = false;
    bool filling_ = false;

    QListWidget* lbHorarios;
    QLineEdit* edCodigo;
    QLineEdit* edDescricao;
    QRadioButton* rbSemanal;
    QRadioButton* rbEscala;
    QStackedWidget* pgDias;
    std::array<QLineEdit*, 7> edSemana{};
    QSpinBox* edDiasEscala;
    QTableWidget* grEscala;
    QLineEdit* edTolMarcacao;
    QLineEdit* edTolDia;
    QCheckBox* cbNoturnoReduzido;
    QCheckBox* cbProrrogacao;
    QCheckBox* cbPreAssinalado;
    QLineEdit* edFaixasUtil;
    QLineEdit* edFaixasDescanso;
    QLineEdit* edFaixasFeriado;
    QLineEdit* edBancoMeses;
    QLineEdit* edFuncionario;
    QPushButton* Button1;
    QComboBox* cbHorario;
    ui::MaskEdit* edVigencia;
    QLineEdit* edPosicao;
    QPushButton* btAtribui;
    QTableWidget* grHistorico;
    QPushButton* btRemove;
    QPushButton* btInclui;
    QPushButton* btGrava;
    QPushButton* btExclui;
    QPushButton* btRetorna;
};

} // namespace keldo::worktime
