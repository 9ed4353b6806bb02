// An installation of the Windows version brought into this program's
// database: every table of the delivered schema from its Paradox files, the
// keys of its KELDO32.INI, its photos and fingerprint files.
//
//   MigrationJob job;
//   job.from = "/mnt/velho/KELDORAN32/DADOS";
//   job.iniFile = "/mnt/velho/WINDOWS/KELDO32.INI";   // optional
//   MigrationResult r = migrateInstallation(dm, job);  // throws ExchangeError, db::DbError
//   print(migrationSummary(r)); return r.exitStatus();
//
// Each table is read from its ".db" file (names matched without regard to
// case) and written in one transaction: a table comes in whole or, when the
// database fails under it, not at all. What an old installation holds
// that cannot come in (a missing table, a row whose value does not convert,
// a second row with the same key, a value cut to the new field's width, a
// field the new table lacks) is reported and the rest still comes in. Rows
// are streamed: memory does not grow with the table. The program's own
// tables (keldo_...) are neither expected nor touched; one audit row says
// what was migrated.
//
// keldoctl migrate and the benchmark call it. Plain Qt Core: no widgets.
#pragma once

#include "exchange_common.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace keldo::db {
class TDDados;
}

namespace keldo::exchange {

struct MigrationJob {
    QString from;    // the old DADOS folder (native path)
    QString iniFile; // the old KELDO32.INI; empty: none
    // Read, convert and report, but write nothing (no table, no INI key, no file).
    bool dryRun = false;
    // Empty the tables before filling them; without it a database that
    // holds data is refused.
    bool replace = false;
    // Called every few thousand rows and at the end of each table.
    std::function<void(const QString& table, qint64 done, qint64 total)> progress;
};

struct MigrationProblem {
    enum class Kind {
        TableSkipped, // missing or unreadable: nothing of it came in
        RowSkipped,   // the row did not convert, or repeats a key
        ValueCut,     // the row came in with a text cut to the field's width
        FieldDropped, // a field the new table does not have: its values stay behind
        FieldMissing, // a field the old table does not have: it stays empty (a note)
        FileKept,     // a photo or fingerprint file already there: not overwritten (a note)
    };
    Kind kind;
    QString table; // or the folder, for files
    QString where; // "registro 12", "chave 1001", a field or file name; may be empty
    QString reason;
};

struct TableMigration {
    QString table;
    bool found = false;
    qint64 read = 0;
    qint64 written = 0; // with dryRun: rows that would be written
    qint64 skipped = 0;
};

struct MigrationResult {
    bool dryRun = false;
    QList<TableMigration> tables;
    QList<MigrationProblem> problems;
    int iniKeys = 0; // keys merged into the new KELDO32.INI
    int photosCopied = 0;
    int fingerprintsCopied = 0;
    // A dry run on a database that holds data: the real run needs --replace.
    bool needsReplace = false;
    // The error that stopped the migration; the tables before it came in,
    // nothing of the one it stopped in.
    QString failure;

    // 1 when it stopped, 3 when a table or row was skipped or a value was
    // cut or left behind, 0 otherwise.
    int exitStatus() const;
};

// The message refusing a database that already holds data without --replace.
QString migrationRefusalText(const QString& where);

// Runs the migration into the data module's database (its alias) and INI
// file. Throws ExchangeError before anything is written when `from` is not a
// folder, the INI file named cannot be read, or the database holds data
// and `replace` is false. A failure once the writing began is returned in
// `failure`, with what was done until then.
MigrationResult migrateInstallation(db::TDDados& dm, const MigrationJob& job);

// The summary for the operator: a line per table (read, written, skipped),
// the problems (at most `maxProblemsPerTable` per table, then how many
// more), the INI keys and files, and the failure when there is one.
QString migrationSummary(const MigrationResult& result, int maxProblemsPerTable = 20);

} // namespace keldo::exchange
