/*
 * Tests the registry maintenance run, both TfmReindexa::run and the data module's runMaintenance,
 * on whichever engine test_support selects: SQLite by default, PostgreSQL when KELDO_TEST_PG is
 * set. Each test builds a fresh TestDatabase and may fill it, or lock it from a second connection.
 * It then runs maintenance with a callback that collects every text meant for the operator. The
 * checks compare the MaintenanceReport's maintained list, stoppedAt and complete() with what the
 * database holds afterwards. Tests that only make sense on one engine skip themselves on the
 * other.
 */
#include "db/data_module.h"
#include "db/location.h"
#include "db/maintenance.h"
#include "test_support.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <iostream>

using namespace keldo;
using keldo::testing::onPostgres;
using keldo::testing::TestDatabase;

namespace {

// The eight registry tables in the order a complete run must report them in r.maintained; the
// PostgreSQL lock test also relies on this order to know which tables come before faixa.
const QStringList kAllTables = {"anormal",  "empresa", "faixa", "feriados",
                                "funciona", "grupof",  "mens",  "permisso"};

// All n rows go in one transaction, so 6000 rows commit once. matricula is the zero-padded index
// (i = 4242 gives "004242") and codigo is the same with a C prefix. endereco and obs carry 50 and
// 200 filler characters, so each row has bulk and deleting rows frees measurable file space.
void fillEmployees(db::Database& db, int n) {
    db.begin();
    for (int i = 0; i < n; ++i)
        db.exec("INSERT INTO funciona (matricula, nome, codigo, endereco, obs) VALUES (?, ?, ?, "
                "?, ?)",
                {QString::asprintf("%06d", i), QString("Colaborador Número %1").arg(i),
                 QString::asprintf("C%06d", i), QString(50, 'r'), QString(200, 'o')});
    db.commit();
}

TEST(Maintenance, DoesEveryRegistryTableInOrderAndLeavesOthersAlone) {
    TestDatabase tdb;
    QStringList shown;
    // The callback records each text the form would show the operator, so an empty list after a
    // run means nothing was reported.
    db::TfmReindexa form(&tdb.db(), [&](const QString& t) { shown << t; });
    db::MaintenanceReport r = form.run();
    EXPECT_TRUE(r.complete()) << r.error.toStdString();
    // Comparing whole lists checks that every table was done, in kAllTables order, with no other
    // table added.
    EXPECT_EQ(r.maintained, kAllTables);
    EXPECT_TRUE(shown.isEmpty());
    // The named indexes are back, still case-insensitive.
    bool nomeCi = false, codigoCi = false;
    // A flag becomes true only if the index with that name is case-insensitive and covers exactly
    // that one field; a same-named index on other fields or compared case-sensitively leaves it
    // false.
    for (const db::IndexInfo& ix : tdb->indexes("funciona")) {
        if (ix.name == "IDX_NOME")
            nomeCi = ix.caseInsensitive && ix.fields == QStringList{"nome"};
        if (ix.name == "IDX_CODIGO")
            codigoCi = ix.caseInsensitive && ix.fields == QStringList{"codigo"};
    }
    EXPECT_TRUE(nomeCi);
    EXPECT_TRUE(codigoCi);
}

TEST(Maintenance, AMissingNameIndexDoesNotStopIt) {
    TestDatabase tdb;
    tdb->exec("DROP INDEX empresa_IDX_NOME");
    // The catalogue cache is cleared so the form sees the index gone. It is cleared again after
    // the run, so the check below reads the rebuilt set instead of a stale one.
    tdb->invalidateCatalog();
    db::TfmReindexa form(&tdb.db(), {});
    EXPECT_TRUE(form.run().complete());
    tdb->invalidateCatalog();
    bool found = false;
    for (const db::IndexInfo& ix : tdb->indexes("empresa"))
        found = found || ix.name == "IDX_NOME";
    EXPECT_TRUE(found);
}

TEST(Maintenance, AfterDeletingHalfTheEmployeesTheFileShrinksAndLookUpsStillWork) {
    if (onPostgres())
        GTEST_SKIP() << "the file size is SQLite's; VACUUM FULL is PostgreSQL's business";
    TestDatabase tdb;
    fillEmployees(tdb.db(), 6000);
    // A TRUNCATE checkpoint moves the WAL's pages into the main file, so the size taken next
    // covers all 6000 rows rather than leaving part of them in the -wal file.
    tdb->exec("PRAGMA wal_checkpoint(TRUNCATE)");
    const qint64 before = QFileInfo(tdb.sqliteFile()).size();
    // CAST makes the modulo numeric, so the odd matriculas go: 3000 of the 6000 rows, 004243 among
    // them, while 004242 stays.
    tdb->exec("DELETE FROM funciona WHERE (CAST(matricula AS INTEGER) % 2) = 1");
    db::TfmReindexa form(&tdb.db(), {});
    ASSERT_TRUE(form.run().complete());
    const qint64 after = QFileInfo(tdb.sqliteFile()).size();
    // Removing half the rows must bring the rebuilt file below three quarters of its earlier size;
    // a 4,000,000-byte file must end under 3,000,000 bytes.
    EXPECT_LT(after, before * 3 / 4) << before << " -> " << after;

    db::Table t;
    t.setDatabase(&tdb.db());
    t.setTableName("funciona");
    t.open();
    // The codigo and nome keys differ in case from the stored values, and the nome key also lacks
    // the accent of Número. These finds therefore pass only if lookups through the rebuilt indexes
    // still match such variants.
    t.setIndexFieldNames("matricula");
    EXPECT_TRUE(t.findKey({"004242"}));
    EXPECT_FALSE(t.findKey({"004243"}));
    t.setIndexFieldNames("codigo");
    EXPECT_TRUE(t.findKey({"c004242"}));
    t.setIndexFieldNames("nome");
    EXPECT_TRUE(t.findKey({"COLABORADOR NUMERO 4242"}));
    EXPECT_EQ(t.fieldByName("matricula").asString(), "004242");
    // 3000 is the even half of the 6000 rows inserted.
    EXPECT_EQ(t.recordCount(), 3000);
}

TEST(Maintenance, AWriterHoldingTheFileLongerThanTheBusyTimeoutStopsItAtTheFirstTable) {
    if (onPostgres())
        GTEST_SKIP() << "SQLite locks the whole file";
    TestDatabase tdb;
    auto other = tdb.connectAgain();
    // BEGIN IMMEDIATE takes SQLite's write lock on the whole file and holds it until the rollback
    // below, longer than the busy timeout. Maintenance therefore fails at its first table,
    // anormal.
    other->exec("BEGIN IMMEDIATE");
    QStringList shown;
    db::TfmReindexa form(&tdb.db(), [&](const QString& t) { shown << t; });
    db::MaintenanceReport r = form.run();
    // Exactly one message reaches the operator; it names the database file and ends with the
    // driver's text in parentheses.
    EXPECT_EQ(r.stoppedAt, "anormal");
    EXPECT_TRUE(r.maintained.isEmpty());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QString::fromUtf8("O banco de dados está ocupado por outro programa: %1. "
                                          "Tente novamente em instantes. (database is locked)")
                            .arg(tdb.sqliteFile()));
    other->rollback();
    // After the other connection rolls back, a new run completes, which shows the stopped run left
    // nothing held.
    EXPECT_TRUE(db::TfmReindexa(&tdb.db(), {}).run().complete());
}

// The collector inserts a punch every 10 ms all through start-up, where the
// program runs its maintenance, here twenty times back to back: the
// maintenance waits its turn and lets the collector in between tables, and
// no insert is refused.
TEST(Maintenance, TwentyRunsBesideACollectorAllSucceedAndNoPunchIsRefused) {
    TestDatabase tdb;
    fillEmployees(tdb.db(), 2000);
    // The constructor returns only after the collector's first insert, so every maintenance run
    // starts with the collector already writing.
    keldo::testing::Collector collector([&] { return tdb.connectAgain(); },
                                        std::chrono::milliseconds(10));
    int complete = 0;
    QStringList shown;
    // complete() adds 1 for each successful run, so 20 means every run finished.
    for (int run = 0; run < 20; ++run)
        complete +=
            db::TfmReindexa(&tdb.db(), [&](const QString& t) { shown << t; }).run().complete();
    // Stopping joins the collector's thread before its counters are read, so inserted() and
    // failure() are final.
    collector.stop();
    EXPECT_EQ(complete, 20);
    EXPECT_TRUE(shown.isEmpty()) << shown.join('\n').toStdString();
    EXPECT_EQ(collector.failure(), "");
    // The collector counts only inserts that returned, so a row count equal to inserted() shows no
    // punch was lost.
    EXPECT_EQ(tdb->scalar("SELECT count(*) FROM registro").toInt(), collector.inserted());
    std::cout << "[ figures  ] " << collector.inserted()
              << " punches inserted, longest insert wait " << collector.longestWait().count()
              << " ms\n";
}

// The relation behind each index of a table: rebuilding an index gives it a
// new one.
QStringList indexFiles(db::Database& db, const QString& table) {
    QStringList out;
    // relfilenode changes when an index is written anew, so the lists taken before and after a run
    // show which tables were rebuilt. Restricting to current_schema() keeps out other schemas'
    // tables of the same name. Ordering by index name keeps the two lists comparable.
    QSqlQuery q = db.exec("SELECT c.relfilenode FROM pg_index ix JOIN pg_class c ON c.oid = "
                          "ix.indexrelid JOIN pg_class t ON t.oid = ix.indrelid WHERE t.relname = "
                          "? AND t.relnamespace = (SELECT oid FROM pg_namespace WHERE nspname = "
                          "current_schema()) ORDER BY c.relname",
                          {table});
    while (q.next())
        out << q.value(0).toString();
    return out;
}

TEST(Maintenance, ATableLockedByAnotherProgramStopsItThereOnPostgres) {
    if (!onPostgres())
        GTEST_SKIP() << "table locks are PostgreSQL's";
    TestDatabase tdb;
    QMap<QString, QStringList> before;
    for (const QString& t : kAllTables)
        before[t] = indexFiles(tdb.db(), t);
    auto other = tdb.connectAgain();
    other->begin();
    // LOCK TABLE without a mode takes ACCESS EXCLUSIVE and holds it until the rollback. anormal
    // and empresa, which come before faixa in kAllTables, can still be done; faixa cannot.
    other->exec("LOCK TABLE faixa");
    QStringList shown;
    db::TfmReindexa form(&tdb.db(), [&](const QString& t) { shown << t; });
    db::MaintenanceReport r = form.run();
    // The lock is released right after the run, before any ASSERT can leave the test.
    other->rollback();
    EXPECT_EQ(r.maintained, QStringList({"anormal", "empresa"}));
    EXPECT_EQ(r.stoppedAt, "faixa");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("faixa")) << shown[0].toStdString();
    for (const QString& t : kAllTables) {
        const bool done = t == "anormal" || t == "empresa";
        // Only the tables done before the lock get new index files. faixa and every table after it
        // keep theirs, so the run went no further than where it stopped.
        EXPECT_EQ(indexFiles(tdb.db(), t) != before[t], done) << t.toStdString();
    }
}

TEST(Maintenance, DataModuleReportsAnUnreachableDatabaseAndGoesOn) {
    TestDatabase tdb;
    tdb.writeAlias();
    platform::EngineConfig engine;
    // The run alias points at a directory that does not exist. With creation of missing databases
    // turned off, the data module cannot open it.
    engine.addRunAlias("Keldoran32",
                       {{"PATH", "/nonexistent/keldo"}, {"DEFAULT DRIVER", "SQLITE"}});
    db::TDDados dm(engine);
    dm.setCreateWhenMissing(false);
    QStringList shown;
    db::MaintenanceReport r = dm.runMaintenance([&](const QString& t) { shown << t; });
    // The unreachable database comes back as an incomplete report rather than an exception, and
    // the one message shown names the run alias's path.
    EXPECT_FALSE(r.complete());
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains("/nonexistent/keldo")) << shown[0].toStdString();
}

} // namespace
