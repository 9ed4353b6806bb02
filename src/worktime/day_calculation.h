// The calculation of working time: for each employee and day of a period,
// what the schedule expected, what was worked, the night part, overtime by
// rate, lateness, absence and the hour bank, with the day's marks.
//
//   HoursJob job{"1001", QDate(2026, 3, 1), QDate(2026, 3, 31)};
//   calculateHours(db, job, [](const EmployeeHours& e) { ... e.days, e.totals ... });
//
// One entry for the windows, the report, keldoctl hours and the benchmark.
// calculateHours reads (one query of punches per employee, over the period
// and a day on each side, through the punches' reader) and hands each
// employee to calculatePeriod, which holds the rules and touches no
// database. Nothing stored is changed.
//
// The rules, per workday (figures in minutes, rounded to the nearest minute,
// halves up, after the night conversion):
// - its punches are those of its date; when its schedule ends after
//   midnight, the punches of the next date up to 4 hours after the scheduled
//   end belong to it instead;
// - pre-assigned break: with exactly two punches, the first before the first
//   scheduled exit and the second after the last scheduled entry, the
//   scheduled inner marks count as punched;
// - pairs are 1st-2nd, 3rd-4th...; an unpaired last punch is left out (IMPAR);
// - night time is 22:00-05:00, counted at 52'30" an hour when the schedule
//   says so; with the night extension, every later minute of a day that was
//   working at 05:00 is night time too;
// - tolerance (CLT art. 58 §1, TST Súmula 366): with as many marks as the
//   schedule, each within the mark tolerance and their sum within the day
//   tolerance, the balance is 0; otherwise all of it counts (with another
//   number of marks, a balance within the day tolerance is 0);
// - a positive balance is overtime by the workday bands, a negative one
//   `atraso`; on a rest day or a holiday all worked time is overtime by
//   their bands; a workday without punches is `falta`; with the hour bank
//   the workday balance goes to `banco`, and `saldo` runs inside periods of
//   N months counted from the date the schedule took effect.
#pragma once

#include "justification.h"
#include "schedule.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

// Flags of a day (DayFigures::flags).
enum DayFlag : unsigned {
    kImpar = 1u << 0,        // an unpaired last punch, left out
    kInterjornada = 1u << 1, // under 11 hours since the previous day's last punch (art. 66)
    kIntrajornada = 1u << 2, // over 6 h with a break under 60 min, or over 4 h under 15 (art. 71)
    kSemHorario = 1u << 3,   // no schedule in force: only trabalhado and noturno
    kDsrPerdido = 1u << 4,   // on a Sunday: its week lost the paid rest (Lei 605/49)
};
inline constexpr int kInterjornadaMinutes = 11 * 60;
inline constexpr int kNextDayReach = 4 * 60; // after a scheduled end past midnight

// "IMPAR,INTERJORNADA": the names of the flags set, in the order above.
QString flagsText(unsigned flags);

// A mark of the day: minutes from the day's midnight (1440 and more on the
// next date).
struct DayMark {
    int minute = 0;
    bool preassigned = false; // taken from the schedule (pre-assigned break)
    friend bool operator==(const DayMark&, const DayMark&) = default;
};

struct DayFigures {
    QDate data;
    DayKind kind = DayKind::Workday;
    QString codigo;           // schedule in force; empty with kSemHorario
    QList<DayMark> scheduled; // the schedule's marks of the day
    QList<DayMark> marks;     // the punches that belong to the day (and pre-assigned marks)
    int previsto = 0;
    int trabalhado = 0;
    int noturno = 0;
    QMap<int, int> extras; // percent -> minutes; rates with minutes only
    int atraso = 0;
    int falta = 0;
    int abono = 0; // absence and lateness a justification of effect "abono" covered
    int banco = 0; // signed; hour bank only
    int saldo = 0; // running hour bank balance inside its period
    unsigned flags = 0;
    bool hourBank = false; // the schedule of the day keeps an hour bank
    // The schedule has pairs on this date, a holiday's included: a holiday
    // that was a working day is a rest the employee is owed.
    bool plannedWork = false;
    // When the schedule ends after midnight: the last minute of the next
    // date whose punches belong to this day; -1 otherwise.
    int nextDayReach = -1;
    // The codes of the justifications on the day, in the order recorded,
    // separated by commas; empty when none.
    QString justificativa;
    // Minutes each code of the day justified: for "abono" what it turned
    // into abono (or took from the hour bank), for "falta" the absence it
    // names. A code on a day without such minutes is here with 0.
    QMap<QString, int> justificado;
    bool dsrPerdido() const { return flags & kDsrPerdido; }
};

struct DayTotals {
    int previsto = 0, trabalhado = 0, noturno = 0, atraso = 0, falta = 0, banco = 0;
    int abono = 0;
    // Weeks whose paid rest was lost: those whose Sunday lies in the days.
    int dsrPerdidos = 0;
    QMap<QString, int> justificado;      // code -> minutes, summed over the days
    QMap<QString, int> diasJustificados; // code -> days it appears on
    QMap<int, int> extras;
    int saldo = 0; // the last day's
    int dias = 0;
    QMap<unsigned, int> flagDays; // flag -> days that carry it
};
DayTotals totalsOf(const QList<DayFigures>& days);

// What one employee's calculation needs; nothing here is read from a
// database, so tests and callers can build it by hand.
struct EmployeeInput {
    QList<Assignment> history;          // in date order
    QHash<QString, Schedule> schedules; // by code: those the history names
    QSet<QDate> holidays;
    // Punches of from-1 .. to+1 (more is harmless), in any order; the same
    // minute twice counts once.
    QList<std::pair<QDate, int>> punches; // date, minute of the day
    // The employee's justifications over the days calculated (any order),
    // and the codes they name; a justification of an unknown code is left
    // out.
    QList<Justification> justifications;
    QHash<QString, JustificationCode> justificationCodes;
};

// The days from..to of one employee. The hour bank balance is carried from
// its period's start, which may lie before `from`, and a week's paid rest
// depends on its days before `from`: give the punches and justifications
// from calculationStart(input, from) on for exact figures.
QList<DayFigures> calculatePeriod(const EmployeeInput& input, const QDate& from, const QDate& to);

// The minutes a day of `pairs` is worth under the schedule's night rules
// (the reduced night hour, the extension): what `previsto` is on such a day.
int scheduledMinutes(const Schedule& schedule, const DayPairs& pairs);

// The first day whose figures `saldo` on `from` depends on: the start of the
// hour bank period in force on `from`, or `from`.
QDate bankStart(const EmployeeInput& input, const QDate& from);
// The first day calculatePeriod looks at for `from`: the day before the
// earlier of bankStart and the Monday of from's week.
QDate calculationStart(const EmployeeInput& input, const QDate& from);

struct HoursJob {
    QString matricula; // empty: every employee, in matricula order
    QDate from, to;
    // Called after each employee with the employees done and their total.
    std::function<void(int done, int total)> progress;
    // With an empty matricula: only the employees of this company.
    std::optional<int> company;
};

struct EmployeeHours {
    QString matricula, nome;
    QList<DayFigures> days;
    DayTotals totals;
};

// Checks the job (ScheduleError: "Período inválido: ...", "Colaborador ...
// não cadastrado."), then reads and calculates each employee in turn.
// Throws db::DbError for the engine's failures.
void calculateHours(db::Database& db, const HoursJob& job,
                    const std::function<void(const EmployeeHours&)>& each);

// Every rate of the days' overtime, with 50 and 100 always, ascending.
QList<int> ratesInUse(const QList<DayFigures>& days, QList<int> rates = {50, 100});

// "H:MM" with at least two digits of hours ("08:00", "-01:30", "123:05").
QString formatMinutes(int minutes);

// The text table and the CSV of keldoctl hours (and of whoever wants them).
// The CSV header: matricula;data;previsto;trabalhado;noturno;extraNN...;
// atraso;falta;abono;banco;saldo;ocorrencias;justificativa, one extraNN per
// rate of `rates`.
QString csvHeader(const QList<int>& rates);
QString csvLine(const QString& matricula, const DayFigures& day, const QList<int>& rates);
// With `--totals`: the same columns and dsr_perdidos at the end; data is
// empty, ocorrencias counts days by flag ("IMPAR=2,INTERJORNADA=1") and
// justificativa gives the minutes by code ("ATEST=480,FERIAS=0").
QString csvTotalsHeader(const QList<int>& rates);
QString csvTotalsLine(const QString& matricula, const DayTotals& totals, const QList<int>& rates);

} // namespace keldo::worktime
