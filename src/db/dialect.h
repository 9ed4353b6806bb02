// The differences between SQLite and PostgreSQL, in one place. Business code
// never asks which engine it runs on; the datasets, the schema and the
// maintenance ask the dialect of their connection.
#pragma once

#include "schema_types.h"

#include <QSqlError>

class QSqlQuery;
#include <QStringList>
#include <QVariant>
#include <memory>

namespace keldo::db {

class Database;

enum class Engine { Sqlite, Postgres };

// What an engine error means for the operator; the engines' own codes are
// the dialect's business.
enum class EngineFailure {
    Other,
    Damaged,     // the file or a page of it is not what the engine wrote
    Locked,      // another program holds what this statement needs
    ReadOnly,    // the database cannot be written (permissions, medium)
    DiskFull,    // no room left for the database
    NoSuchTable, // a table the statement names is not in the database
    CannotOpen,  // the file or server cannot be reached
    Io,          // the operating system failed a read or a write
};

// The field type of a column declared as `decl` on either engine ("VARCHAR(70)",
// "SMALLINT", "TIMESTAMP", "BYTEA"...); `size` receives the declared width, 0
// when there is none. Undeclared or unknown types are strings.
FieldType fieldTypeOfDeclaration(const QString& decl, int* size = nullptr);

class Dialect {
public:
    virtual ~Dialect() = default;
    virtual Engine engine() const = 0;

    // The hidden column that identifies a row: "rowid" or "ctid". It breaks
    // ties in every order, so a cursor over a table without a unique key
    // (registro) still visits each row once.
    virtual QString rowIdColumn() const = 0;
    // A term in the case- and accent-insensitive order: the field side
    // ("keldo_fold(nome)" or "nome COLLATE keldo_ci") and the side of a value
    // compared with it. SQLite indexes a folded key rather than using a
    // collation, so that programs without our collation can still read the
    // tables; queries written by hand may say "COLLATE KELDO_CI" on both
    // engines.
    virtual QString ciField(const QString& field) const = 0;
    virtual QString ciValue(const QString& placeholder) const = 0;
    // Where empty (null) values sort in an ascending order: SQLite puts them
    // first, PostgreSQL last. Each engine keeps its own habit so that its
    // indexes serve the order; cursors take it into account.
    virtual bool nullsSortFirst() const = 0;

    // Opens a transaction that will write. SQLite takes the write lock at once
    // ("BEGIN IMMEDIATE"), so waiting for another writer goes through the busy
    // timeout; a transaction that read first could only fail when it came to
    // write.
    virtual QString beginWriteSql() const { return QStringLiteral("BEGIN"); }

    // Index objects made by an earlier version that this one builds anew
    // (upgradeSchema); their engine names.
    virtual QStringList outdatedIndexes(Database&) const { return {}; }

    // DDL of a table with its primary key and secondary indexes.
    virtual QStringList createTableSql(const TableDef& def) const;
    virtual QString createIndexSql(const QString& table, const IndexDef& index) const;
    virtual QString columnType(const FieldDef& field) const = 0;
    // Adds a column that a later version gave to one of the program's own
    // tables; never NOT NULL, since the rows already there have no value.
    virtual QString addColumnSql(const QString& table, const FieldDef& field) const;
    // The engine object name of a program index ("funciona_IDX_NOME").
    static QString indexObjectName(const QString& table, const QString& index);

    virtual QList<FieldDef> readColumns(Database& db, const QString& table) const = 0;
    virtual QList<IndexInfo> readIndexes(Database& db, const QString& table) const = 0;
    virtual bool tableExists(Database& db, const QString& table) const = 0;

    // Values as bound to a statement and as read back for a field of `type`.
    virtual QVariant toEngine(const QVariant& value) const;
    virtual QVariant fromEngine(const QVariant& raw, FieldType type) const;

    virtual bool isKeyViolation(const QSqlError& error) const = 0;
    // The meaning of an error from its native code (SQLite's result code,
    // PostgreSQL's SQLSTATE) and the engine's text.
    virtual EngineFailure classify(const QString& nativeCode, const QString& text) const = 0;

    // Whether a result can be read row by row while other statements run on
    // the same connection. SQLite can; PostgreSQL's driver cannot, so there a
    // result that others may interleave with comes whole.
    virtual bool streamsWhileOthersRun() const = 0;
    // The field types of an executed query's result columns: the declared
    // column types where the engine tells them, else what the driver reports.
    virtual QList<FieldType> resultTypes(QSqlQuery& q) const;

    // INSERT that yields the new row's id as its only result column; empty
    // when the engine reports it through lastInsertId().
    virtual QString returningRowId() const = 0;

    // Table maintenance, inside a transaction the caller opened: take the
    // table for ourselves without waiting for other programs' locks.
    virtual void lockExclusive(Database& db, const QString& table) const = 0;
    // Rebuilds the primary index.
    virtual void rebuildPrimary(Database& db, const QString& table) const = 0;
    // Gives the space of deleted rows back; outside any transaction.
    virtual void pack(Database& db, const QString& table) const = 0;
    // Around a whole maintenance run: what the engine can defer from each
    // table to the end. `complete` says whether every table was done; a run
    // stopped by another program's lock must not wait for it at the end.
    virtual void beginMaintenance(Database&) const {}
    virtual void endMaintenance(Database&, bool /*complete*/) const {}
    // Around one transaction that writes a great many rows all over a
    // table's indexes (an AFD of months of punches): what the engine can
    // lend it for the while, given back at the end.
    virtual void beginBulkWrite(Database&) const {}
    virtual void endBulkWrite(Database&) const {}
};

std::unique_ptr<Dialect> makeSqliteDialect();
std::unique_ptr<Dialect> makePostgresDialect();

} // namespace keldo::db
