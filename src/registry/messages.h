// Messages the collector shows an employee when he punches: one text for one
// employee, or for every employee, on each day of a period, replacing the
// message a day already holds. The window "Mensagens", keldoctl and the
// benchmark call writeMessages.
#pragma once

#include "db/errors.h"

#include <QDate>
#include <QString>

namespace keldo::db {
class TDDados;
}

namespace keldo::registry {

struct MessageJob {
    QString matricula; // empty: every employee
    QDate from, to;    // both included; `to` before `from` writes nothing
    QString text;      // the whole message, all lines; empty stores an empty message
};

// Rows go in transactions of at most this many rows or this long, so that
// the collector, appending punches meanwhile, never waits longer for the
// database.
inline constexpr int kMessageBatchRows = 500;
inline constexpr int kMessageBatchMs = 50;

// A write that failed part-way: the batches committed before the error stay,
// `stored()` rows of them; the text names the engine's error and that count.
class MessageWriteError : public db::DbError {
public:
    MessageWriteError(const QString& engineText, qint64 stored);
    qint64 stored() const { return stored_; }

private:
    qint64 stored_;
};

// Selects the employees through the shared query qyAux (its text is left
// set, the chosen matricula bound as a parameter, so any character in it is
// safe) and writes one mens row per employee and day. Returns the rows
// written (new or replaced). Throws MessageWriteError on an engine error.
qint64 writeMessages(db::TDDados& dm, const MessageJob& job);

} // namespace keldo::registry
