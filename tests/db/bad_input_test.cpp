/*
 * Checks how the database layer reports bad input and failing engines: a file that is not a
 * database, a missing table, a read-only or locked database, a full disk and a PostgreSQL server
 * that does not answer. Each case provokes the failure through db::Database or a TestDatabase
 * connection and catches db::DbError. Its text is compared against a Portuguese message naming the
 * database, followed by the engine's own words in parentheses. One test drives the sqlite3 shell
 * through QProcess to show that the file, even one whose name indexes called keldo_fold, works
 * without the program's functions once a session has opened it. Tests skip themselves on the
 * engine where their case does not apply.
 */
#include "db/database.h"
#include "db/location.h"
#include "test_support.h"

#include "db/dataset.h"

#include <QFile>
#include <QProcess>
#include <functional>
#include <gtest/gtest.h>
#include <tuple>

using namespace keldo;
using keldo::testing::onPostgres;
using keldo::testing::TempRoot;
using keldo::testing::TestDatabase;

namespace {

// Each case writes a file the engine must reject, then checks the file's bytes afterwards, so
// opening a damaged file must never rewrite it.
TEST(BadInput, ANonDatabaseFileIsToldDamagedWithTheEngineText) {
    TempRoot root;
    const QString file = root.path() + "/keldoran32.sqlite";
    struct Case {
        const char* what;
        QByteArray bytes;
    };
    // The first case is plain text repeated 200 times. The second is the 16-byte SQLite header
    // string followed by 4080 bytes of 0xff, 4096 bytes in all, so the header matches but
    // everything after it is garbage.
    const QList<Case> cases = {
        {"text", QByteArray("Isto não é um banco de dados.\r\n").repeated(200)},
        {"damaged header", QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\xff')},
    };
    for (const Case& c : cases) {
        QFile f(file);
        // Truncate makes each case start from its own bytes, not from what the previous case left
        // in the file.
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        try {
            db::Database::openSqlite(file);
            // Reaching this point means the open succeeded, which counts as a failure; the file is
            // still checked below.
            ADD_FAILURE() << c.what << ": opened";
        } catch (const db::DbError& e) {
            const QString told =
                QString::fromUtf8("O banco de dados está danificado: %1. Restaure um backup. (")
                    .arg(file);
            // The text must begin with the fixed message naming the file and end with the
            // parenthesis that closes the engine's own text.
            EXPECT_TRUE(e.text().startsWith(told) && e.text().endsWith(')'))
                << c.what << ": " << e.text().toStdString();
            // Either engine wording is accepted, because the two corruptions need not be reported
            // with the same words.
            EXPECT_TRUE(e.text().contains("not a database") || e.text().contains("malformed"))
                << c.what << ": " << e.text().toStdString();
        }
        // Nothing was written into the file.
        QFile g(file);
        g.open(QIODevice::ReadOnly);
        EXPECT_EQ(g.readAll(), c.bytes) << c.what;
    }
}

// What the operator can act on is told in Portuguese, naming the database,
// with the engine's text kept for whoever supports him.
TEST(BadInput, EngineFailuresAreToldInPortugueseNamingTheDatabase) {
    // other is a second connection to the same database; only the locked case uses it, to hold a
    // lock that tdb then runs into.
    TestDatabase tdb;
    auto other = tdb.connectAgain();
    const bool pg = onPostgres();
    struct Case {
        const char* what;
        std::function<void()> prepare;
        const char* statement;
        QString told;
        const char* engineWords;
    };
    // The cases run in array order and share tdb, so each prepare step builds on the one before.
    // The locked case first undoes the read-only setting left by the previous case.
    const Case cases[] = {
        {"missing table", [] {}, "SELECT * FROM nada",
         QString::fromUtf8("Falta uma tabela no banco de dados: %1."), "nada"},
        {"read-only",
         [&] {
             // On PostgreSQL this makes read-only the session's default for transactions; on
             // SQLite query_only refuses writes on this connection only.
             tdb->exec(pg ? "SET default_transaction_read_only = on" : "PRAGMA query_only = 1");
         },
         "INSERT INTO feriados (dia, descricao) VALUES ('2026-12-25', 'Natal')",
         QString::fromUtf8("O banco de dados não pode ser gravado (somente leitura): %1."),
         pg ? "read-only" : "readonly"},
        {"locked",
         [&] {
             tdb->exec(pg ? "RESET default_transaction_read_only" : "PRAGMA query_only = 0");
             // On PostgreSQL, other holds an explicit table lock inside an open transaction, and
             // the 50 ms lock_timeout makes tdb's insert fail quickly instead of waiting.
             if (pg) {
                 other->begin();
                 other->exec("LOCK TABLE feriados");
                 tdb->exec("SET lock_timeout = '50ms'");
             } else {
                 // On SQLite, BEGIN IMMEDIATE takes the write lock on other, and busy_timeout
                 // bounds how long tdb retries before it reports the database busy.
                 other->exec("BEGIN IMMEDIATE");
                 tdb->exec("PRAGMA busy_timeout = 50");
             }
         },
         "INSERT INTO feriados (dia, descricao) VALUES ('2026-12-25', 'Natal')",
         QString::fromUtf8(
             "O banco de dados está ocupado por outro programa: %1. Tente novamente em instantes."),
         pg ? "lock" : "locked"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.prepare();
        try {
            tdb->exec(c.statement);
            ADD_FAILURE() << "no error";
        } catch (const db::DbError& e) {
            // The expected prefix is the case's message with the location from where() filled in,
            // then " (" opening the engine's text.
            const QString prefix = c.told.arg(tdb->where()) + " (";
            EXPECT_TRUE(e.text().startsWith(prefix)) << e.text().toStdString();
            EXPECT_TRUE(e.text().contains(c.engineWords)) << e.text().toStdString();
        }
    }
    // Ends the transaction that the locked case left open on other, so its lock is released.
    other->rollback();
}

TEST(BadInput, AFullDiskIsToldAndWhatWasStoredStays) {
    if (onPostgres())
        GTEST_SKIP() << "a size limit of the file is SQLite's";
    TestDatabase tdb;
    tdb->exec("INSERT INTO feriados (dia, descricao) VALUES ('2026-12-25', 'Natal')");
    // max_page_count caps the file at two pages beyond its current size, so the insert loop must
    // run out of room long before its 100000 rows.
    const int pages = tdb->scalar("PRAGMA page_count").toInt();
    tdb->exec(QString("PRAGMA max_page_count = %1").arg(pages + 2));
    try {
        // All inserts run in one transaction. The rollback after the failure therefore removes
        // every registro row and keeps the holiday committed before it.
        tdb->begin();
        for (int i = 0; i < 100000; ++i)
            tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES (?, '2026-12-11', "
                      "'08:00:00')",
                      {QString::number(i)});
        ADD_FAILURE() << "the file never filled";
    } catch (const db::DbError& e) {
        tdb->rollback();
        EXPECT_TRUE(e.text().startsWith(
            QString::fromUtf8("Não há espaço em disco para gravar o banco de dados: %1. (")
                .arg(tdb.sqliteFile())))
            << e.text().toStdString();
    }
    // The committed holiday survives and no registro row remains, so a full disk neither loses
    // stored data nor keeps part of the failed work.
    EXPECT_EQ(tdb->scalar("SELECT count(*) FROM feriados").toInt(), 1);
    EXPECT_EQ(tdb->scalar("SELECT count(*) FROM registro").toInt(), 0);
}

// What the sqlite3 shell answers, and its output.
QString shell(const QString& file, const QString& sql, int* status = nullptr) {
    QProcess p;
    p.start("sqlite3", {file, sql});
    // The 30-second limit keeps a stuck shell from hanging the test. The returned text never
    // equals an expected answer, and status is left as the caller set it.
    if (!p.waitForFinished(30000))
        return "sqlite3 did not finish";
    if (status)
        *status = p.exitCode();
    // Standard output and error are joined so a shell error appears in the compared text; trimming
    // drops the trailing newline.
    return QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError()).trimmed();
}

// The collector, an administrator's repair and a reporting tool read and
// write the database with SQLite's own programs: no index may need a
// function of ours, also in a database made by an earlier version once the
// program has opened it.
TEST(BadInput, TheDatabaseIsAPlainSqliteFileForEveryOtherTool) {
    if (onPostgres())
        GTEST_SKIP() << "the sqlite3 shell reads SQLite files";
    // Runs twice: once on a fresh database, and once on one whose name indexes are rebuilt in the
    // older form that calls keldo_fold.
    for (const bool earlier : {false, true}) {
        SCOPED_TRACE(earlier ? "made by an earlier version" : "fresh");
        TestDatabase tdb;
        if (earlier) {
            // The name indexes as earlier versions made them.
            for (const auto& [table, index, field] :
                 {std::tuple{"empresa", "IDX_NOME", "nome"},
                  std::tuple{"funciona", "IDX_NOME", "nome"},
                  std::tuple{"funciona", "IDX_CODIGO", "codigo"}}) {
                // Index names join table and index, e.g. empresa and IDX_NOME give
                // empresa_IDX_NOME.
                const QString name = QString("%1_%2").arg(table, index);
                tdb->exec("DROP INDEX " + name);
                tdb->exec(
                    QString("CREATE INDEX %1 ON %2 (keldo_fold(%3))").arg(name, table, field));
            }
            // The shell does not know keldo_fold, so its integrity check on the old form reports
            // that function by name.
            EXPECT_TRUE(shell(tdb.sqliteFile(), "PRAGMA integrity_check").contains("keldo_fold"));
            platform::EngineConfig engine;
            // Opening through the run alias, as a session does, is what rewrites the old indexes.
            // After it, the shell's check must answer ok.
            tdb.writeAlias();
            db::ensureRunAlias(engine);
            db::connectAlias(engine, false); // the session open brings it up to date
        }
        EXPECT_EQ(shell(tdb.sqliteFile(), "PRAGMA integrity_check"), "ok");
        int status = -1;
        // The statements insert and update accented and mixed-case values in every indexed name
        // and code column, so the shell itself must compute each index entry.
        const QString out = shell(tdb.sqliteFile(),
                                  "INSERT INTO empresa (codigo, nome) VALUES (7, 'Ácme');"
                                  "INSERT INTO funciona (matricula, nome, codigo, empresa) "
                                  "VALUES ('0042', 'JOÃO DA CONCEIÇÃO', 'C42', 7);"
                                  "UPDATE funciona SET nome = 'João da Conceição', codigo = 'c42';"
                                  "UPDATE empresa SET nome = 'Acme';"
                                  "INSERT INTO registro (matricula, data, hora) "
                                  "VALUES ('0042', '2026-12-11', '08:00:00');"
                                  "PRAGMA integrity_check;",
                                  &status);
        EXPECT_EQ(status, 0) << out.toStdString();
        EXPECT_EQ(out, "ok");
        // The program still finds names without regard to case or accents,
        // through the index.
        db::Table t;
        // The program's own Table must still find the lowercase, unaccented name through the name
        // index.
        t.setDatabase(&tdb.db());
        t.setTableName("funciona");
        t.open();
        t.setIndexFieldNames("nome");
        EXPECT_TRUE(t.findKey({"joao da conceicao"}));
        // The plan must use funciona_IDX_NOME for an ORDER BY on the dialect's case-insensitive
        // expression, which shows the rebuilt index matches the expression the program sorts by.
        const QString plan =
            shell(tdb.sqliteFile(), "EXPLAIN QUERY PLAN SELECT matricula FROM funciona ORDER BY " +
                                        tdb->dialect().ciField("nome"));
        EXPECT_TRUE(plan.contains("funciona_IDX_NOME")) << plan.toStdString();
    }
}

TEST(BadInput, APostgresServerThatIsDownGivesTheConnectionError) {
    TempRoot root;
    platform::EngineConfig engine;
    // HOST is a fresh temporary directory and PORT is 1, so no server can answer the connection.
    engine.addRunAlias("Keldoran32", {{"PATH", "C:\\KELDORAN32\\DADOS"},
                                      {"DEFAULT DRIVER", "POSTGRESQL"},
                                      {"HOST", root.path().toStdString()},
                                      {"PORT", "1"},
                                      {"DATABASE", "keldo"},
                                      {"USER", "keldo"}});
    try {
        db::connectAlias(engine);
        FAIL() << "connected to nothing";
    } catch (const db::DbError& e) {
        // The connection failure may come worded in English or in Portuguese.
        EXPECT_TRUE(e.text().contains("connect") || e.text().contains("conex"))
            << e.text().toStdString();
    }
}

} // namespace
