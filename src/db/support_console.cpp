/*
 * Runs support-console text on a caller's Query: each entry point first closes the query, rejects
 * blank text and sets the whole text as its SQL, then executes, opens or reads rows from it.
 */
#include "support_console.h"

namespace keldo::db {
namespace {

void setText(Query& q, const QString& text) {
    q.close();
    if (text.trimmed().isEmpty())
        throw DbError(QStringLiteral("O comando SQL está vazio."));
    q.setSql(text);
}

} // namespace

void runSupportStatement(Query& qySQL, const QString& text) {
    setText(qySQL, text);
    qySQL.execSql();
}

void openSupportQuery(Query& qySQL, const QString& text) {
    setText(qySQL, text);
    qySQL.open();
}

SupportResult runSupportConsole(Query& qySQL, const QString& text, int limit) {
    setText(qySQL, text);
    SupportResult result;
    result.returnsRows = qySQL.runStatement([&](const Row& row) {
        // Rows are kept until `limit` is reached; the next row sets truncated and returning false
        // ends the reading, so with limit 2 a third row is dropped and flags truncation, and with
        // limit 0 the first row already does.
        if (result.rows.size() >= limit) {
            result.truncated = true;
            return false;
        }
        result.rows << row.values;
        return true;
    });
    if (result.returnsRows)
        for (const FieldDef& f : qySQL.fieldDefs())
            result.columns << f.name;
    return result;
}

} // namespace keldo::db
