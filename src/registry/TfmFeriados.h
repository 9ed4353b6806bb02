// "Feriados": the holidays, typed one by one on the session table
// tbFeriados or generated for a year ("&Processar", holidays.h). The table
// stays open after the window; a row left pending is stored or dropped by
// the table's next move, as everywhere else.
#pragma once

#include "ui/window_kit.h"

class QPushButton;

namespace keldo::db {
class DataSource;
class TDDados;
} // namespace keldo::db
namespace keldo::ui {
class DBEdit;
class DBGrid;
class DBNavigator;
class MaskEdit;
} // namespace keldo::ui

namespace keldo::registry {

class TfmFeriados : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmFeriados(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmFeriados() override;

    ui::DBNavigator* navigator() const { return DBNavigator1; }

private:
    void ProcessarClick();

    db::TDDados& dm_;
    db::DataSource* dsFeriados;
    ui::DBGrid* DBGrid1;
    ui::DBEdit* edDia;
    ui::DBEdit* edDescricao;
    ui::MaskEdit* edAno;
    QPushButton* btProcessar;
    ui::DBNavigator* DBNavigator1;
    QPushButton* btRetorna;
};

} // namespace keldo::registry
