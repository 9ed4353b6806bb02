/*
 * Writes punches straight into registro. removeAll empties the table in one statement, and add
 * runs one prepared insert per punch, storing SQL NULL for a null matricula, an invalid day or an
 * invalid time.
 */
#include "punch_bulk_loader.h"

#include "db/database.h"

namespace keldo::punches {

void PunchBulkLoader::removeAll() {
    db_.exec(QStringLiteral("DELETE FROM registro"));
}

void PunchBulkLoader::add(const QString& matricula, const QDate& day, const QTime& time) {
    static const QString insert =
        QStringLiteral("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)");
    QSqlQuery& q = db_.execPrepared(insert, {matricula.isNull() ? QVariant() : QVariant(matricula),
                                             day.isValid() ? QVariant(day) : QVariant(),
                                             time.isValid() ? QVariant(time) : QVariant()});
    q.finish();
    ++added_;
}

} // namespace keldo::punches
