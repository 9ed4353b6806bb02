// Odd punches: days the calculation flags IMPAR (an unpaired last punch) and
// the completion of those where the forgotten mark is plain to see: the
// day's punches match every scheduled mark but one, so that one is stored as
// an included punch, through the same save as punch maintenance (its audit
// row carries the operator's reason). Every other odd day is only listed:
// guessing would put a time on the employee's record that nobody punched.
//
//   FillMissingJob job{"1001", from, to, "Esqueceu de bater a saída", "ana"};
//   FillMissingResult r = fillMissingPunches(db, job);   // r.filled, r.left
//
// One entry for keldoctl punches --fill-missing and the button of the hours
// window. Plain Qt Core.
#pragma once

#include "day_calculation.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

// A punch further than this from its scheduled mark is not taken for it.
inline constexpr int kOddMatchMinutes = 60;

struct OddDay {
    QString matricula, nome;
    QDate day;
    QList<int> marks;     // the day's punches, minutes from its midnight (1440+: next date)
    QList<int> scheduled; // the schedule's marks of the day
    // The scheduled mark that completes the day, when exactly one does.
    std::optional<int> missing;
    QString why; // why the day is left as it is; empty when `missing` is set
};

// "02/03/2026 08:00 12:00 13:00" and, after it, what is done or why not.
QString oddDayText(const OddDay& day);

// The scheduled mark missing from `marks`: one fewer punch than marks of the
// schedule, each punch within kOddMatchMinutes of its scheduled mark in
// order, and only one mark that can be left out so (the closest fit when
// several can, none when two fit equally). nullopt otherwise.
std::optional<int> missingScheduledMark(const QList<int>& marks, const QList<int>& scheduled);

// The days flagged IMPAR of the job's employees (matricula, or a company's,
// or all), in matricula then date order, each with its `missing` mark or
// the reason it has none. Throws ScheduleError for a bad job, db::DbError.
QList<OddDay> oddDays(db::Database& db, const HoursJob& job);

struct FillMissingJob {
    QString matricula;
    QDate from, to;
    QString reason;        // kept with the audit rows; required unless dryRun
    QString operatorLogin; // for the audit rows
    bool dryRun = false;   // list what would be done, write nothing
};

struct FillMissingResult {
    QList<OddDay> filled; // completed (or, with dryRun, to be completed)
    QList<OddDay> left;   // odd days left alone, with their reasons
    int inserted = 0;     // punches written
};

// Completes the employee's odd days of from..to that can be completed, in one
// write transaction with an audit row per day. Refuses (ScheduleError) an
// unknown employee, a bad period, a missing or too long reason; a day to
// complete in a closed period throws punches::ClosedPeriodError; nothing is
// then written. A completing mark later than now is not written (the day is
// listed): the shift may still be running.
FillMissingResult fillMissingPunches(db::Database& db, const FillMissingJob& job);

} // namespace keldo::worktime
