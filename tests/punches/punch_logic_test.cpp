// The rules of punch maintenance, movement deletion and the audit trail on a
// real database: what a save replaces and what it must keep, and what each
// change leaves in keldo_auditoria.
#include "db/database.h"
#include "db/schema.h"
#include "punches/audit_trail.h"
#include "punches/movement_deletion.h"
#include "punches/punch_maintenance.h"
#include "test_support.h"

#include <gtest/gtest.h>
#include <stdexcept>

using namespace keldo;
using namespace keldo::punches;

namespace {

const QDate kMonday(2026, 3, 2);

class PunchLogic : public ::testing::Test {
protected:
    void punch(const QString& m, const QDate& d, const QString& hora) {
        tdb->exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
                  {m, d, QTime::fromString(hora, hora.size() == 5 ? "HH:mm" : "HH:mm:ss")});
    }
    // The employee's stored times of a day, sorted, "HH:MM:SS".
    QStringList stored(const QString& m, const QDate& d) {
        QSqlQuery q = tdb->exec("select hora from registro where matricula = ? and data = ? "
                                "order by hora",
                                {m, d});
        QStringList out;
        while (q.next())
            out << tdb->dialect()
                       .fromEngine(q.value(0), db::FieldType::Time)
                       .toTime()
                       .toString("HH:mm:ss");
        return out;
    }
    int count(const QString& table) {
        return tdb->scalar(QString("select count(*) from %1").arg(table)).toInt();
    }
    PunchSaveResult save(const PunchPeriod& p, const QList<DayCells>& edits) {
        PunchSaveJob job;
        job.previewed = p;
        job.operatorLogin = "ana";
        job.reason = "correção";
        job.edited = edits;
        return savePunches(tdb.db(), job);
    }
    keldo::testing::TestDatabase tdb;
};

TEST(Weekday, LabelsFollowTheDayOfTheWeek) {
    const char* labels[] = {"Segunda", "Terça", "Quarta", "Quinta", "Sexta", "Sábado", "Domingo"};
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(weekdayLabel(kMonday.addDays(i)), QString::fromUtf8(labels[i]));
    EXPECT_EQ(weekdayLabel(QDate()), "");
}

TEST(CellTime, TextsOfTheMask) {
    struct Case {
        const char* cell;
        const char* minute; // nullptr: dropped
    } cases[] = {{"08:00", "08:00"}, {" 9:05", "09:05"}, {"9:05", "09:05"},  {"23:59", "23:59"},
                 {"25:00", nullptr}, {"12:70", nullptr}, {"  :  ", nullptr}, {"", nullptr},
                 {"  :30", nullptr}, {"12: 5", nullptr}, {"ab:cd", nullptr}, {"24:00", nullptr}};
    for (const Case& c : cases) {
        const std::optional<QTime> t = cellTime(c.cell);
        if (c.minute)
            EXPECT_EQ(t ? t->toString("HH:mm") : QString("none"), c.minute) << c.cell;
        else
            EXPECT_FALSE(t) << c.cell;
    }
}

// One cell per distinct minute, earliest first; the seventh distinct minute
// marks the day without showing; other employees and days stay apart.
TEST_F(PunchLogic, PreviewShowsDistinctMinutesSixADay) {
    for (const char* h :
         {"12:00", "08:00:40", "08:00:10", "09:00", "10:00", "11:00", "13:00", "14:00"})
        punch("0042", kMonday, h);
    punch("0042", kMonday.addDays(1), "07:30");
    punch("00420", kMonday.addDays(1), "07:31");
    const PunchPeriod p = readPunchPeriod(tdb.db(), "0042", kMonday, kMonday.addDays(2));
    ASSERT_EQ(p.days.size(), 3);
    EXPECT_EQ(p.days[0].shown, QStringList({"08:00", "09:00", "10:00", "11:00", "12:00", "13:00"}));
    EXPECT_TRUE(p.days[0].crowded);
    EXPECT_EQ(p.days[1].shown, QStringList({"07:30"}));
    EXPECT_FALSE(p.days[1].crowded);
    EXPECT_TRUE(p.days[2].shown.isEmpty());
    EXPECT_EQ(p.crowdedDays(), 1);
}

// The save replaces what the preview showed and nothing else: the seventh
// punch, a punch the collector stored after the preview, other employees and
// days outside the period all stay; duplicates and seconds of a rewritten
// day collapse to the minute; an invalid or emptied cell removes its punch.
TEST_F(PunchLogic, SaveReplacesOnlyWhatThePreviewShowed) {
    const QDate tue = kMonday.addDays(1);
    for (const char* h : {"08:00", "09:00", "10:00", "11:00", "12:00", "13:00", "18:00"})
        punch("0042", kMonday, h);
    punch("0042", tue, "08:00:30");
    punch("0042", tue, "08:00:30");
    punch("0042", tue, "17:00");
    punch("0042", kMonday.addDays(-1), "08:00");
    punch("0099", kMonday, "08:00");
    const PunchPeriod p = readPunchPeriod(tdb.db(), "0042", kMonday, tue);
    punch("0042", kMonday, "07:58"); // the collector, after the preview

    const PunchSaveResult r =
        save(p, {{kMonday, {"13:00", " 8:05", "25:00", "  :  ", "11:00", "12:00"}},
                 {tue, {"08:00", "17:00", "", "", "", ""}}});
    EXPECT_EQ(stored("0042", kMonday), QStringList({"07:58:00", "08:05:00", "11:00:00", "12:00:00",
                                                    "13:00:00", "18:00:00"}));
    EXPECT_EQ(stored("0042", tue), QStringList({"08:00:00", "17:00:00"}));
    EXPECT_EQ(stored("0042", kMonday.addDays(-1)), QStringList({"08:00:00"}));
    EXPECT_EQ(stored("0099", kMonday), QStringList({"08:00:00"}));
    EXPECT_EQ(r.changedDays, 2);
    EXPECT_EQ(r.nowShown.days[0].shown, QStringList({"08:05", "11:00", "12:00", "13:00"}));
}

// A punch stored after the preview in a minute the grid shows is not the
// grid's to remove; a second save from the same grid replaces what the
// first one wrote.
TEST_F(PunchLogic, LaterPunchInAShownMinuteSurvives) {
    punch("0042", kMonday, "08:00");
    punch("0042", kMonday, "12:00");
    PunchPeriod p = readPunchPeriod(tdb.db(), "0042", kMonday, kMonday);
    punch("0042", kMonday, "12:00:20"); // the collector, after the preview
    PunchSaveResult r = save(p, {{kMonday, {"08:05"}}});
    EXPECT_EQ(stored("0042", kMonday), QStringList({"08:05:00", "12:00:20"}));
    r = save(r.nowShown, {{kMonday, {"08:10"}}});
    EXPECT_EQ(stored("0042", kMonday), QStringList({"08:10:00", "12:00:20"}));
    EXPECT_EQ(r.removed, 1);
}

// Typing a minute that a kept punch already holds does not store it twice.
TEST_F(PunchLogic, SaveDoesNotDuplicateAKeptPunch) {
    for (const char* h : {"08:00", "09:00", "10:00", "11:00", "12:00", "13:00", "18:00"})
        punch("0042", kMonday, h);
    const PunchPeriod p = readPunchPeriod(tdb.db(), "0042", kMonday, kMonday);
    save(p, {{kMonday, {"08:00", "09:00", "10:00", "11:00", "12:00", "18:00"}}});
    EXPECT_EQ(stored("0042", kMonday), QStringList({"08:00:00", "09:00:00", "10:00:00", "11:00:00",
                                                    "12:00:00", "18:00:00"}));
}

TEST_F(PunchLogic, AuditRowsForChangedDaysOnly) {
    const QDate tue = kMonday.addDays(1), wed = kMonday.addDays(2);
    for (const QDate& d : {kMonday, tue, wed})
        for (const char* h : {"08:00", "12:00"})
            punch("0042", d, h);
    PunchPeriod p = readPunchPeriod(tdb.db(), "0042", kMonday, wed);
    QList<DayCells> cells{{kMonday, {"12:00", "08:00", "", "", "", ""}}, // same punches
                          {tue, {"08:00", "12:00", "13:00", "", "", ""}},
                          {wed, {"", "12:00", "", "", "", ""}}};
    const PunchSaveResult r = save(p, cells);
    EXPECT_EQ(r.changedDays, 2);
    const QList<AuditEntry> a =
        readAudit(tdb.db(), QDate::currentDate(), QDate::currentDate(), "0042");
    ASSERT_EQ(a.size(), 2);
    EXPECT_EQ(a[0].day, tue);
    EXPECT_EQ(a[0].before, "08:00 12:00");
    EXPECT_EQ(a[0].after, "08:00 12:00 13:00");
    EXPECT_EQ(a[0].login, "ana");
    EXPECT_EQ(a[0].operation, QString::fromUtf8(kAuditPunchMaintenance));
    EXPECT_EQ(a[1].day, wed);
    EXPECT_EQ(a[1].before, "08:00 12:00");
    EXPECT_EQ(a[1].after, "12:00");
    EXPECT_TRUE(auditLine(a[0]).contains("0042 03/03/2026 | antes: 08:00 12:00 | depois: "
                                         "08:00 12:00 13:00"))
        << auditLine(a[0]).toStdString();

    // Saving the same grid again changes nothing and records nothing.
    p = readPunchPeriod(tdb.db(), "0042", kMonday, wed);
    EXPECT_EQ(save(p, cells).changedDays, 0);
    EXPECT_EQ(count(db::kAuditTable), 2);
}

// A failure part-way, in the work or in the audit write, leaves registro as
// it was before the save.
TEST_F(PunchLogic, FailedSaveLeavesRegistroAsBefore) {
    for (int i = 0; i < 3; ++i)
        punch("0042", kMonday.addDays(i), "08:00");
    const PunchPeriod p = readPunchPeriod(tdb.db(), "0042", kMonday, kMonday.addDays(2));
    QList<DayCells> cells;
    for (int i = 0; i < 3; ++i)
        cells << DayCells{kMonday.addDays(i), {"09:00"}};

    PunchSaveJob job{p, "ana", "correção", cells, [](int done, int) {
                         if (done == 2)
                             throw keldo::db::DbError("falha simulada");
                     }};
    EXPECT_THROW(savePunches(tdb.db(), job), keldo::db::DbError);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored("0042", kMonday.addDays(i)), QStringList({"08:00:00"})) << i;
    EXPECT_EQ(count(db::kAuditTable), 0);

    tdb->exec(QString("drop table %1").arg(db::kAuditTable));
    EXPECT_THROW(save(p, cells), keldo::db::DbError);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(stored("0042", kMonday.addDays(i)), QStringList({"08:00:00"})) << i;
    EXPECT_FALSE(tdb->inTransaction());
}

TEST_F(PunchLogic, SaveRefusesADayOutsideThePreview) {
    const PunchPeriod p = readPunchPeriod(tdb.db(), "0042", kMonday, kMonday);
    EXPECT_THROW(save(p, {{kMonday.addDays(1), {"08:00"}}}), std::invalid_argument);
}

// Rows on the limit day go in all three tables, the next day's stay, the
// anomalies stay whatever their date; each table's count is audited.
TEST_F(PunchLogic, MovementDeletionUpToTheLimitDay) {
    const QDate limit = kMonday;
    for (const QDate& d : {limit.addDays(-3), limit, limit.addDays(1)}) {
        punch("0042", d, "08:00");
        tdb->exec("insert into mens (data, matricula, Observacao) values (?, '0042', 'x')", {d});
        tdb->exec("insert into feriados (dia, descricao) values (?, 'f')", {d});
    }
    punch("0042", limit, "12:00");
    tdb->exec("insert into anormal (contador, datahora, CODOCORRENCIA) values (1, ?, '01')",
              {QDateTime(limit.addDays(-10), QTime(8, 0))});
    const MovementDeletionResult r = deleteMovements(tdb.db(), {limit, "ana"});
    EXPECT_EQ(r.registro, 3);
    EXPECT_EQ(r.mens, 2);
    EXPECT_EQ(r.feriados, 2);
    EXPECT_EQ(count("registro"), 1);
    EXPECT_EQ(count("mens"), 1);
    EXPECT_EQ(count("feriados"), 1);
    EXPECT_EQ(count("anormal"), 1);
    EXPECT_EQ(tdb->scalar("select count(*) from registro where data = ?", {limit.addDays(1)}), 1);
    const QList<AuditEntry> a = readAudit(tdb.db(), QDate::currentDate(), QDate::currentDate());
    ASSERT_EQ(a.size(), 3);
    QStringList lines;
    for (const AuditEntry& e : a)
        lines << e.table + "=" + QString::number(e.rows.value_or(-1));
    lines.sort();
    EXPECT_EQ(lines, QStringList({"feriados=2", "mens=2", "registro=3"}));
    EXPECT_EQ(a[0].day, limit);
    EXPECT_EQ(deletionQuestion(limit),
              QString::fromUtf8("Essa operação irá apagar todos os dados até 02/03/2026.\r\r"
                                "Deseja continuar?"));
}

// A failing delete stops the sequence there; the deletes before it stay done.
TEST_F(PunchLogic, MovementDeletionStopsAtTheFailingTable) {
    punch("0042", kMonday, "08:00");
    tdb->exec("insert into feriados (dia, descricao) values (?, 'f')", {kMonday});
    tdb->exec("drop table mens");
    EXPECT_THROW(deleteMovements(tdb.db(), {kMonday, ""}), keldo::db::DbError);
    EXPECT_EQ(count("registro"), 0);
    EXPECT_EQ(count("feriados"), 1);
    EXPECT_EQ(count(db::kAuditTable), 1);
}

// A database made before the audit trail gets its table at the next session
// open, and a save on it writes its audit row.
TEST_F(PunchLogic, AuditTableCreatedAtTheNextSessionOpen) {
    tdb->exec(QString("drop table %1").arg(db::kAuditTable));
    punch("0042", kMonday, "08:00");
    keldo::testing::BoundDataModule dm(tdb);
    db::Database& session = (*dm).database();
    EXPECT_TRUE(session.tableExists(db::kAuditTable));
    PunchSaveJob job{readPunchPeriod(session, "0042", kMonday, kMonday),
                     "ana",
                     "ajuste",
                     {{kMonday, {"08:10"}}},
                     {}};
    EXPECT_EQ(savePunches(session, job).changedDays, 1);
    EXPECT_EQ(count(db::kAuditTable), 1);
}

} // namespace
