/*
 * Tests the backup and restore window, the reason and support-call windows, and the mail hand-off
 * bytes against a database kept in the drive-C data folder. The BackupWindow fixture moves the
 * SQLite test database into that folder, points the engine config's PATH at it, binds a data
 * module and opens a second connection for the test's own reads and writes. Tests drive each
 * window by setting named child widgets and clicking named buttons. A ScriptedPrompter gives
 * queued answers to questions and records every message, so an answer must be queued before the
 * click that asks. A fake mail sender script marks each start by touching a "sent" file.
 */
#include "../db/test_support.h"
#include "backup/TfmAcionaSuporte.h"
#include "backup/TfmBackRest.h"
#include "backup/TfmMensbkp.h"
#include "backup/mail_handoff.h"
#include "db/data_module.h"
#include "db/location.h"
#include "devices/collector_config.h"
#include "platform/paths.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>

using namespace keldo;
using namespace keldo::backup;
using Kind = ui::ScriptedPrompter::Kind;
using ui::Answer;
namespace fs = std::filesystem;

namespace {

// Reads the whole file unconverted, so the tests compare encodings and CRLF line ends byte for
// byte.
std::string bytesOf(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Makes the parent folders first, so a file can go into a folder the window has not made yet.
void writeBytes(const fs::path& p, const std::string& bytes) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
}

// An installation as the window finds it: the database directory on drive C:
// (a restore without redirection writes only there), the alias naming it, the
// data module bound to it. On PostgreSQL the directory holds no database.
class BackupWindow : public ::testing::Test {
protected:
    BackupWindow() {
        fs::create_directories(dataFolder());
        if (!keldo::testing::onPostgres()) {
            // On SQLite the test database is closed first so its file can be renamed into the data
            // folder.
            tdb.close();
            fs::rename(tdb.sqliteFile().toStdString(),
                       dataFolder() / db::Database::kSqliteFileName);
        }
        tdb.writeAlias();
        QFile cfg(QDir(tdb.root()).filePath(QStringLiteral("engine.cfg")));
        cfg.open(QIODevice::ReadOnly);
        QString text = QString::fromUtf8(cfg.readAll());
        cfg.close();
        // The value is replaced up to the carriage return, so the CRLF line end of the PATH entry
        // is kept.
        text.replace(QRegularExpression(QStringLiteral("PATH=[^\r]*")),
                     QStringLiteral("PATH=C:\\KELDORAN32\\DADOS"));
        cfg.open(QIODevice::WriteOnly | QIODevice::Truncate);
        cfg.write(text.toUtf8());
        cfg.close();
        db::ensureRunAlias(engine);
        // The data module is built only after the config is rewritten, so it resolves the C: data
        // folder; the first test reads that folder back from lbCaminho.
        dm = std::make_unique<db::TDDados>(engine);
        dm->resolveDatabaseDirectory();
        dm->createIniHandle();
        dm->bindComponents();
        // This connection is separate from the data module's, so the tests can check what the
        // program's own connection sees.
        db = connect();
        // The mail sender leaves a mark of each start.
        writeBytes(root() / "enviaemail.sh",
                   "#!/bin/sh\ntouch \"" + (root() / "sent").string() + "\"\n");
        // owner_all includes execute, which the script needs to be started.
        fs::permissions(root() / "enviaemail.sh", fs::perms::owner_all);
        // The file names the script as the enviaemail program and gives the company name that the
        // support subject repeats.
        writeBytes(root() / "platform.cfg",
                   "[programs]\r\nenviaemail=" + (root() / "enviaemail.sh").string() +
                       "\r\n[EMPRESA]\r\nNOME=Padaria Aurora\r\n");
    }
    fs::path root() const { return tdb.root().toStdString(); }
    fs::path dataFolder() const { return platform::driveFolder('c') / "KELDORAN32" / "DADOS"; }
    fs::path backupFolder() const { return platform::driveFolder('c') / "KELDORAN32" / "BACKUP"; }
    std::unique_ptr<db::Database> connect() {
        if (keldo::testing::onPostgres())
            return tdb.connectAgain();
        return db::Database::openSqlite(
            QString::fromStdString((dataFolder() / db::Database::kSqliteFileName).string()));
    }
    int punches() { return db->scalar("SELECT COUNT(*) FROM registro").toInt(); }
    // Only matricula varies; every punch has the same date and time.
    void punch(const QString& matricula) {
        db->exec(
            "INSERT INTO registro (matricula, data, hora) VALUES (?, '2004-01-05', '08:00:00')",
            {matricula});
    }
    // Looks a child up by object name and records a test failure naming it when none is found.
    template <typename T> static T* child(QWidget& w, const char* name) {
        T* c = w.findChild<T*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
    static QString text(QWidget& w, const char* name) { return child<QLabel>(w, name)->text(); }
    static void click(QWidget& w, const char* name) { child<QPushButton>(w, name)->click(); }
    // A backup of the set `name`, the mail offer declined.
    void backUp(TfmBackRest& w, const QString& name) {
        child<QLineEdit>(w, "edArquivo")->setText(name);
        // The No is queued before the click because the question is asked during the click.
        prompter.answers.push_back(Answer::No);
        click(w, "SpeedButton2");
        ASSERT_EQ(text(w, "lbStatus"), "Completado.")
            << prompter.texts(Kind::Error).join("|").toStdString();
    }
    void restore(TfmBackRest& w, const QString& path) {
        child<QLineEdit>(w, "edRestaura")->setText(path);
        // Yes answers the confirmation the restore asks before reading the file; the outcome is
        // left for the caller to check.
        prompter.answers.push_back(Answer::Yes);
        click(w, "SpeedButton4");
    }
    // Answers the reason window once it is up: its memo gets `text`, then OK or
    // cancel. The backup runs the event loop before the window opens, so the
    // answer waits for it.
    void answerReason(const QString& text, bool ok) {
        // The timer's parent is guard, so a timer still waiting when the test ends is destroyed
        // with the fixture.
        auto* timer = new QTimer(&guard);
        QObject::connect(timer, &QTimer::timeout, [timer, text, ok] {
            auto* m = qobject_cast<TfmMensbkp*>(QApplication::activeModalWidget());
            // Ticks before the reason window is the active modal widget do nothing, so the timer
            // keeps firing every 10 ms until it appears.
            if (!m)
                return;
            // The timer stops and deletes itself before clicking, so the window is answered only
            // once.
            timer->stop();
            timer->deleteLater();
            m->findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))->setPlainText(text);
            m->findChild<QPushButton*>(ok ? QStringLiteral("BitBtn1") : QStringLiteral("BitBtn2"))
                ->click();
        });
        timer->start(10);
    }
    // Polls every 20 ms, then checks one last time; 300 ms gives 15 polls plus the final check,
    // because the sender starts asynchronously.
    static bool startedWithin(const fs::path& mark, int ms) {
        for (int i = 0; i < ms / 20; ++i) {
            if (fs::exists(mark))
                return true;
            QThread::msleep(20);
        }
        return fs::exists(mark);
    }

    keldo::testing::TestDatabase tdb;
    platform::EngineConfig engine;
    std::unique_ptr<db::TDDados> dm;
    std::unique_ptr<db::Database> db;
    ui::ScriptedPrompter prompter;
    // Owner of the timers that answerReason creates.
    QObject guard;
    // Root for the log and the envia.* hand-off files.
    const fs::path c = platform::driveFolder('c');
};

TEST_F(BackupWindow, OpensOnTheDatedSetInTheBackupFolderBesideTheProgram) {
    TfmBackRest w(*dm, nullptr, QDate(2004, 1, 5));
    EXPECT_EQ(w.windowTitle(), "Backup do sistema");
    // The set name is the date as yymmdd: 2004-01-05 gives 040105, and the first volume gets the
    // suffix .001.
    EXPECT_EQ(child<QLineEdit>(w, "edArquivo")->text(), "040105");
    EXPECT_EQ(text(w, "Label4"), "C:\\KELDORAN32\\BACKUP\\040105.001");
    EXPECT_TRUE(fs::is_directory(backupFolder())); // made when missing
    EXPECT_EQ(text(w, "lbCaminho"), "C:\\KELDORAN32\\DADOS\\");
    child<QLineEdit>(w, "edArquivo")->setText("semana");
    EXPECT_EQ(text(w, "Label4"), "C:\\KELDORAN32\\BACKUP\\semana.001");
}

TEST_F(BackupWindow, RestoreBringsBackRowsDeletedSinceTheBackupFromAnyVolumeOfTheSet) {
    punch("100");
    punch("200");
    TfmBackRest w(*dm, nullptr, QDate(2004, 1, 5));
    backUp(w, "040105");
    EXPECT_TRUE(fs::exists(backupFolder() / "040105.001"));
    EXPECT_TRUE(fs::exists(c / "KELDORAN32" / "Backup_040105.LOG"));
    // Deleting every row and adding 999 shows that a restore replaces the rows rather than merging
    // them.
    db->exec("DELETE FROM registro");
    punch("999");
    // The second volume chosen: the set is read from its first.
    writeBytes(backupFolder() / "040105.002", "not the start of a set");
    restore(w, "C:\\KELDORAN32\\BACKUP\\040105.002");
    EXPECT_EQ(text(w, "lbStatus2"), QString::fromUtf8("Processo finalizado."));
    EXPECT_TRUE(prompter.texts(Kind::Error).isEmpty())
        << prompter.texts(Kind::Error).join("|").toStdString();
    EXPECT_TRUE(prompter.texts(Kind::Information)
                    .contains(QString::fromUtf8("Processo de restauração concluído!")));
    EXPECT_EQ(punches(), 2);
    EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM registro WHERE matricula = '999'").toInt(), 0);
    // The program's own connection reads the restored rows too.
    EXPECT_EQ(dm->database().scalar("SELECT COUNT(*) FROM registro").toInt(), 2);
    // The restore leaves a "Restaura *.LOG" file beside the program folder.
    EXPECT_FALSE(QDir(QString::fromStdString((c / "KELDORAN32").string()))
                     .entryList({QStringLiteral("Restaura *.LOG")})
                     .isEmpty());
}

TEST_F(BackupWindow, WhatCannotBeRestoredIsToldAndTouchesNothing) {
    punch("100");
    TfmBackRest w(*dm, nullptr, QDate(2004, 1, 5));
    // 4096 bytes of 'x' are not the start of any backup set.
    writeBytes(backupFolder() / "notas.001", std::string(4096, 'x'));
    restore(w, "C:\\KELDORAN32\\BACKUP\\notas.001");
    ASSERT_EQ(prompter.calls.back().kind, Kind::Error);
    EXPECT_EQ(prompter.calls.back().caption, "Backup do sistema");
    EXPECT_TRUE(prompter.calls.back().text.startsWith(
        QString::fromUtf8("Impossível recuperar catálogo do conjunto de backup para,\n"
                          "C:\\KELDORAN32\\BACKUP\\notas.001\n\n")));
    EXPECT_TRUE(prompter.calls.back().text.endsWith(
        QString::fromUtf8("Erro por causa do arquivo de backup: o arquivo está corrompido.")));
    // The failed restore left the one existing punch in place.
    EXPECT_EQ(punches(), 1);

    // A missing file is refused before the question.
    const auto before = prompter.calls.size();
    child<QLineEdit>(w, "edRestaura")->setText("C:\\KELDORAN32\\BACKUP\\nada.001");
    click(w, "SpeedButton4");
    // Exactly one new message means no confirmation was asked.
    ASSERT_EQ(prompter.calls.size(), before + 1);
    EXPECT_EQ(prompter.calls.back().text, QString::fromUtf8("O arquivo selecionado não existe!"));

    // "No" to the question stops before anything is read.
    prompter.answers.push_back(Answer::No);
    child<QLineEdit>(w, "edRestaura")->setText("C:\\KELDORAN32\\BACKUP\\notas.001");
    click(w, "SpeedButton4");
    EXPECT_EQ(prompter.calls.back().kind, Kind::Confirm);
}

TEST_F(BackupWindow, ArchiveMailGoesToTheConfiguredRecipientAndWaitsForTheReason) {
    // The recipient is read from the ENVIAR section, key PARA, of the session ini.
    dm->session().ini->writeString("ENVIAR", "PARA", "contador@exemplo.com.br");
    TfmBackRest w(*dm, nullptr, QDate(2004, 1, 5));
    child<QLineEdit>(w, "edArquivo")->setText("040105");

    // Cancelled reason: the three files stay, nothing is started.
    prompter.answers.push_back(Answer::Yes);
    answerReason(QStringLiteral("ignorado"), false);
    click(w, "SpeedButton2");
    // These three files are written before the reason is asked, so they remain after a cancel.
    EXPECT_EQ(bytesOf(c / "envia.par"), "contador@exemplo.com.br\r\n");
    EXPECT_EQ(bytesOf(c / "envia.ass"), "Envio dos dados para an\xE1lise\r\n");
    EXPECT_EQ(bytesOf(c / "envia.ane"), "C:\\KELDORAN32\\BACKUP\\040105.001\r\n");
    EXPECT_FALSE(fs::exists(c / "envia.tex"));
    EXPECT_FALSE(startedWithin(root() / "sent", 300));

    // OK: the reason is the body, in Windows-1252 line by line, and the sender starts.
    prompter.answers.push_back(Answer::Yes);
    answerReason(QString::fromUtf8("Relatório errado\nverificar março"), true);
    click(w, "SpeedButton2");
    // Each line of the reason ends in CRLF, the last one included.
    EXPECT_EQ(bytesOf(c / "envia.tex"), "Relat\xF3rio errado\r\nverificar mar\xE7o\r\n");
    EXPECT_TRUE(startedWithin(root() / "sent", 5000));
}

TEST_F(BackupWindow, SupportCallAlwaysGoesToTheSupportMailbox) {
    dm->session().ini->writeString("ENVIAR", "PARA", "contador@exemplo.com.br");
    TfmAcionaSuporte w;
    w.findChild<QPlainTextEdit*>(QStringLiteral("Memo1"))
        ->setPlainText(QString::fromUtf8("Não imprime"));
    click(w, "BitBtn1");
    ASSERT_EQ(prompter.texts(Kind::Information).size(), 1);
    // The configured recipient is ignored, and the subject carries the company name from
    // platform.cfg.
    EXPECT_EQ(bytesOf(c / "envia.par"), std::string(devices::kSupportMailbox) + "\r\n");
    EXPECT_EQ(bytesOf(c / "envia.ass"), "Suporte acionado pelo KELDORAN - Padaria Aurora\r\n");
    // No attachment: the file holds only an empty line.
    EXPECT_EQ(bytesOf(c / "envia.ane"), "\r\n");
    EXPECT_EQ(bytesOf(c / "envia.tex"), "N\xE3o imprime\r\n");
    EXPECT_TRUE(startedWithin(root() / "sent", 5000));
    EXPECT_EQ(w.result(), QDialog::Accepted);
}

TEST_F(BackupWindow, BackupWhileTheCollectorWritesRestoresEveryRowCommittedBeforeIt) {
    int committed = 0;
    {
        // The collector inserts through its own connection every 2 ms while the test runs.
        keldo::testing::Collector collector([this] { return connect(); },
                                            std::chrono::milliseconds(2));
        QThread::msleep(50);
        // Only rows committed before the backup starts are required back; rows added during the
        // backup may or may not be in the set.
        committed = collector.inserted();
        TfmBackRest w(*dm, nullptr, QDate(2004, 1, 5));
        backUp(w, "coleta");
        collector.stop();
        EXPECT_TRUE(collector.failure().empty()) << collector.failure();
    }
    db->exec("DELETE FROM registro");
    TfmBackRest w(*dm, nullptr, QDate(2004, 1, 5));
    restore(w, "C:\\KELDORAN32\\BACKUP\\coleta.001");
    ASSERT_EQ(text(w, "lbStatus2"), QString::fromUtf8("Processo finalizado."))
        << prompter.texts(Kind::Error).join("|").toStdString();
    if (!keldo::testing::onPostgres()) {
        EXPECT_EQ(db->scalar("PRAGMA integrity_check").toString(), "ok");
    }
    for (int i = 0; i < committed; ++i)
        EXPECT_EQ(db->scalar("SELECT COUNT(*) FROM registro WHERE matricula = ?",
                             {QStringLiteral("C%1").arg(i)})
                      .toInt(),
                  1)
            << i;
    EXPECT_GE(punches(), committed);
}

TEST(MailHandOff, LinesEndInCrLfInWindows1252) {
    // Empty text gives no bytes, while any other text gets CRLF after its last line, and a
    // trailing newline adds no empty line.
    EXPECT_EQ(handOffBytes(QString()), "");
    EXPECT_EQ(handOffBytes(QStringLiteral("a")), "a\r\n");
    EXPECT_EQ(handOffBytes(QStringLiteral("a\n")), "a\r\n");
    // A CRLF and a bare LF each end a line, so "a\r\n\nb" becomes a, an empty line, then b.
    EXPECT_EQ(handOffBytes(QStringLiteral("a\r\n\nb")), "a\r\n\r\nb\r\n");
    EXPECT_EQ(handOffBytes(QString::fromUtf8("ção")), "\xE7\xE3o\r\n");
}

} // namespace
