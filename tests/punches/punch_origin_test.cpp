// The origin of punches on a real database: two corrections with their
// reasons, a clock's AFD, and the collector's clock configured or not; and
// the replay of audit rows when an operator takes back what was done.
#include "db/database.h"
#include "punches/imported_punches.h"
#include "punches/punch_maintenance.h"
#include "punches/punch_origin.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::punches;

namespace {

const QDate kDay(2026, 3, 10);
const QDate kNext(2026, 3, 11);

class PunchOriginTest : public ::testing::Test {
protected:
    void SetUp() override {
        tdb->exec("insert into funciona (matricula, nome) values ('1001', 'Ana')");
        for (const char* h : {"08:00:00", "12:00:00", "13:00:00", "17:00:00"})
            tdb->exec("insert into registro (matricula, data, hora) values ('1001', ?, ?)",
                      {kDay, QTime::fromString(h, "HH:mm:ss")});
    }
    void save(const QDate& d, const QStringList& cells, const QString& reason) {
        PunchSaveJob job;
        job.previewed = readPunchPeriod(tdb.db(), "1001", d, d);
        job.operatorLogin = "ana";
        job.reason = reason;
        job.edited = {{d, cells}};
        savePunches(tdb.db(), job);
    }
    keldo::testing::TestDatabase tdb;
};

const RepIdentity kClock{"00004000040000404", "12345678000195", RepType::RepP};
const RepIdentity kCollector{"99999999999999999", "", RepType::RepC};

TEST_F(PunchOriginTest, CorrectionsAndImportedClock) {
    save(kDay, {"08:00", "12:30", "13:00", "17:00"}, "relógio adiantado");
    save(kDay, {"08:00", "12:30", "13:00", "17:00", "18:00"}, "hora extra autorizada");
    {
        ImportedPunchWriter w(tdb.db(), kClock, "AFD.txt", QDateTime::currentDateTime());
        w.add({7, "1001", kNext, QTime(7, 58)});
        w.commit();
    }

    for (const std::optional<RepIdentity>& collector :
         {std::optional<RepIdentity>(), std::optional<RepIdentity>(kCollector)}) {
        const PunchOrigins o = PunchOrigins::read(tdb.db(), kDay, kNext, collector);
        const MarkSource recorded = collector ? MarkSource::Original : MarkSource::Other;

        EXPECT_EQ(o.of("1001", kDay, 8 * 60).source, recorded);
        EXPECT_EQ(o.of("1001", kDay, 8 * 60).rep.has_value(), collector.has_value());
        const MarkOrigin typed = o.of("1001", kDay, 12 * 60 + 30);
        EXPECT_EQ(typed.source, MarkSource::Included);
        EXPECT_EQ(typed.reason, "relógio adiantado");
        EXPECT_FALSE(typed.rep);
        EXPECT_EQ(o.of("1001", kDay, 18 * 60).reason, "hora extra autorizada");

        // The clock of the AFD, reached as the day calculation gives a mark
        // of the next date.
        const MarkOrigin afd = o.of("1001", kDay, 24 * 60 + 7 * 60 + 58);
        EXPECT_EQ(afd.source, MarkSource::Original);
        ASSERT_TRUE(afd.rep);
        EXPECT_EQ(afd.rep->number, kClock.number);
        EXPECT_EQ(afd.rep->type, RepType::RepP);

        const QList<DisregardedPunch> gone = o.disregarded("1001");
        ASSERT_EQ(gone.size(), 1);
        EXPECT_EQ(gone[0].day, kDay);
        EXPECT_EQ(gone[0].minute, 12 * 60);
        EXPECT_EQ(gone[0].reason, "relógio adiantado");
        EXPECT_EQ(gone[0].origin.source, recorded);
        EXPECT_TRUE(o.disregarded("2002").isEmpty());
    }
    // One employee only, and a period without the corrected day.
    EXPECT_TRUE(
        PunchOrigins::read(tdb.db(), kNext, kNext, {}, "1001").disregarded("1001").isEmpty());
    EXPECT_EQ(PunchOrigins::read(tdb.db(), kDay, kDay, {}, "2002").of("1001", kDay, 750).source,
              MarkSource::Other);
}

// Audit rows replayed in order: what an operator takes back leaves no mark,
// and the seconds of a stored punch do not make a correction of it.
TEST(PunchOriginReplay, TakingBack) {
    struct Case {
        const char* name;
        QList<std::pair<const char*, const char*>> rows; // before, after
        QList<int> included, disregarded;
    };
    const QList<Case> cases = {
        {"typed then removed", {{"08:00", "08:00 12:00"}, {"08:00 12:00", "08:00"}}, {}, {}},
        {"removed then put back", {{"08:00 12:00", "08:00"}, {"08:00", "08:00 12:00"}}, {}, {}},
        {"seconds dropped", {{"08:00:31 12:00", "08:00 12:00"}}, {}, {}},
        {"moved twice", {{"12:00", "12:10"}, {"12:10", "12:20"}}, {12 * 60 + 20}, {12 * 60}},
        {"same minute twice", {{"12:00:10 12:00:50", "12:00"}}, {}, {12 * 60}},
    };
    for (const Case& c : cases) {
        PunchOrigins o;
        for (const auto& [before, after] : c.rows) {
            AuditEntry e;
            e.operation = kAuditPunchMaintenance;
            e.table = "registro";
            e.matricula = "1";
            e.day = kDay;
            e.before = before;
            e.after = after;
            e.reason = "r";
            o.addAudit(e);
        }
        QList<int> included, disregarded;
        for (int m = 0; m < 24 * 60; ++m)
            if (o.of("1", kDay, m).source == MarkSource::Included)
                included << m;
        for (const DisregardedPunch& d : o.disregarded("1"))
            disregarded << d.minute;
        EXPECT_EQ(included, c.included) << c.name;
        EXPECT_EQ(disregarded, c.disregarded) << c.name;
    }

    // A row from before corrections asked for a reason.
    PunchOrigins o;
    AuditEntry e;
    e.operation = kAuditPunchMaintenance;
    e.table = "registro";
    e.matricula = "1";
    e.day = kDay;
    e.at = QDateTime(QDate(2025, 7, 1), QTime(9, 0));
    e.login = "bia";
    e.after = "17:00";
    o.addAudit(e);
    EXPECT_EQ(o.of("1", kDay, 17 * 60).reason,
              "Alteração feita por bia em 01/07/2025, sem motivo registrado");
}

} // namespace
