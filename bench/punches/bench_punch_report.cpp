// The punch report ("Batidas") of every employee over the period its window
// offers (the last 30 days up to the installation's last working day),
// built and written to PDF, on the installation of 5,000 employees and
// 2,000,000 punches that the database benchmarks share (see
// bench/db/installation.h). PASS when the best of three runs takes under
// 10 s and the process's peak memory stays under 300 MB. The installation
// is prepared in a child process, so its generation counts neither in time
// nor in memory. Exits 1 when a target fails, 2 when it could not measure.
//
//   bench_punch_report [--punches N] [--employees N]
#include "../db/installation.h"

#include "db/data_module.h"
#include "db/database.h"
#include "punches/reports.h"
#include "ui/report_pages.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace keldo;

namespace {

constexpr double kLimitMs = 10000, kMemoryLimitMb = 300;
// The last working day of the shared installations' punches.
const QDate kTo(2026, 6, 30);
const QDate kFrom = kTo.addDays(-30);

// Generating two million punches takes minutes and hundreds of megabytes;
// a child of its own keeps both out of the figures.
bool prepareInChild(const bench::InstallationSize& size, int argc, char** argv) {
    const pid_t pid = fork();
    if (pid < 0)
        return false;
    if (pid == 0) {
        QCoreApplication app(argc, argv);
        try {
            bench::prepareInstallation(bench::cachedRoot(size), size);
        } catch (const std::exception& e) {
            std::fprintf(stderr, "cannot prepare the installation: %s\n", e.what());
            _exit(2);
        }
        _exit(0);
    }
    int status = 0;
    return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

} // namespace

int main(int argc, char** argv) {
    bench::InstallationSize size{2'000'000, 5'000};
    for (int i = 1; i + 1 < argc; i += 2) {
        const long v = std::atol(argv[i + 1]);
        if (!std::strcmp(argv[i], "--punches") && v > 0)
            size.punches = v;
        else if (!std::strcmp(argv[i], "--employees") && v > 0)
            size.employees = int(v);
        else {
            std::fprintf(stderr, "usage: %s [--punches N] [--employees N]\n", argv[0]);
            return 2;
        }
    }
    if (!prepareInChild(size, argc, argv))
        return 2;
    bench::useRoot(bench::cachedRoot(size));

    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTemporaryDir out;
    double best = 1e18;
    int pages = 0;
    qint64 rows = 0;
    try {
        platform::EngineConfig engine;
        auto dm = bench::bindDataModule(engine);
        rows = dm->database()
                   .scalar(QStringLiteral("select count(*) from registro where data between ? "
                                          "and ?"),
                           {kFrom, kTo})
                   .toLongLong();
        for (int run = 0; run < 3; ++run) {
            QElapsedTimer t;
            t.start();
            pages = ui::writeReportPdf(punches::PunchReport(*dm, kFrom, kTo),
                                       out.filePath(QStringLiteral("batidas.pdf")));
            best = std::min(best, double(t.nsecsElapsed()) / 1e6);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "the report failed: %s\n", e.what());
        return 2;
    }
    if (rows == 0 || pages < 2) {
        std::fprintf(stderr, "%d pages for %lld punches: nothing was measured\n", pages,
                     (long long)rows);
        return 2;
    }
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    const double peakMb = u.ru_maxrss / 1024.0;
    const bool ok = best < kLimitMs && peakMb < kMemoryLimitMb;
    std::printf("punch report %s to %s: %d employees, %lld of %lld punches, %d pages: best of 3 "
                "%.0f ms (limit %.0f), peak memory %.0f MB (limit %.0f)\n%s\n",
                qPrintable(kFrom.toString(QStringLiteral("dd/MM/yyyy"))),
                qPrintable(kTo.toString(QStringLiteral("dd/MM/yyyy"))), size.employees,
                (long long)rows, (long long)size.punches, pages, best, kLimitMs, peakMb,
                kMemoryLimitMb, ok ? "PASS" : "FAIL");
    return ok ? 0 : 1;
}
