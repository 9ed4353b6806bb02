/*
 * Migrates an old Paradox installation into the new database. For each delivered table,
 * TableMigrator finds the .DB file without regard to case and matches old fields to new ones by
 * name. It converts each record through convert(), drops rows that repeat a primary key, and
 * inserts the rest inside a transaction per table. Afterwards the old INI's keys are written over
 * the new INI, photo and fingerprint files missing from the new folders are copied, and an audit
 * row records the counts. A dry run follows the same path but writes nothing. Problems accumulate
 * in MigrationResult, which exitStatus and migrationSummary turn into an exit code and a report.
 */
#include "paradox_migration.h"

#include "db/data_module.h"
#include "db/database.h"
#include "db/demo_data.h"
#include "db/errors.h"
#include "db/field_value.h"
#include "db/location.h"
#include "db/schema.h"
#include "paradox_reader.h"
#include "platform/ini_file.h"
#include "punches/audit_trail.h"
#include "punches/punch_bulk_loader.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <cmath>

namespace keldo::exchange {
namespace {

using Kind = MigrationProblem::Kind;
// Progress is reported every 4096 records read, and once more when a table ends.
constexpr qint64 kProgressEvery = 4096;
// The audit row's before and after texts are cut to this many characters.
constexpr int kAuditTextWidth = 255;

// Start-up writes one layout row and an empty-login operator by itself; they
// give way to migrated rows, and stay when the old table brings none (the
// program needs its layout row, and somebody must be able to log in).
bool keptUntilRowsArrive(const QString& table) {
    // For these two tables, clearing waits in copyRows until the first row is actually written.
    return table == QLatin1String("layoutar") || table == QLatin1String("permisso");
}

// Whole finite values below 1e15 in magnitude print without a decimal point, e.g. 12.0 gives "12".
// Other values print with 15 significant digits, e.g. 0.1 gives "0.1" and 1e20 gives "1e+20".
QString numberText(double d) {
    if (std::isfinite(d) && d == std::floor(d) && std::fabs(d) < 1e15)
        return QString::number(qint64(d));
    return QString::number(d, 'g', 15);
}

// An old value as a field of the new schema holds it. `problem` is set when
// it does not convert; `cut` when a text had to be cut to the field's width.
QVariant convert(const QVariant& v, const db::FieldDef& f, QString& problem, bool& cut) {
    // A null old value stays null for any field type; whether the field may be empty is decided
    // later, in convertRow.
    if (v.isNull())
        return {};
    const int type = v.typeId();
    QVariant in = v;
    // Text fields are built here. Numeric and date fields are only screened here, then passed to
    // db::coerce below.
    switch (f.type) {
    case db::FieldType::String:
    case db::FieldType::Memo: {
        QString t;
        // A logical becomes "S" or "N". A time in a 5-wide field with zero seconds prints as
        // "HH:mm": 08:30:00 gives "08:30". With seconds, 08:30:15 prints as "08:30:15", is then
        // cut to "08:30", and is reported as cut.
        if (type == QMetaType::Bool)
            t = v.toBool() ? QStringLiteral("S") : QStringLiteral("N");
        else if (type == QMetaType::Double)
            t = numberText(v.toDouble());
        else if (type == QMetaType::QTime)
            t = v.toTime().toString(f.size == 5 && v.toTime().second() == 0
                                        ? QStringLiteral("HH:mm")
                                        : QStringLiteral("HH:mm:ss"));
        else if (type == QMetaType::QDate)
            t = v.toDate().toString(QStringLiteral("dd/MM/yyyy"));
        else if (type == QMetaType::QDateTime)
            t = v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
        else if (type == QMetaType::QByteArray) {
            // Binary data cannot go into a text field; the row is skipped with this reason.
            problem = QStringLiteral("o campo %1 traz dados binários").arg(f.name);
            return {};
        } else
            t = v.toString();
        // Only String fields are cut, and only when they have a positive size; Memo texts keep
        // their full length.
        if (f.type == db::FieldType::String && f.size > 0 && t.size() > f.size) {
            t.truncate(f.size);
            cut = true;
        }
        // An empty text is stored as null, so an empty required field is refused in convertRow;
        // the exception is a blank text key, which convertRow turns back into "".
        if (t.isEmpty())
            return {};
        return t;
    }
    case db::FieldType::SmallInt:
    case db::FieldType::Integer:
        if (type == QMetaType::Bool) {
            // As the engine's variants convert a logical: true is -1.
            in = v.toBool() ? -1 : 0;
        } else if (type == QMetaType::Double) {
            // A double must be whole and at most 2147483647 in magnitude: 7.0 becomes 7, while 3.5
            // or 3e9 is refused.
            const double d = v.toDouble();
            if (d != std::floor(d) || std::fabs(d) > 2147483647.0) {
                problem = QStringLiteral("'%1' não é um valor válido para o campo '%2'.")
                              .arg(numberText(d), f.name);
                return {};
            }
            in = qlonglong(d);
        } else if (type == QMetaType::LongLong &&
                   (v.toLongLong() < INT32_MIN || v.toLongLong() > INT32_MAX)) {
            problem = QStringLiteral("'%1' não é um valor válido para o campo '%2'.")
                          .arg(v.toLongLong())
                          .arg(f.name);
            return {};
        }
        break;
    case db::FieldType::Date:
    case db::FieldType::Time:
    case db::FieldType::DateTime:
        // Numbers and logicals are refused for date and time fields.
        if (type == QMetaType::LongLong || type == QMetaType::Double || type == QMetaType::Bool) {
            problem = QStringLiteral("'%1' não é um valor válido para o campo '%2'.")
                          .arg(v.toString(), f.name);
            return {};
        }
        break;
    default:
        break;
    }
    // A DbError from coerce becomes the problem text, so a bad value skips its row instead of
    // stopping the migration.
    try {
        return db::coerce(in, f);
    } catch (const db::DbError& e) {
        problem = e.text();
        return {};
    }
}

// One table's way from its Paradox file into the database.
class TableMigrator {
public:
    // The migrator holds references to the database, table definition, job and result, so all four
    // must outlive it. It is used as a temporary, one per table.
    TableMigrator(db::Database& db, const db::TableDef& def, const MigrationJob& job,
                  MigrationResult& result)
        : db_(db), def_(def), job_(job), result_(result) {}

    // When the file is missing, or ParadoxTable cannot open it, the table is reported as
    // TableSkipped and no rows are copied; found is set only after a successful open.
    void run(TableMigration& out) {
        out.table = def_.name;
        const QString file = findFileNoCase(job_.from, def_.name + QStringLiteral(".db"));
        std::unique_ptr<ParadoxTable> table;
        if (file.isEmpty()) {
            problem(Kind::TableSkipped, {},
                    QStringLiteral("a tabela %1.DB não existe em %2")
                        .arg(def_.name.toUpper(), job_.from));
        } else {
            try {
                table = std::make_unique<ParadoxTable>(file);
                out.found = true;
            } catch (const ExchangeError& e) {
                problem(Kind::TableSkipped, {}, e.text());
            }
        }
        if (!table) {
            // With --replace the new table still ends as a fresh migration
            // leaves it: empty.
            if (job_.replace && !job_.dryRun && !keptUntilRowsArrive(def_.name))
                inTransaction([&] { clear(); });
            return;
        }
        // mapFields must run first: copyRows relies on source_, keyFields_ and insert_.
        mapFields(*table);
        // A dry run reads and converts every record, outside any transaction and without clearing,
        // so its counts show what a real run would write.
        if (job_.dryRun)
            copyRows(*table, out);
        else
            inTransaction([&] {
                if (!keptUntilRowsArrive(def_.name))
                    clear();
                copyRows(*table, out);
            });
    }

private:
    // The work is committed on success; any exception rolls it back and is rethrown.
    template <typename Work> void inTransaction(Work&& work) {
        db_.begin();
        try {
            work();
            db_.commit();
        } catch (...) {
            db_.rollback();
            throw;
        }
    }

    void clear() {
        // Punch rows are removed through PunchBulkLoader rather than a plain DELETE.
        if (def_.name == QLatin1String("registro"))
            punches::PunchBulkLoader(db_).removeAll();
        else
            db_.exec(QStringLiteral("DELETE FROM %1").arg(def_.name));
    }

    // Problems are kept in the order they are found; migrationSummary groups them per table in
    // that order.
    void problem(Kind kind, const QString& where, const QString& reason) {
        result_.problems << MigrationProblem{kind, def_.name, where, reason};
    }

    void mapFields(const ParadoxTable& table) {
        const QList<ParadoxField>& old = table.fields();
        QList<bool> used(old.size(), false);
        for (const db::FieldDef& f : def_.fields) {
            int at = -1;
            // The loop stops at the first case-insensitive match. If two old fields differ only in
            // case, the second one is reported as dropped.
            for (int i = 0; i < old.size() && at < 0; ++i)
                if (old[i].name.compare(f.name, Qt::CaseInsensitive) == 0)
                    at = i;
            source_ << at;
            if (at >= 0)
                used[at] = true;
            else
                problem(Kind::FieldMissing, f.name,
                        QStringLiteral("o campo não existe na tabela antiga; fica vazio"));
        }
        for (int i = 0; i < old.size(); ++i)
            if (!used[i])
                problem(Kind::FieldDropped, old[i].name,
                        QStringLiteral("o campo não existe no banco novo; seus valores não "
                                       "foram migrados"));
        // Key names are compared with exact case; a key name that is not among the fields adds no
        // index.
        for (const QString& k : def_.primaryKey)
            for (int i = 0; i < def_.fields.size(); ++i)
                if (def_.fields[i].name == k)
                    keyFields_ << i;
        QStringList cols, marks;
        for (const db::FieldDef& f : def_.fields) {
            cols << f.name;
            marks << QStringLiteral("?");
        }
        // The statement lists every new field in definition order, so each converted row must hold
        // one value per field in that same order.
        insert_ =
            QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                .arg(def_.name, cols.join(QStringLiteral(", ")), marks.join(QStringLiteral(", ")));
    }

    void copyRows(ParadoxTable& table, TableMigration& out) {
        // For registro, the first three converted values are passed to the bulk loader as text,
        // date and time; every other table goes through the prepared INSERT.
        const bool punches = def_.name == QLatin1String("registro");
        std::optional<punches::PunchBulkLoader> loader;
        if (punches && !job_.dryRun)
            loader.emplace(db_);
        // Tables cleared in run start as already cleared. Layoutar and permisso start uncleared,
        // so their start-up rows survive unless at least one row is written.
        bool cleared = !keptUntilRowsArrive(def_.name);
        QSet<QString> keys;
        QVariantList old, row;
        QString why;
        const int total = table.recordCount();
        for (;;) {
            const ParadoxTable::ReadResult got = table.next(old, why);
            if (got == ParadoxTable::End)
                break;
            ++out.read;
            // Named only when something is reported: most rows never need it.
            const auto where = [&] {
                return QStringLiteral("registro %1").arg(table.recordNumber());
            };
            // Unreadable records count as read and are skipped with the reader's reason.
            if (got == ParadoxTable::Unreadable) {
                skip(out, where(), why);
                continue;
            }
            if (!convertRow(old, row, where, why)) {
                skip(out, where(), why);
                continue;
            }
            // The key is the key fields' texts joined by '/', e.g. "12/ABC". The first row with a
            // key is kept and later repeats are skipped. Keys are collected in dry runs too, so
            // the counts agree with a real run.
            if (!keyFields_.isEmpty()) {
                QStringList parts;
                for (int k : keyFields_)
                    parts << row[k].toString();
                const QString key = parts.join(QLatin1Char('/'));
                if (keys.contains(key)) {
                    skip(out, QStringLiteral("%1, chave %2").arg(where(), key),
                         QStringLiteral("chave repetida; ficou a primeira linha com ela"));
                    continue;
                }
                keys.insert(key);
            }
            // In a dry run, rows are counted as written without being written.
            if (!job_.dryRun) {
                if (!cleared) {
                    clear();
                    cleared = true;
                }
                if (loader)
                    loader->add(row[0].toString(), row[1].toDate(), row[2].toTime());
                else
                    db_.execPrepared(insert_, row).finish();
            }
            ++out.written;
            // The callback fires at 4096, 8192 and so on records read, then once after the loop
            // with the final count, even for an empty table.
            if (job_.progress && out.read % kProgressEvery == 0)
                job_.progress(def_.name, out.read, total);
        }
        if (job_.progress)
            job_.progress(def_.name, out.read, total);
    }

    // Conversion stops at the first field that fails, and why carries the reason. Fields that were
    // cut are gathered and reported together as a single ValueCut, but only when the row is
    // accepted.
    bool convertRow(const QVariantList& old, QVariantList& row,
                    const std::function<QString()>& where, QString& why) {
        row.clear();
        QStringList cutFields;
        for (int i = 0; i < def_.fields.size(); ++i) {
            const db::FieldDef& f = def_.fields[i];
            const QVariant v = source_[i] >= 0 ? old[source_[i]] : QVariant();
            bool cut = false;
            // why is cleared for each field because convert only sets it when a conversion fails.
            why.clear();
            QVariant value = convert(v, f, why, cut);
            if (!why.isEmpty())
                return false;
            const bool key = def_.primaryKey.contains(f.name);
            // Paradox keeps a blank text key (the empty-login operator); the
            // new key column takes it as an empty text.
            if (value.isNull() && key && !f.required && f.type == db::FieldType::String)
                value = QString(QLatin1String(""));
            // A null value in a required or key field refuses the row; a required text key that is
            // blank is refused too, because the rewrite above skips required fields.
            if (value.isNull() && (f.required || key)) {
                why = QStringLiteral("o campo %1 está vazio e é obrigatório").arg(f.name);
                return false;
            }
            if (cut)
                cutFields << QStringLiteral("%1 (%2 caracteres)").arg(f.name).arg(f.size);
            row << value;
        }
        if (!cutFields.isEmpty())
            problem(Kind::ValueCut, where(),
                    QStringLiteral("texto cortado na largura do campo: %1")
                        .arg(cutFields.join(QStringLiteral(", "))));
        return true;
    }

    // Each skip counts the row and records a RowSkipped problem.
    void skip(TableMigration& out, const QString& where, const QString& why) {
        ++out.skipped;
        problem(Kind::RowSkipped, where, why);
    }

    db::Database& db_;
    const db::TableDef& def_;
    const MigrationJob& job_;
    MigrationResult& result_;
    QList<int> source_; // per new field: its index among the old ones, or -1
    // Indexes into def_.fields of the primary-key fields, in primaryKey order.
    QList<int> keyFields_;
    QString insert_;
};

// The last component of a Windows or native folder name.
QString lastComponent(const QString& path) {
    // Backslashes become slashes and empty parts are dropped, so "C:\KELDO\FOTOS\" yields "FOTOS",
    // and an empty path yields an empty name.
    const QStringList parts = QString(path)
                                  .replace(QLatin1Char('\\'), QLatin1Char('/'))
                                  .split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

QString findDirNoCase(const QString& parent, const QString& name) {
    const QDir dir(parent);
    // Returns the first entry of the folder listing that matches the name, with hidden folders
    // included. The result is empty when nothing matches or the parent folder does not exist.
    for (const QString& entry : dir.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden))
        if (entry.compare(name, Qt::CaseInsensitive) == 0)
            return dir.filePath(entry);
    return {};
}

// The old installation's folder of photos or fingerprints: beside DADOS
// under the name the old INI gives (or `fallback`), else where the old
// INI's path leads on this machine.
QString oldFolder(const QString& from, const QString& iniValue, const QString& fallback) {
    // This is the folder that holds the data folder: from "/old/DADOS" it gives "/old", where the
    // photo and fingerprint folders are searched for.
    const QString parent = QFileInfo(QDir(from).absolutePath()).absolutePath();
    const QString name = iniValue.isEmpty() ? fallback : lastComponent(iniValue);
    if (!name.isEmpty())
        if (QString found = findDirNoCase(parent, name); !found.isEmpty())
            return found;
    // As a fallback, the INI path as db::nativePath translates it, provided that path is an
    // existing folder. An empty result makes copyFiles copy nothing.
    if (!iniValue.isEmpty() && QFileInfo(db::nativePath(iniValue)).isDir())
        return db::nativePath(iniValue);
    return {};
}

// Copies the files of `source` that `target` lacks (names compared without
// regard to case); those already there are kept and reported.
int copyFiles(const QString& source, const QString& target, bool dryRun, MigrationResult& result) {
    if (source.isEmpty() || target.isEmpty())
        return 0;
    const QDir from(source);
    QDir to(target);
    // When source and target resolve to the same folder, nothing is copied, so files are not
    // copied onto themselves.
    if (QFileInfo(from.absolutePath()).canonicalFilePath() ==
        QFileInfo(to.absolutePath()).canonicalFilePath())
        return 0;
    // Target names are lowercased, so "Foto1.JPG" already in the target blocks "foto1.jpg" in the
    // source.
    QSet<QString> there;
    for (const QString& name : to.entryList(QDir::Files | QDir::Hidden | QDir::System))
        there.insert(name.toLower());
    int copied = 0;
    // Only files are copied, in name order; subfolders are left out.
    for (const QString& name : from.entryList(QDir::Files | QDir::Hidden, QDir::Name)) {
        if (there.contains(name.toLower())) {
            result.problems << MigrationProblem{
                Kind::FileKept, to.absolutePath(), name,
                QStringLiteral("o arquivo já existe na pasta nova; ficou o que estava lá")};
            continue;
        }
        // The target folder is created when the first file needs it. A failed mkpath or copy
        // throws; files copied before the failure stay in place.
        if (!dryRun) {
            if (!to.exists() && !QDir().mkpath(to.absolutePath()))
                throw ExchangeError(ExchangeError::Kind::File,
                                    QStringLiteral("A pasta %1 não pôde ser criada.").arg(target));
            if (!QFile::copy(from.filePath(name), to.filePath(name)))
                throw ExchangeError(ExchangeError::Kind::File,
                                    QStringLiteral("O arquivo %1 não pôde ser copiado para %2.")
                                        .arg(from.filePath(name), target));
        }
        ++copied;
    }
    return copied;
}

} // namespace

// Returns 1 on failure, 3 when any problem is neither FieldMissing nor FileKept, and 0 otherwise:
// a lone FieldMissing gives 0, a single RowSkipped gives 3.
int MigrationResult::exitStatus() const {
    if (!failure.isEmpty())
        return 1;
    for (const MigrationProblem& p : problems)
        if (p.kind != Kind::FieldMissing && p.kind != Kind::FileKept)
            return 3;
    return 0;
}

QString migrationRefusalText(const QString& where) {
    return QStringLiteral("O banco de dados %1 já tem dados (colaboradores, batidas ou outros "
                          "cadastros); nada foi migrado. Para substituí-los pelos da instalação "
                          "antiga, use --replace.")
        .arg(where);
}

// The source folder and the old INI are checked before the database is touched. A database that is
// not empty is refused unless replace is set; a dry run only flags needsReplace and carries on.
MigrationResult migrateInstallation(db::TDDados& dm, const MigrationJob& job) {
    MigrationResult result;
    result.dryRun = job.dryRun;
    if (!QFileInfo(job.from).isDir())
        throw ExchangeError(
            ExchangeError::Kind::File,
            QStringLiteral("A pasta %1 não existe; nada foi migrado.").arg(job.from));
    std::unique_ptr<platform::IniFile> oldIni;
    if (!job.iniFile.isEmpty()) {
        QFile probe(job.iniFile);
        // The old INI must be a regular file that can be opened for reading; probe only tests this
        // and closes again when it leaves scope.
        if (!QFileInfo(job.iniFile).isFile() || !probe.open(QIODevice::ReadOnly))
            throw ExchangeError(ExchangeError::Kind::File,
                                QStringLiteral("O arquivo %1 não pôde ser lido; nada foi migrado.")
                                    .arg(job.iniFile));
        oldIni = std::make_unique<platform::IniFile>(
            QFileInfo(job.iniFile).absoluteFilePath().toStdString());
    }
    db::Database& db = dm.database();
    if (!job.replace && !db::isEmptyInstallation(db)) {
        if (!job.dryRun)
            throw ExchangeError(migrationRefusalText(db.where()));
        result.needsReplace = true;
    }

    QStringList counts;
    qint64 total = 0;
    // A DbError in any table stops the migration before the INI, file and audit steps. Tables
    // finished earlier stay committed, and the failing table is not added to result.tables.
    try {
        for (const db::TableDef& def : db::deliveredTables()) {
            TableMigration t;
            TableMigrator(db, def, job, result).run(t);
            result.tables << t;
            // total sums the written rows of all tables; counts lists only tables whose file was
            // found, e.g. "funciona 120, registro 5400".
            total += t.written;
            if (t.found)
                counts << QStringLiteral("%1 %2").arg(def.name).arg(t.written);
        }
    } catch (const db::DbError& e) {
        result.failure = e.text();
        return result;
    }

    try {
        // The old keys over the new file's, every other line of it kept;
        // C:\ paths stay as written and resolve through the drive map.
        platform::IniFile& ini = *dm.session().ini;
        QString photoKey, fingerprintKey;
        if (oldIni) {
            // Every key of every old section is written over the new INI, and keys the old file
            // lacks are kept. Keys are counted in dry runs too.
            for (const std::string& section : oldIni->readSections())
                for (const std::string& key : oldIni->readSection(section)) {
                    const std::string value = oldIni->readString(section, key, "");
                    if (!job.dryRun)
                        ini.writeString(section, key, value);
                    ++result.iniKeys;
                }
            // Without an old INI these paths stay empty, so oldFolder looks for FOTOS and DIGITAIS
            // beside the data folder.
            photoKey = QString::fromStdString(oldIni->readString("CONFMEN", "PATHIMAGENS", ""));
            fingerprintKey = QString::fromStdString(oldIni->readString("DIGITAIS", "PATH", ""));
        }
        // Session folders are re-read only after the INI keys are written, and before the copy
        // targets are taken from the session.
        dm.readSessionFolders();
        const db::SessionState& s = dm.session();
        result.photosCopied = copyFiles(oldFolder(job.from, photoKey, QStringLiteral("FOTOS")),
                                        db::nativePath(s.photoFolder), job.dryRun, result);
        result.fingerprintsCopied =
            copyFiles(oldFolder(job.from, fingerprintKey, QStringLiteral("DIGITAIS")),
                      db::nativePath(s.fingerprintFolder), job.dryRun, result);
    } catch (const ExchangeError& e) {
        result.failure = e.text();
    } catch (const std::exception& e) {
        result.failure = QStringLiteral("O KELDO32.INI novo não pôde ser gravado (%1).")
                             .arg(QString::fromLocal8Bit(e.what()));
    }

    // The audit row gets its own transaction. On a DbError the row is rolled back if still open,
    // and its text becomes the failure only when no earlier failure is recorded.
    if (!job.dryRun) {
        punches::AuditEntry a;
        a.at = QDateTime::currentDateTime();
        a.login = dm.session().login;
        a.operation = QString::fromUtf8(punches::kAuditMigration);
        a.before = QDir(job.from).absolutePath().left(kAuditTextWidth);
        a.after = counts.join(QStringLiteral(", ")).left(kAuditTextWidth);
        a.rows = total;
        try {
            db.begin();
            punches::writeAudit(db, a);
            db.commit();
        } catch (const db::DbError& e) {
            if (db.inTransaction())
                db.rollback();
            if (result.failure.isEmpty())
                result.failure = e.text();
        }
    }
    return result;
}

// The report lists per-table counts in 10-wide columns, with names left-aligned and numbers
// right-aligned, and shows missing tables as "ausente". Each table shows at most
// maxProblemsPerTable problems. With a cap of 20 and 25 problems in registro, 20 lines appear,
// followed by "registro: mais 5 ocorrências não mostradas".
QString migrationSummary(const MigrationResult& r, int maxProblemsPerTable) {
    QString s;
    if (r.dryRun)
        s += QStringLiteral("Simulação (--dry-run): nada foi gravado.\n");
    if (r.needsReplace)
        s += QStringLiteral("O banco de dados já tem dados: a migração de verdade precisa de "
                            "--replace, que os substitui.\n");
    s += QStringLiteral("%1 %2 %3 %4\n")
             .arg(QStringLiteral("Tabela"), -10)
             .arg(QStringLiteral("lidos"), 10)
             .arg(r.dryRun ? QStringLiteral("a gravar") : QStringLiteral("gravados"), 10)
             .arg(QStringLiteral("ignorados"), 10);
    for (const TableMigration& t : r.tables) {
        if (!t.found) {
            s += QStringLiteral("%1 %2\n").arg(t.table, -10).arg(QStringLiteral("ausente"), 10);
            continue;
        }
        s += QStringLiteral("%1 %2 %3 %4\n")
                 .arg(t.table, -10)
                 .arg(t.read, 10)
                 .arg(t.written, 10)
                 .arg(t.skipped, 10);
    }
    if (!r.problems.isEmpty()) {
        s += QStringLiteral("\nOcorrências:\n");
        QHash<QString, int> shown;
        QHash<QString, int> hidden;
        QStringList order;
        for (const MigrationProblem& p : r.problems) {
            if (!order.contains(p.table))
                order << p.table;
            // shown starts at 0 for each new table, so a cap of 0 hides every problem and only the
            // hidden counts are printed.
            if (shown[p.table] >= maxProblemsPerTable) {
                ++hidden[p.table];
                continue;
            }
            ++shown[p.table];
            s += QStringLiteral("  %1%2: %3\n")
                     .arg(p.table, p.where.isEmpty() ? QString() : QStringLiteral(", ") + p.where,
                          p.reason);
        }
        // Hidden counts follow all shown lines, in the order in which tables first had a problem.
        for (const QString& t : order)
            if (hidden.value(t) > 0)
                s += QStringLiteral("  %1: mais %2 ocorrências não mostradas\n")
                         .arg(t)
                         .arg(hidden.value(t));
    }
    s += QStringLiteral("\nChaves do KELDO32.INI: %1\nFotos copiadas: %2\nDigitais copiadas: %3\n")
             .arg(r.iniKeys)
             .arg(r.photosCopied)
             .arg(r.fingerprintsCopied);
    if (!r.failure.isEmpty())
        s += QStringLiteral("\nA migração parou: %1\n").arg(r.failure);
    return s;
}

} // namespace keldo::exchange
