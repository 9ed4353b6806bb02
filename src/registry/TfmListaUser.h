// The employee search: the operator types the start of a name (or of a
// matricula) and tbFuncs moves to the nearest row as he types; Enter or a
// double click picks it (OK), the close box gives up (Cancel). Either way
// tbFuncs is left on the row and in the order the search reached: callers
// decide what the result means.
//
//   TfmListaUser search(dm, this);
//   if (search.exec() == QDialog::Accepted) use(dm.tbFuncs->fieldByName("matricula"));
//   if (const auto e = pickEmployee(dm, this)) use(e->matricula, e->nome);
#pragma once

#include "ui/window_kit.h"

#include <optional>

class QGroupBox;
class QLineEdit;
class QRadioButton;

namespace keldo::db {
class DataSource;
class TDDados;
} // namespace keldo::db
namespace keldo::ui {
class DBGrid;
}

namespace keldo::registry {

class TfmListaUser : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmListaUser(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmListaUser() override;

    // At most this many characters in "Pesquisa".
    static constexpr int kSearchLength = 20;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Edit1Change(const QString& text);
    // The focus left the "Ordem" group: its item sets the order.
    void RadioGroup1Exit();
    void focusChanged(QWidget* old, QWidget* now);
    // Runs a move of tbFuncs, showing an engine error.

    db::TDDados& dm_;
    db::DataSource* dsFuncs;
    QLineEdit* Edit1;
    ui::DBGrid* DBGrid1;
    QGroupBox* RadioGroup1;
    QRadioButton* rbNome;
    QRadioButton* rbMatricula;
};

// The search as windows that pick one employee use it, titled
// "Colaboradores": the matricula (whole) and name of the row picked; nothing
// when the operator gave up or there is no employee.
struct PickedEmployee {
    QString matricula;
    QString nome;
};
std::optional<PickedEmployee> pickEmployee(db::TDDados& dm, QWidget* parent);

} // namespace keldo::registry
