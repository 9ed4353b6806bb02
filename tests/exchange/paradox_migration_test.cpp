#include "../cli/run_keldoctl.h"
#include "db/demo_data.h"
#include "exchange/paradox_migration.h"
#include "exchange/paradox_reader.h"
#include "paradox_set.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "punches/audit_trail.h"
#include "test_support.h"

#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::exchange;
using keldo::testing::keldoctl;
using keldo::testing::NameCase;

namespace {

QString native(const char* windowsPath) {
    return QString::fromStdString(platform::toNative(windowsPath).string());
}

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& file, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

qint64 count(db::Database& db, const QString& table) {
    return db.scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toLongLong();
}

// A text longer than a sub-allocated blob block: the ".mb" file keeps it in
// blocks of its own.
const QString kLongMemo = QString::fromUtf8("Atenção: ") + QString(5000, QLatin1Char('x'));

// An empty installation (the start-up rows only) on the engine under test,
// with the new KELDO32.INI naming its photo and fingerprint folders.
class MigrationTest : public ::testing::Test {
protected:
    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule dm{tdb};
    QTemporaryDir old;

    void SetUp() override {
        tdb->exec("INSERT INTO permisso (Login, Senha) VALUES ('', '')");
        platform::IniFile ini("KELDO32.INI");
        ini.writeString("CONFMEN", "PATHIMAGENS", "C:\\KELDORAN32\\FOTOS");
        ini.writeString("DIGITAIS", "PATH", "C:\\KELDORAN32\\DIGITAIS");
        ini.writeString("OUTRA", "CHAVE", "fica");
        dm->readSessionFolders();
    }
    QString dados() const { return old.filePath("KELDORAN32/DADOS"); }

    MigrationResult migrate(bool dryRun = false, bool replace = false, const QString& ini = {}) {
        MigrationJob job;
        job.from = dados();
        job.iniFile = ini;
        job.dryRun = dryRun;
        job.replace = replace;
        return migrateInstallation(*dm, job);
    }
};

// ---------------------------------------------------------------- round trip

struct SetCase {
    int codePage;
    NameCase nameCase;
};

class MigrationRoundTrip : public MigrationTest, public ::testing::WithParamInterface<SetCase> {};

// The demo database with messages and sirens beside it, written out as a
// Paradox set and migrated back: every row of every table as it was; a
// second run is refused without --replace and gives the same rows with it.
TEST_P(MigrationRoundTrip, EveryRowComesBackAndASecondRunNeedsReplace) {
    db::Database& db = tdb.db();
    db.exec("DELETE FROM permisso");
    db::addDemoData(db, QDate(2026, 3, 20));
    db.exec("INSERT INTO mens (data, matricula, Observacao) VALUES (?, ?, ?), (?, ?, ?), "
            "(?, ?, ?)",
            {QDate(2026, 3, 2), "1001",
             QString::fromUtf8("Bom dia, João!\r\nNão esqueça o crachá."), QDate(2026, 3, 3),
             "1002", "Oi", QDate(2026, 3, 4), "1003", kLongMemo});
    db.exec("INSERT INTO sirene (hora, duracao, dom, seg, ter, qua, qui, sex, sab, fer, descricao) "
            "VALUES ('07:00', '30', 'N', 'S', 'S', 'S', 'S', 'S', 'N', 'N', 'Segunda a Sexta')");
    db.exec("INSERT INTO permisso (Login, Senha, Sistema, sirene) VALUES ('JOSÉ', 'ç1', 0, -1)");
    const auto before = keldo::testing::allRows(db);
    keldo::testing::writeParadoxSet(db, dados(), GetParam().codePage, GetParam().nameCase);
    keldo::testing::emptyTables(db);
    db.exec("INSERT INTO permisso (Login, Senha) VALUES ('', '')");

    const auto oldFiles = [&] {
        QMap<QString, QByteArray> files;
        for (const QString& name : QDir(dados()).entryList(QDir::Files))
            files[name] = readAll(QDir(dados()).filePath(name));
        return files;
    };
    const auto untouched = oldFiles();

    auto first = keldoctl({"migrate", "--from", dados()});
    EXPECT_EQ(first.status, 0) << first.out.toStdString() << first.err.toStdString();
    EXPECT_EQ(keldo::testing::allRows(db), before);
    EXPECT_TRUE(first.out.contains(QRegularExpression("registro +\\d+ +\\d+ +0\\n")))
        << first.out.toStdString();

    // The old installation's files stay exactly as they came.
    EXPECT_EQ(oldFiles(), untouched);

    auto again = keldoctl({"migrate", "--from", dados()});
    EXPECT_EQ(again.status, 1);
    EXPECT_TRUE(again.err.contains("--replace")) << again.err.toStdString();
    EXPECT_EQ(keldo::testing::allRows(db), before);

    auto dry = keldoctl({"migrate", "--from", dados(), "--dry-run"});
    EXPECT_EQ(dry.status, 0);
    EXPECT_TRUE(dry.out.contains("precisa de --replace")) << dry.out.toStdString();

    auto replaced = keldoctl({"migrate", "--from", dados(), "--replace"});
    EXPECT_EQ(replaced.status, 0) << replaced.err.toStdString();
    EXPECT_EQ(keldo::testing::allRows(db), before);

    // One audit row for each migration that wrote.
    const auto audit = punches::readAudit(db, QDate::currentDate(), QDate::currentDate());
    ASSERT_EQ(audit.size(), 2);
    EXPECT_EQ(audit[0].operation, QString::fromUtf8(punches::kAuditMigration));
    EXPECT_EQ(*audit[0].rows, *audit[1].rows);
    EXPECT_TRUE(audit[0].after.contains("registro ")) << audit[0].after.toStdString();
}

INSTANTIATE_TEST_SUITE_P(CodePagesAndNames, MigrationRoundTrip,
                         ::testing::Values(SetCase{850, NameCase::Upper},
                                           SetCase{1252, NameCase::Lower}));

// ---------------------------------------------------------------- what cannot come in

using exchange::paradox::kAlpha;
using exchange::paradox::kDate;
using exchange::paradox::kLong;
using exchange::paradox::kMemoBlob;
using exchange::paradox::kTime;
using exchange::paradox::kTimestamp;

// An old installation as a real one may be: funciona in Windows-1252 with
// its company as text and a field the new table lacks, a company that is no
// number, a key repeated, a name wider than the new field; a holiday without
// its day; messages in code page 850; a punch without its day; an empty
// anomaly table; sirene and the other tables missing.
void writeDamagedInstallation(const QString& dados) {
    QDir().mkpath(dados);
    {
        ParadoxWriter w(dados + "/funciona.db",
                        {{"MATRICULA", kAlpha, 20},
                         {"Nome", kAlpha, 90},
                         {"empresa", kAlpha, 5},
                         {"codigo", kAlpha, 20},
                         {"ramal", kAlpha, 4}},
                        1252);
        w.append({"1001", QString::fromUtf8("José Araújo"), "1", "501", "12"});
        w.append({"1002", "Ana", "x1", "502", {}});
        w.append({"1001", "Outro", "2", "503", {}});
        w.append({"1003", QString(80, QLatin1Char('N')), "3", "504", {}});
        w.finish();
    }
    {
        ParadoxWriter w(dados + "/FERIADOS.DB", {{"dia", kDate, 4}, {"descricao", kAlpha, 20}},
                        850);
        w.append({QDate(2026, 1, 1), QString::fromUtf8("Confraternização")});
        w.append({{}, "Sem dia"});
        w.finish();
    }
    {
        ParadoxWriter w(
            dados + "/Mens.db",
            {{"data", kDate, 4}, {"matricula", kAlpha, 20}, {"Observacao", kMemoBlob, 20}}, 850);
        w.append({QDate(2026, 3, 2), "1001", QString::fromUtf8("Mensagem: ação, pão e maçã.")});
        w.append({QDate(2026, 3, 3), "1001", kLongMemo});
        w.append({QDate(2026, 3, 4), "1003", {}});
        w.finish();
    }
    {
        ParadoxWriter w(dados + "/registro.db",
                        {{"matricula", kAlpha, 20}, {"data", kDate, 4}, {"hora", kTime, 4}}, 850);
        w.append({"1001", QDate(2026, 3, 2), QTime(7, 30)});
        w.append({"1001", {}, QTime(12, 0)});
        w.finish();
    }
    {
        ParadoxWriter w(dados + "/ANORMAL.DB",
                        {{"contador", kLong, 4},
                         {"datahora", kTimestamp, 8},
                         {"CODOCORRENCIA", kAlpha, 2},
                         {"Descricao", kAlpha, 100}},
                        850);
        w.finish();
    }
}

bool hasProblem(const MigrationResult& r, MigrationProblem::Kind kind, const QString& table,
                const QString& whereOrReasonPart) {
    for (const MigrationProblem& p : r.problems)
        if (p.kind == kind && p.table == table &&
            (p.where.contains(whereOrReasonPart) || p.reason.contains(whereOrReasonPart)))
            return true;
    return false;
}

const TableMigration& tableOf(const MigrationResult& r, const QString& name) {
    for (const TableMigration& t : r.tables)
        if (t.table == name)
            return t;
    static TableMigration none;
    return none;
}

TEST_F(MigrationTest, WhatCannotComeInIsReportedAndTheRestComesIn) {
    writeDamagedInstallation(dados());
    db::Database& db = tdb.db();
    const MigrationResult r = migrate();
    using K = MigrationProblem::Kind;
    EXPECT_EQ(r.exitStatus(), 3);
    EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();

    const TableMigration& f = tableOf(r, "funciona");
    EXPECT_EQ(f.read, 4);
    EXPECT_EQ(f.written, 2);
    EXPECT_EQ(f.skipped, 2);
    EXPECT_TRUE(hasProblem(r, K::RowSkipped, "funciona", "'x1' não é um valor válido"));
    EXPECT_TRUE(hasProblem(r, K::RowSkipped, "funciona", "chave 1001"));
    EXPECT_TRUE(hasProblem(r, K::ValueCut, "funciona", "registro 4"));
    EXPECT_TRUE(hasProblem(r, K::FieldDropped, "funciona", "ramal"));
    EXPECT_TRUE(hasProblem(r, K::FieldMissing, "funciona", "endereco"));
    EXPECT_EQ(db.scalar("SELECT nome FROM funciona WHERE matricula = '1001'").toString(),
              QString::fromUtf8("José Araújo"));
    EXPECT_EQ(db.scalar("SELECT empresa FROM funciona WHERE matricula = '1001'").toInt(), 1);
    EXPECT_EQ(db.scalar("SELECT nome FROM funciona WHERE matricula = '1003'").toString(),
              QString(70, QLatin1Char('N')));

    EXPECT_EQ(tableOf(r, "feriados").written, 1);
    EXPECT_TRUE(hasProblem(r, K::RowSkipped, "feriados", "dia está vazio"));
    EXPECT_EQ(db.scalar("SELECT descricao FROM feriados").toString(),
              QString::fromUtf8("Confraternização"));

    EXPECT_EQ(
        db.scalar("SELECT Observacao FROM mens WHERE data = ?", {QDate(2026, 3, 2)}).toString(),
        QString::fromUtf8("Mensagem: ação, pão e maçã."));
    EXPECT_EQ(
        db.scalar("SELECT Observacao FROM mens WHERE data = ?", {QDate(2026, 3, 3)}).toString(),
        kLongMemo);
    EXPECT_TRUE(
        db.scalar("SELECT Observacao FROM mens WHERE data = ?", {QDate(2026, 3, 4)}).isNull());

    EXPECT_EQ(count(db, "registro"), 2);
    EXPECT_EQ(db.scalar("SELECT COUNT(*) FROM registro WHERE data IS NULL").toInt(), 1);

    const TableMigration& a = tableOf(r, "anormal");
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.read, 0);
    EXPECT_FALSE(tableOf(r, "sirene").found);
    EXPECT_TRUE(hasProblem(r, K::TableSkipped, "sirene", "SIRENE.DB"));
    for (const MigrationProblem& p : r.problems)
        EXPECT_FALSE(p.table.startsWith("keldo_")) << p.table.toStdString();
    // Start-up's layout row and empty-login operator stay when nothing replaces them.
    EXPECT_EQ(count(db, "layoutar"), 1);
    EXPECT_EQ(count(db, "permisso"), 1);

    const QString summary = migrationSummary(r);
    EXPECT_TRUE(summary.contains(QRegularExpression("funciona +4 +2 +2\\n")))
        << summary.toStdString();
    EXPECT_TRUE(summary.contains(QRegularExpression("sirene +ausente\\n")));
}

TEST_F(MigrationTest, DryRunReadsAndReportsWithoutWriting) {
    writeDamagedInstallation(dados());
    writeFile(old.filePath("KELDORAN32/FOTOS/1001.jpg"), "foto");
    writeFile(old.filePath("velho.ini"), "[CONFMEN]\r\nSOM=0\r\n");
    db::Database& db = tdb.db();
    const auto before = keldo::testing::allRows(db);
    const QByteArray ini = readAll(native("C:\\WINDOWS\\KELDO32.INI"));

    auto run =
        keldoctl({"migrate", "--from", dados(), "--dry-run", "--ini", old.filePath("velho.ini")});
    EXPECT_EQ(run.status, 3);
    EXPECT_TRUE(run.out.contains(QRegularExpression("funciona +4 +2 +2\\n")))
        << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Simulação"));
    EXPECT_TRUE(run.out.contains("Fotos copiadas: 1"));
    EXPECT_EQ(keldo::testing::allRows(db), before);
    EXPECT_EQ(count(db, QString::fromLatin1(db::kAuditTable)), 0);
    EXPECT_EQ(readAll(native("C:\\WINDOWS\\KELDO32.INI")), ini);
    EXPECT_FALSE(QFile::exists(native("C:\\KELDORAN32\\FOTOS\\1001.jpg")));
}

// The old INI's keys over the new file's, its other lines kept; the photos
// and fingerprints of the folders the old INI names, beside DADOS, copied
// into the new folders without overwriting what is there.
TEST_F(MigrationTest, IniKeysPhotosAndFingerprintsComeAlong) {
    writeDamagedInstallation(dados());
    writeFile(old.filePath("KELDO32.INI"),
              "[CONFMEN]\r\nPATHIMAGENS=C:\\KELDORAN32\\IMAGENS\r\nDIGITAIS=1\r\n"
              "[DIGITAIS]\r\nPATH=C:\\KELDORAN32\\Digitais\r\n[CORDENADAS]\r\nPOSNOME=5\r\n");
    writeFile(old.filePath("KELDORAN32/imagens/1001.jpg"), "velha 1001");
    writeFile(old.filePath("KELDORAN32/imagens/1002.jpg"), "velha 1002");
    writeFile(old.filePath("KELDORAN32/DIGITAIS/1001.DIG"), "modelo");
    writeFile(native("C:\\KELDORAN32\\IMAGENS\\1002.JPG"), "nova 1002");

    const MigrationResult r = migrate(false, false, old.filePath("KELDO32.INI"));
    EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    EXPECT_EQ(r.iniKeys, 4);
    platform::IniFile ini("KELDO32.INI");
    EXPECT_EQ(ini.readString("CONFMEN", "PATHIMAGENS", ""), "C:\\KELDORAN32\\IMAGENS");
    EXPECT_EQ(ini.readString("CORDENADAS", "POSNOME", ""), "5");
    EXPECT_EQ(ini.readString("OUTRA", "CHAVE", ""), "fica");

    EXPECT_EQ(r.photosCopied, 1);
    EXPECT_EQ(readAll(native("C:\\KELDORAN32\\IMAGENS\\1001.jpg")), "velha 1001");
    EXPECT_EQ(readAll(native("C:\\KELDORAN32\\IMAGENS\\1002.JPG")), "nova 1002");
    EXPECT_TRUE(hasProblem(r, MigrationProblem::Kind::FileKept,
                           QDir(native("C:\\KELDORAN32\\IMAGENS")).absolutePath(), "1002.jpg"));
    EXPECT_EQ(r.fingerprintsCopied, 1);
    EXPECT_EQ(dm->fingerprintFile("1001"), native("C:\\KELDORAN32\\Digitais\\1001.DIG"));
}

// Old tables whose fields had other types than the new schema's: numbers,
// logicals and times come in as the new field holds them, or the row is
// skipped when the value does not fit.
TEST_F(MigrationTest, OtherFieldTypesConvertToTheSchemas) {
    using exchange::paradox::kLogical;
    using exchange::paradox::kNumber;
    using exchange::paradox::kShort;
    QDir().mkpath(dados());
    {
        ParadoxWriter w(dados() + "/EMPRESA.DB", {{"codigo", kNumber, 8}, {"nome", kAlpha, 60}},
                        1252);
        w.append({2.0, "Inteira"});
        w.append({2.5, "Quebrada"});
        w.append({1e12, "Grande"});
        w.finish();
    }
    {
        ParadoxWriter w(dados() + "/SIRENE.DB",
                        {{"hora", kTime, 4},
                         {"duracao", kLong, 4},
                         {"dom", kLogical, 1},
                         {"seg", kLogical, 1},
                         {"descricao", kAlpha, 100}},
                        1252);
        w.append({QTime(7, 0), 30, true, false, "Domingo"});
        w.finish();
    }
    {
        ParadoxWriter w(
            dados() + "/FAIXA.DB",
            {{"Cod_faixa", kAlpha, 3}, {"Domingo", kLogical, 1}, {"Segunda", kShort, 2}}, 1252);
        w.append({"007", true, 0});
        w.finish();
    }
    db::Database& db = tdb.db();
    const MigrationResult r = migrate();
    EXPECT_EQ(db.scalar("SELECT nome FROM empresa WHERE codigo = 2").toString(), "Inteira");
    EXPECT_EQ(tableOf(r, "empresa").skipped, 2);
    EXPECT_TRUE(hasProblem(r, MigrationProblem::Kind::RowSkipped, "empresa", "'2.5'"));
    EXPECT_TRUE(hasProblem(r, MigrationProblem::Kind::RowSkipped, "empresa", "1000000000000"));

    const QStringList sirene = keldo::testing::allRows(db)["sirene"];
    ASSERT_EQ(sirene.size(), 1);
    EXPECT_EQ(sirene[0], "07:00|30|S|N|<vazio>|<vazio>|<vazio>|<vazio>|<vazio>|<vazio>|Domingo");

    // A logical flag as the engine's variants read it: true is -1.
    EXPECT_EQ(db.scalar("SELECT Domingo FROM faixa").toInt(), -1);
    EXPECT_EQ(db.scalar("SELECT Segunda FROM faixa").toInt(), 0);
}

// ---------------------------------------------------------------- damaged files

struct Damage {
    const char* name;
    std::function<void(QByteArray&)> apply;
};

class DamagedTable : public MigrationTest, public ::testing::WithParamInterface<Damage> {};

// A registro.db whose file or header was damaged is skipped with its reason;
// the other tables still come in.
TEST_P(DamagedTable, IsSkippedAndTheOthersComeIn) {
    writeDamagedInstallation(dados());
    const QString file = dados() + "/registro.db";
    QByteArray bytes = readAll(file);
    GetParam().apply(bytes);
    writeFile(file, bytes);

    const MigrationResult r = migrate();
    EXPECT_EQ(r.exitStatus(), 3);
    EXPECT_TRUE(r.failure.isEmpty()) << r.failure.toStdString();
    EXPECT_TRUE(hasProblem(r, MigrationProblem::Kind::TableSkipped, "registro", "registro.db"));
    EXPECT_EQ(count(tdb.db(), "registro"), 0);
    EXPECT_EQ(count(tdb.db(), "funciona"), 2);
}

INSTANTIATE_TEST_SUITE_P(
    Files, DamagedTable,
    ::testing::Values(
        Damage{"Truncated", [](QByteArray& b) { b.truncate(b.size() / 2 + 7); }},
        Damage{"HeaderOnly", [](QByteArray& b) { b.truncate(40); }},
        Damage{"LyingRecordCount", [](QByteArray& b) { b[6] = '\xFF', b[7] = '\xFF'; }},
        Damage{"LyingBlockCount", [](QByteArray& b) { b[0x0C] = '\x40'; }},
        Damage{"RecordSizeZero", [](QByteArray& b) { b[0] = 0, b[1] = 0; }},
        // The first data block (after the 2048-byte header) names itself as
        // the next one.
        Damage{"BlockChainLoop", [](QByteArray& b) { b[2048] = 1, b[2049] = 0; }},
        // A password's key in the header: the blocks are scrambled.
        Damage{"Encrypted", [](QByteArray& b) { b[0x5D] = '\xFF'; }},
        Damage{"EncryptedOldHeader", [](QByteArray& b) { b[0x27] = '\x7D'; }},
        // The first data block's last record said to start before the block.
        Damage{"BlockSizeNegative", [](QByteArray& b) { b[2052] = '\x7F', b[2053] = '\xFF'; }},
        // The first field (matricula, 20 bytes) said to be a number, which has 8.
        Damage{"FieldLengthWrongForItsType", [](QByteArray& b) { b[0x78] = 6; }},
        Damage{"NotParadox", [](QByteArray& b) { b.fill('A'); }}),
    [](const auto& info) { return std::string(info.param.name); });

// Without its ".mb" file a message table still brings the rows whose memo
// needs none; the rows whose memo lived in the lost file are skipped,
// saying so.
TEST_F(MigrationTest, MemosOfALostBlobFileSkipTheirRows) {
    writeDamagedInstallation(dados());
    ASSERT_TRUE(QFile::remove(dados() + "/Mens.mb"));
    const MigrationResult r = migrate();
    EXPECT_EQ(tableOf(r, "mens").written, 1);
    EXPECT_EQ(tableOf(r, "mens").skipped, 2);
    EXPECT_TRUE(hasProblem(r, MigrationProblem::Kind::RowSkipped, "mens", "MENS.MB"));
    EXPECT_EQ(count(tdb.db(), "mens"), 1);
}

// A header that counts fewer records than its blocks hold (a table the old
// engine left half updated): every record of the blocks comes in, and
// nothing is printed behind the summary's back.
TEST_F(MigrationTest, RecordsOfTheBlocksComeInWhenTheHeaderCountsFewer) {
    writeDamagedInstallation(dados());
    const QString file = dados() + "/registro.db";
    QByteArray bytes = readAll(file);
    bytes[6] = 1; // the record count: 1 of the 2 in the block
    writeFile(file, bytes);
    ::testing::internal::CaptureStderr();
    const MigrationResult r = migrate();
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(tableOf(r, "registro").written, 2);
    EXPECT_EQ(count(tdb.db(), "registro"), 2);
}

// A database failure in the middle of a table stops the migration: the
// tables before it stay in, nothing of that table is written, status 1.
TEST_F(MigrationTest, DatabaseFailureStopsWithNothingOfItsTable) {
    db::Database& db = tdb.db();
    db.exec("DELETE FROM permisso");
    db::addDemoData(db, QDate(2026, 3, 20));
    const qint64 punches = count(db, "registro");
    keldo::testing::writeParadoxSet(db, dados(), 850, NameCase::Upper);
    keldo::testing::emptyTables(db);
    // anormal refuses its fifth row.
    db.exec("DROP TABLE anormal");
    QStringList sql = db.dialect().createTableSql(*db::deliveredTable("anormal"));
    for (QString& s : sql)
        if (s.startsWith("CREATE TABLE"))
            s.insert(s.lastIndexOf(')'), ", CHECK (contador <> 5)");
    for (const QString& s : sql)
        db.exec(s);
    db.invalidateCatalog();

    auto run = keldoctl({"migrate", "--from", dados()});
    EXPECT_EQ(run.status, 1);
    EXPECT_TRUE(run.err.contains("A migração parou")) << run.err.toStdString();
    EXPECT_EQ(count(db, "registro"), punches);
    EXPECT_EQ(count(db, "anormal"), 0);
}

TEST(MigrateVerb, UsageErrors) {
    keldo::testing::TempRoot root;
    for (const QStringList& args : {QStringList{"migrate"}, QStringList{"migrate", "--from"},
                                    QStringList{"migrate", "--to", "x"}})
        EXPECT_EQ(keldoctl(args).status, 2) << args.join(' ').toStdString();
}

} // namespace
