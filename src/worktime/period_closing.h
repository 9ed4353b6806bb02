// Closing a period: once payroll is paid, the punches and justifications up
// to a day must not change (punches/closed_periods.h keeps the closed days
// and refuses writes on them). A closing is refused while days with odd
// punches remain in the period it closes, unless the operator forces it;
// the days are listed so that they can be treated first.
//
//   PeriodClosingResult r = closeWorkPeriod(db, {until, company, "ana"});
//   if (!r.closed) show(r.oddDays);
//   reopenWorkPeriod(db, {from, company, "ana", "Correção do atestado"});
//
// The period a closing looks at, for each employee in scope, runs from the
// day after the employee's last closed day up to the day closed; with
// nothing closed before, from the first day of that day's month. One entry
// for keldoctl close-period / reopen-period and the hours window. Plain Qt
// Core.
#pragma once

#include "odd_punches.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::worktime {

struct PeriodClosingJob {
    QDate until;                // the last day closed
    std::optional<int> company; // none: every company
    QString operatorLogin;
    bool force = false; // close even with odd punches left
    // Called after each employee looked at, with the employees done and
    // their total.
    std::function<void(int done, int total)> progress;
};

struct PeriodClosingResult {
    bool closed = false;
    QList<OddDay> oddDays; // those left in the period (closed anyway when forced)
};

// Looks for odd punches, then closes (punches::closePeriod, with its audit
// row) unless some remain and the job is not forced. Refuses
// (ScheduleError) an invalid day and an unknown company. Throws
// db::DbError.
PeriodClosingResult closeWorkPeriod(db::Database& db, const PeriodClosingJob& job);

struct PeriodReopeningJob {
    QDate from;                 // the first day opened again
    std::optional<int> company; // none: every company
    QString operatorLogin;
    QString reason; // required
};

// Opens from job.from on (punches::reopenPeriod, with its audit row and
// reason). Refuses (ScheduleError) an invalid day, an empty or too long
// reason, an unknown company and a scope with nothing closed on that day.
// Throws db::DbError.
void reopenWorkPeriod(db::Database& db, const PeriodReopeningJob& job);

} // namespace keldo::worktime
