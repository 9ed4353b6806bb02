// The AFD import of a large clock file against the engine's own bulk load.
//
// Takes the large installation of bench/db (2,000,000 punches, 5,000
// employees, generated once and cached), gives every employee a CPF, and
// writes an AFD of the 671 layout (REP-C, CRC-16/MODBUS) with 1,000,000
// punches of those employees, and the same punches as CSV. Each round starts
// from a fresh copy of the installation twice: once `sqlite3` loads the CSV
// into registro (".import", one run of the command-line program), once a
// child process of this program imports the AFD through the function the
// window and keldoctl call. PASS when the median import stays within 3 times
// the median load and the child's peak memory under 200 MB. Exits 1 when a
// target fails, 2 when it could not measure.
//
//   bench_afd_import [--punches N] [--registro N] [--employees N] [--rounds N]
#include "../db/installation.h"
#include "db/database.h"
#include "db/schema.h"
#include "exchange/afd_import.h"
#include "registry/legal_data.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

using namespace keldo;

namespace {

constexpr double kRatioLimit = 3.0;
constexpr double kPeakLimitMb = 200.0;
// The installation's punches end on 30/06/2026; the file's days lie in it.
const QDate kFirstDay(2026, 1, 5);
const QDateTime kImportAt(QDate(2026, 7, 1), QTime(8, 0));

QByteArray crcLine(const QByteArray& body) {
    return body + QByteArray::number(exchange::crc16Modbus(body.constData(), body.size()), 16)
                      .rightJustified(4, '0')
                      .toUpper();
}

// The CPF of the n-th employee, from a series no one's documents come from.
QString benchCpf(int n) {
    const QString nine = QStringLiteral("9%1").arg(n, 8, 10, QLatin1Char('0'));
    return nine + QStringLiteral("%1").arg(registry::cpfCheckDigits(nine), 2, 10, QLatin1Char('0'));
}

// Gives every employee of the database a CPF; returns the matriculas in the
// order of their CPFs.
QStringList giveCpfs(const QString& file) {
    auto db = db::Database::openSqlite(file);
    db::createOwnTables(*db);
    QStringList matriculas;
    QSqlQuery q = db->exec(QStringLiteral("SELECT matricula FROM funciona ORDER BY matricula"));
    while (q.next())
        matriculas << q.value(0).toString();
    q.finish();
    db->begin();
    for (int i = 0; i < matriculas.size(); ++i)
        db->exec(QStringLiteral("INSERT INTO %1 (matricula, cpf) VALUES (?, ?)")
                     .arg(QString::fromLatin1(db::kEmployeeLegalTable)),
                 {matriculas[i], benchCpf(i + 1)});
    db->commit();
    return matriculas;
}

// The AFD and the CSV of the same punches: four a day for each employee, at
// minutes that vary with the employee, day after day.
bool writeFiles(const QString& afd, const QString& csv, const QStringList& matriculas,
                qint64 punches) {
    QFile a(afd), c(csv);
    if (!a.open(QIODevice::WriteOnly) || !c.open(QIODevice::WriteOnly))
        return false;
    QByteArray header = "000000000"
                        "1"
                        "1"
                        "12345678000195" +
                        QByteArray(14, ' ') + QByteArray("BENCH LTDA").leftJustified(150, ' ') +
                        "00004000270000012" +
                        "2026-01-01"
                        "2026-06-30"
                        "2026-07-01T08:00:00-0300"
                        "003"
                        "1" +
                        "11222333000181" + QByteArray("BENCH").leftJustified(30, ' ');
    a.write(crcLine(header) + "\r\n");
    static const int kBase[] = {7 * 60, 12 * 60, 13 * 60, 17 * 60};
    QByteArray abuf, cbuf;
    qint64 nsr = 0;
    for (int day = 0; nsr < punches; ++day) {
        const QDate d = kFirstDay.addDays(day);
        const QByteArray iso = d.toString("yyyy-MM-dd").toLatin1();
        for (int e = 0; e < matriculas.size() && nsr < punches; ++e) {
            const QByteArray cpf = benchCpf(e + 1).toLatin1();
            const QByteArray mat = matriculas[e].toLatin1();
            for (int k = 0; k < 4 && nsr < punches; ++k) {
                const int minute = kBase[k] + (e * 7 + day) % 29 + 1;
                const QByteArray hhmm = QByteArray::number(minute / 60).rightJustified(2, '0') +
                                        ":" +
                                        QByteArray::number(minute % 60).rightJustified(2, '0');
                ++nsr;
                abuf += crcLine(QByteArray::number(nsr).rightJustified(9, '0') + "3" + iso + "T" +
                                hhmm + ":00-0300" + cpf.rightJustified(12, '0')) +
                        "\r\n";
                cbuf += mat + "," + iso + "," + hhmm + ":00\n";
            }
        }
        if (abuf.size() > (1 << 20)) {
            a.write(abuf);
            c.write(cbuf);
            abuf.clear();
            cbuf.clear();
        }
    }
    a.write(abuf);
    c.write(cbuf);
    a.write(QByteArray("000000000") + QByteArray::number(nsr).rightJustified(9, '0') +
            QByteArray(36, '0') + "9\r\nASSINATURA_DIGITAL_EM_ARQUIVO_P7S\r\n");
    return a.flush() && c.flush();
}

qint64 registroRows(const QString& file) {
    auto db = db::Database::openSqlite(file);
    return db->scalar(QStringLiteral("SELECT count(*) FROM registro")).toLongLong();
}

// The peak resident memory of this process since it started, in kB. Not
// getrusage(): its maximum survives execve, so a child started by fork and
// exec would report the parent's size at the fork whenever that is larger.
long peakResidentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (QByteArray line = status.readLine(); !line.isEmpty(); line = status.readLine())
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// The child: imports the AFD into the database, prints "ms imported peakKb".
int child(const QString& dbFile, const QString& afd) {
    try {
        auto db = db::Database::openSqlite(dbFile);
        exchange::AfdImportJob job;
        job.fileName = afd;
        job.at = kImportAt;
        QElapsedTimer t;
        t.start();
        const exchange::AfdImportResult r = exchange::importAfd(*db, job);
        const double ms = double(t.nsecsElapsed()) / 1e6;
        const long peakKb = peakResidentKb();
        if (peakKb < 0)
            throw std::runtime_error("cannot read the peak memory from /proc/self/status");
        // Punches the installation holds already at the same minute count as in.
        std::printf("%.1f %lld %lld %ld\n", ms, (long long)(r.imported + r.alreadyStored),
                    (long long)r.rejected, peakKb);
        return 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
        return child(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    qint64 punches = 1'000'000;
    bench::InstallationSize size{2'000'000, 5'000};
    int rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const long long n = std::atoll(argv[i + 1]);
        if (std::strcmp(argv[i], "--punches") == 0 && n > 0)
            punches = n;
        else if (std::strcmp(argv[i], "--registro") == 0 && n > 0)
            size.punches = n;
        else if (std::strcmp(argv[i], "--employees") == 0 && n > 0)
            size.employees = int(n);
        else if (std::strcmp(argv[i], "--rounds") == 0 && n > 0)
            rounds = int(n);
        else {
            std::fprintf(stderr, "usage: bench_afd_import [--punches N] [--registro N] "
                                 "[--employees N] [--rounds N]\n");
            return 2;
        }
    }
    try {
        const auto root = bench::cachedRoot(size);
        bench::prepareInstallation(root, size);
        const QString installed = bench::aliasDatabaseFile();
        QTemporaryDir work;
        // KELDO_BENCH_KEEP=1 leaves the files behind, to profile the child alone.
        work.setAutoRemove(qEnvironmentVariableIsEmpty("KELDO_BENCH_KEEP"));
        const QString base = work.filePath("base.sqlite");
        const QString run = work.filePath("run.sqlite");
        const QString afd = work.filePath("AFD0000400027000001212345678000195REP_C.txt");
        const QString csv = work.filePath("punches.csv");
        if (!QFile::copy(installed, base))
            throw std::runtime_error("cannot copy the installation");
        const QStringList matriculas = giveCpfs(base);
        if (!writeFiles(afd, csv, matriculas, punches))
            throw std::runtime_error("cannot write the AFD and the CSV");
        const qint64 before = registroRows(base);

        std::vector<double> loads, imports;
        double peakMb = 0;
        for (int r = 0; r < rounds; ++r) {
            QFile::remove(run);
            QFile::copy(base, run);
            QProcess sqlite;
            QElapsedTimer t;
            t.start();
            sqlite.start("sqlite3", {run, ".mode csv", ".import " + csv + " registro"});
            if (!sqlite.waitForFinished(-1) || sqlite.exitCode() != 0)
                throw std::runtime_error("sqlite3 failed: " +
                                         sqlite.readAllStandardError().toStdString());
            loads.push_back(double(t.nsecsElapsed()) / 1e6);
            if (registroRows(run) != before + punches)
                throw std::runtime_error("sqlite3 did not load every punch");

            QFile::remove(run);
            QFile::copy(base, run);
            QProcess self;
            self.start(QCoreApplication::applicationFilePath(), {"--child", run, afd});
            if (!self.waitForFinished(-1) || self.exitCode() != 0)
                throw std::runtime_error("the import failed: " +
                                         self.readAllStandardError().toStdString());
            const QList<QByteArray> f = self.readAllStandardOutput().trimmed().split(' ');
            if (f.size() != 4 || f[1].toLongLong() != punches || f[2].toLongLong() != 0)
                throw std::runtime_error("the import did not store every punch: " +
                                         f.join(' ').toStdString());
            imports.push_back(f[0].toDouble());
            peakMb = std::max(peakMb, f[3].toDouble() / 1000.0);
        }
        const double load = median(loads), import = median(imports);
        const double ratio = import / load;
        std::printf("bench_afd_import: %lld punches of an AFD into a registro of %lld rows, "
                    "%d employees\n",
                    (long long)punches, (long long)size.punches, size.employees);
        std::printf("  sqlite3 .import of the CSV: median %.1f ms\n", load);
        std::printf("  AFD import (671, REP-C):    median %.1f ms (%.0f punches/s), ratio %.2f, "
                    "peak memory %.1f MB\n",
                    import, punches / (import / 1000), ratio, peakMb);
        const bool pass = ratio <= kRatioLimit && peakMb < kPeakLimitMb;
        std::printf("%s: within %.0fx of sqlite3 .import, peak memory under %.0f MB\n",
                    pass ? "PASS" : "FAIL", kRatioLimit, kPeakLimitMb);
        return pass ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_afd_import: %s\n", e.what());
        return 2;
    }
}
