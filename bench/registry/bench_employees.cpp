// The employee windows stay as quick with 50,000 employees as with 500:
// opening "Colaboradores" (built, its photo decoded, painted) under 200 ms,
// and each keystroke in the employee search moving tbFuncs (and repainting
// its grid) under 20 ms, both within 1.5 times the figure with 500
// employees. A 12-megapixel camera JPEG decodes at the photo box's size in
// under 100 ms.
//
//   bench_employees [--runs N]
//
// The installations are the database benchmarks' (bench/db/installation.h),
// without punches; each is generated once and reused.
#include "../db/installation.h"
#include "db/database.h"
#include "registry/TfmFuncs.h"
#include "registry/TfmListaUser.h"
#include "registry/employee_photo.h"

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRandomGenerator>
#include <QTemporaryDir>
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

// Every time limit applies to the kLarge figures, and kRatioLimit to kLarge medians over kSmall
// medians.
constexpr int kSmall = 500;
constexpr int kLarge = 50'000;
constexpr double kKeystrokeLimitMs = 20;
constexpr double kOpenLimitMs = 200;
constexpr double kDecodeLimitMs = 100;
constexpr double kRatioLimit = 1.5;

double msSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// Takes the vector by value so sorting leaves the caller's samples untouched. With an even count
// it returns the upper middle value (index 2 of four); an empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

double worst(const std::vector<double>& v) {
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

// Case and accents aside, as the name index compares.
QString folded(const QString& s) {
    // NFD splits an accented letter into its base and a non-spacing mark, which the loop drops.
    // "Ção" becomes "Cao", and case folding then gives "cao".
    QString out;
    for (const QChar c : s.normalized(QString::NormalizationForm_D))
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out.toCaseFolded();
}

// Per-run milliseconds for one installation size. The warm-up run is never stored, so each vector
// ends with runs samples per measured item.
struct Figures {
    std::vector<double> open;
    std::vector<double> keystrokes;
};

// Names to type, spread over the name order, as stored.
QStringList sampleNames(db::TDDados& dm, int employees) {
    // Six rows at employees × i / 7 in the table's current order, e.g. 71, 142, 214, 285, 357 and
    // 428 of 500. Each name is cut to its first eight characters to be typed as a prefix.
    QStringList names;
    db::SideCursor side(*dm.tbFuncs);
    const int field = dm.tbFuncs->fieldIndex(QStringLiteral("nome"));
    for (int i = 1; i <= 6; ++i)
        for (const db::Row& r : side.at(employees * i / 7, 1))
            names << r.values.value(field).toString().left(8);
    return names;
}

Figures measure(int employees, int runs, const QString& photoFolder, const QString& photoName) {
    // The punch count is 0, so the installation holds employees only.
    const bench::InstallationSize size{0, employees};
    const auto root = bench::cachedRoot(size);
    bench::prepareInstallation(root, size);
    bench::useRoot(root);
    platform::EngineConfig engine;
    auto dm = bench::bindDataModule(engine);
    dm->session().photoFolder = photoFolder;
    dm->openSessionTables();
    // Every employee shows the camera photo: the window decodes it at open.
    dm->database().exec(QStringLiteral("UPDATE funciona SET imagem = ?"), {photoName});
    // Refreshed so tbFuncs sees the imagem just written straight through the database.
    dm->tbFuncs->refresh();

    Figures f;
    // Runs from 0 to runs inclusive: run 0 is a warm-up whose time is dropped.
    for (int run = 0; run <= runs; ++run) {
        // Each opening starts from the same index and first record, so every run builds the same
        // window state.
        dm->tbFuncs->setIndexFieldNames(QStringLiteral("matricula"));
        dm->tbFuncs->first();
        const auto start = Clock::now();
        {
            registry::TfmFuncs w(*dm);
            // grab renders the window into a pixmap, so the time covers painting as well as
            // construction. The time is taken before the block ends, which leaves the window's
            // destruction out.
            const QPixmap painted = w.grab();
            if (painted.isNull())
                throw std::runtime_error("the employee window did not paint");
            if (run > 0)
                f.open.push_back(msSince(start));
        }
    }

    const QStringList names = sampleNames(*dm, employees);
    registry::TfmListaUser search(*dm);
    search.show();
    auto* edit = search.findChild<QLineEdit*>(QStringLiteral("Edit1"));
    auto* grid = search.findChild<QWidget*>(QStringLiteral("DBGrid1"));
    if (!edit || !grid || names.isEmpty())
        throw std::runtime_error("the search dialog has no field or grid");
    for (int run = 0; run <= runs; ++run)
        for (const QString& name : names) {
            // Clearing and draining events before each name keeps the clear's own updates out of
            // the first keystroke's time.
            edit->clear();
            QApplication::processEvents();
            for (const QChar c : name) {
                const auto start = Clock::now();
                // As the keyboard sends it; accented letters have no key code.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(c));
                QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(c));
                QApplication::sendEvent(edit, &press);
                QApplication::sendEvent(edit, &release);
                // repaint paints at once rather than scheduling an update, so the grid's redraw
                // falls inside the measured interval.
                grid->repaint();
                const double ms = msSince(start);
                if (run > 0)
                    f.keystrokes.push_back(ms);
            }
            const QString reached = dm->tbFuncs->fieldByName(QStringLiteral("nome")).asString();
            // Both sides are folded because the typed prefix and the stored name may differ in
            // case or accents. The check confirms that tbFuncs moved to a matching employee.
            if (!folded(reached).startsWith(folded(name)))
                throw std::runtime_error("the search did not reach the typed name");
        }
    search.close();
    return f;
}

// A photograph-like 12-megapixel picture: smooth shading with sensor noise,
// which is what makes a camera JPEG costly to decode.
QString cameraPhoto(const QString& folder) {
    QImage img(4000, 3000, QImage::Format_RGB32);
    // A fixed seed gives the same picture, file and decode cost on every run. The noise n (0 to
    // 23) is added to each gradient and wrapped by & 0xff. At x = 3999 red is 254 + n, so n = 23
    // gives 277 & 0xff = 21.
    QRandomGenerator rng(12);
    for (int y = 0; y < img.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x) {
            const int n = int(rng.bounded(24));
            line[x] = qRgb((x * 255 / 4000 + n) & 0xff, (y * 255 / 3000 + n) & 0xff,
                           ((x + y) * 255 / 7000 + n) & 0xff);
        }
    }
    const QString file = QDir(folder).filePath(QStringLiteral("camera.jpg"));
    if (!img.save(file, "JPG", 92))
        throw std::runtime_error("cannot write the test photo");
    return file;
}

bool target(const char* what, bool ok) {
    std::printf("%s %s\n", ok ? "PASS" : "FAIL", what);
    return ok;
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    int runs = 5;
    for (int i = 1; i < argc; i += 2) {
        // A flag given without a value reads as 0 and fails the check, so it prints the usage.
        const int v = i + 1 < argc ? std::atoi(argv[i + 1]) : 0;
        if (!std::strcmp(argv[i], "--runs") && v > 0)
            runs = v;
        else {
            std::fprintf(stderr, "usage: %s [--runs N]\n", argv[0]);
            return 2;
        }
    }
    try {
        QTemporaryDir photos;
        const QString file = cameraPhoto(photos.path());
        std::vector<double> scaled, whole;
        for (int run = 0; run <= runs; ++run) {
            auto start = Clock::now();
            // The box-sized decode and a full QImage decode of the same file are timed back to
            // back. Only the box-sized median has a target; the full figure is printed beside it.
            const QImage img =
                registry::decodePhoto(file, QSize(registry::kPhotoWidth, registry::kPhotoHeight));
            const double ms = msSince(start);
            start = Clock::now();
            const QImage full(file);
            const double fullMs = msSince(start);
            if (img.isNull() || full.size() != QSize(4000, 3000))
                throw std::runtime_error("the test photo did not decode");
            if (run > 0) {
                scaled.push_back(ms);
                whole.push_back(fullMs);
            }
        }
        std::printf("12-megapixel JPEG: at the box's size %.1f ms (median of %d), whole %.1f ms\n",
                    median(scaled), runs, median(whole));

        const Figures small =
            measure(kSmall, runs, photos.path() + QLatin1Char('/'), QStringLiteral("camera.jpg"));
        const Figures large =
            measure(kLarge, runs, photos.path() + QLatin1Char('/'), QStringLiteral("camera.jpg"));
        for (const auto& [n, f] : {std::pair{kSmall, &small}, std::pair{kLarge, &large}})
            std::printf("%6d employees: open TfmFuncs %.1f ms (median, slowest %.1f); "
                        "keystroke %.2f ms (median of %zu, slowest %.1f)\n",
                        n, median(f->open), worst(f->open), median(f->keystrokes),
                        f->keystrokes.size(), worst(f->keystrokes));
        const double openRatio = median(large.open) / median(small.open);
        const double keyRatio = median(large.keystrokes) / median(small.keystrokes);
        std::printf("ratios 50,000 / 500: open %.2f, keystroke %.2f\n", openRatio, keyRatio);
        // Uses &= rather than && so that every target prints its PASS or FAIL line, even after an
        // earlier target has failed.
        bool ok = true;
        ok &=
            target("photo decoded at the box's size under 100 ms", median(scaled) < kDecodeLimitMs);
        ok &= target("opening TfmFuncs with 50,000 employees under 200 ms",
                     median(large.open) < kOpenLimitMs);
        // This target uses the slowest keystroke, while the keystroke ratio below compares
        // medians.
        ok &= target("every keystroke with 50,000 employees under 20 ms",
                     worst(large.keystrokes) < kKeystrokeLimitMs);
        ok &= target("opening within 1.5 times the figure with 500", openRatio <= kRatioLimit);
        ok &= target("keystroke within 1.5 times the figure with 500", keyRatio <= kRatioLimit);
        return ok ? 0 : 1;
    } catch (const std::exception& e) {
        // Setup errors, failed checks or window errors exit 2 (could not measure), distinct from
        // the 1 of a failed target.
        std::fprintf(stderr, "bench_employees: %s\n", e.what());
        return 2;
    }
}
