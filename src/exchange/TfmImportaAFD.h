// "Importar AFD": picks one or more AFD files of certified time clocks,
// imports each (afd_import.h), or only simulates it, and shows the summary
// of every file and the lines it rejected.
#pragma once

#include "afd_import.h"
#include "ui/window_kit.h"

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QTableWidget;

namespace keldo::db {
class TDDados;
}

namespace keldo::exchange {

class TfmImportaAFD : public ui::FixedDialog {
    Q_OBJECT
public:
    explicit TfmImportaAFD(db::TDDados& dm, QWidget* parent = nullptr);

    // Imports the files as "&Importar..." does after its file dialog.
    void importFiles(const QStringList& files);

private:
    void ImportarClick();
    void showResult(const AfdImportResult& r);

    db::TDDados& dm_;
    QPushButton* btImportar;
    QCheckBox* cbSimular;
    QLabel* Label5;
    QProgressBar* ProgressBar1;
    QPlainTextEdit* Memo1;
    QTableWidget* gdRejeitadas;
    QPushButton* btRetornar;
};

} // namespace keldo::exchange
