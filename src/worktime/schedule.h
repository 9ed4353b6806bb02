// Contractual schedules: what an employee is expected to work on each day,
// either by weekday or as a cycle of N days (12x36, 24x48, 6x1...), with the
// rules the day calculation applies (tolerances, night hour, pre-assigned
// break, overtime bands, hour bank), kept in keldo_horario; and the history
// of which schedule an employee follows from which date, kept in
// keldo_horario_funcionario.
//
//   Schedule s;
//   s.codigo = "ADM";
//   s.week[0] = parsePairs("08:00-12:00 13:00-17:00");   // Monday
//   saveSchedule(db, s);                                 // creates or replaces
//   assignSchedule(db, {"1001", "ADM", QDate(2026, 3, 1)});
//
// Times are minutes from the day's midnight. An exit not later than its
// entry ends on the next day; every later mark of the day follows it there.
//
// Plain Qt Core: no widgets. Every function that reads or writes the
// database throws db::DbError for the engine's failures; what is wrong with
// the operator's input throws ScheduleError, before anything is written.
#pragma once

#include "db/schema.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <array>
#include <optional>
#include <stdexcept>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

inline constexpr const char* kScheduleTable = db::kScheduleTable;
inline constexpr const char* kAssignmentTable = db::kAssignmentTable;

inline constexpr int kMaxPairs = 4;    // entry/exit pairs of one day
inline constexpr int kCodeLength = 30; // keldo_horario.codigo
inline constexpr int kDescriptionLength = 60;
inline constexpr int kMaxTolerance = 60; // minutes, mark and day
inline constexpr int kMaxCycleDays = 366;
inline constexpr int kMaxHourBankMonths = 12; // CLT art. 59 §2
inline constexpr int kRestBand = -1;          // Band::minutes of "the rest" ("*")

// Bad input from the operator (a window, keldoctl): the text is Portuguese
// and says what is wrong; nothing was stored.
class ScheduleError : public std::runtime_error {
public:
    explicit ScheduleError(const QString& text)
        : std::runtime_error(text.toStdString()), text_(text) {}
    const QString& text() const { return text_; }

private:
    QString text_;
};

struct TimePair {
    int entry = 0; // minutes from midnight, 0..1439
    int exit = 0;  // not after `entry`: on the next day
    friend bool operator==(const TimePair&, const TimePair&) = default;
};
// A day's pairs in order; empty on a rest day.
using DayPairs = QList<TimePair>;

// One overtime band: `minutes` of the balance (kRestBand: all that is left)
// paid at `percent`.
struct Band {
    int minutes = kRestBand;
    int percent = 50;
    friend bool operator==(const Band&, const Band&) = default;
};
using Bands = QList<Band>;

enum class ScheduleKind { Weekly, Cycle };
enum class DayKind { Workday, RestDay, Holiday };

struct Schedule {
    QString codigo;
    QString descricao;
    ScheduleKind kind = ScheduleKind::Weekly;
    // Weekly: Monday first (QDate::dayOfWeek() - 1).
    std::array<DayPairs, 7> week;
    // Cycle: one entry per day of the cycle, the first is position 1.
    QList<DayPairs> cycle;
    int markTolerance = 5;
    int dayTolerance = 10;
    bool reducedNight = true;
    bool nightExtension = false;
    bool preassignedBreak = false;
    Bands workdayBands{{kRestBand, 50}};
    Bands restBands{{kRestBand, 100}};
    Bands holidayBands{{kRestBand, 100}};
    int hourBankMonths = 0; // 0: no hour bank
    friend bool operator==(const Schedule&, const Schedule&) = default;

    // The bands of a kind of day.
    const Bands& bandsFor(DayKind kind) const;
    // The pairs of `day`: for a weekly schedule those of its weekday; for a
    // cycle, the cycle day reached counting from `validFrom`, which was cycle
    // day `position` (1-based), whatever the weekday.
    const DayPairs& pairsOn(const QDate& day, const QDate& validFrom, int position) const;
};

// Which schedule an employee follows from `validFrom` on; `position` is the
// cycle day (1-based) that `validFrom` is.
struct Assignment {
    QString matricula;
    QString codigo;
    QDate validFrom;
    int position = 1;
    friend bool operator==(const Assignment&, const Assignment&) = default;
};

// ---- Texts -------------------------------------------------------------

// "HH:MM" (one or two digits of hours, 00..23, minutes 00..59); nullopt for
// anything else.
std::optional<int> parseClock(const QString& text);
QString formatClock(int minutes); // "HH:MM"

// "HH:MM-HH:MM[ HH:MM-HH:MM...]" up to four pairs, separated by blanks; an
// empty text or "-" is a rest day. Throws ScheduleError ("Par de horário
// inválido: ...") naming the piece that is wrong.
DayPairs parsePairs(const QString& text);
// The same text back; "-" for a rest day.
QString formatPairs(const DayPairs& pairs);

// "PAIRS|PAIRS|-|...": one entry per day of a cycle. Throws ScheduleError.
QList<DayPairs> parseCycle(const QString& text);
QString formatCycle(const QList<DayPairs>& days);

// "MIN:PCT,MIN:PCT,*:PCT": the last band is "*" (all that is left), the
// others a number of minutes; percentages 50..999 (CLT art. 59 §1). Throws
// ScheduleError.
Bands parseBands(const QString& text);
QString formatBands(const Bands& bands);

// The marks of a day's pairs (entry, exit, entry...) in minutes from the
// day's midnight: each at or after the one before, an exit after its entry,
// so a mark on the next date is 1440 or more.
QList<int> dayMarks(const DayPairs& pairs);

// The minutes of the day's schedule measured on the clock, a pair over
// midnight included.
int clockMinutes(const DayPairs& pairs);

// Checks everything an operator can get wrong in a schedule: code (1..30
// characters), description (up to 60), a weekly schedule with a working day
// or a cycle of 1..366 days with one, at most four pairs a day, pairs that
// do not overlap and fit in 24 hours, tolerances 0..60, bands, hour bank
// 0..12 months. Throws ScheduleError with the first fault.
void validateSchedule(const Schedule& schedule);

// ---- Storage -------------------------------------------------------------

// The writes below run in a transaction of their own, or inside the
// caller's when one is open.

// Creates or replaces the schedule of that code, after validateSchedule.
void saveSchedule(db::Database& db, const Schedule& schedule);
// nullopt when no schedule has that code.
std::optional<Schedule> loadSchedule(db::Database& db, const QString& codigo);
// Every schedule, in code order.
QList<Schedule> loadSchedules(db::Database& db);
// Removes a schedule; refuses (ScheduleError) one that an employee's history
// names, and an unknown code.
void removeSchedule(db::Database& db, const QString& codigo);

// Adds a line to the employee's history (replacing the one of the same
// valid-from date). Refuses an unknown matricula or code, an invalid date, a
// position outside the cycle (1 for a weekly schedule).
void assignSchedule(db::Database& db, const Assignment& assignment);
// Removes the line of that employee and date; false when there was none.
bool removeAssignment(db::Database& db, const QString& matricula, const QDate& validFrom);
// One employee's history in date order (empty `matricula`: everybody's, by
// matricula then date).
QList<Assignment> loadAssignments(db::Database& db, const QString& matricula = {});

// The line in force on `day`: the latest valid-from not after it; nullptr
// when none. `history` is one employee's, in date order.
const Assignment* assignmentOn(const QList<Assignment>& history, const QDate& day);

} // namespace keldo::worktime
