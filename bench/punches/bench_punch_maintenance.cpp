// Punch maintenance of one employee over 366 days with 4 punches a day, in a
// registro of 20,000 and of 2,000,000 rows: the preview (the period read and
// the working table filled, as "&Pré-visualizar" does) or the save (every day
// changed, each with its audit row, as "&Grava" does), chosen at build time
// (KELDO_BENCH_SAVE). Targets: the large median under 300 ms and at most 1.5
// times the small one.
//
// Each run puts the employee's punches in first and takes them out again
// afterwards, both untimed, so the cached installations keep their rows.
#include "../db/harness.h"
#include "db/data_module.h"
#include "db/database.h"
#include "db/dataset.h"
#include "db/schema.h"
#include "punches/punch_maintenance.h"

#include <QElapsedTimer>
#include <stdexcept>

using namespace keldo;

namespace {

const QString kMatricula = QStringLiteral("BENCH-PONTOS");
// Inside the generated installations' two years, among other punches.
const QDate kFrom(2025, 7, 1);
const QDate kTo = kFrom.addDays(365);
const char* const kHours[] = {"08:00", "12:00", "13:00", "17:30"};

struct Session {
    platform::EngineConfig engine;
    std::unique_ptr<db::TDDados> dm = bench::bindDataModule(engine);
    std::unique_ptr<db::Database> work = punches::openWorkTableDatabase();
    db::Table tempman;
    Session() { tempman.setDatabase(work.get()); }
};

void putPunches(db::Database& db) {
    db.begin();
    for (QDate d = kFrom; d <= kTo; d = d.addDays(1))
        for (const char* h : kHours)
            db.execPrepared(QStringLiteral("INSERT INTO registro (matricula, data, hora) "
                                           "VALUES (?, ?, ?)"),
                            {kMatricula, d, QTime::fromString(QString::fromLatin1(h), "HH:mm")})
                .finish();
    db.commit();
}

void takePunches(db::Database& db) {
    db.begin();
    db.exec(QStringLiteral("DELETE FROM registro WHERE matricula = ?"), {kMatricula});
    db.exec(QStringLiteral("DELETE FROM %1 WHERE matricula = ?").arg(db::kAuditTable),
            {kMatricula});
    db.commit();
}

double measureOnce() {
    static Session s;
    db::Database& db = s.dm->database();
    putPunches(db);
    QElapsedTimer t;
    double ms = 0;
    try {
#ifdef KELDO_BENCH_SAVE
        const punches::PunchPeriod p = punches::readPunchPeriod(db, kMatricula, kFrom, kTo);
        punches::PunchSaveJob job;
        job.previewed = p;
        job.operatorLogin = QStringLiteral("bench");
        job.reason = QStringLiteral("correção da saída");
        for (const punches::PunchDay& d : p.days) {
            QStringList cells = d.shown;
            cells[3] = QStringLiteral("17:31"); // the way out corrected, every day
            job.edited << punches::DayCells{d.day, cells};
        }
        t.start();
        const punches::PunchSaveResult r = punches::savePunches(db, job);
        ms = double(t.nsecsElapsed()) / 1e6;
        if (r.changedDays != 366 || r.inserted != 366 || r.removed != 366)
            throw std::runtime_error("the save did not change every day's last punch");
#else
        t.start();
        const punches::PunchPeriod p = punches::readPunchPeriod(db, kMatricula, kFrom, kTo);
        punches::fillWorkTable(s.tempman, p);
        ms = double(t.nsecsElapsed()) / 1e6;
        s.tempman.close();
        if (p.days.size() != 366 || p.days[0].shown.size() != 4)
            throw std::runtime_error("the preview did not read every punch");
#endif
    } catch (...) {
        takePunches(db);
        throw;
    }
    takePunches(db);
    return ms;
}

} // namespace

int main(int argc, char** argv) {
    bench::Comparison c;
#ifdef KELDO_BENCH_SAVE
    c.title = "Punch maintenance save: 366 days of one employee changed, with their audit rows";
#else
    c.title = "Punch maintenance preview: 366 days of one employee, 4 punches a day, into tempman";
#endif
    c.measureOnce = measureOnce;
    c.ratioLimit = 1.5;
    c.timeLimitMs = 300;
    return bench::benchMain(argc, argv, c);
}
