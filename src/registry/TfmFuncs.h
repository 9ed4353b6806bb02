// "Colaboradores": the employees, edited directly on the data module's
// tbFuncs through dsFuncs, with the employee's photo and the search.
//
// The rules of an employee row (access granted on insert, matricula, name
// and code required, the fingerprint file going with the employee) are the
// data module's and hold whichever window changes the row; this window only
// shows the photo the module asks for while it is open.
#pragma once

#include "registry/employee_photo.h"
#include "ui/window_kit.h"

class QLabel;
class QPushButton;
class QRadioButton;
class QTextEdit;

namespace keldo::db {
class DataSource;
class TDDados;
} // namespace keldo::db
namespace keldo::ui {
class DBEdit;
class DBLookupComboBox;
class DBNavigator;
} // namespace keldo::ui

namespace keldo::registry {

// The photo box's size; photos are decoded at it.
inline constexpr int kPhotoWidth = 120;
inline constexpr int kPhotoHeight = 150;

// The photo dialog's filter, as the operator knows it.
inline constexpr char kPhotoFilter[] =
    "Todas as imagens suportadas|*.jpg;*.jpeg;*.bmp;*.ico;*.emf;*.wmf|JPEG Image File "
    "(*.jpg)|*.jpg|JPEG Image File (*.jpeg)|*.jpeg|Bitmaps (*.bmp)|*.bmp|Icons (*.ico)|*.ico|"
    "Enhanced Metafiles (*.emf)|*.emf|Metafiles (*.wmf)|*.wmf";

// The help panel's lines.
QStringList employeeHelpLines();

class TfmFuncs : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmFuncs(db::TDDados& dm, QWidget* parent = nullptr);
    ~TfmFuncs() override;

    ui::DBNavigator* navigator() const { return DBNavigator1; }
    const PhotoLoader& photos() const { return photos_; }

protected:
    // Escape and the title bar's close ask about a pending row as "&Retorna" does.
    void reject() override;

private:
    // The pending row stored or dropped after the question; false when it
    // could not be stored and the window stays.
    bool settlePending();
    void showPhoto(const QString& file);
    void EscolherClick();
    void LimparClick();
    void PesquisaClick();
    void ColetarClick();
    void DadosLegaisClick();
    void RetornaClick();
    void orderBy(const QString& fields);
    // Runs a change of tbFuncs, showing an engine error; false when it failed.

    db::TDDados& dm_;
    db::DataSource* dsEmpresas;
    ui::DBNavigator* DBNavigator1;
    ui::DBEdit* edMatricula;
    ui::DBLookupComboBox* cbEmpresa;
    QLabel* Image1;
    QPushButton* btEscolher;
    QPushButton* btLimpar;
    QPushButton* btColetar;
    QPushButton* btDadosLegais;
    QTextEdit* Memo1;
    QPushButton* btPesquisa;
    QRadioButton* rbMatricula;
    QRadioButton* rbNome;
    QPushButton* btRetorna;
    PhotoLoader photos_;
    QString shownFile_;
    bool searching_ = false;
    QString pendingFile_;
};

} // namespace keldo::registry
