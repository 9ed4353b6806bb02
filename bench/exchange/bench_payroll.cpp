// The month's closing and payroll file of 500 employees over 31 days (four
// punches a working day on a Monday-to-Friday schedule, overtime in two
// bands, one employee in ten with a day's absence and one in ten with a
// certificate): closeWorkPeriod over the month, then exportPayroll in the
// fixed preset with every figure mapped. PASS when the two together take
// under 2 s; the best of five runs counts (the closing is reopened between
// runs, untimed). The installation is made by keldoctl init-db in a
// temporary KELDO_ROOT. Exits 1 when the target fails, 2 when it could not
// measure.
//
//   bench_payroll [--employees N]
#include "cli/keldoctl.h"
#include "db/data_module.h"
#include "db/database.h"
#include "exchange/payroll_export.h"
#include "worktime/justification.h"
#include "worktime/payroll_events.h"
#include "worktime/period_closing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <cstdio>
#include <cstdlib>
#include <cstring>

using namespace keldo;

namespace {

// kDays counts from kFrom inclusive, so kTo, kFrom plus 30 days, is the last of the 31 days that
// both the fill and the payroll job cover.
constexpr int kDays = 31, kRuns = 5;
constexpr double kLimitMs = 2000;
const QDate kFrom(2026, 3, 1), kTo = kFrom.addDays(kDays - 1);
constexpr int kFirstMatricula = 10000;

// Prints the reason and exits with 2, the could-not-measure status. It is used both for checks
// inside a run and from the catch blocks.
[[noreturn]] void cannot(const QString& what) {
    std::fprintf(stderr, "%s\n", qPrintable(what));
    std::exit(2);
}

void fill(db::Database& db, int employees) {
    worktime::saveJustificationCode(
        db, worktime::JustificationCode::withDefaults(QStringLiteral("ATEST"),
                                                      QStringLiteral("Atestado médico"),
                                                      worktime::JustificationEffect::Abono));
    db.begin();
    worktime::Schedule office;
    office.codigo = QStringLiteral("ADM");
    office.descricao = QStringLiteral("Administrativo");
    for (int i = 0; i < 5; ++i)
        office.week[size_t(i)] = worktime::parsePairs(QStringLiteral("08:00-12:00 13:00-17:00"));
    office.workdayBands = worktime::parseBands(QStringLiteral("120:50,*:70"));
    worktime::saveSchedule(db, office);
    for (int i = 0; i < employees; ++i) {
        const QString m = QString::number(kFirstMatricula + i);
        db.exec(QStringLiteral("insert into funciona (matricula, nome, empresa, codigo) values "
                               "(?, ?, 1, ?)"),
                {m, QStringLiteral("Colaborador %1").arg(i), m});
        worktime::assignSchedule(db, {m, office.codigo, kFrom.addYears(-1), 1});
        for (int d = 0; d < kDays; ++d) {
            const QDate day = kFrom.addDays(d);
            // Employees 3, 13, 23 … lose day index 10 with no justification. Employees 7, 17, 27 …
            // lose day 16, which the certificate loop below covers, so that loop must keep the
            // same remainder 7 and offset 16.
            if (day.dayOfWeek() > 5 || (i % 10 == 3 && d == 10) || (i % 10 == 7 && d == 16))
                continue; // rest day, an absence, a certified absence
            // Some a little late or early, some staying on.
            const int shift = (i + d) % 13 - 4;
            // shift spans -4 to 8 minutes and moves all four punches alike. Employee 0 on day 0
            // gets -4 and punches at 07:56, 11:56, 12:56 and 16:56. Employee 5 on day 7 gets (12 %
            // 13) - 4 = 8, so 08:08 to 17:08.
            for (QTime t : {QTime(8, 0), QTime(12, 0), QTime(13, 0), QTime(17, 0)})
                db.execPrepared(QStringLiteral("insert into registro (matricula, data, hora) "
                                               "values (?, ?, ?)"),
                                {m, day, t.addSecs(60 * shift)})
                    .finish();
        }
    }
    db.commit();
    // Starts at 7 and steps by 10, the same employees whose day 16 was left without punches, so
    // each of those absences gets its certificate.
    for (int i = 7; i < employees; i += 10) {
        worktime::Justification j;
        j.matricula = QString::number(kFirstMatricula + i);
        j.codigo = QStringLiteral("ATEST");
        j.from = j.to = kFrom.addDays(16);
        j.motivo = QStringLiteral("Atestado");
        j.operador = QStringLiteral("bench");
        worktime::recordJustification(db, j);
    }
    // Figures get consecutive event numbers from 100 in the order payrollFigureNames returns them.
    // event only advances after use, so ATEST takes the number after the last figure, or 100 when
    // there are none.
    int event = 100;
    for (const QString& figure : worktime::payrollFigureNames(db))
        worktime::setPayrollEvent(db, figure, event++);
    worktime::setPayrollEvent(db, QStringLiteral("ATEST"), event);
}

} // namespace

int main(int argc, char** argv) {
    int employees = 500;
    // Arguments come in name-value pairs. An unknown name, a missing value, or a value atoi reads
    // as zero or less (a non-number included) prints the usage and exits 2.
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
    // KELDO_ROOT must name the temporary directory before init-db runs, so that the installation
    // it creates is the one the session below opens.
    qputenv("KELDO_ROOT", root.path().toUtf8());
    // The 1e18 start lets the first run's figures win every std::min. both keeps the fastest
    // single run's sum, which can exceed closing + payroll when their best times come from
    // different runs.
    double closing = 1e18, payroll = 1e18, both = 1e18;
    qint64 lines = 0;
    try {
        QString out, err;
        QTextStream o(&out), e(&err);
        if (cli::run({QStringLiteral("init-db")}, o, e) != 0)
            cannot(QStringLiteral("init-db: ") + err);
        cli::VerbSession session;
        db::Database& db = session.dm.database();
        fill(db, employees);
        for (int run = 0; run < kRuns; ++run) {
            QElapsedTimer t;
            t.start();
            const worktime::PeriodClosingResult closed = worktime::closeWorkPeriod(
                db, {kTo, std::nullopt, QStringLiteral("bench"), true, {}});
            const double closeMs = double(t.nsecsElapsed()) / 1e6;
            if (!closed.closed)
                cannot(QStringLiteral("the period was not closed"));
            exchange::PayrollJob job;
            job.from = kFrom;
            job.to = kTo;
            job.fileName = root.filePath(QStringLiteral("folha.txt"));
            t.restart();
            const exchange::PayrollResult r = exchange::exportPayroll(session.dm, job);
            const double payrollMs = double(t.nsecsElapsed()) / 1e6;
            // File size must equal lines × (kLineSize + 2) bytes, so every line has the fixed
            // width. Too few employees or lines, or a size mismatch, is a could-not-measure exit
            // rather than a FAIL.
            if (r.employees != employees || r.lines < 2 * employees ||
                QFileInfo(r.fileName).size() != r.lines * (exchange::payroll_fixed::kLineSize + 2))
                cannot(
                    QStringLiteral("%1 employees, %2 lines written").arg(r.employees).arg(r.lines));
            lines = r.lines;
            closing = std::min(closing, closeMs);
            payroll = std::min(payroll, payrollMs);
            both = std::min(both, closeMs + payrollMs);
            // Reopening from kFrom undoes the closing so the next run closes the same month again.
            // It runs after both readings, so it is not timed.
            worktime::reopenWorkPeriod(
                db, {kFrom, std::nullopt, QStringLiteral("bench"), QStringLiteral("bench")});
        }
    } catch (const db::DbError& e) {
        cannot(e.text());
    } catch (const worktime::ScheduleError& e) {
        cannot(e.text());
    } catch (const exchange::ExchangeError& e) {
        cannot(e.text());
    }
    // Only the best combined run decides PASS. The separate closing and payroll bests are printed
    // for information.
    const bool ok = both < kLimitMs;
    std::printf("month closing and payroll file, %d employees, 31 days: closing %.1f ms, payroll "
                "file %.1f ms (%lld lines), both %.1f ms (limit %.0f)\n%s\n",
                employees, closing, payroll, (long long)lines, both, kLimitMs,
                ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
