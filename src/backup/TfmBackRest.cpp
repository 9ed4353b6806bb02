/*
 * A two-page dialog that backs up and restores the database directory through the UBackup engine.
 * The constructor lists the directory's files into a hidden list, leaving out the live database's
 * journals. A backup hands that list to the engine, adding the live database's part and, for
 * PostgreSQL, a dump file. A restore reads the catalogue, restores, reports unwritten entries and
 * notes a database restored to another place. The engine runs on this window's stack while
 * processing events, so running_ and cancelRequested_ are shared with the buttons, the close event
 * and the engine's statistic callback.
 */
#include "backup/TfmBackRest.h"

#include "app/external_programs.h"
#include "backup/TfmMensbkp.h"
#include "backup/archive_text.h"
#include "backup/backup_dialog.h"
#include "backup/live_database.h"
#include "backup/mail_handoff.h"
#include "backup/name_match.h"
#include "backup/postgres_dump.h"
#include "db/data_module.h"
#include "db/errors.h"
#include "devices/folder_chooser.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>
#include <optional>

namespace keldo::backup {
namespace {

// Both "Retorna" buttons show this caption while a run goes on.
const char kCancelCaption[] = "&Cancelar";

QLabel* label(QWidget* parent, const char* name, const QString& text) {
    auto* l = new QLabel(text, parent);
    l->setObjectName(QString::fromLatin1(name));
    return l;
}

using ui::button;

// The decorative picture of a page, on its coloured panel.
QFrame* picturePanel(QWidget* parent, const char* name, const QColor& colour,
                     QStyle::StandardPixmap picture) {
    auto* panel = new QFrame(parent);
    panel->setObjectName(QString::fromLatin1(name));
    panel->setAutoFillBackground(true);
    QPalette p = panel->palette();
    p.setColor(QPalette::Window, colour);
    panel->setPalette(p);
    panel->setFixedWidth(96);
    auto* image = new QLabel(panel);
    // The style's standard icon at 64×64 pixels, on a panel fixed at 96 pixels wide.
    image->setPixmap(parent->style()->standardIcon(picture).pixmap(64, 64));
    auto* l = new QVBoxLayout(panel);
    l->addWidget(image, 0, Qt::AlignHCenter | Qt::AlignTop);
    return panel;
}

void styleStatus(QLabel* l, const QColor& colour) {
    QFont f = l->font();
    f.setBold(true);
    l->setFont(f);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, colour);
    l->setPalette(p);
}

QString programFolder() {
    return QString::fromStdString(platform::programFolder());
}

// An engine error's own text is preferred; any other exception gives its what() text.
QString engineText(const std::exception& e) {
    if (const auto* d = dynamic_cast<const db::DbError*>(&e))
        return d->text();
    return QString::fromStdString(e.what());
}

} // namespace

TfmBackRest::TfmBackRest(db::TDDados& dm, QWidget* parent, const QDate& today)
    : FixedDialog(parent), dm_(dm) {
    setObjectName(QStringLiteral("fmBackRest"));
    setWindowTitle(QStringLiteral("Backup do sistema"));
    // The directory is read once, when the window opens; the backup, the restore and the file list
    // all use this copy.
    databaseDirectory_ = dm.session().databaseDirectory;

    PageControl1 = new QTabWidget(this);
    PageControl1->setObjectName(QStringLiteral("PageControl1"));

    // Page "&Backup".
    auto* backupPage = new QWidget;
    backupPage->setObjectName(QStringLiteral("TabSheet1"));
    auto* bl = new QHBoxLayout(backupPage);
    bl->addWidget(picturePanel(backupPage, "Panel1", QColor(0, 0, 128), QStyle::SP_DriveHDIcon));
    auto* bg = new QGridLayout;
    bl->addLayout(bg, 1);
    bg->addWidget(label(backupPage, "Label3", QStringLiteral("Caminho:")), 0, 0);
    lbCaminho = label(backupPage, "lbCaminho", databaseDirectory_);
    styleStatus(lbCaminho, QColor(128, 0, 0));
    bg->addWidget(lbCaminho, 0, 1, 1, 2);
    bg->addWidget(label(backupPage, "Label6", QStringLiteral("Salvar em:")), 1, 0, 1, 3);
    folders_ = new devices::FolderChooser(QStringLiteral("DriveComboBox1"),
                                          QStringLiteral("DirectoryListBox1"), backupPage);
    folders_->folderList()->setMinimumHeight(140);
    bg->addWidget(folders_, 2, 0, 1, 3);
    bg->addWidget(label(backupPage, "Label1", QStringLiteral("Nome do conjunto de backup:")), 3, 0,
                  1, 3);
    edArquivo = new QLineEdit(backupPage);
    edArquivo->setObjectName(QStringLiteral("edArquivo"));
    edArquivo->setToolTip(QString::fromUtf8("Informe o nome do arquivo. Não informe a extensão"));
    bg->addWidget(edArquivo, 4, 0, 1, 2);
    // The set name is typed without an extension; the first volume takes ".001".
    bg->addWidget(label(backupPage, "Label5", QStringLiteral(".001")), 4, 2);
    Label4 = label(backupPage, "Label4", QString());
    bg->addWidget(Label4, 5, 0, 1, 3);
    lbStatus = label(backupPage, "lbStatus", QString());
    styleStatus(lbStatus, Qt::red);
    bg->addWidget(lbStatus, 6, 0, 1, 3);
    auto* bb = new QHBoxLayout;
    SpeedButton2 = button(backupPage, "SpeedButton2", "&Inicia");
    SpeedButton1 = button(backupPage, "SpeedButton1", "&Retorna");
    bb->addStretch();
    bb->addWidget(SpeedButton2);
    bb->addWidget(SpeedButton1);
    bg->addLayout(bb, 7, 0, 1, 3);
    // The list is never shown: it only holds the files to archive for the backup run.
    FileListBox1 = new QListWidget(backupPage);
    FileListBox1->setObjectName(QStringLiteral("FileListBox1"));
    FileListBox1->hide();
    PageControl1->addTab(backupPage, QStringLiteral("&Backup"));

    // Page "&Restaurar".
    auto* restorePage = new QWidget;
    restorePage->setObjectName(QStringLiteral("TabSheet2"));
    auto* rl = new QHBoxLayout(restorePage);
    rl->addWidget(
        picturePanel(restorePage, "Panel2", QColor(0, 128, 0), QStyle::SP_DialogResetButton));
    auto* rg = new QGridLayout;
    rl->addLayout(rg, 1);
    rg->addWidget(label(restorePage, "Label7", QStringLiteral("Selecione o arquivo a restaurar")),
                  0, 0, 1, 2);
    edRestaura = new QLineEdit(restorePage);
    edRestaura->setObjectName(QStringLiteral("edRestaura"));
    rg->addWidget(edRestaura, 1, 0);
    SpeedButton3 = button(restorePage, "SpeedButton3", "&Abrir");
    rg->addWidget(SpeedButton3, 1, 1);
    auto* Label8 = label(
        restorePage, "Label8",
        QString::fromUtf8("IMPORTANTE: Este processo restaura os arquivos de dados da empresa "
                          "atual, previamente compactados. Portanto, antes de prosseguir, tenha "
                          "absoluta certeza que está restaurando o arquivo correto, pois o "
                          "processo é irreversível."));
    Label8->setWordWrap(true);
    rg->addWidget(Label8, 2, 0, 1, 2);
    lbStatus2 = label(restorePage, "lbStatus2", QString());
    styleStatus(lbStatus2, Qt::red);
    rg->addWidget(lbStatus2, 3, 0, 1, 2);
    rg->setRowStretch(4, 1);
    auto* rb = new QHBoxLayout;
    SpeedButton4 = button(restorePage, "SpeedButton4", "Inicia");
    SpeedButton5 = button(restorePage, "SpeedButton5", "Retorna");
    rb->addStretch();
    rb->addWidget(SpeedButton4);
    rb->addWidget(SpeedButton5);
    rg->addLayout(rb, 5, 0, 1, 2);
    PageControl1->addTab(restorePage, QStringLiteral("&Restaurar"));

    auto* main = new QVBoxLayout(this);
    main->addWidget(PageControl1);

    // The files archived are those of the database directory as the window
    // opens; the live database's journals belong to the live file, not to
    // the copy that stands in for it.
    std::optional<LiveDatabase> live;
    // Without a live database a DbError leaves `live` empty, and then no file counts as a journal.
    try {
        live.emplace(dm_.engine());
    } catch (const db::DbError&) {
    }
    const QStringList files = databaseDirectoryFiles(
        databaseDirectory_, [&](const QString& path) { return live && live->isJournal(path); });
    FileListBox1->addItems(files);

    // The BACKUP folder beside the program, made when an installation lacks it.
    const QString backupFolder = programFolder() + QStringLiteral("BACKUP");
    try {
        // A failure here is swallowed; setFolder is still given the path.
        platform::ensureDirectory(backupFolder.toStdString());
    } catch (const std::exception&) {
        // The folder list then shows the nearest folder that exists.
    }
    folders_->setFolder(backupFolder);
    edArquivo->setText(defaultSetName(today));
    applyWindowSettings(UBackup);
    assignEvents();
    // Label4 shows the first volume for the current folder and name. The connections below refresh
    // it whenever the folder, the drive or the name changes.
    showFirstVolume();
    PageControl1->setCurrentIndex(0);

    connect(folders_->folderList(), &QListWidget::itemActivated, this,
            [this] { showFirstVolume(); });
    connect(folders_->folderList(), &QListWidget::itemClicked, this, [this] { showFirstVolume(); });
    connect(folders_->driveSelector(), &QComboBox::currentIndexChanged, this,
            [this] { showFirstVolume(); });
    connect(edArquivo, &QLineEdit::textChanged, this, [this] { showFirstVolume(); });
    connect(SpeedButton2, &QPushButton::clicked, this, [this] { SpeedButton2Click(); });
    connect(SpeedButton3, &QPushButton::clicked, this, [this] { SpeedButton3Click(); });
    connect(SpeedButton4, &QPushButton::clicked, this, [this] { SpeedButton4Click(); });
    // While a run goes on, the page's "Retorna" is its cancel.
    for (QPushButton* b : {SpeedButton1, SpeedButton5})
        connect(b, &QPushButton::clicked, this, [this] {
            // During a run this only asks the engine to stop; closing waits until the run ends.
            if (running_)
                cancelRequested_ = true;
            else
                close();
        });

    finishLayout(ui::Placement::ScreenCentre, 560);
}

TfmBackRest::~TfmBackRest() = default;

void TfmBackRest::closeEvent(QCloseEvent* event) {
    // The engine is in the middle of its run on this window's stack.
    if (running_) {
        cancelRequested_ = true;
        event->ignore();
        return;
    }
    FixedDialog::closeEvent(event);
}

void TfmBackRest::showFirstVolume() {
    Label4->setText(firstVolumeLabel(folders_->folder(), edArquivo->text()));
}

void TfmBackRest::assignEvents() {
    // Events processed during the run keep the window painted and let the cancel clicks arrive.
    UBackup.ProcessMessages = [] { QCoreApplication::processEvents(); };
    UBackup.OnEndFileScan = [this](const std::string&, TReaction&) {
        lbStatus->setText(QStringLiteral("Backup em progresso..."));
        lbStatus->repaint();
    };
    UBackup.OnCantOpenFile = [this](const std::string& file, TReaction&) {
        ui::Prompter::current().error(this, QString::fromUtf8("Impossível abrir arquivo: ") +
                                                QString::fromStdString(file));
    };
    UBackup.OnCantReadFromFile = [this](const std::string& file, TReaction&) {
        ui::Prompter::current().error(this, QString::fromUtf8("Impossível ler arquivo: ") +
                                                QString::fromStdString(file));
    };
    // Cancelling the prompt for the next disk makes the engine abort.
    UBackup.OnNextDisk = [this](std::int32_t diskNo, TReaction& reaction) {
        QCoreApplication::processEvents();
        if (ui::Prompter::current().confirm(this, diskPromptText(diskNo), ui::Buttons::OkCancel) ==
            ui::Answer::Cancel)
            reaction = TReaction::AW_ABORT;
    };
    // Each statistic report passes a pending cancel request on to the engine.
    UBackup.OnStatistic = [this](TBackupStatistic&, bool& cancel) {
        if (cancelRequested_)
            cancel = true;
    };
}

// The cancel flag is cleared both when a run starts and when it ends, so a request left over from
// one run never stops the next.
void TfmBackRest::setRunning(bool running) {
    running_ = running;
    cancelRequested_ = false;
    for (QWidget* w : std::initializer_list<QWidget*>{SpeedButton2, SpeedButton3, SpeedButton4,
                                                      edArquivo, edRestaura, folders_})
        w->setEnabled(!running);
    PageControl1->tabBar()->setEnabled(!running);
    const QString back = QStringLiteral("&Retorna");
    SpeedButton1->setText(running ? QString::fromUtf8(kCancelCaption) : back);
    SpeedButton5->setText(running ? QString::fromUtf8(kCancelCaption) : QStringLiteral("Retorna"));
}

void TfmBackRest::SpeedButton2Click() {
    // Events processed during a run could deliver another click; this guard keeps runs from
    // nesting.
    if (running_)
        return;
    setRunning(true);
    ui::BusyCursor busy;
    // Lets the busy cursor and the disabled controls show before the work begins.
    QCoreApplication::processEvents();
    BackupRun run;
    run.setName = edArquivo->text();
    run.destination = folders_->folder();
    run.databaseDirectory = databaseDirectory_;
    // The files are those listed when the window opened, not a new scan.
    for (int i = 0; i < FileListBox1->count(); ++i)
        run.files << FileListBox1->item(i)->text();
    run.programFolder = programFolder();
    std::int32_t code = kResultOther;
    QString failure;
    try {
        std::optional<LiveDatabase> live;
        try {
            live.emplace(dm_.engine());
        } catch (const db::DbError&) {
        }
        // The engine is first set up from the run; the live database then adds its part, and the
        // dump file is appended last.
        prepareBackup(UBackup, run);
        if (live)
            live->prepareBackup(UBackup);
        // A PostgreSQL database has no file in the directory: its dump goes in instead.
        std::optional<PostgresDump> dump;
        if (PostgresDump::applies(dm_.engine())) {
            dump.emplace(dm_.engine(), databaseDirectory_);
            dump->take();
            const QString name = QFileInfo(dump->file()).fileName();
            // If the directory scan already listed the dump file, it is not included a second
            // time.
            if (!run.files.contains(name))
                UBackup.IncludeNames.push_back((databaseDirectory_ + name).toStdString());
        }
        code = UBackup.Backup();
    } catch (const std::exception& e) {
        failure = engineText(e);
    }
    // Controls come back and the cursor is restored before any message box shows.
    setRunning(false);
    busy.release();
    if (!failure.isEmpty()) {
        lbStatus->setText(QString::fromUtf8("Não completado."));
        ui::Prompter::current().error(this, failure);
        return;
    }
    // Any result other than kResultOk counts as failed, even without an exception.
    if (code != kResultOk) {
        ui::Prompter::current().error(this, QString::fromUtf8("Problemas ao acessar o arquivo."));
        lbStatus->setText(QString::fromUtf8("Não completado."));
        return;
    }
    lbStatus->setText(QStringLiteral("Completado."));
    if (ui::Prompter::current().confirm(
            this, QString::fromUtf8("Processo concluído! Deseja enviar o arquivo por email?"),
            ui::Buttons::YesNo) == ui::Answer::Yes)
        mailArchive();
}

void TfmBackRest::mailArchive() {
    // The first volume is rebuilt from the destination and base name the engine actually used, not
    // from the edits.
    const QString firstVolume = firstVolumeLabel(QString::fromStdString(UBackup.BackupDestination),
                                                 QString::fromStdString(UBackup.ArchiveBaseName));
    // The session's ini file is used when present; otherwise KELDO32.INI is opened, and `own`
    // keeps it alive to the end of this method.
    std::unique_ptr<platform::IniFile> own;
    const platform::IniFile* ini = dm_.session().ini.get();
    if (!ini) {
        own = std::make_unique<platform::IniFile>("KELDO32.INI");
        ini = own.get();
    }
    try {
        writeMailHeader(archiveMail(*ini, firstVolume));
        // The header is already written when the reason is asked for. A cancelled reason stops
        // here, and the sender is not started.
        TfmMensbkp reason(this);
        if (reason.exec() != QDialog::Accepted)
            return;
        writeMailText(reason.text());
    } catch (const std::exception& e) {
        ui::Prompter::current().error(this, QString::fromUtf8(e.what()));
        return;
    }
    QString error;
    if (!app::startExternalProgram(QString::fromLatin1(kMailSender), &error))
        ui::Prompter::current().error(this, error);
}

void TfmBackRest::SpeedButton3Click() {
    const QString chosen = ui::Prompter::current().openFile(
        this, QStringLiteral("Selecione o arquivo a restaurar"),
        programFolder() + QStringLiteral("BACKUP"),
        ui::dialogFilter(
            QStringLiteral("Arquivos de Backup (*.001)|*.001|Todos os Arquivos (*.*)|*.*")));
    if (!chosen.isEmpty())
        edRestaura->setText(chosen);
}

void TfmBackRest::SpeedButton4Click() {
    if (running_)
        return;
    const QString chosen = edRestaura->text();
    std::error_code ec;
    // The error_code form makes a filesystem error count as "does not exist" rather than throwing.
    if (chosen.isEmpty() ||
        !std::filesystem::is_regular_file(platform::toNative(chosen.toStdString()), ec)) {
        ui::Prompter::current().error(this, QString::fromUtf8("O arquivo selecionado não existe!"));
        return;
    }
    if (ui::Prompter::current().confirm(
            this,
            QString::fromUtf8("Atenção: esse processo apagará os dados atuais e restaurará os "
                              "arquivos\nque estão contidos no arquivo selecionado. Você tem "
                              "certeza que deseja prosseguir?"),
            ui::Buttons::YesNo) == ui::Answer::No)
        return;
    setRunning(true);
    ui::BusyCursor busy;
    lbStatus2->setText(QStringLiteral("Restaurando..."));
    // Sets the chosen archive as the source and the database directory as where it restores to.
    prepareRestoreSource(UBackup, chosen, databaseDirectory_);
    std::int32_t code = kResultOther;
    QString failure;
    bool catalogueRead = false;
    try {
        // A catalogue that cannot be read skips the restore entirely, leaving catalogueRead false.
        code = UBackup.ReadCatalog();
        if (code == kResultOk) {
            catalogueRead = true;
            prepareRestore(UBackup, programFolder(), QDateTime::currentDateTime());
            std::optional<LiveDatabase> live;
            try {
                live.emplace(dm_.engine());
                live->prepareRestore(UBackup);
            } catch (const db::DbError&) {
                live.reset();
            }
            code = UBackup.Restore();
            // The dump is loaded only after a fully successful restore, and only for PostgreSQL.
            if (code == kResultOk && PostgresDump::applies(dm_.engine()))
                PostgresDump(dm_.engine(), databaseDirectory_).loadIfRestored(UBackup);
        }
    } catch (const std::exception& e) {
        failure = engineText(e);
    }
    setRunning(false);
    busy.release();
    if (!failure.isEmpty()) {
        // An exception before the catalogue was read leaves the status blank; one after it shows
        // the restore problem.
        lbStatus2->setText(catalogueRead ? QStringLiteral("Problemas ao restaurar") : QString());
        ui::Prompter::current().error(this, failure);
        return;
    }
    if (!catalogueRead) {
        lbStatus2->clear();
        ui::Prompter::current().error(this, catalogueErrorText(chosen, code), windowTitle());
        return;
    }
    // Entries that could not be written are reported even when the engine returned kResultOk.
    const auto& failures = UBackup.RestoreFailures();
    if (code != kResultOk || !failures.empty()) {
        lbStatus2->setText(QStringLiteral("Problemas ao restaurar"));
        // The result code does not count the entries that could not be
        // written: the operator is told which ones stayed as they were.
        if (!failures.empty()) {
            QString text = QString::fromUtf8("Arquivos não restaurados:");
            // One line per entry, as "path (reason)", under a heading.
            for (const TRestoreFailure& f : failures)
                text += QStringLiteral("\n") + QString::fromStdString(f.path) +
                        QStringLiteral(" (") + QString::fromStdString(f.reason) +
                        QStringLiteral(")");
            ui::Prompter::current().error(this, text);
        }
        return;
    }
    lbStatus2->setText(QStringLiteral("Processo finalizado."));
    ui::Prompter::current().information(this,
                                        QString::fromUtf8("Processo de restauração concluído!"));
    // Reached only when the restore succeeded with no failed entry.
    tellDatabaseElsewhere();
}

// Warns the operator for each catalogue entry whose file name matches the live database's but
// whose restored path resolves somewhere else. The program keeps using its configured file there.
void TfmBackRest::tellDatabaseElsewhere() {
    std::optional<LiveDatabase> live;
    try {
        live.emplace(dm_.engine());
    } catch (const db::DbError&) {
        return;
    }
    // An empty file name (no database file to compare) ends the check.
    if (live->file().isEmpty())
        return;
    const QFileInfo liveFile(live->file());
    for (const TCatalogueEntry& entry : UBackup.FileList()) {
        // Catalogue paths are stored as archive text and converted to a path first.
        const std::string path = fromArchiveText(entry.path);
        if (QString::fromStdString(std::string(namePart(path))) != liveFile.fileName())
            continue;
        const QString target = QFile::decodeName(platform::toNative(path).c_str());
        // Comparing canonical paths treats two spellings of the same location as the same file.
        if (QFileInfo(target).canonicalFilePath() == liveFile.canonicalFilePath())
            continue;
        ui::Prompter::current().information(
            this, QString::fromUtf8("O banco de dados contido no arquivo de backup foi restaurado "
                                    "em %1, onde estava quando o backup foi feito. O sistema "
                                    "continua usando o banco de dados configurado, em %2.")
                      .arg(target, live->file()));
    }
}

} // namespace keldo::backup
