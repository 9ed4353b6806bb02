/*
 * Writes, reads and formats rows of the audit table. writeAudit maps empty or invalid fields of an
 * AuditEntry to SQL NULL and stamps the current time when no moment is given. readAudit reads the
 * rows of a span of days, optionally for one matricula, in the order written, and turns engine
 * values back through the dialect. auditLine renders one entry as a readable line whose middle
 * part depends on the operation.
 */
#include "audit_trail.h"

#include "db/database.h"
#include "db/schema.h"

namespace keldo::punches {

// Columns bind in the order of the INSERT list; the matricula, the day, the row count and the
// reason go as NULL when empty or absent, and the reason is cut to kReasonMaxLength.
void writeAudit(db::Database& db, const AuditEntry& e) {
    QSqlQuery& q = db.execPrepared(
        QStringLiteral("INSERT INTO %1 (momento, operador, operacao, tabela, matricula, dia, "
                       "antes, depois, linhas, motivo) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)")
            .arg(QString::fromLatin1(db::kAuditTable)),
        {e.at.isValid() ? e.at : QDateTime::currentDateTime(), e.login, e.operation, e.table,
         e.matricula.isEmpty() ? QVariant() : QVariant(e.matricula),
         e.day.isValid() ? QVariant(e.day) : QVariant(), e.before, e.after,
         e.rows ? QVariant(*e.rows) : QVariant(),
         e.reason.isEmpty() ? QVariant() : QVariant(e.reason.left(kReasonMaxLength))});
    // Finishing the query frees the prepared statement's result on the shared connection.
    q.finish();
}

QList<AuditEntry> readAudit(db::Database& db, const QDate& from, const QDate& to,
                            const QString& matricula) {
    QString sql =
        QStringLiteral("SELECT momento, operador, operacao, tabela, matricula, dia, "
                       "antes, depois, linhas, motivo FROM %1 WHERE momento >= ? AND momento < ?")
            .arg(QString::fromLatin1(db::kAuditTable));
    // The end bound is the midnight after to, with a strict less-than, so the whole last day is
    // included; from and to on the same day give one day of rows.
    QVariantList params{QDateTime(from, QTime(0, 0)), QDateTime(to.addDays(1), QTime(0, 0))};
    // An empty matricula adds no filter, so rows for every matricula, including those with none,
    // are returned.
    if (!matricula.isEmpty()) {
        sql += QStringLiteral(" AND matricula = ?");
        params << matricula;
    }
    // Rows of the same moment (a closing and a reopening a few milliseconds
    // apart, on an engine that keeps whole seconds) in the order written.
    sql += QStringLiteral(" ORDER BY momento, %1").arg(db.dialect().rowIdColumn());
    QSqlQuery q = db.exec(sql, params);
    const db::Dialect& d = db.dialect();
    QList<AuditEntry> out;
    while (q.next()) {
        AuditEntry e;
        // Dates and moments pass through the dialect, since engines store them in different forms.
        e.at = d.fromEngine(q.value(0), db::FieldType::DateTime).toDateTime();
        e.login = q.value(1).toString();
        e.operation = q.value(2).toString();
        e.table = q.value(3).toString();
        e.matricula = q.value(4).toString();
        e.day = d.fromEngine(q.value(5), db::FieldType::Date).toDate();
        e.before = q.value(6).toString();
        e.after = q.value(7).toString();
        // A NULL row count stays unset, which auditLine then prints as 0.
        if (!q.value(8).isNull())
            e.rows = q.value(8).toLongLong();
        e.reason = q.value(9).toString();
        out << e;
    }
    q.finish();
    return out;
}

// Produces the moment, the operator ("(sem login)" when empty) and the operation, then a part
// chosen by operation: deletions show the table, the limit day and the row count; migrations show
// before and after; entries with no matricula show before and after as scope and day; all others
// show matricula, day, before and after. A reason, when present, is appended last.
QString auditLine(const AuditEntry& e) {
    QString line = e.at.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QLatin1Char(' ') +
                   (e.login.isEmpty() ? QStringLiteral("(sem login)") : e.login) +
                   QStringLiteral(" | ") + e.operation;
    if (e.operation == QString::fromUtf8(kAuditMovementDeletion)) {
        line += QStringLiteral(" | %1 até %2: %3 linhas")
                    .arg(e.table, e.day.toString(QStringLiteral("dd/MM/yyyy")))
                    .arg(e.rows.value_or(0));
    } else if (e.operation == QString::fromUtf8(kAuditMigration)) {
        line += QStringLiteral(" | de %1 | %2").arg(e.before, e.after);
    } else if (e.matricula.isEmpty()) {
        // Closing and reopening: the scope and the day.
        line += QStringLiteral(" | %1 | %2").arg(e.before, e.after);
    } else {
        line +=
            QStringLiteral(" | %1 %2 | antes: %3 | depois: %4")
                .arg(e.matricula, e.day.toString(QStringLiteral("dd/MM/yyyy")), e.before, e.after);
    }
    if (!e.reason.isEmpty())
        line += QStringLiteral(" | motivo: ") + e.reason;
    return line;
}

} // namespace keldo::punches
