// A statement compiled once by the engine's own library and run row after
// row with its values bound in place, for bulk writes of millions of rows:
// there QtSql's binding (a QVariant and a placeholder name looked up per
// value) costs more than the engine's work.
//
//   if (auto st = NativeStatement::prepare(db, "INSERT INTO t (a, b) VALUES (?, ?)")) {
//       st->bind(2, qint64(7));           // kept across runs until bound again
//       for (...) { st->bind(1, name); changed += st->run(); }
//   } else { ... the portable way through Database::execPrepared ... }
//
// Only SQLite has it; on other engines prepare() gives nothing and the
// caller takes the portable way. Values are copied when bound. Failures
// throw DbError as Database::exec does.
#pragma once

#include <QByteArrayView>
#include <QString>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace keldo::db {

class Database;

class NativeStatement {
public:
    // The compiled statement, or nullptr when the engine has none. Throws
    // DbError when the engine refuses the text.
    static std::unique_ptr<NativeStatement> prepare(Database& db, const QString& sql);
    ~NativeStatement();
    NativeStatement(const NativeStatement&) = delete;
    NativeStatement& operator=(const NativeStatement&) = delete;

    // Parameters count from 1, as the engine counts them.
    void bind(int index, qint64 value);
    void bind(int index, QStringView text);
    // Text known to be ASCII (digits, dates, times): no conversion at all.
    void bindAscii(int index, QByteArrayView text);

    // Runs the statement to its end, reading no rows, and returns the number
    // of rows it inserted, changed or deleted. The bound values stay.
    int run();
    // Runs a query and tells whether it gives a row; the bound values stay.
    bool yieldsRow();

private:
    NativeStatement(Database& db, sqlite3* handle, sqlite3_stmt* statement);
    [[noreturn]] void fail(int rc);
    void check(int rc) {
        if (rc != 0)
            fail(rc);
    }

    Database& db_;
    sqlite3* handle_;
    sqlite3_stmt* statement_;
};

} // namespace keldo::db
