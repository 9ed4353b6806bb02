// "Mensagens para colaboradores": one message for the chosen employee, or
// for every employee after a question, on each day of a period
// (messages.h). The employee is chosen through the employee search.
#pragma once

#include "ui/window_kit.h"

class QDateEdit;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;

namespace keldo::db {
class TDDados;
}

namespace keldo::registry {

inline constexpr char kAllEmployeesQuestion[] =
    "Deseja realmente lançar para todos os colaboradores?";
inline constexpr char kDoneText[] = "Processo concluído!";

class TfmMens : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmMens(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmMens() override;

    // The chosen employee's matricula; empty: every employee.
    const QString& chosen() const { return matricula_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void EscolheClick();
    void ConfirmaClick();
    void clearChoice();

    db::TDDados& dm_;
    QLineEdit* edNome;
    QPushButton* btEscolhe;
    QDateEdit* dtInicio;
    QDateEdit* dtFim;
    QPlainTextEdit* Memo1;
    QPushButton* btConfirma;
    QPushButton* btRetorna;
    QString matricula_;
};

} // namespace keldo::registry
