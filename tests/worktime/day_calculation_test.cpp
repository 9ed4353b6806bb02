// The day calculation over a real database: one line per case, the figures
// worked out by hand, in the columns of keldoctl hours --csv.
#include "test_support.h"
#include "worktime/day_calculation.h"

#include <gtest/gtest.h>

using namespace keldo;
using worktime::Schedule;

namespace {

// Builds a schedule with the same pairs on the first five entries of week, which covers Monday to
// Friday in these cases. The optional tweak then changes single fields, such as bands, the night
// extension or the hour bank, on top of that schedule.
Schedule weekly(const char* pairs, const std::function<void(Schedule&)>& tweak = {}) {
    Schedule s;
    for (int i = 0; i < 5; ++i)
        s.week[size_t(i)] = worktime::parsePairs(QString::fromLatin1(pairs));
    if (tweak)
        tweak(s);
    return s;
}

// Builds a cycle schedule with the days separated by "|" and "-" for a rest day. Worked example:
// "07:00-19:00|-" assigned on 28/02 at position 2 gives 28/02 as rest, 01/03 as a 12-hour day and
// 02/03 as rest again, as the 12x36 case expects.
Schedule cycle(const char* days) {
    Schedule s;
    s.kind = worktime::ScheduleKind::Cycle;
    s.cycle = worktime::parseCycle(QString::fromLatin1(days));
    return s;
}

const char* const kOffice = "08:00-12:00 13:00-17:00";

// One hand-worked scenario. Each case runs for its own employee against the shared database.
struct Case {
    const char* name;
    QList<Schedule> schedules; // codes "A", "B"... in this order
    QStringList assignments;   // "CODE DD/MM/YYYY POSITION"
    QStringList punches;       // "DD/MM/YYYY HH:MM HH:MM..."
    QStringList holidays;
    const char* from;
    const char* to;
    // With the rates 50, 70 and 100 the columns are: date, previsto, trabalhado, noturno, extra at
    // 50, extra at 70, extra at 100, atraso, falta, abono, banco, saldo, flags and justification.
    QStringList expected; // csvLine without matricula; only these dates are compared
};

QDate date(const QString& text) {
    return QDate::fromString(text, QStringLiteral("dd/MM/yyyy"));
}

TEST(DayCalculation, CasesByHand) {
    // Worked examples. With a 17:05 exit the 5 minutes are not counted as extra, but a 17:06 exit
    // counts all 6 minutes. Bands "120:50,*:70" split 180 extra minutes into 120 at 50 and 60 at
    // 70. A Saturday or a worked holiday puts its 240 minutes under extra at 100. In the hour bank
    // case, 510 minus 480 gives +30 to the bank, while the 04/03 absence counts as falta and
    // leaves the saldo at 15.
    const QList<Case> cases{
        {"within tolerance",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {"02/03/2026 07:57 12:00 13:00 17:05"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;488;0;0;0;0;0;0;0;0;0;;"}},
        {"one mark past 5 minutes",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {"02/03/2026 08:00 12:00 13:00 17:06"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;486;0;6;0;0;0;0;0;0;0;;"}},
        {"late entry",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {"02/03/2026 08:20 12:00 13:00 17:00"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;460;0;0;0;0;20;0;0;0;0;;"}},
        {"overtime in two bands",
         {weekly(kOffice,
                 [](Schedule& s) { s.workdayBands = worktime::parseBands("120:50,*:70"); })},
         {"A 01/03/2026 1"},
         {"02/03/2026 08:00 12:00 13:00 20:00"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;660;0;120;60;0;0;0;0;0;0;;"}},
        {"absence",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;0;0;0;0;0;0;480;0;0;0;;"}},
        {"Saturday on a Monday-to-Friday schedule",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {"07/03/2026 08:00 12:00"},
         {},
         "07/03/2026",
         "08/03/2026",
         {"07/03/2026;0;240;0;0;0;240;0;0;0;0;0;;",
          "08/03/2026;0;0;0;0;0;0;0;0;0;0;0;DSR_PERDIDO;"}},
        {"holiday worked and not worked",
         {weekly(kOffice)},
         {"A 01/04/2026 1"},
         {"15/04/2026 08:00 12:00"},
         {"15/04/2026", "21/04/2026"},
         "15/04/2026",
         "21/04/2026",
         {"15/04/2026;0;240;0;0;0;240;0;0;0;0;0;;", "21/04/2026;0;0;0;0;0;0;0;0;0;0;0;;"}},
        {"odd punches",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {"02/03/2026 08:00 12:00 13:00"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;240;0;0;0;0;240;0;0;0;0;IMPAR;"}},
        {"20-minute lunch on an 8-hour day",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {"02/03/2026 08:00 12:00 12:20 16:20"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;480;0;0;0;0;0;0;0;0;0;INTRAJORNADA;"}},
        {"10 hours between shifts",
         {weekly(kOffice)},
         {"A 01/03/2026 1"},
         {"02/03/2026 08:00 12:00 13:00 22:00", "03/03/2026 08:00 12:00 13:00 17:00"},
         {},
         "02/03/2026",
         "03/03/2026",
         {"02/03/2026;480;780;0;300;0;0;0;0;0;0;0;;",
          "03/03/2026;480;480;0;0;0;0;0;0;0;0;0;INTERJORNADA;"}},
        {"22:00-05:00 over three days, late exit and late entry",
         {weekly("22:00-05:00")},
         {"A 01/03/2026 1"},
         {"02/03/2026 22:00", "03/03/2026 05:10 22:15", "04/03/2026 05:00 22:00",
          "05/03/2026 05:00"},
         {},
         "02/03/2026",
         "04/03/2026",
         {"02/03/2026;480;490;480;10;0;0;0;0;0;0;0;INTRAJORNADA;",
          "03/03/2026;480;463;463;0;0;0;17;0;0;0;0;INTRAJORNADA;",
          "04/03/2026;480;480;480;0;0;0;0;0;0;0;0;INTRAJORNADA;"}},
        {"22:00-02:00 03:00-06:00 with the night extension",
         {weekly("22:00-02:00 03:00-06:00", [](Schedule& s) { s.nightExtension = true; })},
         {"A 01/03/2026 1"},
         {"02/03/2026 22:00", "03/03/2026 02:00 03:00 06:00"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;480;480;480;0;0;0;0;0;0;0;0;;"}},
        {"22:00-02:00 03:00-06:00 without the night extension",
         {weekly("22:00-02:00 03:00-06:00")},
         {"A 01/03/2026 1"},
         {"02/03/2026 22:00", "03/03/2026 02:00 03:00 06:00"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;471;471;411;0;0;0;0;0;0;0;0;;"}},
        {"12x36 with a worked Sunday and a rest Monday",
         {cycle("07:00-19:00|-")},
         {"A 28/02/2026 2"},
         {"01/03/2026 07:00 19:00"},
         {},
         "28/02/2026",
         "02/03/2026",
         {"28/02/2026;0;0;0;0;0;0;0;0;0;0;0;;",
          "01/03/2026;720;720;0;0;0;0;0;0;0;0;0;INTRAJORNADA;",
          "02/03/2026;0;0;0;0;0;0;0;0;0;0;0;;"}},
        {"pre-assigned break",
         {weekly(kOffice, [](Schedule& s) { s.preassignedBreak = true; })},
         {"A 01/03/2026 1"},
         {"02/03/2026 08:00 17:00", "03/03/2026 08:00 11:00"},
         {},
         "02/03/2026",
         "03/03/2026",
         {"02/03/2026;480;480;0;0;0;0;0;0;0;0;0;;", "03/03/2026;480;180;0;0;0;0;300;0;0;0;0;;"}},
        {"hour bank credit, debit and the reset at the period's end",
         {weekly(kOffice, [](Schedule& s) { s.hourBankMonths = 1; })},
         {"A 02/03/2026 1"},
         {"02/03/2026 08:00 12:00 13:00 17:30", "03/03/2026 08:00 12:00 13:00 16:45",
          "01/04/2026 08:00 12:00 13:00 17:20", "02/04/2026 08:00 12:00 13:00 17:20"},
         {},
         "02/03/2026",
         "02/04/2026",
         {"02/03/2026;480;510;0;0;0;0;0;0;0;30;30;;", "03/03/2026;480;465;0;0;0;0;0;0;0;-15;15;;",
          "04/03/2026;480;0;0;0;0;0;0;480;0;0;15;;", "01/04/2026;480;500;0;0;0;0;0;0;0;20;35;;",
          "02/04/2026;480;500;0;0;0;0;0;0;0;20;20;;"}},
        {"hour bank carried into a period that starts after it",
         {weekly(kOffice, [](Schedule& s) { s.hourBankMonths = 1; })},
         {"A 02/03/2026 1"},
         {"02/03/2026 08:00 12:00 13:00 17:30", "01/04/2026 08:00 12:00 13:00 17:20"},
         {},
         "01/04/2026",
         "01/04/2026",
         {"01/04/2026;480;500;0;0;0;0;0;0;0;20;50;;"}},
        {"no schedule",
         {},
         {},
         {"02/03/2026 08:00 12:00"},
         {},
         "02/03/2026",
         "02/03/2026",
         {"02/03/2026;0;240;0;0;0;0;0;0;0;0;0;SEM_HORARIO;"}},
        {"schedule changed in the middle of the period",
         {weekly(kOffice), weekly("08:00-12:00")},
         {"A 01/03/2026 1", "B 04/03/2026 1"},
         {"03/03/2026 08:00 12:00 13:00 17:00", "04/03/2026 08:00 12:00"},
         {},
         "03/03/2026",
         "04/03/2026",
         {"03/03/2026;480;480;0;0;0;0;0;0;0;0;0;;", "04/03/2026;240;240;0;0;0;0;0;0;0;0;0;;"}},
    };

    // One database holds every case. Employees and schedule codes are made unique per case, and
    // only the holidays are cleared between cases.
    keldo::testing::TestDatabase tdb;
    db::Database& db = tdb.db();
    const QList<int> rates{50, 70, 100};
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        // The case index makes the employee number (T0, T1, ...) and the schedule codes (C0A, C0B,
        // ...) unique, so no case sees another case's rows.
        const QString matricula = QStringLiteral("T%1").arg(i);
        const auto code = [&](qsizetype k) {
            return QStringLiteral("C%1%2").arg(i).arg(QChar(char16_t(u'A' + k)));
        };
        db.exec("insert into funciona (matricula, nome) values (?, ?)",
                {matricula, QString::fromLatin1(c.name)});
        for (qsizetype k = 0; k < c.schedules.size(); ++k) {
            Schedule s = c.schedules[k];
            s.codigo = code(k);
            worktime::saveSchedule(db, s);
        }
        for (const QString& a : c.assignments) {
            const QStringList w = a.split(' ');
            // The first letter of the assignment ("A", "B"...) becomes an index into the case's
            // schedules and is then turned into that case's unique code. For example, "B
            // 04/03/2026 1" with case 19 assigns C19B.
            worktime::assignSchedule(db, {matricula, code(qsizetype(w[0][0].unicode() - u'A')),
                                          date(w[1]), w[2].toInt()});
        }
        for (const QString& p : c.punches) {
            const QStringList w = p.split(' ');
            for (const QString& t : w.mid(1))
                db.exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
                        {matricula, date(w[0]), QTime::fromString(t, "HH:mm")});
        }
        // Holidays are global rather than stored per employee, so they are cleared before each
        // case. Otherwise the April holidays would affect later cases.
        db.exec("delete from feriados");
        for (const QString& h : c.holidays)
            db.exec("insert into feriados (dia, descricao) values (?, 'Feriado')", {date(h)});

        QList<worktime::EmployeeHours> got;
        // The callback collects each employee's result. Because the filter names one employee,
        // exactly one result is expected.
        worktime::calculateHours(db, {matricula, date(c.from), date(c.to), {}, {}},
                                 [&](const worktime::EmployeeHours& e) { got << e; });
        ASSERT_EQ(got.size(), 1);
        // Every day in from..to appears in the result, including days with no figures to report.
        EXPECT_EQ(got[0].days.size(), date(c.from).daysTo(date(c.to)) + 1);
        QStringList lines;
        for (const worktime::DayFigures& d : got[0].days) {
            // An empty employee number makes csvLine start with ";", and mid(1) removes it. The
            // first ten characters of the remaining line are then its date.
            const QString line = worktime::csvLine(QString(), d, rates).mid(1);
            // Only days whose date starts an expected line are kept. This lets a case check some
            // days of its range and ignore the rest.
            for (const QString& e : c.expected)
                if (e.startsWith(line.left(10)))
                    lines << line;
        }
        // The lines are compared as joined strings, so a failure prints the whole day table, not
        // one differing element.
        EXPECT_EQ(lines.join('\n').toStdString(), c.expected.join('\n').toStdString());
    }
}

// The figures of an employee with the period's sums.
TEST(DayCalculation, TotalsSumTheDaysAndKeepTheLastSaldo) {
    QList<worktime::DayFigures> days(2);
    days[0].previsto = 480;
    days[0].extras = {{50, 30}};
    days[0].flags = worktime::kImpar;
    days[0].saldo = 30;
    days[1].previsto = 480;
    days[1].extras = {{50, 10}, {70, 5}};
    days[1].flags = worktime::kImpar | worktime::kInterjornada;
    days[1].saldo = 12;
    // Worked example: previsto is summed (480+480 = 960), and extras are merged by rate (30+10 at
    // 50, 5 at 70). Saldo is a running figure, so the total takes the last day's 12, not a sum.
    const worktime::DayTotals t = worktime::totalsOf(days);
    EXPECT_EQ(t.previsto, 960);
    EXPECT_EQ(t.extras, (QMap<int, int>{{50, 40}, {70, 5}}));
    EXPECT_EQ(t.saldo, 12);
    // ratesInUse gives only the rates that appear in the days (50 and 70), so no column is printed
    // for 100. The flags are counted across days: IMPAR on both days, INTERJORNADA on one.
    EXPECT_EQ(worktime::csvTotalsLine("7", t, worktime::ratesInUse(days)),
              "7;;960;0;0;40;5;0;0;0;0;0;12;IMPAR=2,INTERJORNADA=1;;0");
}

} // namespace
