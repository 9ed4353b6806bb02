// Closed periods and the reasons of corrections on a real database: what a
// closing covers per company, what reopening gives back, which writers are
// refused on a closed day, and the reason kept with each audit row.
#include "../cli/run_keldoctl.h"
#include "db/database.h"
#include "db/schema.h"
#include "punches/audit_trail.h"
#include "punches/closed_periods.h"
#include "punches/movement_deletion.h"
#include "punches/punch_maintenance.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::punches;
using keldo::testing::keldoctl;

namespace {

const QDate kMarch31(2026, 3, 31);

class ClosedPeriodsTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int c : {1, 2})
            tdb->exec("insert into empresa (codigo, nome) values (?, ?)",
                      {c, QString("Empresa %1").arg(c)});
        tdb->exec("insert into funciona (matricula, nome, empresa) values ('A1', 'Ana', 1)");
        tdb->exec("insert into funciona (matricula, nome, empresa) values ('B2', 'Bia', 2)");
        tdb->exec("insert into funciona (matricula, nome) values ('C3', 'Caio')");
    }
    void punch(const QString& m, const QDate& d, const char* hora) {
        tdb->exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
                  {m, d, QTime::fromString(hora, "HH:mm")});
    }
    int count(const QString& sql) { return tdb->scalar(sql).toInt(); }
    QDate until(const QString& matricula) {
        return ClosedPeriods(tdb.db()).closedUntilFor(tdb.db(), matricula);
    }
    void close(const QDate& d, std::optional<int> company = {}) {
        closePeriod(tdb.db(), {d, company, "ana", {}});
    }
    void reopen(const QDate& d, std::optional<int> company = {}) {
        reopenPeriod(tdb.db(), {d, company, "ana", "folha refeita"});
    }
    PunchSaveResult save(const QString& m, const QDate& d, const QStringList& cells,
                         const QString& reason = "correção") {
        PunchSaveJob job;
        job.previewed = readPunchPeriod(tdb.db(), m, d, d);
        job.operatorLogin = "ana";
        job.reason = reason;
        job.edited = {{d, cells}};
        return savePunches(tdb.db(), job);
    }
    keldo::testing::TestDatabase tdb;
};

// Closing all, then reopening one company from a day: that company opens,
// the others and the employee without a company stay closed; closing never
// opens what a later closing shut; reopening all lowers every scope.
TEST_F(ClosedPeriodsTest, ScopesOfClosingAndReopening) {
    EXPECT_FALSE(until("A1").isValid());
    close(kMarch31);
    for (const char* m : {"A1", "B2", "C3", "unknown"})
        EXPECT_EQ(until(m), kMarch31) << m;

    reopen(QDate(2026, 3, 16), 1);
    EXPECT_EQ(until("A1"), QDate(2026, 3, 15));
    EXPECT_EQ(until("B2"), kMarch31);
    EXPECT_EQ(until("C3"), kMarch31);

    close(QDate(2026, 2, 28), 2); // earlier than what is closed: nothing opens
    EXPECT_EQ(until("B2"), kMarch31);
    close(QDate(2026, 4, 30)); // all, later: every company follows
    EXPECT_EQ(until("A1"), QDate(2026, 4, 30));
    EXPECT_EQ(until("B2"), QDate(2026, 4, 30));

    reopen(QDate(2026, 4, 1));
    for (const char* m : {"A1", "B2", "C3"})
        EXPECT_EQ(until(m), kMarch31) << m;
    EXPECT_EQ(ClosedPeriods(tdb.db()).latest(), kMarch31);

    const QDate today = QDate::currentDate();
    const QList<AuditEntry> trail = readAudit(tdb.db(), today, today);
    ASSERT_EQ(trail.size(), 5);
    EXPECT_EQ(auditLine(trail[1]).section(' ', 2),
              QString::fromUtf8("ana | Reabertura de período | empresa 1 | a partir de 16/03/2026 "
                                "| motivo: folha refeita"));
    EXPECT_EQ(trail[0].operation, QString::fromUtf8(kAuditPeriodClosing));
}

// What a closing or a reopening refuses, with nothing written.
TEST_F(ClosedPeriodsTest, RefusedClosingsWriteNothing) {
    const struct {
        std::function<void()> run;
        const char* text;
    } cases[] = {
        {[&] { close(kMarch31, 9); }, "Empresa 9 não cadastrada."},
        {[&] { reopen(kMarch31); }, "Nenhum período fechado a partir de 31/03/2026 para todas as "
                                    "empresas."},
        {[&] {
             reopenPeriod(tdb.db(), {kMarch31, {}, "ana", "  "});
         },
         "Informe o motivo da reabertura."},
    };
    for (const auto& c : cases) {
        try {
            c.run();
            ADD_FAILURE() << c.text;
        } catch (const db::DbError& e) {
            EXPECT_EQ(e.text(), QString::fromUtf8(c.text));
        }
    }
    EXPECT_EQ(count(QString("select count(*) from %1").arg(db::kClosingTable)), 0);
    EXPECT_EQ(count(QString("select count(*) from %1").arg(db::kAuditTable)), 0);
}

// Corrections and movement deletion on a closed day are refused with the
// closing's date and write nothing; after reopening they go through, and
// every audit row carries its reason.
TEST_F(ClosedPeriodsTest, WritersRefusedOnAClosedDay) {
    const QDate day(2026, 3, 10);
    punch("A1", day, "08:00");
    punch("B2", day, "08:00");
    close(kMarch31);
    reopen(QDate(2026, 3, 1), 2);

    try {
        save("A1", day, {"09:00"});
        ADD_FAILURE() << "saved on a closed day";
    } catch (const ClosedPeriodError& e) {
        EXPECT_EQ(e.text(), QString::fromUtf8("Período fechado até 31/03/2026."));
    }
    EXPECT_EQ(count("select count(*) from registro where matricula = 'A1' and hora = '08:00:00'"),
              1);
    EXPECT_EQ(save("A1", day, {"08:00"}).changedDays, 0); // nothing changes: nothing refused
    EXPECT_EQ(save("B2", day, {"09:00"}).changedDays, 1);
    EXPECT_THROW(save("B2", day, {"10:00"}, "  "), MissingReason);

    EXPECT_THROW(deleteMovements(tdb.db(), {QDate(2026, 3, 20), "ana"}), ClosedPeriodError);
    EXPECT_EQ(count("select count(*) from registro"), 2);
    // Closed days that hold nothing any more do not stop it.
    EXPECT_EQ(deleteMovements(tdb.db(), {QDate(2026, 3, 9), "ana"}).registro, 0);

    reopen(QDate(2026, 3, 1));
    EXPECT_EQ(save("A1", day, {"09:00"}).changedDays, 1);
    EXPECT_EQ(deleteMovements(tdb.db(), {day, "ana"}).registro, 2);

    QSqlQuery q = tdb->exec(QString("select operacao, motivo from %1 where tabela = 'registro' "
                                    "order by operacao")
                                .arg(db::kAuditTable));
    QStringList reasons;
    while (q.next())
        reasons << q.value(0).toString() + ": " + q.value(1).toString();
    const QString deletion = QString::fromUtf8("Exclusão de movimentos: Exclusão de movimentos "
                                               "antigos");
    const QString correction = QString::fromUtf8("Manutenção de pontos: correção");
    EXPECT_EQ(reasons, QStringList({deletion, deletion, correction, correction}));
}

// An audit table made before reasons were kept gets the column at the next
// session open, its rows kept; the next save fills it.
TEST_F(ClosedPeriodsTest, OlderAuditTableGainsTheReasonColumn) {
    tdb->exec(QString("drop table %1").arg(db::kAuditTable));
    tdb->exec(QString("drop table %1").arg(db::kClosingTable));
    tdb->exec(QString("create table %1 (momento timestamp not null, operador varchar(20), "
                      "operacao varchar(40), tabela varchar(20), matricula varchar(20), dia date, "
                      "antes varchar(255), depois varchar(255), linhas integer)")
                  .arg(db::kAuditTable));
    tdb->exec(QString("insert into %1 (momento, operador, operacao) values (?, 'ana', 'x')")
                  .arg(db::kAuditTable),
              {QDateTime(QDate(2026, 1, 5), QTime(9, 0))});
    tdb->invalidateCatalog();
    db::createOwnTables(tdb.db());
    EXPECT_TRUE(tdb->tableExists(db::kClosingTable));
    punch("A1", QDate(2026, 3, 10), "08:00");
    EXPECT_EQ(save("A1", QDate(2026, 3, 10), {"08:05"}, "relógio adiantado").changedDays, 1);
    EXPECT_EQ(count(QString("select count(*) from %1").arg(db::kAuditTable)), 2);
    EXPECT_EQ(tdb->scalar(QString("select motivo from %1 where operador = 'ana' and operacao <> "
                                  "'x'")
                              .arg(db::kAuditTable))
                  .toString(),
              QString::fromUtf8("relógio adiantado"));
}

// keldoctl punches --set on a closed day: the message, exit 2, nothing stored.
TEST_F(ClosedPeriodsTest, KeldoctlRefusesAClosedDay) {
    tdb.writeAlias();
    punch("A1", QDate(2026, 3, 10), "08:00");
    close(kMarch31, 1);
    const keldo::testing::KeldoctlResult r =
        keldoctl({"punches", "--employee", "A1", "--from", "10/03/2026", "--to", "10/03/2026",
                  "--set", "10/03/2026", "09:00", "--reason", "ajuste"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Período fechado até 31/03/2026.")))
        << r.err.toStdString();
    EXPECT_EQ(count("select count(*) from registro where hora = '08:00:00'"), 1);
}

} // namespace
