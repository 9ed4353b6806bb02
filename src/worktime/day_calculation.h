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
    int banco = 0; // signed; hour bank only
    int saldo = 0; // running hour bank balance inside its period
    unsigned flags = 0;
    bool hourBank = false; // the schedule of the day keeps an hour bank
};

struct DayTotals {
    int previsto = 0, trabalhado = 0, noturno = 0, atraso = 0, falta = 0, banco = 0;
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
};

// The days from..to of one employee. The hour bank balance is carried from
// its period's start, which may lie before `from`: give the punches from
// bankStart(input, from) - 1 on for an exact `saldo`.
QList<DayFigures> calculatePeriod(const EmployeeInput& input, const QDate& from, const QDate& to);

// The first day whose figures `saldo` on `from` depends on: the start of the
// hour bank period in force on `from`, or `from`.
QDate bankStart(const EmployeeInput& input, const QDate& from);

struct HoursJob {
    QString matricula; // empty: every employee, in matricula order
    QDate from, to;
    // Called after each employee with the employees done and their total.
    std::function<void(int done, int total)> progress;
    std::optional<int> empresa; // only the employees of this company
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
// atraso;falta;banco;saldo;ocorrencias, one extraNN per rate of `rates`.
QString csvHeader(const QList<int>& rates);
QString csvLine(const QString& matricula, const DayFigures& day, const QList<int>& rates);
// With `--totals`: data is empty, ocorrencias counts days by flag
// ("IMPAR=2,INTERJORNADA=1").
QString csvTotalsLine(const QString& matricula, const DayTotals& totals, const QList<int>& rates);

} // namespace keldo::worktime
