/*
 * Wraps one named QSqlDatabase connection per Database object, on SQLite or PostgreSQL, with a
 * Dialect for what differs between the engines. Opening adds a connection under a unique name,
 * opens it and runs the setup statements; on SQLite it also installs the insensitive collation and
 * the fold function. exec, execPrepared and scalar run statements and turn each failure into a
 * DbError through raise(), which classifies the engine's error. Column and index lists are read
 * once per table and cached, with the prepared statements, until invalidateCatalog clears them.
 */
#include "database.h"

#include "collation.h"
#include "schema.h"

#include <QAtomicInt>
#include <QDir>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <sqlite3.h>

namespace keldo::db {

// Trims blanks and drops a trailing ".db" in any case: " Funciona.DB " becomes "Funciona".
// Lowercased, it is the key of the catalog caches.
QString engineTableName(const QString& name) {
    QString n = name.trimmed();
    if (n.endsWith(QLatin1String(".db"), Qt::CaseInsensitive))
        n.chop(3);
    return n;
}

namespace {

// SQLite passes the texts with byte lengths and no terminator, so the views are built from those
// lengths.
int ciCompare(void*, int la, const void* a, int lb, const void* b) {
    return compareFolded(std::string_view(static_cast<const char*>(a), la),
                         std::string_view(static_cast<const char*>(b), lb));
}

void foldFunction(sqlite3_context* ctx, int, sqlite3_value** argv) {
    // NULL maps to NULL, so NULL values behave the same in the fold expression as in the column.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    const auto* text = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    const int n = sqlite3_value_bytes(argv[0]);
    // A null text pointer is read as empty; the key is freed on return, so SQLITE_TRANSIENT makes
    // SQLite copy it.
    const QByteArray key = foldKey(std::string_view(text ? text : "", size_t(n)));
    sqlite3_result_blob(ctx, key.constData(), int(key.size()), SQLITE_TRANSIENT);
}

sqlite3* sqliteHandle(QSqlDatabase& db) {
    // Only the SQLite driver exposes a handle of type "sqlite3*"; for any other handle the result
    // is nullptr.
    QVariant v = db.driver()->handle();
    if (v.isValid() && qstrcmp(v.typeName(), "sqlite3*") == 0)
        return *static_cast<sqlite3* const*>(v.constData());
    return nullptr;
}

} // namespace

sqlite3* sqliteHandleOf(Database& db) {
    return sqliteHandle(db.connection());
}

void installSqliteFunctions(sqlite3* h) {
    sqlite3_create_collation_v2(h, kSqliteCiCollation, SQLITE_UTF8, nullptr, ciCompare, nullptr);
    // The deterministic flag is what lets SQLite use the function in the index expressions.
    sqlite3_create_function_v2(h, kSqliteFoldFunction, 1,
                               SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                               foldFunction, nullptr, nullptr, nullptr);
}

QString Database::nextConnectionName() {
    // The atomic counter gives each connection a distinct name even when opened from different
    // threads, as Qt needs unique connection names.
    static QAtomicInt counter;
    return QStringLiteral("keldo_%1").arg(counter.fetchAndAddRelaxed(1));
}

Database::Database(QSqlDatabase db, std::unique_ptr<Dialect> dialect, QString file, QString where)
    : db_(std::move(db)), dialect_(std::move(dialect)), file_(std::move(file)),
      where_(std::move(where)) {}

Database::~Database() {
    // The prepared queries and the handle are released before removeDatabase, since Qt refuses to
    // remove a connection still in use.
    prepared_.clear();
    const QString name = db_.connectionName();
    db_.close();
    db_ = QSqlDatabase();
    QSqlDatabase::removeDatabase(name);
}

std::unique_ptr<Database> Database::openSqlite(const QString& file, bool create) {
    const bool exists = QFileInfo::exists(file);
    // A missing file throws unless create is set; with create, its parent folder is made first.
    if (!exists && !create)
        throw DbError(QStringLiteral("Banco de dados não encontrado: %1").arg(file));
    if (!exists)
        QDir().mkpath(QFileInfo(file).absolutePath());
    std::unique_ptr<Database> db;
    {
        // No other handle on the connection may outlive this block: a failure
        // below removes the connection, which Qt refuses while one is held.
        QSqlDatabase qdb =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), nextConnectionName());
        qdb.setDatabaseName(file);
        qdb.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(kBusyTimeoutMs));
        db.reset(new Database(qdb, makeSqliteDialect(), file, file));
    }
    // raise() always throws, so the code below runs only on an open connection.
    if (!db->db_.open())
        db->raise(db->db_.lastError(), QStringLiteral("Abrindo %1").arg(file));
    sqlite3* h = sqliteHandle(db->db_);
    if (!h)
        throw DbError(QStringLiteral("O driver SQLite não expõe sua conexão."));
    installSqliteFunctions(h);
    // The first statement that reads the file tells a database from any other
    // file; the auto-vacuum mode only takes on a file without tables.
    if (!exists)
        db->exec(QStringLiteral("PRAGMA auto_vacuum = INCREMENTAL"));
    db->exec(QStringLiteral("PRAGMA journal_mode = WAL"));
    db->exec(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    return db;
}

std::unique_ptr<Database> Database::openDirectory(const QString& folder) {
    QDir().mkpath(folder);
    return openSqlite(QDir(folder).filePath(QLatin1String(kSqliteFileName)), true);
}

std::unique_ptr<Database> Database::openPostgres(const PostgresParams& p) {
    std::unique_ptr<Database> db;
    {
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), nextConnectionName());
        qdb.setHostName(p.host);
        qdb.setPort(p.port);
        qdb.setDatabaseName(p.database);
        qdb.setUserName(p.user);
        qdb.setPassword(p.password);
        // A server that does not answer fails the open after five seconds.
        qdb.setConnectOptions(QStringLiteral("connect_timeout=5"));
        db.reset(new Database(qdb, makePostgresDialect(), QString(),
                              QStringLiteral("%1 (servidor %2)").arg(p.database, p.host)));
    }
    if (!db->db_.open())
        db->raise(db->db_.lastError(),
                  QStringLiteral("Conectando ao servidor PostgreSQL %1").arg(p.host));
    db->exec(QStringLiteral("SET client_min_messages = warning"));
    db->exec(QStringLiteral("SET datestyle = ISO"));
    if (!p.schema.isEmpty())
        db->exec(QStringLiteral("SET search_path TO %1").arg(p.schema));
    return db;
}

QString Database::engineName() const {
    return dialect_->engine() == Engine::Sqlite ? QStringLiteral("SQLite")
                                                : QStringLiteral("PostgreSQL");
}

void Database::raise(const QSqlError& error, const QString& context) const {
    // The first non-empty of the engine's text, the driver's text and the combined text is used.
    QString text = error.databaseText().trimmed();
    if (text.isEmpty())
        text = error.driverText().trimmed();
    if (text.isEmpty())
        text = error.text().trimmed();
    if (dialect_->isKeyViolation(error))
        throw DbError(QString::fromUtf8(kKeyViolationText) + QLatin1Char('\n') + text, true);
    raise(error.nativeErrorCode(), text, context);
}

void Database::raise(const QString& nativeCode, const QString& text, const QString& context) const {
    QString told;
    // Every path throws: a known failure names where_ (the file, or the database and its server),
    // while Other keeps the context as a prefix when there is one.
    switch (dialect_->classify(nativeCode, text)) {
    case EngineFailure::Damaged:
        told = QStringLiteral("O banco de dados está danificado: %1. Restaure um backup.");
        break;
    case EngineFailure::Locked:
        told = QStringLiteral("O banco de dados está ocupado por outro programa: %1. "
                              "Tente novamente em instantes.");
        break;
    case EngineFailure::ReadOnly:
        told = QStringLiteral("O banco de dados não pode ser gravado (somente leitura): %1.");
        break;
    case EngineFailure::DiskFull:
        told = QStringLiteral("Não há espaço em disco para gravar o banco de dados: %1.");
        break;
    case EngineFailure::NoSuchTable:
        told = QStringLiteral("Falta uma tabela no banco de dados: %1.");
        break;
    case EngineFailure::CannotOpen:
        told = QStringLiteral("Não foi possível abrir o banco de dados: %1.");
        break;
    case EngineFailure::Io:
        told = QStringLiteral("Erro de leitura ou gravação no banco de dados: %1.");
        break;
    case EngineFailure::Other:
        throw DbError(context.isEmpty() ? text : context + QStringLiteral(": ") + text);
    }
    throw DbError(told.arg(where_) + QStringLiteral(" (") + text + QLatin1Char(')'));
}

QSqlQuery Database::exec(const QString& sql, const QVariantList& params) {
    QSqlQuery q(db_);
    q.setForwardOnly(true);
    // Without parameters the statement runs directly; with them it is prepared and each value
    // bound by position after the dialect converts it.
    if (params.isEmpty()) {
        if (!q.exec(sql))
            raise(q.lastError());
        return q;
    }
    if (!q.prepare(sql))
        raise(q.lastError());
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, dialect_->toEngine(params[i]));
    if (!q.exec())
        raise(q.lastError());
    return q;
}

QSqlQuery& Database::execPrepared(const QString& sql, const QVariantList& params) {
    // Enough for every table's insert, update and read by identity.
    constexpr qsizetype kMostPrepared = 64;
    auto it = prepared_.find(sql);
    if (it == prepared_.end()) {
        if (prepared_.size() >= kMostPrepared)
            prepared_.clear();
        QSqlQuery q(db_);
        q.setForwardOnly(true);
        if (!q.prepare(sql))
            raise(q.lastError());
        it = prepared_.insert(sql, q);
    }
    QSqlQuery& q = *it;
    for (int i = 0; i < params.size(); ++i)
        q.bindValue(i, dialect_->toEngine(params[i]));
    if (!q.exec())
        raise(q.lastError());
    // The reference points into prepared_, so it is only good until prepared_ next changes through
    // a new statement, a clear or invalidateCatalog.
    return q;
}

QVariant Database::scalar(const QString& sql, const QVariantList& params) {
    QSqlQuery q = exec(sql, params);
    // With no row the result is an invalid QVariant, not an error.
    if (!q.next())
        return QVariant();
    return q.value(0);
}

void Database::begin() {
    exec(dialect_->beginWriteSql());
    // The flag is set only after the begin statement succeeds, as exec throws on failure; commit
    // clears it likewise only on success.
    inTransaction_ = true;
}

void Database::commit() {
    exec(QStringLiteral("COMMIT"));
    inTransaction_ = false;
}

void Database::rollback() {
    // The flag is cleared before the statement, and the statement's result is not checked.
    inTransaction_ = false;
    QSqlQuery q(db_);
    q.exec(QStringLiteral("ROLLBACK")); // nothing to undo is not an error
}

bool Database::tableExists(const QString& table) {
    return dialect_->tableExists(*this, table);
}

const QList<FieldDef>& Database::columns(const QString& table) {
    const QString key = engineTableName(table).toLower();
    auto it = columns_.find(key);
    if (it != columns_.end())
        return *it;
    QList<FieldDef> cols = dialect_->readColumns(*this, table);
    // An empty column list is not cached: a probe lets the engine raise its own error, and if the
    // probe passes a generic DbError is thrown.
    if (cols.isEmpty()) {
        // Let the engine say why: the table does not exist, the file is
        // damaged...
        exec(QStringLiteral("SELECT * FROM %1 WHERE 1 = 0").arg(engineTableName(table)));
        throw DbError(QStringLiteral("Tabela sem campos: %1").arg(table));
    }
    for (FieldDef& f : cols)
        f.name = programFieldName(table, f.name);
    return *columns_.insert(key, cols);
}

const QList<IndexInfo>& Database::indexes(const QString& table) {
    const QString key = engineTableName(table).toLower();
    auto it = indexes_.find(key);
    if (it != indexes_.end())
        return *it;
    // Unlike columns(), an empty index list is cached as it is.
    QList<IndexInfo> list = dialect_->readIndexes(*this, table);
    for (IndexInfo& ix : list) {
        ix.name = programIndexName(table, ix.name);
        for (QString& f : ix.fields)
            f = programFieldName(table, f);
    }
    return *indexes_.insert(key, list);
}

void Database::invalidateCatalog() {
    // The three caches are cleared together, since a schema change can leave any of them stale.
    prepared_.clear();
    columns_.clear();
    indexes_.clear();
}

} // namespace keldo::db
