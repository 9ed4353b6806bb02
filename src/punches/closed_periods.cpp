/*
 * Reads the closing rows into ClosedPeriods, which answers what day is closed for a company or for
 * an employee, and changes those rows through closePeriod and reopenPeriod. An employee's limit
 * comes from the row of their company when one exists, else from the row without a company. Both
 * writers run in one write transaction: they check the company, reread the rows, rewrite each
 * affected scope's row by delete-then-insert, and write one audit row. Nothing is committed when a
 * step throws before the commit.
 */
#include "closed_periods.h"

#include "audit_trail.h"
#include "db/database.h"
#include "db/schema.h"
#include "db/write_transaction.h"

#include <algorithm>

namespace keldo::punches {
namespace {

QString dayText(const QDate& d) {
    return d.toString(QStringLiteral("dd/MM/yyyy"));
}

// A NULL empresa stays nullopt, the all-companies scope. Dates pass through the dialect because
// the engine's stored form need not be what QVariant gives directly.
QList<Closing> readRows(db::Database& db) {
    QSqlQuery q = db.exec(QStringLiteral("SELECT empresa, ate, operador, momento FROM %1")
                              .arg(QString::fromLatin1(db::kClosingTable)));
    const db::Dialect& d = db.dialect();
    QList<Closing> out;
    while (q.next()) {
        Closing c;
        if (!q.value(0).isNull())
            c.company = q.value(0).toInt();
        c.until = d.fromEngine(q.value(1), db::FieldType::Date).toDate();
        c.login = q.value(2).toString();
        c.at = d.fromEngine(q.value(3), db::FieldType::DateTime).toDateTime();
        out << c;
    }
    q.finish();
    return out;
}

// Compares optionals, so nullopt matches only the all-companies row. The first match is returned,
// which is enough because storeRow keeps one row per scope.
const Closing* rowOf(const QList<Closing>& rows, const std::optional<int>& company) {
    for (const Closing& c : rows)
        if (c.company == company)
            return &c;
    return nullptr;
}

// Example: rows {none: 31/01, company 3: 15/01}. Company 3 gets 15/01 even though it is earlier,
// because its own row wins. Company 5 gets 31/01. With no rows the result is an invalid date,
// meaning nothing is closed.
QDate effectiveUntil(const QList<Closing>& rows, const std::optional<int>& company) {
    if (company)
        if (const Closing* own = rowOf(rows, company))
            return own->until;
    const Closing* all = rowOf(rows, std::nullopt);
    return all ? all->until : QDate();
}

// Only a given company is looked up; nullopt (all companies) passes without a query.
void requireCompany(db::Database& db, const std::optional<int>& company) {
    if (company &&
        db.scalar(QStringLiteral("SELECT COUNT(*) FROM empresa WHERE codigo = ?"), {*company})
                .toLongLong() == 0)
        throw db::DbError(QStringLiteral("Empresa %1 não cadastrada.").arg(*company));
}

// Replaces the row of a scope (one per scope; the table has no key to lean on).
void storeRow(db::Database& db, const std::optional<int>& company, const QDate& until,
              const QString& login, const QDateTime& at) {
    const QString table = QString::fromLatin1(db::kClosingTable);
    // A null scope needs IS NULL, since "= ?" bound to a null matches no row.
    if (company)
        db.exec(QStringLiteral("DELETE FROM %1 WHERE empresa = ?").arg(table), {*company});
    else
        db.exec(QStringLiteral("DELETE FROM %1 WHERE empresa IS NULL").arg(table));
    db.exec(QStringLiteral("INSERT INTO %1 (empresa, ate, operador, momento) VALUES (?, ?, ?, ?)")
                .arg(table),
            {company ? QVariant(*company) : QVariant(), until, login, at});
}

// AuditEntry has no scope field, so the scope's text goes into before and the action with its date
// into after.
void writeClosingAudit(db::Database& db, const char* operation, const ClosingJob& job,
                       const QString& what, const QDateTime& at) {
    AuditEntry a;
    a.at = at;
    a.login = job.operatorLogin;
    a.operation = QString::fromUtf8(operation);
    a.table = QString::fromLatin1(db::kClosingTable);
    a.day = job.day;
    a.before = closingScopeText(job.company);
    a.after = what;
    a.reason = job.reason;
    writeAudit(db, a);
}

} // namespace

QString closedPeriodText(const QDate& until) {
    return QStringLiteral("Período fechado até %1.").arg(dayText(until));
}

QString closingScopeText(const std::optional<int>& company) {
    return company ? QStringLiteral("empresa %1").arg(*company)
                   : QStringLiteral("todas as empresas");
}

// Rows are read once; closings written later are not seen by this object.
ClosedPeriods::ClosedPeriods(db::Database& db) : rows_(readRows(db)) {}

QDate ClosedPeriods::closedUntil(const std::optional<int>& company) const {
    return effectiveUntil(rows_, company);
}

QDate ClosedPeriods::closedUntilFor(db::Database& db, const QString& matricula) {
    // With no rows nothing is closed, so the employee's company is not queried.
    if (rows_.isEmpty())
        return {};
    auto it = companies_.constFind(matricula);
    if (it == companies_.constEnd()) {
        const QVariant v = db.scalar(
            QStringLiteral("SELECT empresa FROM funciona WHERE matricula = ?"), {matricula});
        // The company is cached per matricula, nullopt included, so an employee without a company
        // is queried only once.
        it =
            companies_.insert(matricula, v.isNull() ? std::nullopt : std::optional<int>(v.toInt()));
    }
    return closedUntil(*it);
}

QDate ClosedPeriods::latest() const {
    QDate out;
    for (const Closing& c : rows_)
        if (!out.isValid() || c.until > out)
            out = c.until;
    return out;
}

void ClosedPeriods::check(db::Database& db, const QString& matricula, const QDate& day) {
    const QDate until = closedUntilFor(db, matricula);
    // The closing day itself is closed: day == until throws.
    if (until.isValid() && day <= until)
        throw ClosedPeriodError(until);
}

void closePeriod(db::Database& db, const ClosingJob& job) {
    if (!job.day.isValid())
        throw db::DbError(QStringLiteral("Informe até que dia o período é fechado."));
    // The rows are read inside the transaction, so the decisions below rest on what this
    // transaction sees.
    db::WriteTransaction tx(db);
    requireCompany(db, job.company);
    const QList<Closing> rows = readRows(db);
    const QDateTime now = QDateTime::currentDateTime();
    // Only moves a scope forward. A scope already closed at or after job.day keeps its row, so
    // closing never opens anything.
    const auto raise = [&](const std::optional<int>& scope, const QDate& current) {
        if (!current.isValid() || current < job.day)
            storeRow(db, scope, job.day, job.operatorLogin, now);
    };
    // Example: job for company 3 up to 28/02, with no company-3 row and the all row at 31/01. The
    // effective day is 31/01 < 28/02, so a company-3 row at 28/02 is written. If the all row were
    // at 31/03, nothing would be written, but the audit row still is.
    raise(job.company, effectiveUntil(rows, job.company));
    // Company rows shadow the all row, so each is raised too. Otherwise a company closed earlier
    // would stay open past the new date.
    if (!job.company)
        for (const Closing& c : rows)
            if (c.company)
                raise(c.company, c.until);
    writeClosingAudit(db, kAuditPeriodClosing, job, QStringLiteral("até ") + dayText(job.day), now);
    tx.commit();
}

void reopenPeriod(db::Database& db, const ClosingJob& job) {
    if (!job.day.isValid())
        throw db::DbError(QStringLiteral("Informe a partir de que dia o período é reaberto."));
    if (job.reason.trimmed().isEmpty())
        throw db::DbError(QStringLiteral("Informe o motivo da reabertura."));
    db::WriteTransaction tx(db);
    requireCompany(db, job.company);
    const QList<Closing> rows = readRows(db);
    // job.day is the first day opened. Example: reopen from 01/03, and every affected row is
    // lowered to 28/02.
    const QDate lastOpen = job.day.addDays(-1);
    const QDateTime now = QDateTime::currentDateTime();
    bool opened = false;
    // Only moves a scope back; a scope not closed, or closed before lastOpen, is left as it is.
    const auto lower = [&](const std::optional<int>& scope, const QDate& current) {
        if (current.isValid() && current > lastOpen) {
            storeRow(db, scope, lastOpen, job.operatorLogin, now);
            opened = true;
        }
    };
    lower(job.company, effectiveUntil(rows, job.company));
    if (!job.company)
        for (const Closing& c : rows)
            if (c.company)
                lower(c.company, c.until);
    // No scope was lowered, so the request is refused before any audit row is written.
    if (!opened)
        throw db::DbError(QStringLiteral("Nenhum período fechado a partir de %1 para %2.")
                              .arg(dayText(job.day), closingScopeText(job.company)));
    writeClosingAudit(db, kAuditPeriodReopening, job,
                      QStringLiteral("a partir de ") + dayText(job.day), now);
    tx.commit();
}

} // namespace keldo::punches
