// Closed periods: once payroll has been paid, the punches of the month must
// not change under it. A closing says "up to this day" for one company or for
// all of them; every writer of punches (maintenance, movement deletion,
// imports, justifications, completed odd days) asks before it writes and is
// refused with "Período fechado até DD/MM/AAAA.".
//
//   ClosedPeriods closed(db);                     // read once per operation
//   closed.check(db, "0042", day);                // throws ClosedPeriodError
//   closePeriod(db, {until, company, login});     // audit row in the same transaction
//
// What is closed for an employee: the row of the employee's company when
// there is one, else the row for all companies. Closing all raises every
// company's row to at least that day; reopening all lowers every row. So a
// company reopened on its own stays open while the others stay closed.
// Rows live in the program's own table keldo_fechamento. Plain Qt Core.
#pragma once

#include "db/errors.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::punches {

// "Período fechado até DD/MM/AAAA."
QString closedPeriodText(const QDate& until);

// A write refused because it falls on a closed day: the text is the
// operator's message; callers that map failures to exit codes tell this one
// apart as bad input.
class ClosedPeriodError : public db::DbError {
public:
    explicit ClosedPeriodError(const QDate& until)
        : db::DbError(closedPeriodText(until)), until_(until) {}
    const QDate& until() const { return until_; }

private:
    QDate until_;
};

// One row: the scope (a company code, or none for all companies), the last
// closed day, who wrote it and when.
struct Closing {
    std::optional<int> company;
    QDate until;
    QString login;
    QDateTime at;
};

// "todas as empresas" or "empresa N".
QString closingScopeText(const std::optional<int>& company);

class ClosedPeriods {
public:
    // Reads every row (one per scope: a handful). Throws db::DbError.
    explicit ClosedPeriods(db::Database& db);

    const QList<Closing>& rows() const { return rows_; }
    // The last closed day for an employee of `company` (none: without a
    // company); an invalid date when nothing is closed for it.
    QDate closedUntil(const std::optional<int>& company) const;
    // The same for an employee, whose company is looked up once and kept.
    // An employee unknown to `funciona` counts as one without a company.
    QDate closedUntilFor(db::Database& db, const QString& matricula);
    // The latest day closed for any scope; invalid when nothing is closed.
    QDate latest() const;
    // Throws ClosedPeriodError when `day` is closed for the employee.
    void check(db::Database& db, const QString& matricula, const QDate& day);

private:
    QList<Closing> rows_;
    QHash<QString, std::optional<int>> companies_;
};

struct ClosingJob {
    QDate day;                  // closing: the last day closed; reopening: the first day opened
    std::optional<int> company; // none: every company
    QString operatorLogin;
    QString reason; // reopening: required
};

// Closes up to job.day (never opens anything: a scope already closed later
// stays so), with its audit row, in one write transaction. An unknown company
// is refused. Throws db::DbError.
void closePeriod(db::Database& db, const ClosingJob& job);

// Opens from job.day on (a scope closed earlier is left as it is), with its
// audit row and reason, in one write transaction. Refused without a reason,
// for an unknown company, and when nothing is closed on that day for the
// scope. Throws db::DbError.
void reopenPeriod(db::Database& db, const ClosingJob& job);

} // namespace keldo::punches
