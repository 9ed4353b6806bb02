// Schedules: their texts, their storage and the history of an employee.
#include "test_support.h"
#include "worktime/schedule.h"

#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::worktime;

namespace {

TEST(ScheduleTexts, PairsCyclesAndBandsRoundTrip) {
    // Parsing normalizes the text. A single-digit hour is padded, repeated blanks collapse to one,
    // and an empty text formats as "-", the same as a day off.
    const QList<std::pair<const char*, const char*>> pairs{
        {"08:00-12:00 13:00-17:00", "08:00-12:00 13:00-17:00"},
        {"8:00-12:00  13:00-17:00", "08:00-12:00 13:00-17:00"},
        {"22:00-02:00 03:00-06:00", "22:00-02:00 03:00-06:00"},
        {"07:00-07:00", "07:00-07:00"},
        {"-", "-"},
        {"", "-"},
    };
    for (const auto& [in, out] : pairs)
        EXPECT_EQ(formatPairs(parsePairs(in)), out) << in;
    // Pairs crossing midnight count forward: 22:00-02:00 is 240 minutes and 03:00-06:00 is 180, so
    // 420 in total.
    EXPECT_EQ(clockMinutes(parsePairs("22:00-02:00 03:00-06:00")), 420);
    // The marks are minutes from the day's start, with 1440 added once a mark passes midnight:
    // 22:00 is 1320, 02:00 is 1440+120 = 1560, 03:00 is 1620 and 06:00 is 1800.
    EXPECT_EQ(dayMarks(parsePairs("22:00-02:00 03:00-06:00")),
              (QList<int>{1320, 1560, 1620, 1800}));
    // A pair with equal start and end counts as a full 24 hours, 1440 minutes, not zero.
    EXPECT_EQ(clockMinutes(parsePairs("07:00-07:00")), 1440);
    EXPECT_EQ(formatCycle(parseCycle("07:00-19:00|-")), "07:00-19:00|-");
    // Each "|" separates one day of the cycle: three segments give a three-day cycle.
    EXPECT_EQ(parseCycle("07:00-19:00|-|-").size(), 3);
    // "*" parses to kRestBand, and a blank after the comma is accepted.
    EXPECT_EQ(parseBands("120:50, *:70"), (Bands{{120, 50}, {kRestBand, 70}}));
    EXPECT_EQ(formatBands(parseBands("120:50,60:70,*:100")), "120:50,60:70,*:100");
}

// Messages are matched as substrings of the ScheduleError text. ADD_FAILURE is reached only when
// the parse does not throw. The fourth entry separates the times with a dash that is not the ASCII
// hyphen.
TEST(ScheduleTexts, BadTextsAreRefusedInPortuguese) {
    const QList<std::pair<const char*, const char*>> pairs{
        {"08:00-12:00 13:00", "Par de horário inválido"},
        {"24:00-12:00", "Par de horário inválido"},
        {"08:60-12:00", "Par de horário inválido"},
        {"08:00–12:00", "Par de horário inválido"},
        {"1:00-2:00 3:00-4:00 5:00-6:00 7:00-8:00 9:00-10:00", "no máximo 4 pares"},
        {"08:00-12:00 11:00-13:00", "se sobrepõem"},
        {"20:00-04:00 05:00-21:00", "se sobrepõem"},
    };
    for (const auto& [in, message] : pairs) {
        try {
            parsePairs(in);
            ADD_FAILURE() << in;
        } catch (const ScheduleError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(message))) << e.text().toStdString();
        }
    }
    // Refused cycles: an empty text, an empty day between two bars, and a day that is not a pair
    // list or "-".
    for (const char* cycle : {"", "07:00-19:00||-", "07:00-19:00|x"})
        EXPECT_THROW(parseCycle(cycle), ScheduleError) << cycle;
    // Every band text must parse as comma-separated limit:percent entries closed by a "*" band. An
    // empty text, a list without the trailing "*", a "*" before the end, a wrong separator and the
    // other values listed here all throw.
    for (const char* bands : {"", "120:50", "*:50,120:70", "0:50,*:70", "120:40,*:70", "a:50,*:50",
                              "120:50;*:70", "*:1000"})
        EXPECT_THROW(parseBands(bands), ScheduleError) << bands;
}

// Each case starts from the smallest valid schedule, code X with one pair in week[0], and checks
// that it passes. Then exactly one fault is applied, so the error found can only come from that
// fault.
TEST(ScheduleTexts, ValidationNamesTheFault) {
    const QList<std::pair<std::function<void(Schedule&)>, const char*>> faults{
        {[](Schedule& s) { s.codigo = QString(31, 'X'); }, "Código"},
        {[](Schedule& s) { s.codigo = "  "; }, "Código"},
        {[](Schedule& s) { s.week[0].clear(); }, "nenhum dia de trabalho"},
        {[](Schedule& s) { s.markTolerance = 61; }, "Tolerância por marcação"},
        {[](Schedule& s) { s.dayTolerance = -1; }, "Tolerância diária"},
        {[](Schedule& s) { s.hourBankMonths = 13; }, "Banco de horas"},
        {[](Schedule& s) {
             // A cycle whose days are all empty has no working day, like an empty week.
             s.kind = ScheduleKind::Cycle;
             s.cycle = {{}, {}};
         },
         "nenhum dia de trabalho"},
    };
    for (const auto& [fault, message] : faults) {
        Schedule s;
        s.codigo = "X";
        s.week[0] = parsePairs("08:00-12:00");
        EXPECT_NO_THROW(validateSchedule(s));
        fault(s);
        try {
            validateSchedule(s);
            ADD_FAILURE() << message;
        } catch (const ScheduleError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(message))) << e.text().toStdString();
        }
    }
}

TEST(ScheduleStorage, SavesReplacesAndKeepsTheHistory) {
    keldo::testing::TestDatabase tdb;
    db::Database& db = tdb.db();
    db.exec("insert into funciona (matricula, nome) values ('0042', 'Ana')");
    Schedule night;
    night.codigo = "NOITE";
    night.descricao = "Noturno com prorrogação";
    // The first six entries of week get the overnight pairs.
    for (int i = 0; i < 6; ++i)
        night.week[size_t(i)] = parsePairs("22:00-02:00 03:00-06:00");
    night.markTolerance = 3;
    night.dayTolerance = 6;
    night.reducedNight = false;
    night.nightExtension = true;
    night.preassignedBreak = true;
    night.workdayBands = parseBands("120:50,*:70");
    night.restBands = parseBands("*:150");
    night.hourBankMonths = 6;
    saveSchedule(db, night);
    // Equality after the round trip means every field set above is stored and read back.
    EXPECT_EQ(loadSchedule(db, "NOITE"), night);
    Schedule scale;
    scale.codigo = "12X36";
    scale.kind = ScheduleKind::Cycle;
    scale.cycle = parseCycle("07:00-19:00|-");
    saveSchedule(db, scale);
    // The expected order puts 12X36 before NOITE.
    EXPECT_EQ(loadSchedules(db), (QList<Schedule>{scale, night}));

    // Replaced whole, not merged.
    night.descricao = "Outro";
    // Clearing a day and zeroing the hour bank must come back that way. A merge would keep the
    // earlier values.
    night.week[5].clear();
    night.hourBankMonths = 0;
    saveSchedule(db, night);
    EXPECT_EQ(loadSchedule(db, "NOITE"), night);
    // Saving under an existing code replaces that row, so the table still has two.
    EXPECT_EQ(db.scalar("select count(*) from keldo_horario").toInt(), 2);

    // A bad schedule leaves the stored one as it was.
    Schedule bad = night;
    bad.markTolerance = 90;
    // Validation runs before anything is written, so the stored NOITE is untouched.
    EXPECT_THROW(saveSchedule(db, bad), ScheduleError);
    EXPECT_EQ(loadSchedule(db, "NOITE"), night);

    const QDate march(2026, 3, 1);
    // The fourth field is the cycle position. A weekly schedule only accepts 1.
    assignSchedule(db, {"0042", "NOITE", march, 1});
    assignSchedule(db, {"0042", "12X36", march.addDays(10), 2});
    // Same employee and same date: the row with position 2 is replaced by the one with position 1,
    // which the history confirms.
    assignSchedule(db, {"0042", "12X36", march.addDays(10), 1}); // same date: replaced
    // Refused in turn: an unknown employee, an unknown schedule, position 3 in a two-day cycle,
    // position 2 on a weekly schedule, and a null valid-from date.
    const QList<std::pair<Assignment, const char*>> refused{
        {{"0099", "NOITE", march, 1}, "Colaborador"}, {{"0042", "NADA", march, 1}, "Horário"},
        {{"0042", "12X36", march, 3}, "Posição"},     {{"0042", "NOITE", march, 2}, "semanal"},
        {{"0042", "NOITE", QDate(), 1}, "vigência"},
    };
    for (const auto& [a, message] : refused) {
        try {
            assignSchedule(db, a);
            ADD_FAILURE() << message;
        } catch (const ScheduleError& e) {
            EXPECT_TRUE(e.text().contains(QString::fromUtf8(message))) << e.text().toStdString();
        }
    }
    const QList<Assignment> history = loadAssignments(db, "0042");
    ASSERT_EQ(history, (QList<Assignment>{{"0042", "NOITE", march, 1},
                                          {"0042", "12X36", march.addDays(10), 1}}));
    // There is no assignment before the first valid-from. Day 9 (10 March) is still NOITE, and
    // 12X36 takes over on 11 March.
    EXPECT_EQ(assignmentOn(history, march.addDays(-1)), nullptr);
    EXPECT_EQ(assignmentOn(history, march.addDays(9))->codigo, "NOITE");
    EXPECT_EQ(assignmentOn(history, march.addDays(10))->codigo, "12X36");
    // The cycle runs from the valid-from date and position, whatever the weekday.
    const QDate v = history[1].validFrom;
    // The expectations fit day index = (days since valid-from + position − 1) mod 2, with index 0
    // the worked day. At position 1, v gives 0 (worked) and v+1 gives 1 (rest); v+7 gives 7 mod 2
    // = 1 (rest), though a week later. Position 2 shifts this by one day.
    EXPECT_FALSE(scale.pairsOn(v, v, 1).isEmpty());
    EXPECT_TRUE(scale.pairsOn(v.addDays(1), v, 1).isEmpty());
    EXPECT_TRUE(scale.pairsOn(v.addDays(7), v, 1).isEmpty());
    EXPECT_TRUE(scale.pairsOn(v, v, 2).isEmpty());
    EXPECT_FALSE(scale.pairsOn(v.addDays(1), v, 2).isEmpty());

    // A schedule still referenced by an assignment cannot be removed. removeAssignment reports
    // true only when a row was actually deleted, so the second call returns false.
    EXPECT_THROW(removeSchedule(db, "12X36"), ScheduleError);
    EXPECT_TRUE(removeAssignment(db, "0042", march.addDays(10)));
    EXPECT_FALSE(removeAssignment(db, "0042", march.addDays(10)));
    removeSchedule(db, "12X36");
    EXPECT_EQ(loadSchedule(db, "12X36"), std::nullopt);
}

} // namespace
