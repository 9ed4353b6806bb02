// "Faixas de Horários": the time bands on tbFaixaH, opened by the menu entry
// for the window's life. A new band's code and defaults are the data
// module's rule; the code is shown, never typed.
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

class TfmFaixaH : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmFaixaH(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmFaixaH() override;

    ui::DBNavigator* navigator() const { return DBNavigator1; }

private:
    db::DataSource* dsFaixaH;
    ui::DBNavigator* DBNavigator1;
    ui::DBEdit* edCodigo;
    ui::DBEdit* edDescricao;
    QPushButton* btRetorna;
};

} // namespace keldo::registry
