// The working-day file (AEJ) of 500 employees over 31 days: four punches a
// working day on a Monday-to-Friday schedule, one employee in ten with a
// day's absence, one in ten whose punches came from the AFD of a certified
// clock, and one in ten with a day corrected by an operator (a punch moved:
// one disregarded, one included, with the reason). exportAej with the
// collector's clock configured. PASS when it takes under 2 s; the best of
// five runs counts. The installation is made by keldoctl init-db in a
// temporary KELDO_ROOT. Exits 1 when the target fails, 2 when it could not
// measure.
//
//   bench_aej [--employees N]
#include "cli/keldoctl.h"
#include "db/data_module.h"
#include "db/database.h"
#include "exchange/aej_export.h"
#include "punches/imported_punches.h"
#include "punches/punch_maintenance.h"
#include "registry/legal_data.h"
#include "worktime/schedule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace keldo;

namespace {

constexpr int kDays = 31, kRuns = 5;
constexpr double kLimitMs = 2000;
const QDate kFrom(2026, 3, 1), kTo = kFrom.addDays(kDays - 1);
constexpr int kFirstMatricula = 10000;

[[noreturn]] void cannot(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

void fill(db::Database& db, int employees) {
    db.exec(QStringLiteral("insert into empresa (codigo, nome, Cgc) values (1, 'Indústria "
                           "Ômega Ltda', '12.345.678/0001-95')"));
    worktime::Schedule office;
    office.codigo = QStringLiteral("ADM");
    office.descricao = QStringLiteral("Administrativo");
    for (int i = 0; i < 5; ++i)
        office.week[size_t(i)] = worktime::parsePairs(QStringLiteral("08:00-12:00 13:00-17:00"));
    worktime::saveSchedule(db, office);
    const punches::RepIdentity clock{QStringLiteral("00004000040000404"),
                                     QStringLiteral("12345678000195"), punches::RepType::RepP};
    punches::ImportedPunchWriter afd(db, clock, QStringLiteral("AFD.txt"),
                                     QDateTime::currentDateTime());
    qint64 nsr = 0;
    for (int i = 0; i < employees; ++i) {
        const QString m = QString::number(kFirstMatricula + i);
        db.exec(QStringLiteral("insert into funciona (matricula, nome, empresa, codigo) values "
                               "(?, ?, 1, ?)"),
                {m, QStringLiteral("Colaborador %1").arg(i), m});
        worktime::assignSchedule(db, {m, office.codigo, kFrom.addYears(-1), 1});
        for (int d = 0; d < kDays; ++d) {
            const QDate day = kFrom.addDays(d);
            if (day.dayOfWeek() > 5 || (i % 10 == 3 && d == 10))
                continue; // rest day, an absence
            const int shift = (i + d) % 13 - 4;
            for (QTime t : {QTime(8, 0), QTime(12, 0), QTime(13, 0), QTime(17, 0)}) {
                t = t.addSecs(60 * shift);
                if (i % 10 == 5)
                    afd.add({++nsr, m, day, t});
                else
                    db.execPrepared(QStringLiteral("insert into registro (matricula, data, hora) "
                                                   "values (?, ?, ?)"),
                                    {m, day, t})
                        .finish();
            }
        }
    }
    afd.commit();
    registry::addDemoLegalData(db);
    // An operator moves the lunch of one day of one employee in ten.
    const QDate corrected = kFrom.addDays(2); // a Tuesday
    for (int i = 1; i < employees; i += 10) {
        punches::PunchSaveJob job;
        job.previewed = punches::readPunchPeriod(db, QString::number(kFirstMatricula + i),
                                                 corrected, corrected);
        QStringList cells = job.previewed.days.value(0).shown;
        if (cells.size() < 2)
            continue;
        cells[1] = QStringLiteral("12:30");
        job.edited = {{corrected, cells}};
        job.operatorLogin = QStringLiteral("bench");
        job.reason = QStringLiteral("Relógio adiantado");
        punches::savePunches(db, job);
    }
}

} // namespace

int main(int argc, char** argv) {
    int employees = 500;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && !std::strcmp(argv[i], "--employees") && std::atoi(argv[i + 1]) > 0) {
            employees = std::atoi(argv[i + 1]);
            continue;
        }
        std::fprintf(stderr, "usage: %s [--employees N]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir root;
    qputenv("KELDO_ROOT", root.path().toUtf8());
    double best = 1e18;
    exchange::AejResult result;
    try {
        QString out, err;
        QTextStream o(&out), e(&err);
        if (cli::run({QStringLiteral("init-db")}, o, e) != 0)
            cannot(QStringLiteral("init-db: ") + err);
        cli::VerbSession session;
        db::Database& db = session.dm.database();
        fill(db, employees); // in the AFD writer's transaction, then a save each
        exchange::AejJob job;
        job.from = kFrom;
        job.to = kTo;
        job.company = 1;
        job.fileName = root.filePath(QStringLiteral("aej.txt"));
        job.settings.tipoRep = 1;
        job.settings.numeroRep = QStringLiteral("00001000010000101");
        job.settings.idDesenv = QStringLiteral("11222333000181");
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            result = exchange::exportAej(session.dm, job);
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        }
        if (result.records.value(3) != employees || result.records.value(5) < 80 * employees ||
            result.unidentifiedMarks != 0)
            cannot(QStringLiteral("%1 employees, %2 marks written")
                       .arg(result.records.value(3))
                       .arg(result.records.value(5)));
    } catch (const db::DbError& e) {
        cannot(e.text());
    } catch (const worktime::ScheduleError& e) {
        cannot(e.text());
    } catch (const exchange::ExchangeError& e) {
        cannot(e.text());
    } catch (const std::exception& e) {
        cannot(QString::fromUtf8(e.what()));
    }
    const bool ok = best < kLimitMs;
    std::printf("AEJ, %d employees, 31 days: %.1f ms (%d marks, %d absences, %lld bytes; limit "
                "%.0f)\n%s\n",
                employees, best, result.records.value(5), result.records.value(7),
                (long long)QFileInfo(result.fileName).size(), kLimitMs, ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
