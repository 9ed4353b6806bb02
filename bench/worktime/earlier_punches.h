// The punches of earlier years that fill registro up to a benchmark's size:
// four a day for each employee in turn, going back from `before`, written by
// one statement so the engine adds them without a round trip each.
#pragma once

#include "db/database.h"

#include <QDate>
#include <QString>

namespace keldo::bench {

inline void addEarlierPunches(db::Database& db, qint64 count, int firstMatricula, int employees,
                              const QDate& before) {
    db.exec(QStringLiteral(
                "with recursive n(i) as (select 0 union all select i + 1 from n where i + 1 < ?) "
                "insert into registro (matricula, data, hora) "
                "select cast(? + (i / 4) % ? as text), "
                "date(?, '-' || (1 + i / (4 * ?)) || ' days'), "
                "printf('%02d:%02d:00', 8 + (i % 4) * 3, i % 60) from n"),
            {count, firstMatricula, employees, before.toString(Qt::ISODate), employees});
}

} // namespace keldo::bench
