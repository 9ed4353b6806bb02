/*
 * Gives the default limit and confirmation text for deleting movements, and deletes the rows of
 * registro, mens and feriados dated up to a limit. If any closing covers a row that would go, the
 * whole job is refused before anything is touched. Each table is deleted and audited in its own
 * transaction, in the order of steps.
 */
#include "movement_deletion.h"

#include "audit_trail.h"
#include "closed_periods.h"
#include "db/database.h"

#include <algorithm>
#include <stdexcept>

namespace keldo::punches {

QDate defaultDeletionLimit(const QDate& today) {
    // Example: today 31/03 gives 01/03.
    return today.addDays(-30);
}

QString deletionQuestion(const QDate& limit) {
    return QStringLiteral("Essa operação irá apagar todos os dados até ") +
           limit.toString(QStringLiteral("dd/MM/yyyy")) + QStringLiteral(".\r\rDeseja continuar?");
}

MovementDeletionResult deleteMovements(db::Database& db, const MovementDeletionJob& job) {
    if (!job.limit.isValid())
        throw std::invalid_argument("deleteMovements: invalid limit date");
    struct Step {
        const char* table;
        const char* sql;
        qint64 MovementDeletionResult::*count;
    };
    static const Step steps[] = {
        {"registro", "DELETE FROM registro WHERE data <= ?", &MovementDeletionResult::registro},
        {"mens", "DELETE FROM mens WHERE data <= ?", &MovementDeletionResult::mens},
        {"feriados", "DELETE FROM feriados WHERE dia <= ?", &MovementDeletionResult::feriados},
    };
    // Refused when a row of a closed day would go. The latest closing of any
    // scope counts for every row: mens and feriados belong to no company,
    // and the figures of a closed month rest on them too.
    if (const QDate closed = ClosedPeriods(db).latest(); closed.isValid()) {
        // Only rows up to the earlier of the two dates are both closed and to be deleted. Example:
        // latest closing 31/01 and limit 28/02 count rows up to 31/01.
        const QDate edge = std::min(closed, job.limit);
        const qint64 rows =
            db.scalar(QStringLiteral("SELECT (SELECT COUNT(*) FROM registro WHERE data <= ?) + "
                                     "(SELECT COUNT(*) FROM mens WHERE data <= ?) + "
                                     "(SELECT COUNT(*) FROM feriados WHERE dia <= ?)"),
                      {edge, edge, edge})
                .toLongLong();
        if (rows > 0)
            throw ClosedPeriodError(closed);
    }
    MovementDeletionResult result;
    const QDateTime now = QDateTime::currentDateTime();
    // Each table commits on its own. If a later step throws, earlier tables stay deleted with
    // their audit rows, and no result is returned.
    for (const Step& s : steps) {
        db.begin();
        try {
            QSqlQuery q = db.exec(QString::fromLatin1(s.sql), {job.limit});
            // numRowsAffected can return -1 when the count is unknown; the audit then records 0.
            const qint64 n = std::max(0, q.numRowsAffected());
            q.finish();
            AuditEntry a;
            a.at = now;
            a.login = job.operatorLogin;
            a.operation = QString::fromUtf8(kAuditMovementDeletion);
            a.table = QString::fromLatin1(s.table);
            a.day = job.limit;
            a.rows = n;
            a.reason = QString::fromUtf8(kDeletionReason);
            writeAudit(db, a);
            db.commit();
            // The count is set only after that table's commit succeeds.
            result.*s.count = n;
        } catch (...) {
            // A failing rollback is ignored, so the original exception is the one rethrown.
            try {
                db.rollback();
            } catch (...) {
            }
            throw;
        }
    }
    return result;
}

} // namespace keldo::punches
