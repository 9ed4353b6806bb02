// What the backup window asks of the engine: the settings each of its runs
// gives TUBackPro, the names it derives (set name, first volume, logs) and
// the Portuguese texts of the engine's result codes. No widgets, so the
// tests check the job without opening the window.
//
//   TUBackPro e;
//   applyWindowSettings(e);
//   BackupRun run{name, folder, databaseDirectory, files};
//   prepareBackup(e, run);  live.prepareBackup(e);  e.Backup();
#pragma once

#include "backup/backup_engine.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace keldo::backup {

// The name a new backup set gets: the day it is taken as "YYMMDD".
QString defaultSetName(const QDate& day);
// The first volume of the set `name` in `folder`: folder + "\" + name + ".001".
QString firstVolumeLabel(const QString& folder, const QString& name);

// The settings the window's engine has before any run.
void applyWindowSettings(TUBackPro& e);

// One backup started from the window.
struct BackupRun {
    QString setName;           // the archive's base name, without extension
    QString destination;       // the folder the volumes go to
    QString databaseDirectory; // with its trailing separator
    QStringList files;         // bare names of the files to archive, in order
    QString programFolder;     // with its trailing separator: the log lies there
};
// The settings of a full backup of `run.files`, compressed at the highest
// level, verified, archive flags kept, the log replaced.
void prepareBackup(TUBackPro& e, const BackupRun& run);
QString backupLogFile(const QString& programFolder, const QString& setName);

// The ordinary files of the database directory (no folders, hidden or system
// files), by name; `leaveOut` drops the ones the live database owns.
QStringList databaseDirectoryFiles(const QString& databaseDirectory,
                                   const std::function<bool(const QString&)>& leaveOut = {});

// The target of a restore of the archive at `chosen` (any volume of its set):
// the set's first volume is read whatever volume was chosen.
void prepareRestoreSource(TUBackPro& e, const QString& chosen, const QString& databaseDirectory);
// After ReadCatalog: every catalogue entry selected by its bare name, the
// log named after `now`, every file back to its stored path. The selection
// is made anew, so a second restore in the same window brings back only its
// own archive's files.
void prepareRestore(TUBackPro& e, const QString& programFolder, const QDateTime& now);
QString restoreLogFile(const QString& programFolder, const QDateTime& now);

// The Portuguese text of an engine result code.
QString resultText(std::int32_t code);
// The box of a catalogue that cannot be read.
QString catalogueErrorText(const QString& chosen, std::int32_t code);

// The disk prompt of a volume the engine needs.
QString diskPromptText(std::int32_t diskNo);

} // namespace keldo::backup
