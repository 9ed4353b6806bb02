/*
 * Wraps one SQLite prepared statement for repeated bulk writes. prepare compiles it on the
 * database's raw handle, and the bind methods copy values into its parameters. run and yieldsRow
 * step it and then reset it, so the same bindings serve the next call. Every engine error goes to
 * Database::raise with the engine's message, after the statement has been reset.
 */
#include "native_statement.h"

#include "database.h"

#include <sqlite3.h>

namespace keldo::db {

std::unique_ptr<NativeStatement> NativeStatement::prepare(Database& db, const QString& sql) {
    sqlite3* h = sqliteHandleOf(db);
    if (!h)
        return nullptr;
    const QByteArray text = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    // Kept for the whole run of a bulk write: the engine may plan it for
    // many executions.
    const int rc = sqlite3_prepare_v3(h, text.constData(), int(text.size()),
                                      SQLITE_PREPARE_PERSISTENT, &st, nullptr);
    // The message and extended code are read from the handle before the finalize, so they describe
    // the failed prepare.
    if (rc != SQLITE_OK) {
        const QString message = QString::fromUtf8(sqlite3_errmsg(h));
        sqlite3_finalize(st);
        db.raise(QString::number(sqlite3_extended_errcode(h)), message);
    }
    return std::unique_ptr<NativeStatement>(new NativeStatement(db, h, st));
}

NativeStatement::NativeStatement(Database& db, sqlite3* handle, sqlite3_stmt* statement)
    : db_(db), handle_(handle), statement_(statement) {}

NativeStatement::~NativeStatement() {
    sqlite3_finalize(statement_);
}

void NativeStatement::bind(int index, qint64 value) {
    check(sqlite3_bind_int64(statement_, index, value));
}

void NativeStatement::bind(int index, QStringView text) {
    // Bound as UTF-8, the file's encoding: a UTF-16 value would be converted
    // again at every run. Short ASCII text (keys, codes) needs no allocation.
    char ascii[64];
    // Example: "A123" fits the 64-byte buffer, is all below 0x80 and is bound from the stack;
    // "José" stops the loop at "é" and takes the UTF-8 path below.
    if (text.size() <= qsizetype(sizeof ascii)) {
        qsizetype i = 0;
        for (; i < text.size() && text[i].unicode() < 0x80; ++i)
            ascii[i] = char(text[i].unicode());
        if (i == text.size()) {
            // SQLITE_TRANSIENT makes the engine copy the bytes, which is what allows the stack
            // buffer here and the temporary QByteArray below.
            bindAscii(index, QByteArrayView(ascii, i));
            return;
        }
    }
    const QByteArray utf8 = text.toUtf8();
    check(
        sqlite3_bind_text(statement_, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT));
}

void NativeStatement::bindAscii(int index, QByteArrayView text) {
    check(sqlite3_bind_text(statement_, index, text.data(), int(text.size()), SQLITE_TRANSIENT));
}

int NativeStatement::run() {
    int rc;
    // Any rows produced are stepped past unread.
    while ((rc = sqlite3_step(statement_)) == SQLITE_ROW) {
    }
    if (rc != SQLITE_DONE)
        fail(rc);
    // The change count is taken before the reset. sqlite3_reset leaves the bindings in place, so a
    // value bound once serves later runs.
    const int changed = sqlite3_changes(handle_);
    sqlite3_reset(statement_);
    return changed;
}

bool NativeStatement::yieldsRow() {
    // Only one step is taken, so at most the first row is produced, and the reset makes the
    // statement ready for the next bind.
    const int rc = sqlite3_step(statement_);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        fail(rc);
    sqlite3_reset(statement_);
    return rc == SQLITE_ROW;
}

void NativeStatement::fail(int rc) {
    // The message is read before the reset, which leaves the statement usable if the caller
    // catches the error.
    const QString message = QString::fromUtf8(sqlite3_errmsg(handle_));
    sqlite3_reset(statement_);
    db_.raise(QString::number(rc), message);
}

} // namespace keldo::db
