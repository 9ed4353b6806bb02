// "Grupos de horários": which time bands each employee may punch in. The
// employees (tbFuncs, searched as in the employee search), the bands of the
// current one (qyGrupof, following tbFuncs) and every band (tbFaixaH); the
// menu entry opens and closes tbFaixaH, tbGrupof and qyGrupof around it.
#pragma once

#include "ui/window_kit.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace keldo::db {
class DataSource;
class TDDados;
} // namespace keldo::db
namespace keldo::ui {
class DBGrid;
}

namespace keldo::registry {

class TfmGrupof : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmGrupof(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmGrupof() override;

private:
    void Edit1Change(const QString& text);
    // The focus left "Ordem": its item sets the order of tbFuncs.
    void RadioGroup1Exit();
    void focusChanged(QWidget* old, QWidget* now);
    void AdicionaClick();
    void RemoveClick();
    // Runs a change, showing an engine error.

    db::TDDados& dm_;
    db::DataSource* dsFuncs;
    db::DataSource* dsGrupof;
    db::DataSource* dsFaixaH;
    ui::DBGrid* DBGrid1;
    QLineEdit* Edit1;
    QGroupBox* RadioGroup1;
    QRadioButton* rbNome;
    QRadioButton* rbMatricula;
    ui::DBGrid* DBGrid2;
    QPushButton* btRemove;
    QPushButton* btAdiciona;
    ui::DBGrid* DBGrid3;
    QPushButton* btRetorna;
};

} // namespace keldo::registry
