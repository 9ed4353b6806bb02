/*
 * Holds the backup window's engine logic as free functions with no widgets. applyWindowSettings
 * gives a fresh TUBackPro its defaults. Each run then overwrites the fields it needs, reassigning
 * the name lists it uses so that an earlier run leaves none of its names behind. A backup goes
 * through prepareBackup. A restore goes through prepareRestoreSource, then the catalogue read,
 * then prepareRestore, which relies on FileList() being filled. The rest is pure string work: set,
 * volume and log names, and the Portuguese texts of the engine's result codes.
 */
#include "backup/backup_dialog.h"

#include "backup/archive_format.h"
#include "backup/archive_text.h"
#include "backup/name_match.h"
#include "db/location.h"
#include "platform/file_attributes.h"

#include <QDir>
#include <QFileInfo>

namespace keldo::backup {
namespace {

// A native folder keeps "/", one in Windows form gets "\".
QString separatorFor(const QString& folder) {
    // Only a leading "/" marks a native folder, so "/srv/bkp" with set S gives "/srv/bkp/S.001",
    // while "D:\bkp" gives "D:\bkp\S.001".
    return folder.startsWith(QLatin1Char('/')) ? QStringLiteral("/") : QStringLiteral("\\");
}

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    out.reserve(list.size());
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

} // namespace

// Two-digit year, month and day, zero-padded, so two backups taken on the same day get the same
// set name.
QString defaultSetName(const QDate& day) {
    return day.toString(QStringLiteral("yyMMdd"));
}

QString firstVolumeLabel(const QString& folder, const QString& name) {
    return folder + separatorFor(folder) + name + QStringLiteral(".001");
}

// Window-wide defaults. prepareBackup overwrites mode, compression, encryption, erase, verify and
// archive-flag settings for each backup, so these values last only for the fields no run sets,
// such as SpanDisks, RecurseSubDir, the retry on open and read errors, and the disk prompt.
void applyWindowSettings(TUBackPro& e) {
    e.LogFileMode = TLogFileMode::LFM_NoLog;
    e.EncryptData = false;
    e.CompressData = TCompressData::CDM_QuickCompression;
    e.RunInBackground = true;
    e.Messages = {kDefaultDiskPrompt};
    e.RecurseSubDir = false;
    e.BackupHiddenSysFiles = false;
    e.BackupOpenFiles = true;
    e.BackupMode = TBackupMode::BM_Incremental;
    e.VerifyDuringBackup = true;
    e.HandleOpenError = TReaction::AW_RETRY;
    e.HandleFileReadError = TReaction::AW_RETRY;
    e.BackupToTape = false;
    e.EraseTargetDir = true;
    e.SpanDisks = true;
    e.KeepArchiveFlags = false;
    e.RedirectRestore = false;
    e.RestoreMode = TRestoreMode::RM_All;
    e.IncludeNames.clear();
}

void prepareBackup(TUBackPro& e, const BackupRun& run) {
    e.ArchiveBaseName = run.setName.toStdString();
    e.BackupDestination = run.destination.toStdString();
    e.BackupHiddenSysFiles = false;
    e.BackupMode = TBackupMode::BM_Full;
    e.BackupOpenFiles = true;
    e.BackupToTape = false;
    e.CompressData = TCompressData::CDM_MaxCompression;
    e.EncryptData = false;
    e.EncryptKey.clear();
    e.EraseTargetDir = false;
    e.VerifyDuringBackup = true;
    e.KeepArchiveFlags = true;
    e.Comment = "Keldoran32";
    e.ExcludeNames.clear();
    QStringList include;
    for (const QString& f : run.files)
        include << run.databaseDirectory + f;
    e.IncludeNames = toStd(include);
    e.StandIns.clear();
    e.LogFileMode = TLogFileMode::LFM_CreateNew;
    e.LogFileName = backupLogFile(run.programFolder, run.setName).toStdString();
}

QString backupLogFile(const QString& programFolder, const QString& setName) {
    // Plain concatenation again: programFolder "/opt/k/" and set S give "/opt/k/Backup_S.LOG".
    return programFolder + QStringLiteral("Backup_") + setName + QStringLiteral(".LOG");
}

QStringList databaseDirectoryFiles(const QString& databaseDirectory,
                                   const std::function<bool(const QString&)>& leaveOut) {
    const QDir dir(db::nativePath(databaseDirectory));
    QStringList out;
    // Hidden and system files are left out as the engine's own scan would.
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase)) {
        const QString path = dir.filePath(name);
        const auto attr = platform::fileAttributes(QFile::encodeName(path).toStdString());
        // A file whose attributes cannot be read gives an empty result and is kept in the list.
        if (attr && (*attr & (kAttrHidden | kAttrSystem)) != 0)
            continue;
        // leaveOut is given the full path, not the bare name. An empty function leaves nothing
        // out.
        if (leaveOut && leaveOut(path))
            continue;
        out << name;
    }
    return out;
}

void prepareRestoreSource(TUBackPro& e, const QString& chosen, const QString& databaseDirectory) {
    const std::string path = chosen.toStdString();
    std::string folder(folderPart(path));
    std::string name(namePart(path));
    const auto dot = name.rfind('.');
    // Only the last extension is cut, so "S.003" gives the set S. The dot > 0 test keeps a name
    // such as ".001", whose only dot is its first character, whole rather than emptying it.
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    // A bare file name with no folder part is read from the current directory.
    if (folder.empty())
        folder = "./";
    e.RestoreTo = databaseDirectory.toStdString();
    e.ArchiveBaseName = name;
    e.BackupDestination = folder;
    e.EncryptData = false;
    e.EncryptKey.clear();
    e.IncludeNames.clear();
}

// Must come after the catalogue read. IncludeNames is rebuilt from FileList(), with each stored
// path decoded from archive text and reduced to its bare name.
void prepareRestore(TUBackPro& e, const QString& programFolder, const QDateTime& now) {
    e.IncludeNames.clear();
    for (const TCatalogueEntry& entry : e.FileList())
        e.IncludeNames.emplace_back(namePart(fromArchiveText(entry.path)));
    e.LogFileMode = TLogFileMode::LFM_CreateNew;
    e.LogFileName = restoreLogFile(programFolder, now).toStdString();
    e.RedirectRestore = false;
    e.RestoreMode = TRestoreMode::RM_All;
    e.BackupToTape = false;
}

QString restoreLogFile(const QString& programFolder, const QDateTime& now) {
    // The stamp carries the seconds, so restores started in different seconds write separate logs.
    return programFolder + QStringLiteral("Restaura ") +
           now.toString(QStringLiteral("ddMMyyyy hhmmss")) + QStringLiteral(".LOG");
}

// Codes 1 to 13, 98 and 99 have their own texts. Any other code, negative ones included, falls to
// the default text, which shows the number.
QString resultText(std::int32_t code) {
    switch (code) {
    case 1:
        return QString::fromUtf8("Erro: dois valores nos parâmetros estão ilegais.");
    case 2:
        return QString::fromUtf8("Erro: disco cheio.");
    case 3:
        return QString::fromUtf8("Erro interno compactando arquivos.");
    case 4:
        return QString::fromUtf8("Erro: arquivo a compactar usado por outro processo.");
    case 5:
        return QString::fromUtf8("Erro durante leitura do arquivo.");
    case 6:
        return QString::fromUtf8("Erro durante escrita no arquivo de backup.");
    case 7:
        return QString::fromUtf8("Erro criando arquivo de backup.");
    case 8:
        return QString::fromUtf8("Erro por causa do arquivo de backup: o arquivo está corrompido.");
    case 9:
        return QString::fromUtf8("Erro durante leitura do arquivo de backup.");
    case 10:
        return QString::fromUtf8("Erro usando o drive tape.");
    case 11:
        return QString::fromUtf8("Erro durante criação do aquivo temporário.");
    case 12:
        return QString::fromUtf8("Abortado pelo usuário.");
    case 13:
        return QString::fromUtf8("Falha detectando primeiro médio.");
    case 98:
        return QString::fromUtf8("Erro durante verificação dos arquivos.");
    case 99:
        return QString::fromUtf8("Outro erro por razão não especificada.");
    default:
        return QString::fromUtf8("Outro erro (Código do erro %1).").arg(code);
    }
}

QString catalogueErrorText(const QString& chosen, std::int32_t code) {
    // The chosen path sits on its own line, and the result text follows after a blank line.
    return QString::fromUtf8("Impossível recuperar catálogo do conjunto de backup") +
           QStringLiteral(" para,\n") + chosen + QStringLiteral("\n\n") + resultText(code);
}

QString diskPromptText(std::int32_t diskNo) {
    // A diskNo of 2 gives "Por favor, insira o disco 2.".
    return QStringLiteral("Por favor, insira o disco") + QLatin1Char(' ') +
           QString::number(diskNo) + QLatin1Char('.');
}

} // namespace keldo::backup
