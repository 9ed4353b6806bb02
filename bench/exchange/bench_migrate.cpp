// The migration of a Windows installation with a large registro.
//
// Writes a registro of 1,000,000 punches as a Paradox table (pxlib's
// writer) and the same rows as CSV, then, in one run:
//   - sqlite3 .import of the CSV into registro of a fresh delivered database;
//   - keldoctl migrate's function on the Paradox set into another fresh
//     delivered database, in a process of its own so that its peak memory
//     is its own;
//   - when KELDO_TEST_PG names a PostgreSQL server (scripts/pg-cluster.sh),
//     the same migration into a fresh schema there.
// PASS when the migration takes at most 3 times the import, its peak memory
// stays under 200 MB, and PostgreSQL (when measured) at most 2 times the
// SQLite migration. Exits 1 when a target fails, 2 when it could not measure.
//
//   bench_migrate [--punches N] [--inputs DIR]   (DIR: where the inputs are written and kept;
//                                                 a child run: --child DIR sqlite|postgres)
#include "../db/installation.h"
#include "db/data_module.h"
#include "db/database.h"
#include "db/location.h"
#include "db/schema.h"
#include "exchange/paradox_migration.h"
#include "exchange/paradox_writer.h"
#include "platform/engine_config.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sys/resource.h>

using namespace keldo;

namespace {

constexpr double kSqliteRatio = 3.0;
constexpr double kPostgresRatio = 2.0;
constexpr double kPeakLimitMb = 200.0;
constexpr int kEmployees = 2'000;

struct Punch {
    QString matricula;
    QDate day;
    QTime time;
};

Punch punch(qint64 i) {
    return {QString::number(1000 + i % kEmployees), QDate(2020, 1, 1).addDays(i / (kEmployees * 4)),
            QTime(7 + int(i % 4) * 3, int(i % 60))};
}

bool writeInputs(const QString& folder, qint64 punches) {
    QDir().mkpath(folder + "/DADOS");
    QFile csv(folder + "/registro.csv");
    if (!csv.open(QIODevice::WriteOnly))
        return false;
    exchange::ParadoxWriter w(folder + "/DADOS/REGISTRO.DB",
                              exchange::paradoxFieldsFor(*db::deliveredTable("registro")), 850);
    QByteArray line;
    for (qint64 i = 0; i < punches; ++i) {
        const Punch p = punch(i);
        w.append({p.matricula, p.day, p.time});
        line = p.matricula.toLatin1() + ',' + p.day.toString(Qt::ISODate).toLatin1() + ',' +
               p.time.toString(QStringLiteral("HH:mm:ss")).toLatin1() + '\n';
        if (csv.write(line) != line.size())
            return false;
    }
    w.finish();
    return csv.flush();
}

QString benchSchema() {
    return QStringLiteral("bench_migrate_%1").arg(QCoreApplication::applicationPid());
}

// A fresh KELDO_ROOT whose alias names a new delivered database: SQLite, or
// a schema of its own on the server of KELDO_TEST_PG.
void freshInstallation(const QString& root, bool postgres) {
    bench::useRoot(root.toStdString());
    QString cfg = QStringLiteral("[Keldoran32]\r\nPATH=%1\r\n").arg(root);
    if (postgres) {
        QString host, port = QStringLiteral("5432"), dbname, user;
        for (const QString& part : qEnvironmentVariable("KELDO_TEST_PG").split(' ')) {
            const QString k = part.section('=', 0, 0), v = part.section('=', 1);
            if (k == "host")
                host = v;
            else if (k == "port")
                port = v;
            else if (k == "dbname")
                dbname = v;
            else if (k == "user")
                user = v;
        }
        const QString schema = benchSchema();
        db::PostgresParams p{host, port.toInt(), dbname, user, {}, {}};
        db::Database::openPostgres(p)->exec(QStringLiteral("CREATE SCHEMA %1").arg(schema));
        cfg += QStringLiteral("DEFAULT DRIVER=POSTGRESQL\r\nHOST=%1\r\nPORT=%2\r\nDATABASE=%3\r\n"
                              "USER=%4\r\nSCHEMA=%5\r\n")
                   .arg(host, port, dbname, user, schema);
    } else {
        cfg += QStringLiteral("DEFAULT DRIVER=SQLITE\r\n");
    }
    QFile f(root + "/engine.cfg");
    f.open(QIODevice::WriteOnly);
    f.write(cfg.toUtf8());
    f.close();
    platform::EngineConfig engine;
    db::ensureRunAlias(engine);
    db::createAliasDatabase(engine, nullptr);
}

// The child: one migration, "ms peak-MB rows" on stdout.
int measureMigration(const QString& folder, bool postgres) {
    QTemporaryDir root;
    freshInstallation(root.path(), postgres);
    platform::EngineConfig engine;
    const std::unique_ptr<db::TDDados> dm = bench::bindDataModule(engine);
    dm->createIniHandle();
    exchange::MigrationJob job;
    job.from = folder + "/DADOS";
    QElapsedTimer t;
    t.start();
    const exchange::MigrationResult r = exchange::migrateInstallation(*dm, job);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    if (!r.failure.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(r.failure));
        return 2;
    }
    const qint64 rows = dm->database().scalar("SELECT COUNT(*) FROM registro").toLongLong();
    if (postgres)
        dm->database().exec(QStringLiteral("DROP SCHEMA %1 CASCADE").arg(benchSchema()));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("%.1f %.1f %lld\n", ms, usage.ru_maxrss / 1024.0, static_cast<long long>(rows));
    return 0;
}

struct Measured {
    double ms = -1, peakMb = 0;
    qint64 rows = 0;
};

Measured runChild(const QString& folder, bool postgres) {
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QCoreApplication::applicationFilePath(),
            {"--child", folder, postgres ? "postgres" : "sqlite"});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return {};
    const QStringList parts = QString::fromLatin1(p.readAllStandardOutput()).split(' ');
    if (parts.size() < 3)
        return {};
    return {parts[0].toDouble(), parts[1].toDouble(), parts[2].trimmed().toLongLong()};
}

// sqlite3 .import of the CSV into registro of a fresh delivered database.
double sqliteImport(const QString& folder) {
    QTemporaryDir root;
    freshInstallation(root.path(), false);
    const QString file = bench::aliasDatabaseFile();
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    QElapsedTimer t;
    t.start();
    p.start("sqlite3", {file, ".import --csv " + folder + "/registro.csv registro"});
    if (!p.waitForFinished(-1) || p.exitCode() != 0)
        return -1;
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0) {
        try {
            return measureMigration(QString::fromLocal8Bit(argv[2]),
                                    std::strcmp(argv[3], "postgres") == 0);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
            return 2;
        }
    }
    qint64 punches = 1'000'000;
    QString inputs;
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::strcmp(argv[i], "--punches") == 0 && std::atoll(argv[i + 1]) > 0)
            punches = std::atoll(argv[i + 1]);
        else if (std::strcmp(argv[i], "--inputs") == 0)
            inputs = QString::fromLocal8Bit(argv[i + 1]);
        else {
            std::fprintf(stderr, "usage: bench_migrate [--punches N] [--inputs DIR]\n");
            return 2;
        }
    }
    QTemporaryDir temporary;
    if (inputs.isEmpty())
        inputs = temporary.path();
    try {
        if (!writeInputs(inputs, punches)) {
            std::fprintf(stderr, "could not write the inputs under %s\n", qPrintable(inputs));
            return 2;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    const double importMs = sqliteImport(inputs);
    const Measured sqlite = runChild(inputs, false);
    if (importMs < 0 || sqlite.ms < 0 || sqlite.rows != punches) {
        std::fprintf(stderr, "could not measure (import %.1f ms, migration %.1f ms, %lld rows)\n",
                     importMs, sqlite.ms, static_cast<long long>(sqlite.rows));
        return 2;
    }
    std::printf("bench_migrate: registro of %lld punches\n", static_cast<long long>(punches));
    std::printf("  sqlite3 .import of the CSV  %9.1f ms\n", importMs);
    std::printf("  migration into SQLite       %9.1f ms (%.2fx), peak memory %.1f MB\n", sqlite.ms,
                sqlite.ms / importMs, sqlite.peakMb);
    bool pass = sqlite.ms <= kSqliteRatio * importMs && sqlite.peakMb < kPeakLimitMb;
    if (!qEnvironmentVariableIsEmpty("KELDO_TEST_PG")) {
        const Measured pg = runChild(inputs, true);
        if (pg.ms < 0 || pg.rows != punches) {
            std::fprintf(stderr, "could not measure on PostgreSQL\n");
            return 2;
        }
        std::printf("  migration into PostgreSQL   %9.1f ms (%.2fx SQLite), peak memory %.1f MB\n",
                    pg.ms, pg.ms / sqlite.ms, pg.peakMb);
        pass = pass && pg.ms <= kPostgresRatio * sqlite.ms && pg.peakMb < kPeakLimitMb;
    }
    std::printf("%s: migration at most %.0fx the import, peak memory under %.0f MB%s\n",
                pass ? "PASS" : "FAIL", kSqliteRatio, kPeakLimitMb,
                qEnvironmentVariableIsEmpty("KELDO_TEST_PG") ? ""
                                                             : ", PostgreSQL at most 2x SQLite");
    return pass ? 0 : 1;
}
