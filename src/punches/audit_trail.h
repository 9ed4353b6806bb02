// The audit trail of recorded punches: who changed which employee's punches
// of which day, when, from what to what; and who removed movements up to a
// date, how many rows of each table. Brazilian rules forbid altering
// recorded punches without such a record.
//
//   writeAudit(db, entry);                 // inside the caller's transaction
//   for (const AuditEntry& e : readAudit(db, from, to)) print(auditLine(e));
//
// The rows live in the program's own table keldo_auditoria (db/schema.h),
// which the collector never reads. Plain Qt Core.
#pragma once

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::punches {

// What was done, as the trail names it.
inline constexpr const char* kAuditPunchMaintenance = "Manutenção de pontos";
inline constexpr const char* kAuditMovementDeletion = "Exclusão de movimentos";
inline constexpr const char* kAuditPeriodClosing = "Fechamento de período";
inline constexpr const char* kAuditPeriodReopening = "Reabertura de período";

// The question a save of corrections asks, and how long its answer may be.
inline constexpr const char* kReasonQuestion = "Motivo da alteração:";
inline constexpr int kReasonMaxLength = 150;
// A whole installation of the Windows version brought in (exchange/paradox_migration.h):
// `before` names the folder it came from, `after` the rows of each table.
inline constexpr const char* kAuditMigration = "Migração da versão para Windows";

struct AuditEntry {
    QDateTime at;
    QString login;     // the operator; empty for the empty demo login
    QString operation; // kAudit...
    QString table;     // the table written
    QString matricula; // punch maintenance: the employee
    QDate day;         // the day changed, or the limit date of a deletion
    QString before;    // punch maintenance: the day's times before and after
    QString after;
    std::optional<qint64> rows; // rows removed
    QString reason;             // why, as the operator gave it (or the operation's own)
};

// Writes one row on the caller's connection, in the caller's transaction so
// that it stands or falls with the change it records. Throws db::DbError.
void writeAudit(db::Database& db, const AuditEntry& entry);

// The rows written on the days from..to (both included, by the date of the
// change), optionally of one employee, oldest first. Throws db::DbError.
QList<AuditEntry> readAudit(db::Database& db, const QDate& from, const QDate& to,
                            const QString& matricula = {});

// One line: "DD/MM/YYYY HH:MM:SS operador operação ...", the details of the
// operation and the reason after it.
QString auditLine(const AuditEntry& entry);

} // namespace keldo::punches
