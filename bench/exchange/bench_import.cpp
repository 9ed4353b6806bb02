// The employee import of a large list.
//
// Writes a list of 200,000 employees in the employee export's layout
// (matricula 1-20, code 21-40, name 41-110, CR LF), then imports it into an
// empty delivered database through the same function the import window and
// keldoctl call, a fresh installation each round. PASS when the median round
// stays under 10 s. Exits 1 when the target fails, 2 when it could not
// measure.
//
//   bench_import [--employees N] [--rounds N]
#include "../db/installation.h"
#include "db/data_module.h"
#include "db/database.h"
#include "db/location.h"
#include "exchange/employee_exchange.h"
#include "platform/engine_config.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sys/resource.h>
#include <vector>

using namespace keldo;

namespace {

constexpr double kTimeLimitMs = 10'000;

bool writeList(const QString& file, int employees) {
    QFile f(file);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    QByteArray line;
    for (int i = 1; i <= employees; ++i) {
        line = QByteArray::number(i).leftJustified(20, ' ') +
               ("C" + QByteArray::number(i)).leftJustified(20, ' ') +
               ("Colaboradora Conceição " + QString::number(i).toLatin1()).leftJustified(70, ' ') +
               "\r\n";
        if (f.write(line) != line.size())
            return false;
    }
    return f.flush();
}

// One import into a fresh installation; its time in milliseconds, or -1.
double importOnce(const QString& list, int employees) {
    QTemporaryDir root;
    bench::useRoot(root.path().toStdString());
    platform::EngineConfig engine;
    db::ensureRunAlias(engine);
    db::createAliasDatabase(engine, nullptr);
    const std::unique_ptr<db::TDDados> dm = bench::bindDataModule(engine);
    exchange::ImportColumns columns;
    columns.posMat = 1;
    columns.tamMat = 20;
    columns.posCod = 21;
    columns.tamCod = 20;
    columns.posNome = 41;
    columns.tamNome = 70;
    QElapsedTimer t;
    t.start();
    const int added = exchange::importEmployees(*dm, columns, list);
    const double ms = double(t.nsecsElapsed()) / 1e6;
    const int stored =
        dm->database().scalar(QStringLiteral("SELECT count(*) FROM funciona")).toInt();
    if (added != employees || stored != employees) {
        std::fprintf(stderr, "imported %d, stored %d of %d\n", added, stored, employees);
        return -1;
    }
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int employees = 200'000, rounds = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        const int n = std::atoi(argv[i + 1]);
        if (std::strcmp(argv[i], "--employees") == 0 && n > 0)
            employees = n;
        else if (std::strcmp(argv[i], "--rounds") == 0 && n > 0)
            rounds = n;
        else {
            std::fprintf(stderr, "usage: bench_import [--employees N] [--rounds N]\n");
            return 2;
        }
    }
    QTemporaryDir work;
    const QString list = work.filePath(QStringLiteral("colaboradores.txt"));
    if (!writeList(list, employees)) {
        std::fprintf(stderr, "could not write %s\n", qPrintable(list));
        return 2;
    }
    std::vector<double> times;
    try {
        for (int r = 0; r < rounds; ++r) {
            const double ms = importOnce(list, employees);
            if (ms < 0)
                return 2;
            times.push_back(ms);
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    std::sort(times.begin(), times.end());
    const double med = times[times.size() / 2];
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    std::printf("bench_import: %d employees imported into an empty registry\n", employees);
    std::printf("  median %.1f ms (%.0f employees/s), slowest %.1f ms, peak memory %.1f MB\n", med,
                employees / (med / 1000), times.back(), usage.ru_maxrss / 1000.0);
    const bool pass = med < kTimeLimitMs;
    std::printf("%s: median under %.0f ms\n", pass ? "PASS" : "FAIL", kTimeLimitMs);
    return pass ? 0 : 1;
}
