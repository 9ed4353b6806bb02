// A message for every employee over a month: 5,000 employees × 31 days
// (155,000 mens rows) written by the function the window "Mensagens" calls,
// in under 10 s, into an empty mens and again over the rows of the first
// run (each replaced).
//
//   bench_messages [--rounds N] [--employees N]
//
// The installation is the database benchmarks' (bench/db/installation.h),
// without punches; it is generated once and reused, its mens emptied before
// each round.
#include "../db/installation.h"
#include "db/data_module.h"
#include "db/database.h"
#include "registry/messages.h"

#include <QCoreApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <vector>

namespace {

using namespace keldo;
using Clock = std::chrono::steady_clock;

constexpr double kLimitSeconds = 10;
constexpr int kDays = 31;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    int rounds = 3;
    int employees = 5'000;
    for (int i = 1; i < argc; i += 2) {
        const int v = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (!std::strcmp(argv[i], "--rounds") && v > 0)
            rounds = v;
        else if (!std::strcmp(argv[i], "--employees") && v > 0)
            employees = v;
        else {
            std::fprintf(stderr, "usage: %s [--rounds N] [--employees N]\n", argv[0]);
            return 2;
        }
    }
    try {
        const bench::InstallationSize size{0, employees};
        const auto root = bench::cachedRoot(size);
        bench::prepareInstallation(root, size);
        bench::useRoot(root);
        platform::EngineConfig engine;
        auto dm = bench::bindDataModule(engine);
        const qint64 expected = qint64(employees) * kDays;
        registry::MessageJob job{QString(), QDate(2024, 1, 1), QDate(2024, 1, kDays),
                                 QStringLiteral("Reunião geral às 9h\nsala 2")};
        std::vector<double> fresh, replaced;
        for (int r = 0; r < rounds; ++r) {
            dm->database().exec(QStringLiteral("DELETE FROM mens"));
            for (auto* times : {&fresh, &replaced}) {
                const auto start = Clock::now();
                const qint64 n = registry::writeMessages(*dm, job);
                times->push_back(std::chrono::duration<double>(Clock::now() - start).count());
                if (n != expected || dm->database()
                                             .scalar(QStringLiteral("SELECT count(*) FROM mens"))
                                             .toLongLong() != expected)
                    throw std::runtime_error("mens does not hold one row per employee and day");
            }
        }
        dm->database().exec(QStringLiteral("DELETE FROM mens"));
        const double a = median(fresh), b = median(replaced);
        std::printf("messages for %d employees x %d days (%lld rows): new %.2f s, replaced %.2f s "
                    "(median of %d)\n",
                    employees, kDays, static_cast<long long>(expected), a, b, rounds);
        const bool ok = std::max(a, b) < kLimitSeconds;
        std::printf("%s under %.0f s\n", ok ? "PASS" : "FAIL", kLimitSeconds);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "bench_messages: %s\n", e.what());
        return 1;
    }
}
