/*
 * Translates the program's table model and values for two engines, SQLite and PostgreSQL. The base
 * Dialect builds CREATE TABLE, CREATE INDEX and ADD COLUMN statements from TableDef and FieldDef,
 * and leaves the column types and case-insensitive index terms to the subclass. toEngine sends
 * dates and times as fixed-format text, and fromEngine turns what the driver returns back into
 * values of the column's FieldType, parsing text on a fast path first. Each subclass reads the
 * engine's catalog (tables, columns, indexes), sorts native errors into EngineFailure kinds, and
 * carries out the maintenance steps of locking, rebuilding, packing and tuning. The two factory
 * functions at the end hand out the concrete dialects.
 */
#include "dialect.h"

#include "collation.h"
#include "database.h"

#include <QDate>
#include <QDateTime>
#include <QRegularExpression>
#include <QSqlField>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QSqlResult>
#include <QTime>
#include <sqlite3.h>

namespace keldo::db {

// Only String and Memo count as text.
bool isTextType(FieldType t) {
    return t == FieldType::String || t == FieldType::Memo;
}

// Index objects are named after their table: index ix of a table whose engine name is E becomes
// E_ix. stripTablePrefix() reverses this when indexes are read back.
QString Dialect::indexObjectName(const QString& table, const QString& index) {
    return engineTableName(table) + QLatin1Char('_') + index;
}

// Returns the statements in the order they must run: the table first, then one CREATE INDEX per
// index, because the indexes refer to the table. A composite primary key becomes one table-level
// PRIMARY KEY clause listing the fields in order.
QStringList Dialect::createTableSql(const TableDef& def) const {
    QStringList cols;
    for (const FieldDef& f : def.fields) {
        QString c = f.name + QLatin1Char(' ') + columnType(f);
        if (f.required)
            c += QStringLiteral(" NOT NULL");
        cols << c;
    }
    if (!def.primaryKey.isEmpty())
        cols << QStringLiteral("PRIMARY KEY (%1)").arg(def.primaryKey.join(QStringLiteral(", ")));
    QStringList out;
    out << QStringLiteral("CREATE TABLE %1 (%2)").arg(def.name, cols.join(QStringLiteral(", ")));
    for (const IndexDef& ix : def.indexes)
        out << createIndexSql(def.name, ix);
    return out;
}

// For a case-insensitive index, each field goes through ciField(): SQLite indexes a folding
// expression, and PostgreSQL adds a collation to the column.
QString Dialect::createIndexSql(const QString& table, const IndexDef& index) const {
    QStringList terms;
    for (const QString& f : index.fields)
        terms << (index.caseInsensitive ? ciField(f) : f);
    return QStringLiteral("CREATE INDEX %1 ON %2 (%3)")
        .arg(indexObjectName(table, index.name), engineTableName(table),
             terms.join(QStringLiteral(", ")));
}

// The new column gets no NOT NULL even when field.required is set, unlike createTableSql().
QString Dialect::addColumnSql(const QString& table, const FieldDef& field) const {
    return QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3")
        .arg(engineTableName(table), field.name, columnType(field));
}

// QDate(2024, 3, 5) becomes "2024-03-05" and QTime(8, 5, 9, 500) becomes "08:05:09", so
// milliseconds are dropped. Other types pass through unchanged.
QVariant Dialect::toEngine(const QVariant& value) const {
    // Temporal values travel as text on both engines: SQLite stores them so
    // and PostgreSQL casts the literal to the column's type; Qt's own
    // formatting of date-times would shift them to UTC.
    switch (value.typeId()) {
    case QMetaType::QDate:
        return value.toDate().toString(QStringLiteral("yyyy-MM-dd"));
    case QMetaType::QTime:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case QMetaType::QDateTime:
        return value.toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    default:
        return value;
    }
}

namespace {

// The digits of s at [at, at + n), or -1 when one is not a digit. Stored
// dates and times are read in this form first: Qt's format parser costs more
// than the rest of reading a row, and exports read millions of them.
int digitsAt(const QString& s, qsizetype at, qsizetype n) {
    // Does no bounds check on s; each caller has checked the length before calling. For example,
    // "2024" at 0 with n = 4 gives 2024, while "20a4" gives -1.
    int v = 0;
    for (qsizetype i = at; i < at + n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c - u'0');
    }
    return v;
}

QDate parseDate(const QString& s) {
    // Also takes the date part of a stored date-time, since only the first ten characters are
    // read. Out-of-range digits such as month 13 give an invalid QDate, not an exception.
    if (s.size() >= 10 && s[4] == QLatin1Char('-') && s[7] == QLatin1Char('-')) {
        const int y = digitsAt(s, 0, 4), m = digitsAt(s, 5, 2), d = digitsAt(s, 8, 2);
        if (y >= 0 && m >= 0 && d >= 0)
            return QDate(y, m, d);
    }
    // If the fast path fails, Qt's parser sees the same first ten characters and returns an
    // invalid date when they do not form one.
    return QDate::fromString(s.left(10), QStringLiteral("yyyy-MM-dd"));
}

QTime parseTime(const QString& s) {
    // A bad digit makes digitsAt() return -1, which makes the QTime invalid, and the slower path
    // below is tried.
    if (s.size() == 8 && s[2] == QLatin1Char(':') && s[5] == QLatin1Char(':')) {
        const QTime v(digitsAt(s, 0, 2), digitsAt(s, 3, 2), digitsAt(s, 6, 2));
        if (v.isValid())
            return v;
    }
    QString t = s.trimmed();
    // A date-time stored where a time belongs keeps its time part.
    if (t.size() > 10 && t[4] == QLatin1Char('-'))
        t = t.mid(11);
    QTime v = QTime::fromString(t.left(8), QStringLiteral("HH:mm:ss"));
    if (!v.isValid())
        v = QTime::fromString(t.left(5), QStringLiteral("HH:mm"));
    return v;
}

QDateTime parseDateTime(const QString& s) {
    QString t = s.trimmed();
    // A bare date becomes that date at midnight.
    if (t.size() == 10)
        return QDateTime(parseDate(t), QTime(0, 0));
    // Overwriting the separator lets an ISO "2024-03-05T08:15:00" parse with the same format as
    // "2024-03-05 08:15:00".
    t[10] = QLatin1Char(' ');
    QDateTime v = QDateTime::fromString(t.left(19), QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    if (!v.isValid())
        v = QDateTime::fromString(t.left(16), QStringLiteral("yyyy-MM-dd HH:mm"));
    return v;
}

} // namespace

QVariant Dialect::fromEngine(const QVariant& raw, FieldType type) const {
    // A NULL stays an invalid QVariant, whatever the column type, so callers can tell NULL apart
    // from a zero or an empty string.
    if (raw.isNull())
        return QVariant();
    switch (type) {
    case FieldType::Date:
        // Typed values from the driver are kept as they are. A QDateTime in a date column keeps
        // only its date.
        if (raw.typeId() == QMetaType::QDate)
            return raw;
        if (raw.typeId() == QMetaType::QDateTime)
            return raw.toDateTime().date();
        return parseDate(raw.toString());
    case FieldType::Time:
        if (raw.typeId() == QMetaType::QTime)
            return raw;
        return parseTime(raw.toString());
    case FieldType::DateTime:
        if (raw.typeId() == QMetaType::QDateTime)
            return raw;
        return parseDateTime(raw.toString());
    case FieldType::SmallInt:
    case FieldType::Integer:
        return raw.toInt();
    case FieldType::Float:
        return raw.toDouble();
    case FieldType::Boolean:
        return raw.toBool();
    case FieldType::Blob:
        return raw.toByteArray();
    case FieldType::String:
    case FieldType::Memo:
        return raw.toString();
    }
    // Reached only for a FieldType value outside the cases above.
    return raw;
}

// The checks run in order, and the order matters. SMALLINT is tested before the broader "contains
// INT" test, which also catches INTEGER and BIGINT. TIMESTAMP and DATETIME come before DATE and
// TIME, because "DATETIME" starts with "DATE" and "TIMESTAMP" starts with "TIME". An empty
// declaration gives String with size 0.
FieldType fieldTypeOfDeclaration(const QString& decl, int* size) {
    const QString d = decl.trimmed().toUpper();
    if (size)
        *size = 0;
    // The size is the first number after an opening parenthesis: "VARCHAR(40)" gives 40 and
    // "NUMERIC(10,2)" gives 10. A declaration with no parenthesis leaves it at 0.
    static const QRegularExpression width(QStringLiteral("\\(\\s*(\\d+)"));
    auto m = width.match(d);
    if (size && m.hasMatch())
        *size = m.captured(1).toInt();
    if (d.startsWith(QLatin1String("SMALLINT")))
        return FieldType::SmallInt;
    if (d.contains(QLatin1String("INT")))
        return FieldType::Integer;
    if (d.startsWith(QLatin1String("DOUBLE")) || d.startsWith(QLatin1String("REAL")) ||
        d.startsWith(QLatin1String("FLOAT")) || d.startsWith(QLatin1String("NUMERIC")) ||
        d.startsWith(QLatin1String("DECIMAL")))
        return FieldType::Float;
    if (d.startsWith(QLatin1String("BOOL")))
        return FieldType::Boolean;
    if (d.startsWith(QLatin1String("TIMESTAMP")) || d.startsWith(QLatin1String("DATETIME")))
        return FieldType::DateTime;
    if (d.startsWith(QLatin1String("DATE")))
        return FieldType::Date;
    if (d.startsWith(QLatin1String("TIME")))
        return FieldType::Time;
    if (d.startsWith(QLatin1String("BLOB")) || d.startsWith(QLatin1String("BYTEA")))
        return FieldType::Blob;
    if (d.startsWith(QLatin1String("TEXT")) || d.startsWith(QLatin1String("MEMO")))
        return FieldType::Memo;
    return FieldType::String;
}

namespace {

// The comparison ignores case, so an index the engine stored under another case still loses its
// prefix. A name without the prefix comes back unchanged.
QString stripTablePrefix(const QString& table, const QString& objectName) {
    QString prefix = engineTableName(table) + QLatin1Char('_');
    if (objectName.startsWith(prefix, Qt::CaseInsensitive))
        return objectName.mid(prefix.size());
    return objectName;
}

QString quoteLiteral(const QString& s) {
    QString q = s;
    q.replace(QLatin1Char('\''), QLatin1String("''"));
    return QLatin1Char('\'') + q + QLatin1Char('\'');
}

// Used by the base resultTypes() when the driver's field types are all there is to go on. Short
// maps to Integer, not SmallInt, and any unlisted type, QString among them, maps to String.
FieldType typeOfMeta(int meta) {
    switch (meta) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
        return FieldType::Integer;
    case QMetaType::Double:
    case QMetaType::Float:
        return FieldType::Float;
    case QMetaType::Bool:
        return FieldType::Boolean;
    case QMetaType::QDate:
        return FieldType::Date;
    case QMetaType::QTime:
        return FieldType::Time;
    case QMetaType::QDateTime:
        return FieldType::DateTime;
    case QMetaType::QByteArray:
        return FieldType::Blob;
    default:
        return FieldType::String;
    }
}

// SQLite folds case through the foldSql() expression both on the indexed field and on the bound
// value, so index lookups and comparisons use the same folding.
class SqliteDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::Sqlite; }
    QString rowIdColumn() const override { return QStringLiteral("rowid"); }
    QString ciField(const QString& field) const override { return foldSql(field); }
    QString ciValue(const QString& placeholder) const override { return foldSql(placeholder); }
    QString returningRowId() const override { return QStringLiteral(" RETURNING rowid"); }
    // SQLite puts NULLs before other values in ascending order.
    bool nullsSortFirst() const override { return true; }
    bool streamsWhileOthersRun() const override { return true; }
    // BEGIN IMMEDIATE takes the write lock when the transaction starts, not at its first write, so
    // a busy database fails or waits right there.
    QString beginWriteSql() const override { return QStringLiteral("BEGIN IMMEDIATE"); }
    // Finds indexes whose stored SQL calls kSqliteFoldFunction. The pattern has % on both sides,
    // so the call is found anywhere in the statement.
    QStringList outdatedIndexes(Database& db) const override {
        QStringList out;
        QSqlQuery q = db.exec(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' "
                                             "AND sql LIKE ?"),
                              {QStringLiteral("%%1(%").arg(QLatin1String(kSqliteFoldFunction))});
        while (q.next())
            out << q.value(0).toString();
        return out;
    }
    // The driver reports every SQLite column as text or number; the declared
    // type says which are dates and times.
    QList<FieldType> resultTypes(QSqlQuery& q) const override {
        sqlite3_stmt* stmt = nullptr;
        const QVariant h = q.result()->handle();
        if (h.isValid() && qstrcmp(h.typeName(), "sqlite3_stmt*") == 0)
            stmt = *static_cast<sqlite3_stmt* const*>(h.constData());
        if (!stmt)
            return Dialect::resultTypes(q);
        QList<FieldType> types;
        const int n = q.record().count();
        for (int i = 0; i < n; ++i)
            types << fieldTypeOfDeclaration(QString::fromLatin1(sqlite3_column_decltype(stmt, i)));
        return types;
    }

    QString columnType(const FieldDef& f) const override {
        switch (f.type) {
        case FieldType::String:
            return f.size > 0 ? QStringLiteral("VARCHAR(%1)").arg(f.size)
                              : QStringLiteral("VARCHAR");
        case FieldType::Memo:
            return QStringLiteral("TEXT");
        case FieldType::SmallInt:
            return QStringLiteral("SMALLINT");
        case FieldType::Integer:
            return QStringLiteral("INTEGER");
        case FieldType::Float:
            return QStringLiteral("DOUBLE");
        case FieldType::Boolean:
            return QStringLiteral("BOOLEAN");
        case FieldType::Date:
            return QStringLiteral("DATE");
        case FieldType::Time:
            return QStringLiteral("TIME");
        case FieldType::DateTime:
            return QStringLiteral("TIMESTAMP");
        case FieldType::Blob:
            return QStringLiteral("BLOB");
        }
        // Reached only for a FieldType value outside the switch.
        return QStringLiteral("VARCHAR");
    }

    bool tableExists(Database& db, const QString& table) const override {
        // COLLATE NOCASE lets a table created under another case still be found.
        return db.scalar(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' "
                                        "AND name = ? COLLATE NOCASE"),
                         {engineTableName(table)})
                   .toInt() > 0;
    }

    // table_info rows hold the name in column 1, the declared type in column 2 and the notnull
    // flag in column 3. The size is taken from the declaration, for example 40 from VARCHAR(40).
    QList<FieldDef> readColumns(Database& db, const QString& table) const override {
        QList<FieldDef> out;
        QSqlQuery q = db.exec(
            QStringLiteral("PRAGMA table_info(%1)").arg(quoteLiteral(engineTableName(table))));
        while (q.next()) {
            FieldDef f;
            f.name = q.value(1).toString();
            f.type = fieldTypeOfDeclaration(q.value(2).toString(), &f.size);
            f.required = q.value(3).toInt() != 0;
            out << f;
        }
        return out;
    }

    QList<IndexInfo> readIndexes(Database& db, const QString& table) const override {
        QList<IndexInfo> out;
        const QString t = engineTableName(table);
        // A primary key on one INTEGER column is the rowid itself and has no
        // index object of its own.
        IndexInfo primary;
        primary.primary = true;
        {
            // table_info gives each key column its 1-based position in the primary key, and
            // columns outside the key get 0. The QMap orders the fields by that position, so a
            // composite key comes back in declared key order.
            QMap<int, QString> pk;
            QSqlQuery q = db.exec(QStringLiteral("PRAGMA table_info(%1)").arg(quoteLiteral(t)));
            while (q.next())
                if (int pos = q.value(5).toInt(); pos > 0)
                    pk.insert(pos, q.value(1).toString());
            primary.fields = pk.values();
        }
        if (!primary.fields.isEmpty())
            out << primary;
        QList<QPair<QString, QString>> list; // name, origin
        {
            QSqlQuery q = db.exec(QStringLiteral("PRAGMA index_list(%1)").arg(quoteLiteral(t)));
            while (q.next())
                list.append({q.value(1).toString(), q.value(3).toString()});
        }
        for (const auto& [name, origin] : list) {
            // The automatic index behind a PRIMARY KEY is left out, because the primary key was
            // already read from table_info above.
            if (origin == QLatin1String("pk"))
                continue;
            IndexInfo ix;
            ix.name = stripTablePrefix(t, name);
            QSqlQuery q = db.exec(QStringLiteral("PRAGMA index_xinfo(%1)").arg(quoteLiteral(name)));
            while (q.next()) {
                // Column 5 of index_xinfo marks key columns; the auxiliary rows are skipped.
                if (q.value(5).toInt() == 0)
                    continue; // the rowid that every index entry carries
                if (q.value(1).toInt() == -2) {
                    // An expression: ours is one field folded, by foldSql()
                    // (its innermost call names the field) or by the function
                    // of earlier versions.
                    static const QRegularExpression fold(
                        QStringLiteral("(?:%1\\(\\s*\"?(\\w+)\"?\\s*\\))|"
                                       "(?:replace\\(\\s*\"?(\\w+)\"?\\s*,)")
                            .arg(QLatin1String(kSqliteFoldFunction)),
                        QRegularExpression::CaseInsensitiveOption);
                    QString sql = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE "
                                                           "type = 'index' AND name = ?"),
                                            {name})
                                      .toString();
                    auto m = fold.match(sql);
                    // An expression that neither form matches adds no field, but the index is
                    // still reported.
                    if (m.hasMatch()) {
                        ix.fields << (m.hasCaptured(1) ? m.captured(1) : m.captured(2));
                        ix.caseInsensitive = true;
                    }
                    continue;
                }
                ix.fields << q.value(2).toString();
                // Column 4 holds the collation of a plain indexed column; when it is
                // kSqliteCiCollation, the index counts as case-insensitive.
                if (q.value(4).toString().compare(QLatin1String(kSqliteCiCollation),
                                                  Qt::CaseInsensitive) == 0)
                    ix.caseInsensitive = true;
            }
            out << ix;
        }
        return out;
    }

    // Matches either of two extended result codes or, when the code is missing, the driver's
    // message text.
    bool isKeyViolation(const QSqlError& e) const override {
        const QString code = e.nativeErrorCode();
        return code == QLatin1String("1555") || code == QLatin1String("2067") ||
               e.databaseText().contains(QLatin1String("UNIQUE constraint failed"));
    }

    EngineFailure classify(const QString& nativeCode, const QString& text) const override {
        bool numeric = false;
        const int code = nativeCode.toInt(&numeric);
        // Extended result codes carry the primary code in their low byte; for example, 261 masks
        // to 5, SQLITE_BUSY. A code that is not a number goes to -1, which no case matches, so
        // only the text table decides.
        switch (numeric ? code & 0xFF : -1) {
        case SQLITE_CORRUPT:
        case SQLITE_NOTADB:
            return EngineFailure::Damaged;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return EngineFailure::Locked;
        case SQLITE_READONLY:
            return EngineFailure::ReadOnly;
        case SQLITE_FULL:
            return EngineFailure::DiskFull;
        case SQLITE_CANTOPEN:
            return EngineFailure::CannotOpen;
        case SQLITE_IOERR:
            return EngineFailure::Io;
        default:
            break;
        }
        // Some paths of the driver report the text without the code.
        static const std::pair<const char*, EngineFailure> kTexts[] = {
            {"database disk image is malformed", EngineFailure::Damaged},
            {"file is not a database", EngineFailure::Damaged},
            {"database is locked", EngineFailure::Locked},
            {"database table is locked", EngineFailure::Locked},
            {"readonly database", EngineFailure::ReadOnly},
            {"database or disk is full", EngineFailure::DiskFull},
            {"no such table", EngineFailure::NoSuchTable},
            {"unable to open database", EngineFailure::CannotOpen},
            {"disk I/O error", EngineFailure::Io},
        };
        // The first match in table order wins. Text is compared ignoring case.
        for (const auto& [t, kind] : kTexts)
            if (text.contains(QLatin1String(t), Qt::CaseInsensitive))
                return kind;
        return EngineFailure::Other;
    }

    // The table argument is unused, because the lock covers the whole file.
    void lockExclusive(Database& db, const QString&) const override {
        // SQLite has one write lock for the whole file, and in WAL mode
        // readers go on beside it. A collector holds it for one insert at a
        // time, so waiting through the busy timeout costs milliseconds, where
        // not waiting would stop the maintenance at its first punch.
        db.exec(beginWriteSql());
    }

    void rebuildPrimary(Database& db, const QString& table) const override {
        // REINDEX on a table name rebuilds every index of that table, not only the primary one.
        db.exec(QStringLiteral("REINDEX %1").arg(engineTableName(table)));
    }

    void pack(Database& db, const QString& table) const override {
        // Deleted rows leave holes in half-empty pages; the table is written
        // again without them (its cost is this table's size), then the freed
        // pages go back to the file system. registro is never packed, so
        // the cost does not grow with the punches.
        const QString t = engineTableName(table);
        // The copy is built under this name and then renamed to the table's name.
        const QString packed = QStringLiteral("keldo_pack_") + t;
        db.exec(beginWriteSql());
        try {
            // The stored CREATE TABLE text is reused, so the copy gets the same columns and
            // constraints.
            QString create = db.scalar(QStringLiteral("SELECT sql FROM sqlite_master WHERE "
                                                      "type = 'table' AND name = ? COLLATE NOCASE"),
                                       {t})
                                 .toString();
            // Matches everything up to the parenthesis that opens the column list, with a table
            // name that is either double-quoted or bare. The text after it is appended to a new
            // head carrying the copy's name.
            static const QRegularExpression head(
                QStringLiteral("^\\s*CREATE\\s+TABLE\\s+(\"[^\"]+\"|\\S+?)\\s*\\("),
                QRegularExpression::CaseInsensitiveOption);
            auto m = head.match(create);
            if (!m.hasMatch())
                throw DbError(QStringLiteral("Tabela não encontrada: %1").arg(t));
            QStringList indexes;
            {
                // sql IS NOT NULL leaves out the automatic indexes of PRIMARY KEY and UNIQUE
                // constraints, which the copied CREATE TABLE text builds again. Only the explicit
                // indexes are saved and rerun.
                QSqlQuery q = db.exec(QStringLiteral("SELECT sql FROM sqlite_master WHERE type = "
                                                     "'index' AND tbl_name = ? COLLATE NOCASE AND "
                                                     "sql IS NOT NULL"),
                                      {t});
                while (q.next())
                    indexes << q.value(0).toString();
            }
            // Removes any table already left under the copy's name, so that CREATE TABLE cannot
            // fail on it.
            db.exec(QStringLiteral("DROP TABLE IF EXISTS %1").arg(packed));
            db.exec(QStringLiteral("CREATE TABLE %1 (").arg(packed) + create.mid(m.capturedEnd()));
            db.exec(
                QStringLiteral("INSERT INTO %1 SELECT * FROM %2 ORDER BY rowid").arg(packed, t));
            // Dropping the original also drops its indexes, which frees their names for the saved
            // statements rerun after the rename.
            db.exec(QStringLiteral("DROP TABLE %1").arg(t));
            db.exec(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(packed, t));
            for (const QString& sql : indexes)
                db.exec(sql);
            db.exec(QStringLiteral("COMMIT"));
        } catch (...) {
            db.rollback();
            throw;
        }
        // The table was dropped and created anew, so whatever Database keeps about its catalog is
        // reset here.
        db.invalidateCatalog();
        // The pragma frees one page a step; sqlite3_exec runs it to its end,
        // which a query object would not. The file shrinks when the log is
        // checkpointed, once, at the end of the maintenance.
        execToEnd(db, "PRAGMA incremental_vacuum");
    }

    void beginMaintenance(Database& db) const override {
        // Every table costs two commits. In WAL mode a NORMAL commit cannot
        // corrupt the file; only the checkpoint at the end needs to reach the
        // disk, and it syncs everything before it. That keeps the start-up
        // from waiting for a dozen disk flushes.
        db.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
    }

    void endMaintenance(Database& db, bool complete) const override {
        // A TRUNCATE checkpoint waits for readers and writers through the busy
        // timeout; after a run that another writer stopped, a passive one
        // does what it can without waiting.
        try {
            // Either way, synchronous goes back to FULL, on success and on failure alike.
            execToEnd(db, complete ? "PRAGMA wal_checkpoint(TRUNCATE)"
                                   : "PRAGMA wal_checkpoint(PASSIVE)");
        } catch (...) {
            db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
            throw;
        }
        db.exec(QStringLiteral("PRAGMA synchronous = FULL"));
    }

    void beginBulkWrite(Database& db) const override {
        // Inserts in key order sweep the indexes of registro once per day of
        // punches; with the default cache every page swept is written out
        // to the log mid-transaction and read back for the next row. 64 MB
        // holds the sweep of a large installation.
        db.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kBulkCacheKb));
    }

    void endBulkWrite(Database& db) const override {
        // Restores the default size once the bulk write is over.
        db.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kCacheKb));
    }

private:
    // SQLite's own default, which every connection keeps otherwise.
    static constexpr int kCacheKb = 2000;
    static constexpr int kBulkCacheKb = 64 * 1024;

    // A non-OK result goes to db.raise() with the numeric code as text, so classify() can read it.
    // sqlite3_exec's own message is preferred over sqlite3_errmsg, and sqlite3_free accepts the
    // null pointer that success leaves.
    static void execToEnd(Database& db, const char* sql) {
        sqlite3* h = sqliteHandleOf(db);
        char* message = nullptr;
        if (const int rc = sqlite3_exec(h, sql, nullptr, nullptr, &message); rc != SQLITE_OK) {
            const QString text = QString::fromUtf8(message ? message : sqlite3_errmsg(h));
            sqlite3_free(message);
            db.raise(QString::number(rc), text);
        }
    }
};

// PostgreSQL makes lookups case-insensitive through the column collation alone, so the bound value
// is left untouched.
class PostgresDialect final : public Dialect {
public:
    Engine engine() const override { return Engine::Postgres; }
    QString rowIdColumn() const override { return QStringLiteral("ctid"); }
    QString ciField(const QString& field) const override {
        return field + QStringLiteral(" COLLATE keldo_ci");
    }
    QString ciValue(const QString& placeholder) const override { return placeholder; }
    QString returningRowId() const override { return QStringLiteral(" RETURNING ctid"); }
    // PostgreSQL puts NULLs last in ascending order, the opposite of SQLite.
    bool nullsSortFirst() const override { return false; }
    bool streamsWhileOthersRun() const override { return false; }

    QStringList createTableSql(const TableDef& def) const override {
        QStringList out;
        // ciField() refers to keldo_ci, so the collation is created before any table or index
        // statement. Level-1 ICU strength compares base letters only, ignoring case and accents,
        // and such a collation has to be declared non-deterministic.
        out << QStringLiteral("CREATE COLLATION IF NOT EXISTS keldo_ci (provider = icu, "
                              "locale = 'und-u-ks-level1', deterministic = false)");
        out << Dialect::createTableSql(def);
        return out;
    }

    QString addColumnSql(const QString& table, const FieldDef& field) const override {
        // Two programs opening the database at once may both find it missing.
        return QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
            .arg(engineTableName(table), field.name, columnType(field));
    }

    QString columnType(const FieldDef& f) const override {
        // Text compares byte for byte, as on SQLite; the insensitive order is
        // the index's business.
        switch (f.type) {
        case FieldType::String:
            return f.size > 0 ? QStringLiteral("varchar(%1) COLLATE \"C\"").arg(f.size)
                              : QStringLiteral("varchar COLLATE \"C\"");
        case FieldType::Memo:
            return QStringLiteral("text COLLATE \"C\"");
        case FieldType::SmallInt:
            return QStringLiteral("smallint");
        case FieldType::Integer:
            return QStringLiteral("integer");
        case FieldType::Float:
            return QStringLiteral("double precision");
        case FieldType::Boolean:
            return QStringLiteral("boolean");
        case FieldType::Date:
            return QStringLiteral("date");
        case FieldType::Time:
            return QStringLiteral("time");
        case FieldType::DateTime:
            return QStringLiteral("timestamp");
        case FieldType::Blob:
            return QStringLiteral("bytea");
        }
        return QStringLiteral("varchar");
    }

    bool tableExists(Database& db, const QString& table) const override {
        // Unquoted names are folded to lower case in PostgreSQL's catalog, so the name is lowered
        // before the lookup.
        return db.scalar(QStringLiteral("SELECT count(*) FROM information_schema.tables WHERE "
                                        "table_schema = current_schema() AND table_name = ?"),
                         {engineTableName(table).toLower()})
                   .toInt() > 0;
    }

    QList<FieldDef> readColumns(Database& db, const QString& table) const override {
        QList<FieldDef> out;
        QSqlQuery q = db.exec(
            QStringLiteral("SELECT column_name, data_type, character_maximum_length, is_nullable "
                           "FROM information_schema.columns WHERE table_schema = current_schema() "
                           "AND table_name = ? ORDER BY ordinal_position"),
            {engineTableName(table).toLower()});
        while (q.next()) {
            FieldDef f;
            f.name = q.value(0).toString();
            QString type = q.value(1).toString();
            int ignored = 0;
            // information_schema spells types out in full. The string, text and time forms are
            // mapped here, and the rest, such as "integer", "double precision", "boolean", "date"
            // and "bytea", go through fieldTypeOfDeclaration().
            if (type == QLatin1String("character varying") || type == QLatin1String("character"))
                f.type = FieldType::String;
            else if (type == QLatin1String("text"))
                f.type = FieldType::Memo;
            else if (type.startsWith(QLatin1String("time without")))
                f.type = FieldType::Time;
            else if (type.startsWith(QLatin1String("timestamp")))
                f.type = FieldType::DateTime;
            else
                f.type = fieldTypeOfDeclaration(type, &ignored);
            // A NULL character_maximum_length, as for non-character types or a plain varchar,
            // gives size 0.
            f.size = q.value(2).isNull() ? 0 : q.value(2).toInt();
            f.required = q.value(3).toString() == QLatin1String("NO");
            out << f;
        }
        return out;
    }

    QList<IndexInfo> readIndexes(Database& db, const QString& table) const override {
        QList<IndexInfo> out;
        const QString t = engineTableName(table).toLower();
        // For each index of the table, the query returns its name, whether it is the primary key,
        // its columns in key order (unnest WITH ORDINALITY keeps that order) joined by commas, and
        // whether any column uses keldo_ci. Expression columns match no pg_attribute row and drop
        // out of the list.
        QSqlQuery q = db.exec(
            QStringLiteral(
                "SELECT i.relname, ix.indisprimary, "
                " array_to_string(array(SELECT a.attname FROM unnest(ix.indkey::int2[]) WITH "
                "  ORDINALITY k(attnum, ord) JOIN pg_attribute a ON a.attrelid = ix.indrelid AND "
                "  a.attnum = k.attnum ORDER BY k.ord), ','), "
                " EXISTS (SELECT 1 FROM unnest(ix.indcollation::oid[]) c JOIN pg_collation pc ON "
                "  pc.oid = c WHERE pc.collname = 'keldo_ci') "
                "FROM pg_index ix JOIN pg_class i ON i.oid = ix.indexrelid "
                "JOIN pg_class t ON t.oid = ix.indrelid "
                "JOIN pg_namespace n ON n.oid = t.relnamespace "
                "WHERE t.relname = ? AND n.nspname = current_schema() "
                "ORDER BY ix.indisprimary DESC, i.relname"),
            {t});
        while (q.next()) {
            IndexInfo ix;
            ix.primary = q.value(1).toBool();
            // The primary key is reported with no name, as on SQLite.
            ix.name = ix.primary ? QString() : stripTablePrefix(t, q.value(0).toString());
            ix.fields = q.value(2).toString().split(QLatin1Char(','), Qt::SkipEmptyParts);
            ix.caseInsensitive = q.value(3).toBool();
            out << ix;
        }
        return out;
    }

    bool isKeyViolation(const QSqlError& e) const override {
        // Only one SQLSTATE counts as a key violation.
        return e.nativeErrorCode() == QLatin1String("23505");
    }

    EngineFailure classify(const QString& state, const QString& text) const override {
        static const std::pair<const char*, EngineFailure> kStates[] = {
            {"XX001", EngineFailure::Damaged},     {"XX002", EngineFailure::Damaged},
            {"55P03", EngineFailure::Locked},      {"40P01", EngineFailure::Locked},
            {"25006", EngineFailure::ReadOnly},    {"53100", EngineFailure::DiskFull},
            {"42P01", EngineFailure::NoSuchTable}, {"08001", EngineFailure::CannotOpen},
            {"08006", EngineFailure::CannotOpen},  {"58030", EngineFailure::Io},
        };
        // The SQLSTATE must match exactly. A missing relation reported without a state is still
        // recognised from its message text.
        for (const auto& [code, kind] : kStates)
            if (state == QLatin1String(code))
                return kind;
        if (text.contains(QLatin1String("does not exist")) &&
            text.contains(QLatin1String("relation")))
            return EngineFailure::NoSuchTable;
        return EngineFailure::Other;
    }

    void lockExclusive(Database& db, const QString& table) const override {
        db.exec(QStringLiteral("BEGIN"));
        // NOWAIT makes the statement fail at once, instead of waiting, when another session holds
        // a conflicting lock. The lock lasts until the transaction begun here ends.
        db.exec(QStringLiteral("LOCK TABLE %1 IN ACCESS EXCLUSIVE MODE NOWAIT")
                    .arg(engineTableName(table)));
    }

    void rebuildPrimary(Database& db, const QString& table) const override {
        const QString t = engineTableName(table).toLower();
        QVariant name = db.scalar(
            QStringLiteral("SELECT i.relname FROM pg_index ix JOIN pg_class i ON i.oid = "
                           "ix.indexrelid JOIN pg_class t ON t.oid = ix.indrelid JOIN "
                           "pg_namespace n ON n.oid = t.relnamespace WHERE t.relname = ? AND "
                           "n.nspname = current_schema() AND ix.indisprimary"),
            {t});
        // A table without a primary key has no such index, so nothing runs.
        if (!name.isNull())
            db.exec(QStringLiteral("REINDEX INDEX %1").arg(name.toString()));
    }

    void pack(Database& db, const QString& table) const override {
        // VACUUM FULL takes the table again; it must fail, not wait, when
        // another program got hold of it in between.
        db.exec(QStringLiteral("SET lock_timeout = '100ms'"));
        try {
            db.exec(QStringLiteral("VACUUM FULL %1").arg(engineTableName(table)));
        } catch (...) {
            db.exec(QStringLiteral("RESET lock_timeout"));
            throw;
        }
        db.exec(QStringLiteral("RESET lock_timeout"));
    }
};

} // namespace

// Fallback mapping from the driver's field metatypes.
QList<FieldType> Dialect::resultTypes(QSqlQuery& q) const {
    const QSqlRecord rec = q.record();
    QList<FieldType> types;
    for (int i = 0; i < rec.count(); ++i)
        types << typeOfMeta(rec.field(i).metaType().id());
    return types;
}

// The caller owns the returned dialect.
std::unique_ptr<Dialect> makeSqliteDialect() {
    return std::make_unique<SqliteDialect>();
}
std::unique_ptr<Dialect> makePostgresDialect() {
    return std::make_unique<PostgresDialect>();
}

} // namespace keldo::db
