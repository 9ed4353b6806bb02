// The time card of 50 and of 500 employees over 31 days (four punches a
// working day), built and written to PDF. PASS when 500 employees take
// under 5 s, their cost per employee-day is within 1.3 times that of 50
// employees, and the process's peak memory stays under 300 MB. Each size
// gets an installation of its own, made by keldoctl init-db in a temporary
// KELDO_ROOT; the best of three runs counts. Exits 1 when a target fails.
#include "cli/keldoctl.h"
#include "db/data_module.h"
#include "db/database.h"
#include "punches/time_card.h"
#include "ui/report_pages.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <cstdio>
#include <sys/resource.h>

using namespace keldo;

namespace {

constexpr int kDays = 31;
constexpr double kLimitMs = 5000, kRatioLimit = 1.3, kMemoryLimitMb = 300;
const QDate kFrom(2026, 3, 1);

double bestMs(int employees) {
    QTemporaryDir root;
    qputenv("KELDO_ROOT", root.path().toUtf8());
    QString out, err;
    QTextStream o(&out), e(&err);
    if (cli::run({QStringLiteral("init-db")}, o, e) != 0) {
        std::fprintf(stderr, "init-db: %s\n", qPrintable(err));
        std::exit(2);
    }
    cli::VerbSession session;
    db::Database& db = session.dm.database();
    db.begin();
    for (int i = 0; i < employees; ++i) {
        const QString m = QString::number(100000 + i);
        db.exec(QStringLiteral("insert into funciona (matricula, nome, empresa, codigo) values "
                               "(?, ?, 1, ?)"),
                {m, QStringLiteral("Colaborador %1").arg(i), m});
        for (int d = 0; d < kDays; ++d) {
            const QDate day = kFrom.addDays(d);
            if (day.dayOfWeek() > 5)
                continue;
            for (QTime t : {QTime(8, 0), QTime(12, 0), QTime(13, 0), QTime(17, 0)})
                db.execPrepared(QStringLiteral("insert into registro (matricula, data, hora) "
                                               "values (?, ?, ?)"),
                                {m, day, t.addSecs(60 * (i % 7))})
                    .finish();
        }
    }
    db.commit();
    double best = 1e18;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer t;
        t.start();
        punches::TimeCardJob job;
        job.fromText = kFrom.toString(QStringLiteral("dd/MM/yyyy"));
        job.toText = kFrom.addDays(kDays - 1).toString(QStringLiteral("dd/MM/yyyy"));
        const int pages = ui::writeReportPdf(punches::TimeCardReport(session.dm, job),
                                             root.filePath(QStringLiteral("cartao.pdf")));
        best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        if (pages != employees) {
            std::fprintf(stderr, "%d pages for %d employees\n", pages, employees);
            std::exit(2);
        }
    }
    return best;
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    const double small = bestMs(50), large = bestMs(500);
    const double ratio = (large / (500.0 * kDays)) / (small / (50.0 * kDays));
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double peakMb = u.ru_maxrss / 1024.0;
    const bool ok = large < kLimitMs && ratio <= kRatioLimit && peakMb < kMemoryLimitMb;
    std::printf("time card, 31 days: 50 employees %.0f ms, 500 employees %.0f ms (limit %.0f), "
                "per employee-day ratio %.2f (limit %.1f), peak memory %.0f MB (limit %.0f)\n%s\n",
                small, large, kLimitMs, ratio, kRatioLimit, peakMb, kMemoryLimitMb,
                ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
