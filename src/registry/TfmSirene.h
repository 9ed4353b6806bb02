// "Acionamentos de sirene": the times the siren sounds. The day boxes, the
// time and the duration are not bound to the table; the buttons add an
// activation built from them (siren.h) and delete the grid's row.
#pragma once

#include "ui/window_kit.h"

#include <array>

class QCheckBox;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace keldo::db {
class DataSource;
class TDDados;
} // namespace keldo::db
namespace keldo::ui {
class DBGrid;
class MaskEdit;
} // namespace keldo::ui

namespace keldo::registry {

inline constexpr char kSirenHint[] =
    "Esta opção requer equipamento.\nEntre em contato com o fabricante para adquiri-lo.";

class TfmSirene : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmSirene(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmSirene() override;

private:
    void AdicionaClick();
    void ExcluiClick();

    db::TDDados& dm_;
    db::DataSource* dsSirene;
    std::array<QCheckBox*, 8> days_{};
    ui::MaskEdit* edHora;
    QLineEdit* edDuracao;
    QToolButton* SpeedButton1;
    QToolButton* SpeedButton2;
    ui::DBGrid* DBGrid1;
    QPushButton* btOk;
};

} // namespace keldo::registry
