// Closing a month of 500 employees (31 days, four punches a working day, a
// Monday-to-Friday schedule, a certificate and an odd day for every tenth
// employee) in a registro of 2,000,000 rows: the search for odd punches over
// the calculation and the closing with its audit row. PASS under 2 s on
// SQLite. The closing is forced (the odd days stay) and reopened between
// runs, untimed; the best of five runs counts. Exits 1 when the target
// fails, 2 when it could not measure.
//
//   bench_closing [--rows N]
#include "cli/keldoctl.h"
#include "db/data_module.h"
#include "db/database.h"
#include "worktime/justification.h"
#include "worktime/period_closing.h"

#include "earlier_punches.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace keldo;

namespace {

// kEmployees / 10 = 50 is the odd-day count that main expects after every closing.
constexpr int kEmployees = 500, kDays = 31, kRuns = 5;
constexpr double kLimitMs = 2000;
const QDate kFrom(2026, 3, 1);
constexpr int kFirstMatricula = 100000;

[[noreturn]] void cannot(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

// The schedule, company 1, the month's punches and the extra rows share one transaction. The
// justification code and the certificates are recorded after the commit.
void fill(db::Database& db, qint64 rows) {
    db.begin();
    worktime::Schedule office;
    office.codigo = QStringLiteral("ADM");
    for (int i = 0; i < 5; ++i)
        office.week[size_t(i)] = worktime::parsePairs(QStringLiteral("08:00-12:00 13:00-17:00"));
    worktime::saveSchedule(db, office);
    db.exec(QStringLiteral("insert into empresa (codigo, nome) values (1, 'Matriz')"));
    qint64 inPeriod = 0;
    for (int i = 0; i < kEmployees; ++i) {
        const QString m = QString::number(kFirstMatricula + i);
        db.exec(QStringLiteral("insert into funciona (matricula, nome, empresa, codigo) values "
                               "(?, ?, 1, ?)"),
                {m, QStringLiteral("Colaborador %1").arg(i), m});
        worktime::assignSchedule(db, {m, office.codigo, kFrom.addYears(-1), 1});
        for (int d = 0; d < kDays; ++d) {
            const QDate day = kFrom.addDays(d);
            if (day.dayOfWeek() > 5)
                continue;
            // Employees 0, 10, 20 … lose their 17:00 punch on day index 9, leaving three punches
            // that day. main expects exactly 50 odd days, so that day must fall on a working day.
            const bool odd = i % 10 == 0 && d == 9;
            for (QTime t : {QTime(8, 0), QTime(12, 0), QTime(13, 0), QTime(17, 0)}) {
                if (odd && t == QTime(17, 0))
                    continue;
                // (i + d) % 13 - 4 shifts all four punches of a day by the same -4 to 8 minutes.
                // Employee 3 on day 2 gets 5 - 4 = 1 and punches at 08:01.
                db.execPrepared(QStringLiteral("insert into registro (matricula, data, hora) "
                                               "values (?, ?, ?)"),
                                {m, day, t.addSecs(60 * ((i + d) % 13 - 4))})
                    .finish();
                // Counts only the rows actually inserted, leaving out rest days and skipped odd
                // punches, so the call below can make up the difference.
                ++inPeriod;
            }
        }
    }
    // Adds rows - inPeriod further punches through addEarlierPunches, so registro holds the
    // requested total.
    bench::addEarlierPunches(db, rows - inPeriod, kFirstMatricula, kEmployees, kFrom);
    db.commit();
    worktime::saveJustificationCode(db, worktime::JustificationCode::withDefaults(
                                            QStringLiteral("ATEST"), QStringLiteral("Atestado"),
                                            worktime::JustificationEffect::Abono));
    // Certificates go to the same tenth of employees as the odd days, but on day indexes 15 and
    // 16. They do not cover day 9, so that day stays odd.
    for (int i = 0; i < kEmployees; i += 10)
        worktime::recordJustification(db, {QString::number(kFirstMatricula + i),
                                           QStringLiteral("ATEST"),
                                           kFrom.addDays(15),
                                           kFrom.addDays(16),
                                           {},
                                           {},
                                           QStringLiteral("CID"),
                                           QStringLiteral("bench"),
                                           {}});
}

} // namespace

int main(int argc, char** argv) {
    qint64 rows = 2'000'000;
    for (int i = 1; i < argc; i += 2) {
        // atoll reads a non-number as 0, so the check rejects it; like any other argument that
        // fails, it prints the usage and exits 2.
        if (i + 1 < argc && !std::strcmp(argv[i], "--rows") && std::atoll(argv[i + 1]) > 0) {
            rows = std::atoll(argv[i + 1]);
            continue;
        }
        std::fprintf(stderr, "usage: %s [--rows N]\n", argv[0]);
        return 2;
    }
    QCoreApplication app(argc, argv);
    double best = 1e18;
    try {
        QTemporaryDir root;
        qputenv("KELDO_ROOT", root.path().toUtf8());
        QString out, err;
        QTextStream o(&out), e(&err);
        if (cli::run({QStringLiteral("init-db")}, o, e) != 0)
            cannot(QStringLiteral("init-db: ") + err);
        cli::VerbSession session;
        db::Database& db = session.dm.database();
        fill(db, rows);
        for (int run = 0; run < kRuns; ++run) {
            worktime::PeriodClosingJob job;
            job.until = kFrom.addDays(kDays - 1);
            job.company = 1;
            job.operatorLogin = QStringLiteral("bench");
            // force lets the closing go through with the odd days still present, and the result
            // must still report all 50 of them.
            job.force = true;
            QElapsedTimer t;
            t.start();
            const worktime::PeriodClosingResult r = worktime::closeWorkPeriod(db, job);
            // The time is recorded before the checks, but a run that fails them leaves through
            // cannot with status 2 and never reaches the PASS test.
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
            if (!r.closed || r.oddDays.size() != kEmployees / 10)
                cannot(QStringLiteral("closed %1 with %2 odd days")
                           .arg(r.closed)
                           .arg(r.oddDays.size()));
            // Reopening company 1 from kFrom undoes the closing, untimed, so each run closes the
            // same month.
            worktime::reopenWorkPeriod(
                db, {kFrom, 1, QStringLiteral("bench"), QStringLiteral("medir de novo")});
        }
    } catch (const db::DbError& e) {
        cannot(e.text());
    } catch (const worktime::ScheduleError& e) {
        cannot(e.text());
    }
    const bool ok = best < kLimitMs;
    std::printf(
        "closing, %d employees over 31 days, registro of %lld rows: %.1f ms (limit %.0f)\n%s\n",
        kEmployees, (long long)rows, best, kLimitMs, ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
