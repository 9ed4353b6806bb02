/*
 * Implements the backup, catalog and restore command-line verbs on top of the TUBackPro engine.
 * Each verb first turns its arguments into an Options with parse and then into engine settings. It
 * then runs the engine inside guarded, which turns exceptions into result codes and ends with the
 * "Resultado" line from finish. Catalog and restore call setArchive and then volumesFromFolder
 * before reading, so the engine knows the archive's folder, base name and how to answer each
 * request for the next volume. Backup and restore also work with the live database through
 * LiveDatabase when the Keldoran32 alias resolves, and a PostgreSQL dump takes the place of that
 * database's files.
 */
#include "backup/archive_text.h"
#include "backup/backup_engine.h"
#include "backup/backup_errors.h"
#include "backup/blowfish.h"
#include "backup/live_database.h"
#include "backup/name_match.h"
#include "backup/postgres_dump.h"
#include "backup/side_by_side_disk.h"
#include "db/location.h"
#include "keldoctl.h"
#include "platform/file_attributes.h"
#include "platform/paths.h"

#include <QDir>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>
#include <optional>

namespace keldo::cli {
namespace {

using backup::TReaction;
using backup::TUBackPro;

// Options of one verb: "--name value" pairs, repeatable ones, and switches.
struct Options {
    // Each option that takes one value, stored once; parse refuses a second occurrence instead of
    // letting the later value win.
    QMap<QString, QString> single;
    // Repeatable options keep every value in command-line order, so "--include a --include b"
    // gives a two-element list.
    QMap<QString, QStringList> repeated;
    QSet<QString> switches;
};

// Walks args left to right and stops at the first fault, filling problem and returning nullopt. A
// value option takes the next argument whatever it looks like, so "--dest --span" stores "--span"
// as the destination. An option listed both as repeatable and as taking a value is treated as
// repeatable.
std::optional<Options> parse(const QStringList& args, const QStringList& withValue,
                             const QStringList& repeatable, const QStringList& flags,
                             QString& problem) {
    Options o;
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (flags.contains(a)) {
            o.switches.insert(a);
        } else if (withValue.contains(a) || repeatable.contains(a)) {
            // A value option given as the last argument has nothing to take.
            if (i + 1 >= args.size()) {
                problem = QStringLiteral("falta o valor de %1").arg(a);
                return std::nullopt;
            }
            // Repeatable options are checked first, so they never reach the duplicate check below.
            if (repeatable.contains(a))
                o.repeated[a].append(args[++i]);
            else if (o.single.contains(a)) {
                problem = QStringLiteral("%1 foi dado mais de uma vez").arg(a);
                return std::nullopt;
            } else
                o.single[a] = args[++i];
        } else {
            // Plain words with no option before them are refused here as well, so every verb
            // accepts only options.
            problem = QStringLiteral("opção desconhecida: %1").arg(a);
            return std::nullopt;
        }
    }
    return o;
}

std::vector<std::string> toStd(const QStringList& list) {
    std::vector<std::string> out;
    for (const QString& s : list)
        out.push_back(s.toStdString());
    return out;
}

// The result line every verb ends with; the status is the result code.
int finish(QTextStream& out, std::int32_t code) {
    out << "Resultado " << code;
    // Only a nonzero code gets the engine's text, so success prints just "Resultado 0".
    if (code != 0)
        out << ": " << QString::fromStdString(TUBackPro::ErrorText(code));
    out << "\n";
    // The code is returned as the exit status, so the shell sees the engine's result code
    // unchanged.
    return code;
}

// The problem goes to err, while out still gets the result line with kResultParameter.
int usage(QTextStream& out, QTextStream& err, const QString& verb, const QString& problem) {
    err << verb << ": " << problem << "\n";
    return finish(out, backup::kResultParameter);
}

// Data that does not inflate is what a wrong key gives (or damage): told in
// the operator's words, the decoder's own text beside it, before the result.
int undecodable(QTextStream& out, QTextStream& err, const QString& archive,
                const std::exception& e) {
    err << "chave incorreta ou arquivo de backup corrompido: " << archive << " ("
        << QString::fromStdString(e.what()) << ")\n";
    // err is flushed before finish writes to out, so when both streams go to one terminal the
    // explanation comes first.
    err.flush();
    return finish(out, backup::kResultOther);
}

// An unclassified error (result 99) comes back as an exception: its text is the detail.
template <typename Run>
int guarded(QTextStream& out, QTextStream& err, Run run, const QString& archive = {}) {
    // The decompression and zip errors are passed to undecodable as std::exception, so they must
    // be caught ahead of the last clause. Otherwise they would be reported as kResultOther without
    // the hint about the key.
    try {
        return finish(out, run());
    } catch (const backup::EZDecompressionError& e) {
        // archive defaults to empty, and catalogVerb passes none, so there the message names no
        // file.
        return undecodable(out, err, archive, e);
    } catch (const backup::EUB_ZipError& e) {
        return undecodable(out, err, archive, e);
    } catch (const backup::EUB_WrongMedium& e) {
        // ReadCatalog passes a refused first volume on instead of giving a code.
        err << QString::fromStdString(e.what()) << "\n";
        err.flush();
        // A refused volume gets its own result code instead of the generic kResultOther.
        return finish(out, backup::kResultWrongMedium);
    } catch (const backup::EUB_UserAbortion& e) {
        err << QString::fromStdString(e.what()) << "\n";
        err.flush();
        return finish(out, backup::kResultUserAbortion);
    } catch (const std::exception& e) {
        err << QString::fromStdString(e.what()) << "\n";
        err.flush();
        return finish(out, backup::kResultOther);
    }
}

// --archive names the archive file or, with --span, any volume of the set.
void setArchive(TUBackPro& e, const QString& archive, bool span, QTextStream& err) {
    const std::string path = archive.toStdString();
    // The engine's result for a missing file speaks of creating an archive;
    // the operator is told first what is really wrong.
    std::error_code ec;
    // The error_code overload keeps a permission or path error from throwing. It is only a
    // warning: the settings below are still applied and the engine reports its own result.
    if (!std::filesystem::exists(platform::toNative(path), ec))
        err << "Arquivo de backup não encontrado: " << archive << "\n";
    // A bare file name has no folder part, so "./" is used, e.g. "copia.zip" gives folder "./" and
    // name "copia.zip".
    std::string folder(backup::folderPart(path));
    std::string name(backup::namePart(path));
    if (folder.empty())
        folder = "./";
    // With --span the last extension is dropped to get the set's base name, e.g. "copia.003"
    // becomes "copia". The dot > 0 test keeps a name such as ".copia" whole.
    if (span) {
        const auto dot = name.rfind('.');
        if (dot != std::string::npos && dot > 0)
            name.resize(dot);
    }
    e.BackupDestination = folder;
    e.ArchiveBaseName = name;
    e.SpanDisks = span;
}

// Reading a set of volumes from one folder: a volume that is there is "inserted"; one that
// is not cannot be, and asking again would wait for ever.
void volumesFromFolder(TUBackPro& e) {
    // The lambda holds e by reference, so it must not outlive the engine. Each call rebuilds the
    // volume path from the current destination and base name, and namePart drops any folder left
    // in the base name.
    e.OnNextDisk = [&e](std::int32_t diskNo, TReaction& reaction) {
        const std::string base = backup::withTrailingSeparator(e.BackupDestination) +
                                 std::string(backup::namePart(e.ArchiveBaseName));
        const auto volume = backup::TArchiveStream::volumeName(base, diskNo);
        reaction = std::filesystem::exists(platform::toNative(volume)) ? TReaction::AW_IGNORE
                                                                       : TReaction::AW_ABORT;
    };
}

// Without --log the engine's log settings stay as they are. With it, a new log file is created at
// the given path.
void setLog(TUBackPro& e, const Options& o) {
    if (o.single.contains("--log")) {
        e.LogFileMode = backup::TLogFileMode::LFM_CreateNew;
        e.LogFileName = o.single["--log"].toStdString();
    }
}

// Accepts only two-digit day, month, hour and minute and a four-digit year after trimming, and
// returns the engine's date-time with seconds set to zero.
std::optional<double> parseSince(const QString& text) {
    static const QRegularExpression re(
        QStringLiteral("^(\\d{2})/(\\d{2})/(\\d{4}) (\\d{2}):(\\d{2})$"));
    const auto m = re.match(text.trimmed());
    if (!m.hasMatch())
        return std::nullopt;
    const int day = m.captured(1).toInt(), month = m.captured(2).toInt(),
              year = m.captured(3).toInt(), hour = m.captured(4).toInt(),
              minute = m.captured(5).toInt();
    // The range checks cover fields the regex lets through, such as month 13 or hour 24.
    // QDate::isValid then rejects day 31 in a 30-day month, which passes the range check.
    if (month < 1 || month > 12 || day < 1 || day > 31 || hour > 23 || minute > 59 ||
        !QDate(year, month, day).isValid())
        return std::nullopt;
    return platform::dateTimeFromParts(year, month, day, hour, minute, 0);
}

// Four letters in R, H, S, A order, with a dash for each clear bit, e.g. read-only plus archive
// gives "R--A".
QString attributesText(std::int32_t a) {
    QString s;
    s += (a & backup::kAttrReadOnly) ? 'R' : '-';
    s += (a & backup::kAttrHidden) ? 'H' : '-';
    s += (a & backup::kAttrSystem) ? 'S' : '-';
    s += (a & backup::kAttrArchive) ? 'A' : '-';
    return s;
}

// The exit status of a restore that ran to its end with entries it could not write.
constexpr int kExitRestoredWithErrors = 4;

// Prints nothing when every entry was written. Otherwise it prints a count line, singular or
// plural, then one indented "path (reason)" line per failed entry.
void listFailures(QTextStream& out, const TUBackPro& e) {
    const auto& failures = e.RestoreFailures();
    if (failures.empty())
        return;
    out << "restaurado com erros: " << failures.size()
        << (failures.size() == 1 ? " arquivo não foi restaurado\n"
                                 : " arquivos não foram restaurados\n");
    for (const backup::TRestoreFailure& f : failures)
        out << "  " << QString::fromStdString(f.path) << " (" << QString::fromStdString(f.reason)
            << ")\n";
}

} // namespace

// Checks every option (level, mode, since, key and volume size) before the database alias is
// touched. It then builds the include list and runs the dump, the live-database preparation and
// the backup inside guarded.
int backupVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString problem;
    auto o = parse(args,
                   {"--dest", "--name", "--mode", "--since", "--level", "--key", "--comment",
                    "--volume-size", "--log"},
                   {"--include", "--exclude"}, {"--span"}, problem);
    if (!o)
        return usage(out, err, "backup", problem);
    if (!o->single.contains("--dest") || !o->single.contains("--name"))
        return usage(out, err, "backup", QStringLiteral("--dest e --name são obrigatórios"));

    TUBackPro e;
    e.BackupDestination = o->single["--dest"].toStdString();
    e.ArchiveBaseName = o->single["--name"].toStdString();
    e.SpanDisks = o->switches.contains("--span");
    e.Comment = o->single.value("--comment").toStdString();
    e.BackupOpenFiles = true;
    e.VerifyDuringBackup = true;
    e.HandleOpenError = TReaction::AW_IGNORE;
    e.HandleFileReadError = TReaction::AW_IGNORE;
    setLog(e, *o);

    // With no --level the data is compressed at maximum; an unknown word is a usage error.
    const QString level = o->single.value("--level", "max");
    if (level == "none")
        e.CompressData = backup::TCompressData::CDM_NoCompression;
    else if (level == "quick")
        e.CompressData = backup::TCompressData::CDM_QuickCompression;
    else if (level == "max")
        e.CompressData = backup::TCompressData::CDM_MaxCompression;
    else
        return usage(out, err, "backup", QStringLiteral("--level deve ser none, quick ou max"));

    const QString mode = o->single.value("--mode", "full");
    if (mode == "full")
        e.BackupMode = backup::TBackupMode::BM_Full;
    else if (mode == "incremental")
        e.BackupMode = backup::TBackupMode::BM_Incremental;
    else if (mode == "differential")
        e.BackupMode = backup::TBackupMode::BM_Differential;
    else if (mode == "special")
        e.BackupMode = backup::TBackupMode::BM_Special;
    else
        return usage(out, err, "backup",
                     QStringLiteral("--mode deve ser full, incremental, differential ou special"));
    // --since is accepted with any mode and always sets SpecialBackupDate; only special mode
    // requires it.
    if (o->single.contains("--since")) {
        auto since = parseSince(o->single["--since"]);
        if (!since)
            return usage(out, err, "backup",
                         QStringLiteral("--since deve ser \"DD/MM/AAAA HH:MM\""));
        e.SpecialBackupDate = *since;
    } else if (e.BackupMode == backup::TBackupMode::BM_Special) {
        return usage(out, err, "backup", QStringLiteral("--mode special pede --since"));
    }
    if (o->single.contains("--key")) {
        // The format's cipher throws away a key outside these lengths: the
        // archive would open with any key or none, while the operator thinks
        // it is protected.
        const std::string key = o->single["--key"].toStdString();
        if (key.size() < backup::TBlowfish::kMinKeyLength ||
            key.size() > backup::TBlowfish::kMaxKeyLength) {
            err << "backup: a chave deve ter de " << backup::TBlowfish::kMinKeyLength << " a "
                << backup::TBlowfish::kMaxKeyLength << " caracteres; uma chave de " << key.size()
                << " caracteres não cifraria nada. Nada foi copiado.\n";
            // Returns 2 directly, without the "Resultado" line that usage would print.
            return 2;
        }
        e.EncryptData = true;
        e.EncryptKey = key;
    }

    // disk is declared at function scope so it lives until guarded returns, because e.DiskMedium
    // keeps a raw pointer to it.
    std::optional<backup::TSideBySideDisk> disk;
    if (o->single.contains("--volume-size")) {
        bool ok = false;
        const qulonglong size = o->single["--volume-size"].toULongLong(&ok);
        // toULongLong fails on text that is not a number, and any size below one record is refused
        // too.
        if (!ok || size < backup::kRecordSize)
            return usage(out, err, "backup",
                         QStringLiteral("--volume-size deve ser um número de bytes de pelo menos "
                                        "%1")
                             .arg(backup::kRecordSize));
        if (!e.SpanDisks)
            return usage(out, err, "backup", QStringLiteral("--volume-size pede --span"));
        disk.emplace(size);
        e.DiskMedium = &*disk;
        // When --volume-size is given, every request for a next volume is answered AW_IGNORE
        // without checking anything.
        e.OnNextDisk = [](std::int32_t, TReaction& r) { r = TReaction::AW_IGNORE; };
    }

    platform::EngineConfig engine;
    db::ensureRunAlias(engine);
    // An alias that cannot be resolved has no live database to guard; a
    // backup of named files goes on without it.
    std::optional<backup::LiveDatabase> live;
    // The constructor throws DbError when the alias does not resolve. With --include the backup
    // goes on with live empty; without it the function returns here.
    try {
        live.emplace(engine);
    } catch (const db::DbError&) {
        if (!o->repeated.contains("--include"))
            return usage(out, err, "backup",
                         QStringLiteral("o alias Keldoran32 não dá o diretório do banco"));
    }
    // A PostgreSQL database has no file in its directory: as the backup
    // window does, a dump of it taken there goes into the archive instead.
    std::optional<backup::PostgresDump> dump;
    // An explicit --include replaces the directory scan, so no dump is taken and no journal is
    // filtered.
    if (o->repeated.contains("--include")) {
        e.IncludeNames = toStd(o->repeated["--include"]);
    } else {
        // As the backup window does: every ordinary file of the database directory.
        const QString directory = db::resolveDatabaseDirectory(engine);
        if (directory.isEmpty())
            return usage(out, err, "backup",
                         QStringLiteral("o alias Keldoran32 não dá o diretório do banco"));
        if (backup::PostgresDump::applies(engine))
            dump.emplace(engine, directory);
        const QDir dir(db::nativePath(directory));
        // Only files are listed, sorted by name without regard to case. Journal files are skipped,
        // and so is an old file with the dump's name, which is added once below. live is always
        // set here: without --include, a failed construction has already returned.
        for (const QString& name : dir.entryList(QDir::Files, QDir::Name | QDir::IgnoreCase))
            if (!live->isJournal(dir.filePath(name)) &&
                (!dump || name != QString::fromLatin1(backup::kPostgresDumpName)))
                e.IncludeNames.push_back((directory + name).toStdString());
        if (dump)
            e.IncludeNames.push_back(
                (directory + QString::fromLatin1(backup::kPostgresDumpName)).toStdString());
        // If the directory has no eligible files, a wildcard pattern for the directory is used
        // instead.
        if (e.IncludeNames.empty())
            e.IncludeNames.push_back((directory + "*.*").toStdString());
    }
    e.ExcludeNames = toStd(o->repeated.value("--exclude"));

    // The dump is taken first so its file exists when Backup reads the include list. Exceptions
    // from the dump, the preparation or Backup are all turned into result codes. The statistics
    // line is printed before the result line.
    return guarded(out, err, [&] {
        if (dump)
            dump->take();
        if (live)
            live->prepareBackup(e);
        const std::int32_t code = e.Backup();
        const auto& s = e.Statistic();
        out << "Arquivos: " << s.FilesDone << ", lidos " << s.BytesRead << " bytes, gravados "
            << s.BytesWritten << " bytes\n";
        return code;
    });
}

// Reads the catalogue and, only when that succeeds, prints one tab-separated line per entry: path,
// size, checksum, attributes and last write time. No archive name is passed to guarded, so an
// undecodable archive is reported without its name.
int catalogVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString problem;
    auto o = parse(args, {"--archive"}, {}, {"--span"}, problem);
    if (!o)
        return usage(out, err, "catalog", problem);
    if (!o->single.contains("--archive"))
        return usage(out, err, "catalog", QStringLiteral("--archive é obrigatório"));
    TUBackPro e;
    setArchive(e, o->single["--archive"], o->switches.contains("--span"), err);
    volumesFromFolder(e);
    return guarded(out, err, [&] {
        const std::int32_t code = e.ReadCatalog();
        if (code == 0) {
            for (const backup::TCatalogueEntry& entry : e.FileList()) {
                const platform::DateTimeParts p = platform::dateTimeToParts(entry.lastWrite);
                char when[32];
                // Day comes before month, matching the DD/MM/AAAA format used by --since.
                std::snprintf(when, sizeof when, "%02d/%02d/%04d %02d:%02d:%02d", p.day, p.month,
                              p.year, p.hour, p.minute, p.second);
                out << QString::fromStdString(backup::fromArchiveText(entry.path)) << "\t"
                    << entry.size << "\t"
                    << QStringLiteral("%1").arg(entry.checksum, 8, 16, QChar('0')) << "\t"
                    << attributesText(entry.attributes) << "\t" << when << "\n";
            }
        }
        return code;
    });
}

// Sets the archive, volumes, log, redirection, mode and key, then runs everything inside guarded
// with the archive name. The exit status is computed afterwards from RestoreFailures.
int restoreVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString problem;
    auto o = parse(args, {"--archive", "--to", "--mode", "--key", "--log"}, {"--include"},
                   {"--span"}, problem);
    if (!o)
        return usage(out, err, "restore", problem);
    if (!o->single.contains("--archive"))
        return usage(out, err, "restore", QStringLiteral("--archive é obrigatório"));
    TUBackPro e;
    setArchive(e, o->single["--archive"], o->switches.contains("--span"), err);
    volumesFromFolder(e);
    setLog(e, *o);
    if (o->single.contains("--to")) {
        e.RedirectRestore = true;
        e.RestoreTo = o->single["--to"].toStdString();
        e.RedirectBelowCommonFolder = true;
    }
    const QString mode = o->single.value("--mode", "all");
    if (mode == "all")
        e.RestoreMode = backup::TRestoreMode::RM_All;
    else if (mode == "newer")
        e.RestoreMode = backup::TRestoreMode::RM_Newer;
    else if (mode == "newer-and-new")
        e.RestoreMode = backup::TRestoreMode::RM_NewerAndNew;
    else
        return usage(out, err, "restore",
                     QStringLiteral("--mode deve ser all, newer ou newer-and-new"));
    // Unlike backupVerb, the key length is not checked here; the key is handed to the engine as
    // given.
    if (o->single.contains("--key")) {
        e.EncryptData = true;
        e.EncryptKey = o->single["--key"].toStdString();
    }
    const int status = guarded(
        out, err,
        [&] {
            // Without --include the catalogue is read first, and a nonzero result from that read
            // is returned before any restore starts.
            if (o->repeated.contains("--include")) {
                e.IncludeNames = toStd(o->repeated["--include"]);
            } else {
                // As the backup window does: the include list is the catalogue itself.
                const std::int32_t code = e.ReadCatalog();
                if (code != 0)
                    return code;
                for (const backup::TCatalogueEntry& entry : e.FileList())
                    e.IncludeNames.push_back(backup::fromArchiveText(entry.path));
            }
            // Without an alias that resolves there is no live database to
            // guard, and every entry is written as the engine writes it.
            platform::EngineConfig engine;
            db::ensureRunAlias(engine);
            std::optional<backup::LiveDatabase> live;
            // A DbError from the constructor or from prepareRestore is swallowed, and the restore
            // runs without live-database preparation.
            try {
                live.emplace(engine);
                live->prepareRestore(e);
            } catch (const db::DbError&) {
            }
            const std::int32_t code = e.Restore();
            out << "Arquivos: " << e.Statistic().FilesDone << " de " << e.FileCount() << "\n";
            listFailures(out, e);
            // A PostgreSQL database comes back through its dump, when the
            // restore wrote it into the database directory (not elsewhere).
            if (code == 0 && e.RestoreFailures().empty() && backup::PostgresDump::applies(engine))
                backup::PostgresDump(engine, db::resolveDatabaseDirectory(engine))
                    .loadIfRestored(e);
            return code;
        },
        o->single["--archive"]);
    // The format's result code does not count failed entries; the exit status does.
    return status == 0 && !e.RestoreFailures().empty() ? kExitRestoredWithErrors : status;
}

} // namespace keldo::cli
