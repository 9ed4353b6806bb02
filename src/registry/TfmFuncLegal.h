// "Dados legais": the CPF, PIS/PASEP/NIT, admission date and job title of
// one employee (registry/legal_data.h), opened by "Dados legais..." of
// TfmFuncs for its current row. "&Confirma" checks and stores them and
// closes; a refused value is told and the dialog stays open on it.
#pragma once

#include "registry/legal_data.h"
#include "ui/window_kit.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace keldo::db {
class Database;
}
namespace keldo::ui {
class MaskEdit;
}

namespace keldo::registry {

class TfmFuncLegal : public ui::FixedDialog {
    Q_OBJECT
public:
    // Reads the employee's row; throws db::DbError.
    TfmFuncLegal(db::Database& db, const QString& matricula, const QString& nome,
                 QWidget* parent = nullptr);

private:
    void ConfirmaClick();

    db::Database& db_;
    EmployeeLegal legal_;
    QLineEdit* edCpf;
    QLineEdit* edPis;
    ui::MaskEdit* edAdmissao;
    QLineEdit* edCargo;
    QPushButton* btConfirma;
    QPushButton* btCancela;
};

} // namespace keldo::registry
