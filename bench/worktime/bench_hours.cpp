// The hours of 50 and of 500 employees over 31 days (four punches a working
// day, a Monday-to-Friday schedule), each in a registro of 2,000,000 rows:
// the rest are the same employees' punches of earlier years. PASS when 500
// employees take under 1 s on SQLite and their cost per employee-day is
// within 1.3 times that of 50 employees. Each size gets an installation of
// its own, made by keldoctl init-db in a temporary KELDO_ROOT; the best of
// five runs counts. Exits 1 when a target fails, 2 when it could not measure.
//
//   bench_hours [--rows N]
#include "cli/keldoctl.h"
#include "db/data_module.h"
#include "db/database.h"
#include "worktime/day_calculation.h"

#include "earlier_punches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace keldo;

namespace {

constexpr int kDays = 31, kRuns = 5;
constexpr double kLimitMs = 1000, kRatioLimit = 1.3;
const QDate kFrom(2026, 3, 1);
constexpr int kFirstMatricula = 100000;

[[noreturn]] void cannot(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

void fill(db::Database& db, int employees, qint64 rows) {
    db.begin();
    worktime::Schedule office;
    office.codigo = QStringLiteral("ADM");
    for (int i = 0; i < 5; ++i)
        office.week[size_t(i)] = worktime::parsePairs(QStringLiteral("08:00-12:00 13:00-17:00"));
    office.workdayBands = worktime::parseBands(QStringLiteral("120:50,*:70"));
    worktime::saveSchedule(db, office);
    qint64 inPeriod = 0;
    for (int i = 0; i < employees; ++i) {
        const QString m = QString::number(kFirstMatricula + i);
        db.exec(QStringLiteral("insert into funciona (matricula, nome, empresa, codigo) values "
                               "(?, ?, 1, ?)"),
                {m, QStringLiteral("Colaborador %1").arg(i), m});
        worktime::assignSchedule(db, {m, office.codigo, kFrom.addYears(-1), 1});
        for (int d = 0; d < kDays; ++d) {
            const QDate day = kFrom.addDays(d);
            if (day.dayOfWeek() > 5)
                continue;
            // Some a little late or early, some staying on.
            const int shift = (i + d) % 13 - 4;
            for (QTime t : {QTime(8, 0), QTime(12, 0), QTime(13, 0), QTime(17, 0)}) {
                db.execPrepared(QStringLiteral("insert into registro (matricula, data, hora) "
                                               "values (?, ?, ?)"),
                                {m, day, t.addSecs(60 * shift)})
                    .finish();
                ++inPeriod;
            }
        }
    }
    bench::addEarlierPunches(db, rows - inPeriod, kFirstMatricula, employees, kFrom);
    db.commit();
}

double bestMs(int employees, qint64 rows) {
    QTemporaryDir root;
    qputenv("KELDO_ROOT", root.path().toUtf8());
    QString out, err;
    QTextStream o(&out), e(&err);
    if (cli::run({QStringLiteral("init-db")}, o, e) != 0)
        cannot(QStringLiteral("init-db: ") + err);
    cli::VerbSession session;
    db::Database& db = session.dm.database();
    fill(db, employees, rows);
    const qint64 stored = db.scalar(QStringLiteral("select count(*) from registro")).toLongLong();
    if (stored != rows)
        cannot(QStringLiteral("%1 rows in registro, %2 wanted").arg(stored).arg(rows));

    worktime::HoursJob job;
    job.from = kFrom;
    job.to = kFrom.addDays(kDays - 1);
    double best = 1e18;
    for (int run = 0; run < kRuns; ++run) {
        int people = 0, days = 0, worked = 0;
        QElapsedTimer t;
        t.start();
        worktime::calculateHours(db, job, [&](const worktime::EmployeeHours& h) {
            ++people;
            days += int(h.days.size());
            worked += h.totals.trabalhado;
        });
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        if (people != employees || days != employees * kDays || worked == 0)
            cannot(QStringLiteral("%1 employees, %2 days calculated").arg(people).arg(days));
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    qint64 rows = 2'000'000;
    for (int i = 1; i < argc; i += 2) {
        if (i + 1 < argc && !std::strcmp(argv[i], "--rows") && std::atoll(argv[i + 1]) > 0) {
            rows = std::atoll(argv[i + 1]);
            continue;
        }
        std::fprintf(stderr, "usage: %s [--rows N]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    double small = 0, large = 0;
    try {
        small = bestMs(50, rows);
        large = bestMs(500, rows);
    } catch (const db::DbError& e) {
        cannot(e.text());
    } catch (const worktime::ScheduleError& e) {
        cannot(e.text());
    }
    const double ratio = (large / (500.0 * kDays)) / (small / (50.0 * kDays));
    const bool ok = large < kLimitMs && ratio <= kRatioLimit;
    std::printf("hours, 31 days, registro of %lld rows: 50 employees %.1f ms, 500 employees "
                "%.1f ms (limit %.0f), per employee-day ratio %.2f (limit %.1f)\n%s\n",
                (long long)rows, small, large, kLimitMs, ratio, kRatioLimit, ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
