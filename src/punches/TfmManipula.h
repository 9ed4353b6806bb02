// "Manutenção de pontos": the operator picks an employee and a period, the
// preview lays the employee's punches out one row per day in the working
// table `tempman`, the grid edits it, and "&Grava" writes the corrections
// back (punch_maintenance.h holds the rules; this window only binds them).
//
// States: Empty (no work table open, "&Grava" off) -> a completed preview ->
// Loaded and clean -> an edit of a row -> Loaded and changed -> a save ->
// Loaded and clean. Choosing an employee closes the work table (Empty) and
// previews again. The unsaved-changes question comes first in choose
// employee, preview and "&Retornar".
#pragma once

#include "punch_maintenance.h"
#include "ui/window_kit.h"

#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;

namespace keldo::db {
class DataSource;
class Database;
class Table;
class TDDados;
} // namespace keldo::db
namespace keldo::ui {
class DBGrid;
class MaskEdit;
} // namespace keldo::ui

namespace keldo::punches {

class TfmManipula : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmManipula(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmManipula() override;

    // The working table the grid edits (tests look at it).
    db::Table& workTable() const { return *tbTempman; }
    // The chosen employee's matricula; empty when none is chosen.
    const QString& chosenMatricula() const { return matricula_; }
    bool isClean() const { return clean_; }

    // The help of the grid columns in the status line.
    static constexpr const char* kDateHelp = "Data da ocorrência";
    static constexpr const char* kWeekdayHelp = "Dia da semana";
    static constexpr const char* kPunchHelp = "Batida do colaborador";
    static constexpr const char* kUnsavedQuestion =
        "Esse processo eliminará as informações não salvas.\r\rDeseja salvar agora?";
    static constexpr const char* kConfirmSaveQuestion = "Confirma o lançamento?";

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Button1Click(); // choose employee
    void Button2Click(); // preview
    void BitBtn1Click(); // "&Grava"
    void BitBtn3Click(); // "&Retornar"
    // The unsaved-changes question; false when the operation must not go on
    // (the save it asked for failed).
    bool askUnsaved();
    bool preview();
    bool save();
    void closeWorkTable();
    void showStatus();

    db::TDDados& dm_;
    std::unique_ptr<db::Database> workDb_;
    db::Table* tbTempman;
    db::DataSource* dsTempman;
    QLineEdit* edFuncionario;
    QPushButton* Button1;
    QPushButton* Button2;
    QPushButton* BitBtn1;
    QPushButton* BitBtn3;
    ui::MaskEdit* edInicio;
    ui::MaskEdit* edFim;
    ui::DBGrid* DBGrid1;
    QLabel* Panel1;

    QString matricula_;
    PunchPeriod previewed_;
    bool clean_ = true;
};

} // namespace keldo::punches
