// "Backup do sistema": a full backup of the database directory into a set of
// volumes in a folder of the operator's choice, and the restore of a set to
// the paths stored in it. The live database goes through LiveDatabase, as
// with keldoctl: its copy is taken at one commit and a restore brings it in
// under the program's own connections.
#pragma once

#include "backup/backup_engine.h"
#include "ui/window_kit.h"

#include <QDate>
#include <QStringList>

class QCloseEvent;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QTabWidget;

namespace keldo::db {
class TDDados;
}

namespace keldo::devices {
class FolderChooser;
}

namespace keldo::backup {

class TfmBackRest : public ui::FixedDialog {
    Q_OBJECT
public:
    // `today` presets the set name; the program gives the current date.
    explicit TfmBackRest(db::TDDados& dm, QWidget* parent = nullptr,
                         const QDate& today = QDate::currentDate());
    ~TfmBackRest() override;

    TUBackPro& engine() { return UBackup; }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    void showFirstVolume();
    void SpeedButton2Click(); // backup
    void SpeedButton3Click(); // choose the archive
    void SpeedButton4Click(); // restore
    void mailArchive();
    void assignEvents();
    void setRunning(bool running);
    void tellDatabaseElsewhere();

    db::TDDados& dm_;
    TUBackPro UBackup;
    QString databaseDirectory_;
    bool running_ = false;
    bool cancelRequested_ = false;

    QTabWidget* PageControl1;
    QLabel* lbCaminho;
    devices::FolderChooser* folders_;
    QLineEdit* edArquivo;
    QLabel* Label4;
    QLabel* lbStatus;
    QPushButton* SpeedButton2;
    QPushButton* SpeedButton1;
    QListWidget* FileListBox1;
    QLineEdit* edRestaura;
    QPushButton* SpeedButton3;
    QLabel* lbStatus2;
    QPushButton* SpeedButton4;
    QPushButton* SpeedButton5;
};

} // namespace keldo::backup
