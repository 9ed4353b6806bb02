/*
 * Gives each database test its own world. TempRoot points KELDO_ROOT at a temporary directory for
 * its lifetime and restores the earlier state afterwards. TestDatabase owns such a root, declared
 * first so it exists before the constructor opens anything. It opens either an SQLite file in that
 * root or a PostgreSQL connection to a newly created schema, which its destructor drops.
 * connectAgain reaches the same file or schema, which is how the Collector thread and the lock
 * tests act as other programs.
 */
#include "test_support.h"

#include "db/location.h"

#include "db/schema.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QUuid>

namespace keldo::testing {

// Any non-empty KELDO_TEST_PG selects PostgreSQL; unset or empty means SQLite.
bool onPostgres() {
    return !qEnvironmentVariableIsEmpty("KELDO_TEST_PG");
}

db::PostgresParams postgresParams() {
    db::PostgresParams p;
    // The variable holds space-separated key=value pairs, so "host=/tmp/sock port=5432" sets host
    // and port. section(…, 1) keeps everything after the first '=', so a value may contain '=' but
    // not a space. Unknown keys are ignored.
    const QStringList parts =
        qEnvironmentVariable("KELDO_TEST_PG").split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        const QString key = part.section(QLatin1Char('='), 0, 0);
        const QString value = part.section(QLatin1Char('='), 1);
        if (key == QLatin1String("host"))
            p.host = value;
        else if (key == QLatin1String("port"))
            p.port = value.toInt();
        else if (key == QLatin1String("dbname"))
            p.database = value;
        else if (key == QLatin1String("user"))
            p.user = value;
        else if (key == QLatin1String("password"))
            p.password = value;
    }
    return p;
}

namespace {

// QtSql needs an application object for its drivers. It is made when the
// first test makes a root, not at load: a widget test's main() makes its
// QApplication first, and a second application object made before it would
// leave its windows never shown nor activated.
void ensureApplication() {
    // Static because QCoreApplication keeps argc and argv for its whole lifetime, which outlasts
    // this call.
    static int argc = 1;
    static char name[] = "keldo_tests";
    static char* argv[] = {name, nullptr};
    if (!QCoreApplication::instance())
        new QCoreApplication(argc, argv);
}

} // namespace

// hadOld_ is read in the initializer list, before the body overwrites the variable, so an unset
// KELDO_ROOT is told apart from one set to an empty value.
TempRoot::TempRoot() : hadOld_(qEnvironmentVariableIsSet("KELDO_ROOT")) {
    ensureApplication();
    old_ = qgetenv("KELDO_ROOT");
    qputenv("KELDO_ROOT", dir_.path().toLocal8Bit());
}

// The earlier value is put back if there was one; otherwise the variable is removed rather than
// left empty.
TempRoot::~TempRoot() {
    if (hadOld_)
        qputenv("KELDO_ROOT", old_);
    else
        qunsetenv("KELDO_ROOT");
}

void useSchema(db::Database& db, const QString& schema) {
    db.exec(QStringLiteral("SET search_path TO %1").arg(schema));
}

TestDatabase::TestDatabase(bool delivered) {
    if (onPostgres()) {
        // The "t_" prefix plus 16 hex digits of a random UUID gives each test its own schema on a
        // shared server. The name starts with a letter, so it is a valid unquoted identifier in
        // the SQL built from it.
        schema_ = QStringLiteral("t_") + QUuid::createUuid().toString(QUuid::Id128).left(16);
        db_ = db::Database::openPostgres(postgresParams());
        db_->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema_));
        useSchema(*db_, schema_);
    } else {
        db_ = db::Database::openSqlite(sqliteFile(), true);
    }
    if (delivered)
        db::createDeliveredSchema(*db_);
}

QString TestDatabase::sqliteFile() const {
    return QDir(root_.path()).filePath(QStringLiteral("keldoran32.sqlite"));
}

TestDatabase::~TestDatabase() {
    // Only the PostgreSQL branch sets schema_. Errors are swallowed because a throwing destructor
    // would end the test program. db_ is declared after root_, so it is destroyed first and the
    // connection closes before the temporary directory goes.
    if (!schema_.isEmpty() && db_) {
        try {
            db_->exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(schema_));
        } catch (...) {
        }
    }
}

void TestDatabase::writeAlias() const {
    QFile f(QDir(root_.path()).filePath(QStringLiteral("engine.cfg")));
    f.open(QIODevice::WriteOnly);
    // PATH is the root directory, where sqliteFile() puts the database, so the alias reaches this
    // test's file.
    QString text = QStringLiteral("[Keldoran32]\r\nPATH=%1\r\n").arg(root_.path());
    if (onPostgres()) {
        const db::PostgresParams p = postgresParams();
        // SCHEMA names this test's own schema, so a program opening through the alias sees the
        // same tables.
        text += QStringLiteral("DEFAULT DRIVER=POSTGRESQL\r\nHOST=%1\r\nPORT=%2\r\nDATABASE=%3"
                               "\r\nUSER=%4\r\nSCHEMA=%5\r\n")
                    .arg(p.host)
                    .arg(p.port)
                    .arg(p.database, p.user, schema_);
    } else {
        text += QStringLiteral("DEFAULT DRIVER=SQLITE\r\n");
    }
    f.write(text.toUtf8());
}

void TestDatabase::damage() {
    // The connection is closed before the file is truncated and overwritten. A failed open or
    // short write throws, so a test never goes on against an intact file.
    close();
    QFile f(sqliteFile());
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        f.write(QByteArray(8192, '\x5a')) != 8192)
        throw std::runtime_error("could not damage the test database");
}

// search_path is per session, so the new PostgreSQL connection must select the test's schema
// itself.
std::unique_ptr<db::Database> TestDatabase::connectAgain() {
    if (onPostgres()) {
        auto other = db::Database::openPostgres(postgresParams());
        useSchema(*other, schema_);
        return other;
    }
    return db::Database::openSqlite(sqliteFile());
}

BoundDataModule::BoundDataModule(TestDatabase& tdb) {
    // The alias file is written under this test's KELDO_ROOT before the data module is made from
    // engine_.
    tdb.writeAlias();
    db::ensureRunAlias(engine_);
    dm_ = std::make_unique<db::TDDados>(engine_);
    dm_->resolveDatabaseDirectory();
    dm_->createIniHandle();
    dm_->bindComponents();
}

Collector::Collector(std::function<std::unique_ptr<db::Database>()> connect,
                     std::chrono::milliseconds interval)
    : connect_(std::move(connect)), interval_(interval) {
    // The thread starts in the body, after connect_ and interval_ are set, because run() reads
    // them. The wait ends at the first insert or when run() gives up, so a failed connection
    // cannot hang the constructor.
    thread_ = std::thread([this] { run(); });
    while (inserted_ == 0 && !done_)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void Collector::stop() {
    // The flag is checked once per loop, so join waits for the current insert and sleep. A joined
    // thread is no longer joinable, so calling stop() again, as the destructor does, is harmless.
    stop_ = true;
    if (thread_.joinable())
        thread_.join();
}

void Collector::run() {
    try {
        // The connection is made inside the thread, so only this thread uses it.
        auto db = connect_();
        for (int i = 0; !stop_; ++i) {
            const auto start = std::chrono::steady_clock::now();
            db->exec("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)",
                     {QStringLiteral("C%1").arg(i), QStringLiteral("2026-12-11"),
                      QStringLiteral("08:00:00")});
            // Only the exec is timed, not the sleep, so longestWait shows how long an insert was
            // held back by the maintenance.
            longest_ = std::max(longest_, std::chrono::duration_cast<std::chrono::milliseconds>(
                                              std::chrono::steady_clock::now() - start));
            ++inserted_;
            std::this_thread::sleep_for(interval_);
        }
    } catch (const std::exception& e) {
        // The first error ends the loop and its text is kept; inserted_ counts only the inserts
        // before it.
        failure_ = e.what();
    }
    // Set on both exits, so the constructor's wait also ends when the very first insert fails.
    done_ = true;
}

} // namespace keldo::testing
