// Punches brought in all at once, as when a whole database arrives from an
// earlier installation: the rows go straight into registro through one
// prepared insert, inside the caller's transaction, with no audit row per
// day (the load writes one audit row of its own; see writeAudit).
//
//   db.begin();
//   PunchBulkLoader loader(db);
//   loader.removeAll();                       // when the punches are replaced
//   loader.add("1001", day, QTime(7, 30));
//   db.commit();
//
// Plain Qt Core.
#pragma once

#include <QDate>
#include <QString>
#include <QTime>

namespace keldo::db {
class Database;
}

namespace keldo::punches {

class PunchBulkLoader {
public:
    explicit PunchBulkLoader(db::Database& db) : db_(db) {}
    // Empties registro. Throws db::DbError.
    void removeAll();
    // Adds one punch; a null day or time stays empty, as the collector may
    // have left it. Throws db::DbError.
    void add(const QString& matricula, const QDate& day, const QTime& time);
    qint64 added() const { return added_; }

private:
    db::Database& db_;
    qint64 added_ = 0;
};

} // namespace keldo::punches
