/*
 * Turns the alias "Keldoran32" of the engine configuration into a database directory, an engine
 * and connection settings, then opens or makes that database. aliasConnection is the core: it
 * takes the directory from resolveDatabaseDirectory and picks SQLite for an empty, SQLITE or
 * PARADOX driver, or PostgreSQL for POSTGRESQL; any other driver throws DbError. connectAlias and
 * createAliasDatabase both start from it. connectAlias always upgrades the schema and creates the
 * program's own tables. createAliasDatabase refuses an existing database unless `reuseEmpty` is
 * set and the database holds no data.
 */
#include "location.h"

#include "demo_data.h"
#include "platform/paths.h"
#include "schema.h"

#include <QDir>
#include <QFileInfo>

namespace keldo::db {
namespace {

QString q(const std::string& s) {
    return QString::fromStdString(s);
}

// Keys match case-insensitively and the first match wins. The pointer points into `params`, so it
// is valid only while they live.
const std::string* param(const platform::AliasParams& params, const char* key) {
    for (const auto& [k, v] : params)
        if (QString::fromStdString(k).compare(QLatin1String(key), Qt::CaseInsensitive) == 0)
            return &v;
    return nullptr;
}

} // namespace

QString nativePath(const QString& path) {
    return QString::fromStdString(platform::toNative(path.toStdString()).string());
}

// A leading '/' marks a native path: "/srv/dados" becomes "/srv/dados/", while "C:\dados" becomes
// "C:\dados\". An empty folder stays empty.
QString withSeparator(const QString& folder) {
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('\\')) || folder.endsWith(QLatin1Char('/')))
        return folder;
    return folder + (folder.startsWith(QLatin1Char('/')) ? QLatin1Char('/') : QLatin1Char('\\'));
}

void ensureRunAlias(platform::EngineConfig& engine) {
    try {
        if (!engine.aliasExists(kAliasName))
            engine.addRunAlias(kAliasName,
                               {{"PATH", kDefaultDatabaseDirectory}, {"DEFAULT DRIVER", "SQLITE"}});
    } catch (const platform::EngineConfigError&) {
        // The data module meets the same error and handles it.
    }
}

QString resolveDatabaseDirectory(platform::EngineConfig& engine) {
    std::optional<platform::AliasParams> params;
    try {
        params = engine.aliasParams(kAliasName);
    } catch (const platform::EngineConfigError&) {
        params.reset();
    }
    // An unknown alias (no value) and an unreadable configuration (exception) both reach this
    // branch.
    if (!params) {
        // The alias cannot be read at all: a standard one is made to last.
        try {
            engine.addAlias("keldoran32",
                            {{"PATH", "C:\\keldoran32\\DADOS"}, {"DEFAULT DRIVER", "SQLITE"}});
            engine.save();
        } catch (const std::exception&) {
            // Saved or not, the alias is known for this run.
        }
        return QString();
    }
    if (params->empty())
        return q(platform::programFolder()) + QStringLiteral("dados\\");
    // The PATH parameter; a configuration written by hand may list it after
    // the driver, so it is looked up by name before falling back on the
    // first line.
    const std::string* path = param(*params, "PATH");
    // Without a PATH key, the value of the first parameter is used whatever its key is.
    return withSeparator(q(path ? *path : params->front().second));
}

AliasConnection aliasConnection(platform::EngineConfig& engine) {
    std::optional<platform::AliasParams> params;
    try {
        params = engine.aliasParams(kAliasName);
    } catch (const platform::EngineConfigError& e) {
        throw DbError(QString::fromUtf8(e.what()));
    }
    if (!params)
        throw DbError(QStringLiteral("Alias %1 não encontrado na configuração do banco de dados.")
                          .arg(QLatin1String(kAliasName)));
    AliasConnection c;
    c.directory = resolveDatabaseDirectory(engine);
    const std::string* driver = param(*params, "DEFAULT DRIVER");
    const QString d = driver ? q(*driver).trimmed().toUpper() : QString();
    // The driver is trimmed and upper-cased first, so " sqlite " also picks SQLite.
    if (d.isEmpty() || d == QLatin1String("SQLITE") || d == QLatin1String("PARADOX")) {
        c.engine = Engine::Sqlite;
        // The directory is empty when resolveDatabaseDirectory could not read the alias; the
        // program folder's "dados\" stands in for it.
        QString dir = c.directory.isEmpty()
                          ? q(platform::programFolder()) + QStringLiteral("dados\\")
                          : c.directory;
        c.sqliteFile = QDir(nativePath(dir)).filePath(QLatin1String(Database::kSqliteFileName));
        return c;
    }
    if (d != QLatin1String("POSTGRESQL"))
        throw DbError(QStringLiteral("Driver de banco de dados desconhecido: %1").arg(d));
    c.engine = Engine::Postgres;
    auto get = [&](const char* key) {
        const std::string* v = param(*params, key);
        return v ? q(*v) : QString();
    };
    c.postgres.host = get("HOST");
    // A missing PORT gives 5432; text that is not a number gives 0 through toInt.
    c.postgres.port = get("PORT").isEmpty() ? 5432 : get("PORT").toInt();
    c.postgres.database = get("DATABASE");
    c.postgres.user = get("USER");
    c.postgres.password = get("PASSWORD");
    c.postgres.schema = get("SCHEMA");
    return c;
}

std::unique_ptr<Database> createAliasDatabase(platform::EngineConfig& engine, QString* where,
                                              bool reuseEmpty, bool* reused) {
    const AliasConnection c = aliasConnection(engine);
    if (reused)
        *reused = false;
    std::unique_ptr<Database> db;
    QString at;
    bool exists;
    if (c.engine == Engine::Postgres) {
        at = QStringLiteral("%1 (servidor %2)").arg(c.postgres.database, c.postgres.host);
        db = Database::openPostgres(c.postgres);
        // On PostgreSQL, a database exists when its table funciona exists. On SQLite, it exists
        // when its file does.
        exists = db->tableExists(QStringLiteral("funciona"));
    } else {
        at = c.sqliteFile;
        exists = QFileInfo::exists(c.sqliteFile);
        // An existing file without `reuseEmpty` is never opened, so db stays null; the throw below
        // is reached before db is used.
        if (!exists || reuseEmpty)
            db = Database::openSqlite(c.sqliteFile, !exists);
    }
    if (where)
        *where = at;
    if (!exists) {
        // A fresh database gets the delivered schema only; it skips upgradeSchema and
        // createOwnTables.
        createDeliveredSchema(*db);
        return db;
    }
    if (!reuseEmpty)
        throw DbError(
            QStringLiteral("Já existe um banco de dados em %1; nada foi alterado.").arg(at));
    // An SQLite file that a failed first start left without tables gets them.
    if (!db->tableExists(QStringLiteral("funciona")))
        createDeliveredSchema(*db);
    // Upgrading and creating the own tables first means isEmptyInstallation sees what a first
    // start would write, so such a database still counts as empty.
    upgradeSchema(*db);
    createOwnTables(*db);
    if (!isEmptyInstallation(*db))
        throw DbError(
            QStringLiteral("Já existe um banco de dados com dados em %1; nada foi alterado.")
                .arg(at));
    if (reused)
        *reused = true;
    return db;
}

// `createWhenMissing` affects SQLite only; PostgreSQL is opened as configured. Either way the
// schema is upgraded before the database is returned.
std::unique_ptr<Database> connectAlias(platform::EngineConfig& engine, bool createWhenMissing) {
    AliasConnection c = aliasConnection(engine);
    std::unique_ptr<Database> db;
    if (c.engine == Engine::Postgres) {
        db = Database::openPostgres(c.postgres);
    } else if (createWhenMissing && !QFileInfo::exists(c.sqliteFile)) {
        db = Database::openSqlite(c.sqliteFile, true);
        createDeliveredSchema(*db);
    } else {
        db = Database::openSqlite(c.sqliteFile);
    }
    upgradeSchema(*db);
    createOwnTables(*db);
    return db;
}

} // namespace keldo::db
