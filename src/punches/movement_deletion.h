// Movement deletion: everything dated up to a limit date, the limit day
// included, removed from the punches (registro), the messages to employees
// (mens) and the holidays (feriados); the anomalies (anormal) stay.
//
//   MovementDeletionJob job{limit, operatorLogin};
//   MovementDeletionResult r = deleteMovements(db, job);
//
// The three deletes are independent: each runs in its own transaction with
// its audit row, in that order, and a failure stops the sequence there with
// the deletes already done left done. The window (TfmExclui) and keldoctl
// both call deleteMovements. Plain Qt Core.
#pragma once

#include <QDate>
#include <QString>
#include <functional>

namespace keldo::db {
class Database;
}

namespace keldo::punches {

inline constexpr const char* kDeletionDoneText = "Processo de exclusão concluído!";
// The reason its audit rows carry: the operator is not asked for one.
inline constexpr const char* kDeletionReason = "Exclusão de movimentos antigos";

// The limit the window offers: 30 days before `today`.
QDate defaultDeletionLimit(const QDate& today);

// "Essa operação irá apagar todos os dados até DD/MM/YYYY.\r\rDeseja continuar?"
QString deletionQuestion(const QDate& limit);

struct MovementDeletionJob {
    QDate limit;           // rows dated on or before it go
    QString operatorLogin; // for the audit rows
};

struct MovementDeletionResult {
    qint64 registro = 0;
    qint64 mens = 0;
    qint64 feriados = 0;
};

// Runs the three deletes. Throws std::invalid_argument for an invalid limit
// and ClosedPeriodError when a row of a closed day would go (nothing done) and db::DbError with the
// engine's text, the deletes before the failing one committed.
MovementDeletionResult deleteMovements(db::Database& db, const MovementDeletionJob& job);

} // namespace keldo::punches
