/*
 * Drives the command-line tool's backup, catalog and restore verbs end to end through keldoctl(),
 * which returns the exit status and the captured stdout and stderr. Each test builds files or a
 * database under a fresh TempRoot, archives them, lists the archive and restores it. It then
 * checks file contents, listing fields, messages and exit codes. The SQLite tests also keep their
 * own connections open beside the tool, one of them a Collector inserting rows throughout the
 * backup. These check that an archive of a live database holds a single commit and that a restore
 * reaches connections already open. The last test runs only when the suite is on PostgreSQL.
 */
#include "../db/test_support.h"
#include "run_keldoctl.h"

#include "db/database.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

using keldo::testing::TempRoot;

namespace {

using Result = keldo::testing::KeldoctlResult;
using keldo::testing::keldoctl;

// Creates any missing parent folders first, so a nested path such as sub/b.db takes one call; a
// file that cannot be opened fails through ASSERT_TRUE, which returns from this void helper only,
// and the calling test goes on.
void writeFile(const QString& path, const QByteArray& bytes) {
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Yields an empty array when the file cannot be opened, so a missing file compares unequal to any
// non-empty expected content.
QByteArray readFile(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Deterministic pseudorandom bytes from a linear congruential generator seeded with 7, each byte
// taken from the top eight bits of the state; two calls with the same size give identical arrays,
// so a restored file can be compared with a fresh call.
QByteArray noise(int size) {
    QByteArray b(size, '\0');
    quint32 x = 7;
    for (char& c : b) {
        x = x * 1664525u + 1013904223u;
        c = static_cast<char>(x >> 24);
    }
    return b;
}

TEST(BackupVerbs, BackupCatalogRestoreRoundTrip) {
    TempRoot root;
    const QString data = root.path() + "/dados";
    writeFile(data + "/a.db", QByteArray(10000, 'a'));
    writeFile(data + "/sub/b.db", "bee");
    writeFile(data + "/skip.tmp", "tmp");

    // Going by the catalog below, the /S suffix takes in sub/b.db as well, while the exclude drops
    // skip.tmp; the key has 14 characters, inside the range the key test probes.
    Result b = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", "set.arc", "--include",
                         data + "/*.*/S", "--exclude", "*.tmp", "--key", "chave comprida",
                         "--comment", "teste", "--log", root.path() + "/b.log"});
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    EXPECT_TRUE(b.out.contains("Resultado 0"));

    Result c = keldoctl({"catalog", "--archive", root.path() + "/bk/set.arc"});
    ASSERT_EQ(c.status, 0) << c.out.toStdString();
    const QStringList lines = c.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << c.out.toStdString(); // two entries and the result
    // Catalog lines are tab-separated with five fields: the full source path, the size in bytes, a
    // third field left unchecked here, and the fourth, expected to read ---A.
    const QStringList first = lines[0].split('\t');
    ASSERT_EQ(first.size(), 5);
    EXPECT_EQ(first[0], data + "/a.db");
    EXPECT_EQ(first[1], "10000");
    EXPECT_EQ(first[3], "---A");
    // b.db was written as three bytes, so its line must carry size 3 right after the path.
    EXPECT_TRUE(lines[1].startsWith(data + "/sub/b.db\t3\t"));

    Result wrongKey = keldoctl(
        {"restore", "--archive", root.path() + "/bk/set.arc", "--to", root.path() + "/out"});
    // Without the key the archive's own flag still decrypts, into garbage: never a success.
    EXPECT_NE(wrongKey.status, 0) << wrongKey.out.toStdString();

    // A wrong key of a valid length: what stood at the target stays, no
    // half-written file is left, and the operator is told why in Portuguese.
    writeFile(root.path() + "/out2/a.db", "antes");
    Result wrong = keldoctl({"restore", "--archive", root.path() + "/bk/set.arc", "--to",
                             root.path() + "/out2", "--key", "chaveerrad"});
    EXPECT_NE(wrong.status, 0) << wrong.out.toStdString();
    // The old content proves the failed decryption neither replaced nor truncated the file already
    // at the target.
    EXPECT_EQ(readFile(root.path() + "/out2/a.db"), "antes");
    // Hidden files are listed too, so no temporary or partial file may remain beside a.db.
    EXPECT_EQ(QDir(root.path() + "/out2").entryList(QDir::Files | QDir::Hidden),
              QStringList{"a.db"});
    EXPECT_FALSE(QFileInfo::exists(root.path() + "/out2/sub/b.db"));
    EXPECT_TRUE(
        wrong.err.contains(QString::fromUtf8("chave incorreta ou arquivo de backup corrompido: ") +
                           root.path() + "/bk/set.arc"))
        << wrong.err.toStdString();

    Result r = keldoctl({"restore", "--archive", root.path() + "/bk/set.arc", "--to",
                         root.path() + "/out", "--key", "chave comprida"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    // "/root/dados/a.db" redirected to "/root/out/": the separators of --to are cut.
    const int k = (root.path() + "/out/").count('/');
    // With a root of /r, the prefix /r/out/ holds three slashes, so k is 3 and section('/', 3) of
    // /r/dados/a.db drops the fields "", r and dados, leaving a.db: the restored file is expected
    // at /r/out/a.db.
    const QString rest = (data + "/a.db").section('/', k);
    EXPECT_EQ(readFile(root.path() + "/out/" + rest), QByteArray(10000, 'a'));
}

TEST(BackupVerbs, SpannedVolumesSideBySide) {
    TempRoot root;
    const QString data = root.path() + "/dados";
    // The 30000 bytes of noise, at the quick level and with volumes of 10000 bytes, are expected
    // to need at least four volumes.
    writeFile(data + "/big.db", noise(30000));
    Result b = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", "SET", "--include",
                         data + "/big.db", "--level", "quick", "--span", "--volume-size", "10000"});
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    // Sorting by name puts SET.001 first; every volume, the last included, must stay within
    // --volume-size.
    const QStringList volumes = QDir(root.path() + "/bk").entryList(QDir::Files, QDir::Name);
    ASSERT_GE(volumes.size(), 4) << volumes.join(' ').toStdString();
    EXPECT_EQ(volumes.first(), "SET.001");
    for (const QString& v : volumes)
        EXPECT_LE(QFileInfo(root.path() + "/bk/" + v).size(), 10000);

    QFile::remove(data + "/big.db");
    // The restore starts from the second volume's name with --span, yet the whole 30000 bytes must
    // come back, so the tool has to reach every volume from that name.
    Result r =
        keldoctl({"restore", "--archive", root.path() + "/bk/SET.002", "--span", "--to", data});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    EXPECT_EQ(readFile(data + "/big.db"), noise(30000));

    // A missing last volume cannot be "inserted": the run ends instead of asking for ever.
    QFile::remove(root.path() + "/bk/" + volumes.last());
    // The base name SET, without a volume number, is given here; once the last volume is removed
    // the run must end with status 12.
    Result cut = keldoctl({"restore", "--archive", root.path() + "/bk/SET", "--span"});
    EXPECT_EQ(cut.status, 12) << cut.out.toStdString();
    // A folder that does not exist at all gives status 13, apart from the missing-last-volume
    // case.
    Result none = keldoctl({"catalog", "--archive", root.path() + "/nada/SET", "--span"});
    EXPECT_EQ(none.status, 13) << none.out.toStdString();
}

TEST(BackupVerbs, ResultCodesAndBadOptions) {
    TempRoot root;
    // Each case pairs the arguments with the expected exit status and a text that standard output
    // must contain.
    struct {
        QStringList args;
        int status;
        const char* text;
    } cases[] = {
        {{"catalog", "--archive", root.path() + "/missing.arc"},
         7,
         "Error creating the backup archive"},
        {{"backup", "--dest", root.path(), "--name", "a.b", "--include", "x", "--span"},
         1,
         "Error due to illegal values of parameters"},
        {{"backup", "--dest", root.path()}, 1, "Error due to illegal values of parameters"},
        {{"backup", "--dest", root.path(), "--name", "x", "--mode", "special"}, 1, ""},
        {{"restore", "--archive", "x", "--bogus"}, 1, ""},
    };
    for (const auto& c : cases) {
        Result r = keldoctl(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_TRUE(r.out.contains(c.text)) << r.out.toStdString();
    }
    // An existing file of 5000 repeated bytes that is not an archive gives status 8, unlike the 7
    // of the missing archive above.
    writeFile(root.path() + "/junk.arc", QByteArray(5000, 'j'));
    EXPECT_EQ(keldoctl({"catalog", "--archive", root.path() + "/junk.arc"}).status, 8);

    // Where catalog reported the missing archive on stdout, restore must name it on stderr in
    // Portuguese.
    Result missing = keldoctl({"restore", "--archive", root.path() + "/missing.arc"});
    EXPECT_NE(missing.status, 0);
    EXPECT_TRUE(missing.err.contains(QString::fromUtf8("Arquivo de backup não encontrado: ") +
                                     root.path() + "/missing.arc"))
        << missing.err.toStdString();
}

// A key the format's cipher would throw away protects nothing: refused
// before anything is written. The limits themselves are taken.
TEST(BackupVerbs, KeysThatWouldNotEncryptAreRefused) {
    TempRoot root;
    writeFile(root.path() + "/dados/a.db", QByteArray(1000, 'a'));
    const struct {
        QString key;
        int status;
    } cases[] = {
        {"segredo", 2}, {QString(66, 'k'), 2}, {"", 2}, {"oitochar", 0}, {QString(65, 'k'), 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key.size());
        // Each case writes its own archive named after the key length, such as k8.arc, so the
        // existence check sees only that case: the archive must exist exactly when the status is
        // 0.
        const QString name = QStringLiteral("k%1.arc").arg(c.key.size());
        Result r = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", name, "--include",
                             root.path() + "/dados/*.*", "--key", c.key});
        EXPECT_EQ(r.status, c.status) << r.out.toStdString() << r.err.toStdString();
        EXPECT_EQ(QFile::exists(root.path() + "/bk/" + name), c.status == 0);
        if (c.status == 2) {
            EXPECT_TRUE(r.err.contains(QString::fromUtf8("não cifraria nada")))
                << r.err.toStdString();
        }
    }
}

TEST(BackupVerbs, WithoutIncludeTakesTheDatabaseDirectory) {
    TempRoot root;
    // init-db creates the database that the backup below then finds without --include.
    ASSERT_EQ(keldoctl({"init-db"}).status, 0);
    Result b = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", "db.arc"});
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    Result c = keldoctl({"catalog", "--archive", root.path() + "/bk/db.arc"});
    // The entry keeps a Windows-style drive path, while on disk the live file lies under root/c,
    // going by the path below.
    EXPECT_TRUE(c.out.contains("C:\\KELDORAN32\\DADOS\\keldoran32.sqlite\t"))
        << c.out.toStdString();

    // Restored elsewhere, the database lands directly in the folder named,
    // however deep, and the live one is not touched.
    const QString live = root.path() + "/c/KELDORAN32/DADOS/keldoran32.sqlite";
    // Content and modification time are taken before the restore, to show afterwards that the live
    // file was neither rewritten nor touched.
    const QByteArray before = readFile(live);
    const QDateTime liveTime = QFileInfo(live).lastModified();
    const QString to = root.path() + "/restaurado/a/b/c/d/e/f";
    Result r = keldoctl({"restore", "--archive", root.path() + "/bk/db.arc", "--to", to});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    // Every SQLite database begins with this 15-byte header string, so a real database must have
    // landed directly in the deepest folder, with no copy of the archived path under it.
    EXPECT_EQ(readFile(to + "/keldoran32.sqlite").left(15), QByteArray("SQLite format 3"));
    EXPECT_EQ(readFile(live), before);
    EXPECT_EQ(QFileInfo(live).lastModified(), liveTime);
}

// The format's result stays 0 when an entry fails its checksum; the exit
// status and the listing say it. A wrong key on an archive without
// compression decodes to garbage that only the checksum catches.
TEST(BackupVerbs, RestoreWithFailedFilesExitsFourAndListsThem) {
    TempRoot root;
    const QString data = root.path() + "/dados";
    writeFile(data + "/a.db", noise(5000));
    writeFile(data + "/b.db", "bbbb");
    Result b = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", "set.arc", "--include",
                         data + "/*.db", "--level", "none", "--key", "chave-certa"});
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    const QString to = root.path() + "/out";
    Result r = keldoctl(
        {"restore", "--archive", root.path() + "/bk/set.arc", "--to", to, "--key", "chave-errada"});
    EXPECT_EQ(r.status, 4) << r.out.toStdString() << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("restaurado com erros: 2 arquivos não foram restaurados"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(data + "/a.db (CRC checksum")) << r.out.toStdString();
    EXPECT_TRUE(r.out.endsWith("Resultado 0\n")) << r.out.toStdString();

    Result good = keldoctl(
        {"restore", "--archive", root.path() + "/bk/set.arc", "--to", to, "--key", "chave-certa"});
    EXPECT_EQ(good.status, 0) << good.out.toStdString();
    EXPECT_FALSE(good.out.contains("restaurado com erros"));
    EXPECT_EQ(readFile(to + "/a.db"), noise(5000));
}

using keldo::testing::Collector;

// The collector as it runs beside the program: a punch every few milliseconds.
std::unique_ptr<Collector> collectorOn(const QString& file) {
    // The collector receives a factory rather than a connection, so its connection is opened by
    // the collector and not shared with the test's.
    return std::make_unique<Collector>(
        [file] { return keldo::db::Database::openSqlite(file, false); },
        std::chrono::milliseconds(2));
}

// Yields -1 when the query gives no row, a value no count(*) can take, so a failed query shows as
// a mismatch instead of a zero.
int countOf(keldo::db::Database& db, const char* sql) {
    QSqlQuery q = db.exec(sql);
    return q.next() ? q.value(0).toInt() : -1;
}

// SQLite's integrity_check answers ok in its first row for a sound database; an empty string here
// means no row came back.
QString integrity(keldo::db::Database& db) {
    QSqlQuery q = db.exec("PRAGMA integrity_check");
    return q.next() ? q.value(0).toString() : QString();
}

TEST(BackupVerbs, LiveDatabaseIsArchivedAtOneCommitWhileTheCollectorWrites) {
    TempRoot root;
    ASSERT_EQ(keldoctl({"init-db"}).status, 0);
    const QString live = root.path() + "/c/KELDORAN32/DADOS/keldoran32.sqlite";
    int before = 0;
    {
        // Enough rows that the copy takes a while, most of them still in the
        // write-ahead log where a copy of the file alone would miss them.
        auto db = keldo::db::Database::openSqlite(live, false);
        // With automatic checkpoints off, the 30000 new rows stay in the write-ahead log rather
        // than the main file.
        db->exec("PRAGMA wal_autocheckpoint = 0");
        // The recursive CTE counts i from 1 to 30000 and inserts one row per value, matriculas P1
        // to P30000.
        db->exec("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 30000) "
                 "INSERT INTO registro (matricula, data, hora) "
                 "SELECT 'P' || i, '2026-12-10', '07:00:00' FROM n");
        before = countOf(*db, "SELECT count(*) FROM registro");
    }
    // The collector starts before the backup and goes on inserting while it runs.
    auto collector = collectorOn(live);
    Result b = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", "db.arc"});
    // The collector runs for 20 ms more after the backup returns, so inserted() can exceed what
    // the archive holds; the later check allows for that.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    collector->stop();
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    // An empty failure means none of the collector's inserts failed while the backup read the
    // database.
    EXPECT_EQ(collector->failure(), "");
    EXPECT_GT(collector->inserted(), 1);

    // The archive holds the database and none of its journals.
    Result c = keldoctl({"catalog", "--archive", root.path() + "/bk/db.arc"});
    EXPECT_TRUE(c.out.contains("keldoran32.sqlite\t"));
    EXPECT_FALSE(c.out.contains("-wal")) << c.out.toStdString();
    EXPECT_FALSE(c.out.contains("-shm")) << c.out.toStdString();

    const QString to = root.path() + "/restaurado";
    Result r = keldoctl({"restore", "--archive", root.path() + "/bk/db.arc", "--to", to});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    ASSERT_FALSE(QFileInfo::exists(to + "/keldoran32.sqlite-wal"));
    auto restored = keldo::db::Database::openSqlite(to + "/keldoran32.sqlite", false);
    EXPECT_EQ(integrity(*restored), "ok");
    // All 30000 P rows must be present, including those that were only in the write-ahead log.
    EXPECT_EQ(countOf(*restored, "SELECT count(*) FROM registro WHERE matricula LIKE 'P%'"),
              before);
    // The collector's rows it holds are a prefix: a copy at one commit.
    const int collected =
        countOf(*restored, "SELECT count(*) FROM registro WHERE matricula LIKE 'C%'");
    EXPECT_LE(collected, collector->inserted());
    // This holds only for rows numbered from 0 with no gap: for C0, C1 and C2 the max is 2, plus 1
    // gives 3, the count; with no C row, coalesce turns the null max into 0, matching a count of
    // 0.
    EXPECT_EQ(countOf(*restored, "SELECT coalesce(max(CAST(substr(matricula, 2) AS INTEGER)) "
                                 "+ 1, 0) FROM registro WHERE matricula LIKE 'C%'"),
              collected);
    // Nothing of the backup is left in the temporary folder.
    EXPECT_TRUE(QDir(root.path() + "/c/WINDOWS/TEMP")
                    .entryList(QDir::Files | QDir::NoDotAndDotDot)
                    .isEmpty());
}

TEST(BackupVerbs, RestoreOverTheLiveDatabaseReachesItsOpenConnections) {
    TempRoot root;
    ASSERT_EQ(keldoctl({"init-db"}).status, 0);
    const QString live = root.path() + "/c/KELDORAN32/DADOS/keldoran32.sqlite";
    // This connection stays open across both the backup and the restore.
    auto other = keldo::db::Database::openSqlite(live, false);
    other->exec("INSERT INTO registro (matricula, data, hora) VALUES "
                "('1', '2026-12-01', '08:00:00'), ('1', '2026-12-01', '12:00:00')");
    // The archive is taken while two rows are committed.
    Result b = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", "db.arc"});
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    // Rows of after the backup, still in the log of the connection that
    // stays open through the restore.
    other->exec("PRAGMA wal_autocheckpoint = 0");
    other->exec("INSERT INTO registro (matricula, data, hora) VALUES "
                "('2', '2026-12-02', '08:00:00'), ('2', '2026-12-02', '09:00:00'), "
                "('2', '2026-12-02', '10:00:00')");
    // Five rows before the restore: two from before the backup and three after it.
    ASSERT_EQ(countOf(*other, "SELECT count(*) FROM registro"), 5);

    // Without --to, the restore writes over the live database in place.
    Result r = keldoctl({"restore", "--archive", root.path() + "/bk/db.arc", "--log",
                         root.path() + "/restore.log"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    // The connection opened before the restore now reads the restored two rows, not its five, and
    // its view still passes integrity_check.
    EXPECT_EQ(countOf(*other, "SELECT count(*) FROM registro"), 2);
    EXPECT_EQ(integrity(*other), "ok");
    auto fresh = keldo::db::Database::openSqlite(live, false);
    EXPECT_EQ(countOf(*fresh, "SELECT count(*) FROM registro"), 2);
    EXPECT_EQ(integrity(*fresh), "ok");
    // The open connection goes on writing into the restored database.
    other->exec("INSERT INTO registro (matricula, data, hora) VALUES ('3', '2026-12-03', "
                "'08:00:00')");
    // A row inserted through the old connection is seen by the fresh one, 2 plus 1, so both work
    // on the same restored file.
    EXPECT_EQ(countOf(*fresh, "SELECT count(*) FROM registro"), 3);
    // No file matching *.keldo-parcial* may remain in the database folder after the restore.
    EXPECT_TRUE(
        QDir(QFileInfo(live).path()).entryList({"*.keldo-parcial*"}, QDir::Files).isEmpty());
}

TEST(BackupVerbs, RestoredDatabaseThatFailsItsCheckLeavesTheLiveOne) {
    TempRoot root;
    ASSERT_EQ(keldoctl({"init-db"}).status, 0);
    const QString data = root.path() + "/c/KELDORAN32/DADOS";
    const QString live = data + "/keldoran32.sqlite";
    // An archive whose database entry is damaged past its header: it is
    // written, but not a database that passes its check.
    const QString staging = root.path() + "/staging/KELDORAN32/DADOS";
    QByteArray damaged = readFile(live);
    // The size check keeps the whole damaged span inside the file; the first 4096 bytes, holding
    // the header, stay as they were.
    ASSERT_GT(damaged.size(), 8192);
    // Bytes 4096 to 8191 are overwritten with one constant byte.
    for (int i = 4096; i < 8192; ++i)
        damaged[i] = char(0x5a);
    writeFile(staging + "/keldoran32.sqlite", damaged);
    // The damaged copy is archived from a staging path whose tail matches the live database
    // folder.
    Result b = keldoctl({"backup", "--dest", root.path() + "/bk", "--name", "bad.arc", "--include",
                         staging + "/keldoran32.sqlite"});
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    // Restoring it to the live file's folder.
    const QByteArray before = readFile(live);
    // The restore's own exit status goes unchecked; what counts is that the live file stays byte
    // for byte the same and the log names an integrity failure.
    Result r = keldoctl({"restore", "--archive", root.path() + "/bk/bad.arc", "--to", data, "--log",
                         root.path() + "/restore.log"});
    EXPECT_EQ(readFile(live), before);
    EXPECT_TRUE(readFile(root.path() + "/restore.log").contains("integridade"))
        << readFile(root.path() + "/restore.log").toStdString();
    auto db = keldo::db::Database::openSqlite(live, false);
    // Reopened, the live database still passes its own check.
    EXPECT_EQ(integrity(*db), "ok");
}

} // namespace

namespace {

// A PostgreSQL database has no file in its directory: the archive carries a
// dump of it, and a restore into the directory loads it back; one restored
// elsewhere leaves the database alone.
TEST(BackupVerbs, PostgresDatabaseTravelsAsItsDump) {
    // Runs only on PostgreSQL; on SQLite the database file itself is archived.
    if (!keldo::testing::onPostgres())
        GTEST_SKIP() << "the SQLite file is archived as it is";
    keldo::testing::TestDatabase tdb;
    tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES ('1001', '2026-12-10', "
              "'08:00:00')");
    tdb.writeAlias();
    // The database directory on drive C:, where a restore without --to writes.
    QFile cfg(tdb.root() + "/engine.cfg");
    ASSERT_TRUE(cfg.open(QIODevice::ReadOnly));
    QString alias = QString::fromUtf8(cfg.readAll());
    cfg.close();
    // The PATH entry is pointed at the C: database folder; the pattern stops at a carriage return,
    // so the rest of a CRLF-terminated config is kept.
    alias.replace(QRegularExpression("PATH=[^\r]*"), "PATH=C:\\KELDORAN32\\DADOS");
    writeFile(tdb.root() + "/engine.cfg", alias.toUtf8());
    // The database folder is created empty, so any dump found there afterwards came from the
    // backup.
    QDir().mkpath(tdb.root() + "/c/KELDORAN32/DADOS");
    const QString bk = tdb.root() + "/bk";
    Result b = keldoctl({"backup", "--dest", bk, "--name", "db.arc"});
    ASSERT_EQ(b.status, 0) << b.out.toStdString() << b.err.toStdString();
    Result c = keldoctl({"catalog", "--archive", bk + "/db.arc"});
    EXPECT_TRUE(c.out.contains("keldoran32.pgdump\t")) << c.out.toStdString();
    EXPECT_FALSE(QFileInfo::exists(tdb.root() + "/c/KELDORAN32/DADOS/keldoran32.pgdump"))
        << "the dump is removed";

    // All rows are deleted, so each restore's effect shows in the count.
    tdb->exec("DELETE FROM registro");
    Result elsewhere =
        keldoctl({"restore", "--archive", bk + "/db.arc", "--to", tdb.root() + "/outro"});
    ASSERT_EQ(elsewhere.status, 0) << elsewhere.err.toStdString();
    // Restored to another folder, the archive leaves the database with its zero rows.
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM registro").toInt(), 0);

    Result r = keldoctl({"restore", "--archive", bk + "/db.arc"});
    ASSERT_EQ(r.status, 0) << r.out.toStdString() << r.err.toStdString();
    // The restore without --to loads the dump back, returning the row deleted earlier.
    EXPECT_EQ(tdb->scalar("SELECT COUNT(*) FROM registro WHERE matricula = '1001'").toInt(), 1);
}

} // namespace
