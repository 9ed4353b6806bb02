/*
 * Closes and reopens work periods on top of punches::ClosedPeriods. closeWorkPeriod finds where
 * each employee's open period starts, runs oddDays once from the earliest of those starts, keeps
 * only the odd days that fall inside each employee's own open period, and closes unless some
 * remain and the job is not forced. reopenWorkPeriod checks the reason and the scope first, then
 * hands the reopening to punches::reopenPeriod.
 */
#include "period_closing.h"

#include "db/database.h"
#include "punches/audit_trail.h"
#include "punches/closed_periods.h"

namespace keldo::worktime {
namespace {

// Without a company the scope is every company, so nothing is looked up.
void requireCompany(db::Database& db, const std::optional<int>& company) {
    if (company &&
        db.scalar(QStringLiteral("select count(*) from empresa where codigo = ?"), {*company})
                .toLongLong() == 0)
        throw ScheduleError(QStringLiteral("Empresa %1 não cadastrada.").arg(*company));
}

} // namespace

PeriodClosingResult closeWorkPeriod(db::Database& db, const PeriodClosingJob& job) {
    if (!job.until.isValid())
        throw ScheduleError(QStringLiteral("Informe até que dia o período é fechado."));
    requireCompany(db, job.company);

    // Each employee's period starts after that employee's last closed day;
    // the calculation runs once from the earliest of those starts.
    punches::ClosedPeriods closed(db);
    // Matricula -> last closed day of that employee; an invalid QDate when nothing was ever closed
    // for them.
    QHash<QString, QDate> lastClosed;
    {
        QString sql = QStringLiteral("select matricula from funciona");
        QVariantList params;
        if (job.company) {
            sql += QStringLiteral(" where empresa = ?");
            params << *job.company;
        }
        QSqlQuery q = db.exec(sql, params);
        QStringList employees;
        while (q.next())
            employees << q.value(0).toString();
        // q.next() returns false both at the end and on an error, so the error is checked after
        // the loop.
        if (q.lastError().isValid())
            db.raise(q.lastError());
        for (const QString& m : employees)
            lastClosed.insert(m, closed.closedUntilFor(db, m));
    }
    // Worked example: one employee is closed up to the 10th of the month and another has never
    // been closed. Their starts are the 11th and the 1st, so from is the 1st.
    const QDate monthStart(job.until.year(), job.until.month(), 1);
    QDate from = job.until;
    for (const QDate& c : lastClosed)
        from = std::min(from, c.isValid() ? c.addDays(1) : monthStart);

    PeriodClosingResult result;
    // With no employee in scope there is nothing to calculate, and the period is still closed.
    if (from <= job.until && !lastClosed.isEmpty()) {
        HoursJob hours;
        hours.from = from;
        hours.to = job.until;
        hours.company = job.company;
        hours.progress = job.progress;
        // The calculation covers every employee from the earliest start. An employee's days at or
        // before their own last closed day are already closed and are dropped here.
        for (const OddDay& d : oddDays(db, hours)) {
            const QDate c = lastClosed.value(d.matricula);
            if (c.isValid() ? d.day > c : d.day >= monthStart)
                result.oddDays << d;
        }
    }
    // A forced closing goes ahead, and the result still lists the odd days it closed over.
    if (!result.oddDays.isEmpty() && !job.force)
        return result;
    punches::closePeriod(db, {job.until, job.company, job.operatorLogin, QString()});
    result.closed = true;
    return result;
}

void reopenWorkPeriod(db::Database& db, const PeriodReopeningJob& job) {
    if (!job.from.isValid())
        throw ScheduleError(QStringLiteral("Informe a partir de que dia o período é reaberto."));
    const QString reason = job.reason.trimmed();
    if (reason.isEmpty())
        throw ScheduleError(QStringLiteral("Informe o motivo da reabertura."));
    if (reason.size() > punches::kReasonMaxLength)
        throw ScheduleError(
            QStringLiteral("Motivo com mais de %1 caracteres.").arg(punches::kReasonMaxLength));
    requireCompany(db, job.company);
    const punches::ClosedPeriods closed(db);
    // With a company, that company's closed day is used; otherwise the latest closed day of any
    // scope.
    const QDate until = job.company ? closed.closedUntil(job.company) : closed.latest();
    // Nothing closed, or closed only up to a day before job.from, leaves nothing to reopen.
    if (!until.isValid() || until < job.from)
        throw ScheduleError(QStringLiteral("Nenhum período fechado a partir de %1 para %2.")
                                .arg(job.from.toString(QStringLiteral("dd/MM/yyyy")),
                                     punches::closingScopeText(job.company)));
    punches::reopenPeriod(db, {job.from, job.company, job.operatorLogin, reason});
}

} // namespace keldo::worktime
