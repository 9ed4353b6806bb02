// keldoctl justification-code, justify, punches --fill-missing, close-period
// and reopen-period over the functions the windows call.
#include "../cli/run_keldoctl.h"
#include "test_support.h"
#include "worktime/odd_punches.h"

#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::keldoctl;
using Result = keldo::testing::KeldoctlResult;

namespace {

// Fixture for the closing tests. One employee, 0042 of company 1, is on the ADM schedule from
// 01/03/2026 and has punches for 02/03 to 06/03. Two of those days are left odd on purpose: 03/03
// can be completed and 04/03 cannot. Each test drives keldoctl and then reads the tables directly
// to see what was written.
class ClosingVerbs : public ::testing::Test {
protected:
    // The schedule and its assignment are asserted rather than expected, so a failed setup stops
    // the test before later checks run against an incomplete database.
    void SetUp() override {
        tdb.writeAlias();
        tdb->exec("insert into empresa (codigo, nome) values (1, 'Matriz')");
        tdb->exec("insert into funciona (matricula, nome, empresa) values ('0042', 'Ana', 1)");
        const QString office = "08:00-12:00 13:00-17:00";
        ASSERT_EQ(keldoctl({"schedule", "set", "ADM", "--name", "Escritório", "--mon", office,
                            "--tue", office, "--wed", office, "--thu", office, "--fri", office})
                      .status,
                  0);
        ASSERT_EQ(keldoctl({"schedule", "assign", "0042", "ADM", "--from", "01/03/2026"}).status,
                  0);
        // Every weekday of the first week of March worked in full...
        for (int day = 2; day <= 6; ++day)
            punches(QDate(2026, 3, day), {"08:00:00", "12:00:00", "13:00:00", "17:00:00"});
        // ...but for two odd days: the exit forgotten on Tuesday (a punch
        // stored to the second, which must stay so), and a lone punch at 10:00
        // on Wednesday that matches no mark.
        tdb->exec("delete from registro where data in (?, ?)",
                  {QDate(2026, 3, 3), QDate(2026, 3, 4)});
        // Worked example for the fill: three punches close to 08:00, 12:00 and 13:00 leave only
        // the 17:00 mark unmatched, so this is the day that --fill-missing is expected to
        // complete.
        punches(QDate(2026, 3, 3), {"08:00:17", "12:01:00", "13:00:00"});
        // Worked example: a single punch against four scheduled marks leaves three marks open, so
        // this day can only be listed, never filled.
        punches(QDate(2026, 3, 4), {"10:00:00"});
    }
    void punches(const QDate& day, const QStringList& times) {
        for (const QString& t : times)
            tdb->exec("insert into registro (matricula, data, hora) values ('0042', ?, ?)",
                      {day, QTime::fromString(t, "HH:mm:ss")});
    }
    // Returns the day's punches in time order, formatted to the second. The formatting to seconds
    // lets the checks see that the stored 08:00:17 keeps its seconds after a fill. Each value is
    // passed through the dialect's fromEngine so the check does not depend on how the engine
    // stores a time.
    QStringList times(const QDate& day) {
        QStringList out;
        QSqlQuery q = tdb->exec(
            "select hora from registro where matricula = '0042' and data = ? order by hora", {day});
        while (q.next())
            out << tdb->dialect()
                       .fromEngine(q.value(0), db::FieldType::Time)
                       .toTime()
                       .toString("HH:mm:ss");
        return out;
    }
    // Counts the rows of a table. The table name is pasted into the SQL, so it must be a literal
    // table name from the test.
    int rows(const char* table) {
        return tdb->scalar(QString("select count(*) from %1").arg(table)).toInt();
    }
    // Runs the fill over the week 01/03 to 08/03 for 0042. The extra arguments (dry run, reason,
    // operator) are appended to this fixed base.
    Result fill(const QStringList& extra = {}) {
        return keldoctl(QStringList{"punches", "--fill-missing", "--employee", "0042", "--from",
                                    "01/03/2026", "--to", "08/03/2026"} +
                        extra);
    }
    keldo::testing::TestDatabase tdb;
};

// The marks are minutes since midnight, so the office day is 480, 720, 780 and 1020 (08:00, 12:00,
// 13:00 and 17:00). The function is expected to name a mark only when each punch is close to a
// different scheduled mark and exactly one mark is left over.
TEST(OddPunches, MissingScheduledMark) {
    const QList<int> office{480, 720, 780, 1020};
    struct Row {
        const char* name;
        QList<int> marks;
        // Empty when no single mark can be named. Worked examples: 750 lies 30 minutes from both
        // 720 and 780, so nothing is named; 1100 lies 80 minutes from 1020, also nothing.
        std::optional<int> missing;
    } rows[] = {
        {"exit forgotten", {482, 721, 780}, 1020},
        {"entry forgotten", {720, 781, 1019}, 480},
        {"lunch return forgotten", {475, 722, 1030}, 780},
        {"a punch an hour and more away", {480, 720, 1100}, std::nullopt},
        {"two marks fit equally", {480, 750, 1020}, std::nullopt},
        {"one punch for four marks", {600}, std::nullopt},
        {"no schedule", {480}, std::nullopt},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        // For the "no schedule" row the schedule passed is an empty list. The other rows all use
        // the office day.
        EXPECT_EQ(worktime::missingScheduledMark(
                      r.marks, QString(r.name) == "no schedule" ? QList<int>{} : office),
                  r.missing);
    }
}

// Walks the whole fill in order: a dry run first, then a run with no reason, then a real run, then
// a repeat. Each step depends on the database state the step before it left.
TEST_F(ClosingVerbs, FillMissingCompletesTheOddDayThatMatchesAndListsTheOther) {
    Result r = fill({"--dry-run"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("0042 03/03/2026 08:00 12:01 13:00 -> inclui 17:00"))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("0042 04/03/2026 10:00 (1 batidas para 4 "
                                                 "marcações previstas)")))
        << r.out.toStdString();
    // A dry run only lists the days, so no audit row may exist yet.
    EXPECT_EQ(rows("keldo_auditoria"), 0);

    // Without --reason the run is refused with status 2, and the error names the missing option.
    r = fill();
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("--reason")) << r.err.toStdString();

    r = fill({"--reason", "Esqueceu de registrar a saída", "--operator", "ana"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("1 batida(s) incluída(s) em 1 dia(s)")))
        << r.out.toStdString();
    EXPECT_EQ(times(QDate(2026, 3, 3)),
              (QStringList{"08:00:17", "12:01:00", "13:00:00", "17:00:00"}));
    // The Wednesday lone punch is left exactly as it was.
    EXPECT_EQ(times(QDate(2026, 3, 4)), QStringList{"10:00:00"});
    QSqlQuery q =
        tdb->exec("select operador, matricula, dia, antes, depois, motivo from keldo_auditoria");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(0).toString(), "ana");
    EXPECT_EQ(q.value(1).toString(), "0042");
    EXPECT_EQ(tdb->dialect().fromEngine(q.value(2), db::FieldType::Date).toDate(),
              QDate(2026, 3, 3));
    // The audit row records an empty before-value and 17:00 as the after-value: the row describes
    // one inserted punch, not the whole day.
    EXPECT_EQ(q.value(3).toString(), "");
    EXPECT_EQ(q.value(4).toString(), "17:00");
    EXPECT_EQ(q.value(5).toString(), "Esqueceu de registrar a saída");
    EXPECT_FALSE(q.next());

    // Done once: a second run finds only the day it cannot complete.
    r = fill({"--reason", "de novo", "--operator", "ana"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Worked example: 03/03 now has four punches, so it is no longer odd. Only 04/03 remains, and
    // it is counted as the one day that could not be completed.
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("0 batida(s) incluída(s) em 0 dia(s); 1 dia(s)")))
        << r.out.toStdString();
}

// Covers the whole period cycle: a plain close is refused, a forced close succeeds, writes on
// closed days are refused, a reopen needs a reason, and after the reopen the same writes succeed.
TEST_F(ClosingVerbs, ClosingRefusesWithOddPunchesUnlessForced_ClosedDaysRefuseWrites) {
    // Closing without --force is refused because 03/03 and 04/03 are odd. Both days are listed on
    // stdout, and no closing row is written.
    Result r = keldoctl({"close-period", "--to", "31/03/2026", "--operator", "ana"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.out.contains("0042 03/03/2026")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("0042 04/03/2026")) << r.out.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8("Período não fechado: 2 dia(s)")))
        << r.err.toStdString();
    EXPECT_EQ(rows("keldo_fechamento"), 0);

    // The ATEST code is created here so that the justify call below has a known code. This makes
    // the closed period the only reason that call can be refused.
    ASSERT_EQ(keldoctl({"justification-code", "set", "ATEST", "--name", "Atestado", "--effect",
                        "abono", "--event", "040"})
                  .status,
              0);
    r = keldoctl(
        {"close-period", "--to", "31/03/2026", "--company", "1", "--operator", "ana", "--force"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains(QString::fromUtf8("Período fechado até 31/03/2026 para empresa 1.")))
        << r.out.toStdString();
    EXPECT_EQ(rows("keldo_fechamento"), 1);

    // The same argument list is run once while the period is closed and again after it is
    // reopened, so both runs differ only in the period state.
    const QStringList justify{"justify",  "--employee", "0042",   "--code",      "ATEST",
                              "--from",   "04/03/2026", "--span", "08:00-10:00", "--reason",
                              "Consulta", "--operator", "ana"};
    const QString closed = QString::fromUtf8("Período fechado até 31/03/2026.");
    r = keldoctl(justify);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(closed)) << r.err.toStdString();
    r = fill({"--reason", "Esqueceu", "--operator", "ana"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains(closed)) << r.err.toStdString();
    EXPECT_EQ(rows("keldo_justif_func"), 0);
    // The refused fill left 03/03 at its three original punches.
    EXPECT_EQ(times(QDate(2026, 3, 3)).size(), 3);

    // Reopening without --reason is refused with status 2.
    r = keldoctl({"reopen-period", "--from", "01/03/2026", "--company", "1", "--operator", "ana"});
    EXPECT_EQ(r.status, 2); // no reason
    r = keldoctl({"reopen-period", "--from", "01/03/2026", "--company", "1", "--reason",
                  "Atestado entregue depois", "--operator", "ana"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = keldoctl(justify);
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = fill({"--reason", "Esqueceu", "--operator", "ana"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(times(QDate(2026, 3, 3)).size(), 4);

    r = keldoctl({"justify", "--list", "--from", "01/03/2026", "--to", "31/03/2026"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith("0042 ATEST 04/03/2026 08:00-10:00 - Consulta (ana, "))
        << r.out.toStdString();
    r = keldoctl(
        {"hours", "--employee", "0042", "--from", "04/03/2026", "--to", "04/03/2026", "--csv"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Worked example for 04/03: of the 480 scheduled minutes, the 08:00-10:00 span justifies 120.
    // The lone punch keeps the IMPAR flag, and the ATEST code is shown next to it.
    EXPECT_TRUE(r.out.contains("0042;04/03/2026;480;0;0;0;0;360;0;120;0;0;IMPAR;ATEST\n"))
        << r.out.toStdString();
    // Closing, forced closing... reopening: each with its audit row.
    EXPECT_EQ(tdb->scalar("select count(*) from keldo_auditoria where tabela = 'keldo_fechamento'")
                  .toInt(),
              2);
}

// Every argument list is refused with status 2 and a message on stderr. The table counts at the
// end show that no failed call left a row behind, including no audit row.
TEST_F(ClosingVerbs, BadInputIsRefusedAndNothingStored) {
    // Each entry spoils one thing: a code that is too long, an unknown effect, a yes/no option
    // given "talvez", a missing --name, an unknown code, a date that does not exist, a span not in
    // HH:MM, an unknown or non-numeric company, a close with no operator, a reopen when nothing is
    // closed, and an unknown employee.
    const QList<QStringList> bad{
        {"justification-code", "set", "ATESTADO", "--name", "Longo demais", "--effect", "abono"},
        {"justification-code", "set", "AT", "--name", "Atestado", "--effect", "folga"},
        {"justification-code", "set", "AT", "--name", "Atestado", "--effect", "abono",
         "--loses-dsr", "talvez"},
        {"justification-code", "set", "AT", "--effect", "abono"},
        {"justify", "--employee", "0042", "--code", "NADA", "--from", "02/03/2026", "--reason", "x",
         "--operator", "ana"},
        {"justify", "--employee", "0042", "--code", "NADA", "--from", "31/02/2026", "--reason", "x",
         "--operator", "ana"},
        {"justify", "--employee", "0042", "--code", "NADA", "--from", "02/03/2026", "--span",
         "8-10", "--reason", "x", "--operator", "ana"},
        {"close-period", "--to", "31/03/2026", "--company", "7", "--operator", "ana"},
        {"close-period", "--to", "31/03/2026", "--company", "x", "--operator", "ana"},
        {"close-period", "--to", "31/03/2026"},
        {"reopen-period", "--from", "01/03/2026", "--reason", "nada fechado", "--operator", "ana"},
        {"punches", "--fill-missing", "--employee", "9999", "--from", "01/03/2026", "--to",
         "08/03/2026", "--reason", "x", "--operator", "ana"},
    };
    for (const QStringList& args : bad) {
        SCOPED_TRACE(args.join(' ').toStdString());
        const Result r = keldoctl(args);
        EXPECT_EQ(r.status, 2) << r.err.toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    EXPECT_EQ(rows("keldo_justificativa"), 0);
    EXPECT_EQ(rows("keldo_justif_func"), 0);
    EXPECT_EQ(rows("keldo_fechamento"), 0);
    EXPECT_EQ(rows("keldo_auditoria"), 0);
}

} // namespace
