// keldoctl punches and keldoctl audit over the same functions as the window.
#include "../cli/run_keldoctl.h"
#include "test_support.h"

#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::keldoctl;
using Result = keldo::testing::KeldoctlResult;

namespace {

// Each test drives the keldoctl command line against the test database; SetUp calls writeAlias
// before any test runs keldoctl, so every keldoctl call reaches this fixture's database.
class PunchVerbs : public ::testing::Test {
protected:
    void SetUp() override { tdb.writeAlias(); }
    // Writes a punch for employee '0042' only, with the time read as "HH:mm", so each time passed
    // here must be exactly five characters.
    void punch(const QDate& d, const char* hora) {
        tdb->exec("insert into registro (matricula, data, hora) values ('0042', ?, ?)",
                  {d, QTime::fromString(hora, "HH:mm")});
    }
    keldo::testing::TestDatabase tdb;
};

const QDate kMonday(2026, 3, 2);

TEST_F(PunchVerbs, PrintsSetsAndAudits) {
    // Seven distinct minutes on Monday, inserted out of order: the listing shows the first six
    // sorted and marks the day with a trailing "+", while Wednesday, with no punch, still gets its
    // own line.
    for (const char* h : {"12:00", "08:00", "09:00", "10:00", "11:00", "13:00", "18:00"})
        punch(kMonday, h);
    punch(kMonday.addDays(1), "08:00");
    Result r =
        keldoctl({"punches", "--employee", "0042", "--from", "02/03/2026", "--to", "04/03/2026"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out, QString::fromUtf8("02/03/2026 Segunda 08:00 09:00 10:00 11:00 12:00 13:00 +\n"
                                       "03/03/2026 Terça 08:00\n"
                                       "04/03/2026 Quarta\n"));

    // The typed list replaces Tuesday's 08:00; "25:00" is dropped and named on stderr, and the
    // reason loses its surrounding spaces before it is stored.
    r = keldoctl({"punches", "--employee", "0042", "--from", "03/03/2026", "--to", "03/03/2026",
                  "--set", "03/03/2026", "17:00 7:45 25:00", "--operator", "ana", "--reason",
                  "  esqueceu a saída  "});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The listing after the save is sorted, while the audit line below keeps the typed order
    // "17:00 07:45" in its "depois" part.
    EXPECT_EQ(r.out, QString::fromUtf8("03/03/2026 Terça 07:45 17:00\n"));
    EXPECT_TRUE(r.err.contains("25:00")) << r.err.toStdString();

    // Audit rows are read by the day they were written, which is today, not by the punch day
    // 03/03/2026.
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    r = keldoctl({"audit", "--from", today, "--to", today, "--employee", "0042"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList lines = r.out.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1) << r.out.toStdString();
    EXPECT_TRUE(lines[0].contains(QString::fromUtf8(
        "ana | Manutenção de pontos | 0042 03/03/2026 | antes: 08:00 | depois: 17:00 07:45 | "
        "motivo: esqueceu a saída")))
        << lines[0].toStdString();
    // Another employee's audit is empty, so the filter on --employee keeps out Ana's correction.
    r = keldoctl({"audit", "--from", today, "--to", today, "--employee", "0099"});
    EXPECT_EQ(r.out, "");
}

TEST_F(PunchVerbs, BadArgumentsAreRefused) {
    // Refused in order: no employee, an impossible date, start after end, a --set day outside the
    // period, seven times for one day, no reason, a blank reason, a 151-character reason, and
    // audit given only --from.
    const QList<QStringList> cases{
        {"punches", "--from", "01/03/2026", "--to", "02/03/2026"},
        {"punches", "--employee", "0042", "--from", "31/02/2026", "--to", "02/03/2026"},
        {"punches", "--employee", "0042", "--from", "05/03/2026", "--to", "02/03/2026"},
        {"punches", "--employee", "0042", "--from", "01/03/2026", "--to", "02/03/2026", "--set",
         "09/03/2026", "08:00", "--reason", "r"},
        {"punches", "--employee", "0042", "--from", "01/03/2026", "--to", "02/03/2026", "--set",
         "02/03/2026", "1:00 2:00 3:00 4:00 5:00 6:00 7:00", "--reason", "r"},
        {"punches", "--employee", "0042", "--from", "01/03/2026", "--to", "02/03/2026", "--set",
         "02/03/2026", "08:00"},
        {"punches", "--employee", "0042", "--from", "01/03/2026", "--to", "02/03/2026", "--set",
         "02/03/2026", "08:00", "--reason", "   "},
        {"punches", "--employee", "0042", "--from", "01/03/2026", "--to", "02/03/2026", "--set",
         "02/03/2026", "08:00", "--reason", QString(151, 'x')},
        {"audit", "--from", "01/03/2026"},
    };
    for (const QStringList& args : cases) {
        const Result r = keldoctl(args);
        EXPECT_EQ(r.status, 2) << args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // The fixture inserts no punches, so zero rows proves that none of the refused calls stored
    // anything.
    EXPECT_EQ(tdb->scalar("select count(*) from registro").toInt(), 0);
}

} // namespace
