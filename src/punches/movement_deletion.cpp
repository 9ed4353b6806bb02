#include "movement_deletion.h"

#include "audit_trail.h"
#include "db/database.h"

#include <stdexcept>

namespace keldo::punches {

QDate defaultDeletionLimit(const QDate& today) {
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
    MovementDeletionResult result;
    const QDateTime now = QDateTime::currentDateTime();
    for (const Step& s : steps) {
        db.begin();
        try {
            QSqlQuery q = db.exec(QString::fromLatin1(s.sql), {job.limit});
            const qint64 n = std::max(0, q.numRowsAffected());
            q.finish();
            AuditEntry a;
            a.at = now;
            a.login = job.operatorLogin;
            a.operation = QString::fromUtf8(kAuditMovementDeletion);
            a.table = QString::fromLatin1(s.table);
            a.day = job.limit;
            a.rows = n;
            writeAudit(db, a);
            db.commit();
            result.*s.count = n;
        } catch (...) {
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
