// What the support console does with a statement, shared by its window and
// by keldoctl.
#pragma once

#include "dataset.h"

namespace keldo::db {

// Closes the query, makes the whole text its statement and executes it as a
// statement without rows. An empty text is an error; engine errors throw
// DbError with the engine's text.
void runSupportStatement(Query& qySQL, const QString& text);
// The same, for a SELECT whose rows the caller wants: opens the query.
void openSupportQuery(Query& qySQL, const QString& text);

// What the console shows under the statement: the rows of a statement that
// returns rows, up to a limit, so that a SELECT over millions of punches
// neither hangs the console nor fills the memory.
struct SupportResult {
    bool returnsRows = false; // false: an UPDATE, a DELETE, a CREATE...
    QStringList columns;
    QList<QVariantList> rows; // at most `limit`
    bool truncated = false;   // the statement had more rows than `limit`
};
inline constexpr int kSupportRowLimit = 10000;

// Runs the whole text once on qySQL, as runSupportStatement does, and keeps
// the first `limit` rows it returns. Same errors as runSupportStatement.
SupportResult runSupportConsole(Query& qySQL, const QString& text, int limit = kSupportRowLimit);

} // namespace keldo::db
