// "Empresas": the companies, edited directly on the data module's
// tbEmpresas in its own order (by name). A new company gets the first free
// code from the data module's rule; the code is shown, never typed.
#pragma once

#include "ui/window_kit.h"

class QPushButton;

namespace keldo::db {
class DataSource;
class TDDados;
} // namespace keldo::db
namespace keldo::ui {
class DBEdit;
class DBNavigator;
} // namespace keldo::ui

namespace keldo::registry {

class TfmEmpresa : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmEmpresa(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmEmpresa() override;

    ui::DBNavigator* navigator() const { return DBNavigator1; }

protected:
    // Escape and the title bar's close ask about a pending row as "&Retorna" does.
    void reject() override;

private:
    void RetornaClick();

    db::TDDados& dm_;
    db::DataSource* dsEmpresas;
    ui::DBNavigator* DBNavigator1;
    ui::DBEdit* edCodigo;
    ui::DBEdit* edNome;
    QPushButton* btRetorna;
};

} // namespace keldo::registry
