/*
 * Writes one message row per employee and day into mens, replacing whatever message that pair
 * already holds. selectEmployees first reads every matching matricula into a list through the
 * shared query qyAux. writeMessages then walks each employee through each day and upserts the
 * pair, inside transactions it commits every kMessageBatchRows rows or kMessageBatchMs
 * milliseconds. On an engine error it rolls back the open batch and throws MessageWriteError,
 * which carries the count the earlier batches committed.
 */
#include "messages.h"

#include "db/data_module.h"
#include "db/database.h"

#include <QElapsedTimer>
#include <QStringList>

namespace keldo::registry {

// The base error's text puts the engine's own text first and the committed count on a second line;
// stored_ keeps that count for callers.
MessageWriteError::MessageWriteError(const QString& engineText, qint64 stored)
    : db::DbError(QString::fromUtf8("%1\nMensagens gravadas antes do erro: %2.")
                      .arg(engineText)
                      .arg(stored)),
      stored_(stored) {}

namespace {

// The employees of the job, read whole before writing: PostgreSQL cannot
// read a result while other statements run on the connection.
QStringList selectEmployees(db::TDDados& dm, const MessageJob& job) {
    db::Query& q = *dm.qyAux;
    // An empty matricula selects every employee; otherwise the matricula is bound as a parameter,
    // never pasted into the text.
    if (job.matricula.isEmpty()) {
        q.setSql(QStringLiteral("select * from funciona"));
    } else {
        q.setSql(QStringList{QStringLiteral("Select * from funciona"),
                             QStringLiteral("where (matricula = :matricula)")});
        q.setParam(QStringLiteral("matricula"), job.matricula);
    }
    QStringList out;
    int column = -1;
    q.forEachRow([&](const db::Row& row) {
        // The column index is looked up once, on the first row; with no rows it stays -1 and is
        // never used.
        if (column < 0)
            column = q.fieldIndex(QStringLiteral("matricula"));
        out << row.values.at(column).toString();
        return true;
    });
    return out;
}

} // namespace

qint64 writeMessages(db::TDDados& dm, const MessageJob& job) {
    // An invalid date or a reversed period returns 0 before any employee is selected or any
    // statement runs.
    if (!job.from.isValid() || !job.to.isValid() || job.to < job.from)
        return 0;
    const QStringList employees = selectEmployees(dm, job);
    db::Database& db = dm.database();
    const QString upsert = QStringLiteral(
        "INSERT INTO mens (data, matricula, Observacao) VALUES (?, ?, ?) "
        "ON CONFLICT (data, matricula) DO UPDATE SET Observacao = excluded.Observacao");
    // An empty text is bound as a null QVariant rather than as an empty string.
    const QVariant text = job.text.isEmpty() ? QVariant() : QVariant(job.text);
    // stored counts only committed rows, inBatch counts the rows of the open transaction, and open
    // tells whether begin has run without a commit.
    qint64 stored = 0;
    qint64 inBatch = 0;
    bool open = false;
    QElapsedTimer batchTime;
    try {
        for (const QString& matricula : employees) {
            // Both ends of the period are included: two employees from the 1st to the 3rd make six
            // upserts.
            for (QDate day = job.from; day <= job.to; day = day.addDays(1)) {
                // A transaction begins only when a row is about to go in, so no employees means no
                // empty transaction.
                if (!open) {
                    db.begin();
                    open = true;
                    batchTime.start();
                }
                db.execPrepared(upsert, {day, matricula, text}).finish();
                ++inBatch;
                // Example: 1200 fast rows commit at 500 and 1000, and the last 200 commit after
                // the loops.
                if (inBatch >= kMessageBatchRows || batchTime.elapsed() >= kMessageBatchMs) {
                    db.commit();
                    open = false;
                    stored += inBatch;
                    inBatch = 0;
                }
            }
        }
        if (open) {
            db.commit();
            open = false;
            stored += inBatch;
        }
    } catch (const db::DbError& e) {
        // A rollback failure is swallowed so that the error reported is the one that stopped the
        // writing.
        if (open) {
            try {
                db.rollback();
            } catch (const db::DbError&) {
                // the connection's own error already says what went wrong
            }
        }
        // The rows of the rolled-back batch are not in stored.
        throw MessageWriteError(e.text(), stored);
    }
    return stored;
}

} // namespace keldo::registry
