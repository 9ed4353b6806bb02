// Windows-era installations made by the tests themselves: the tables of a
// database written out as Paradox files with pxlib's writer, and the rows of
// a database as comparable text.
#pragma once

#include "db/database.h"
#include "db/schema.h"
#include "exchange/paradox_writer.h"

#include <QDir>
#include <QMap>
#include <QSqlQuery>
#include <QStringList>

namespace keldo::testing {

enum class NameCase { Upper, Lower };

inline QString paradoxFileName(const QString& table, NameCase nameCase) {
    return nameCase == NameCase::Upper ? table.toUpper() + QStringLiteral(".DB")
                                       : table.toLower() + QStringLiteral(".db");
}

inline QString selectAll(const db::TableDef& t) {
    QStringList cols;
    for (const db::FieldDef& f : t.fields)
        cols << f.name;
    return QStringLiteral("SELECT %1 FROM %2 ORDER BY %1")
        .arg(cols.join(QStringLiteral(", ")), t.name);
}

// Every delivered table of `db` as a Paradox set in `folder`.
inline void writeParadoxSet(db::Database& db, const QString& folder, int codePage,
                            NameCase nameCase) {
    QDir().mkpath(folder);
    for (const db::TableDef& t : db::deliveredTables()) {
        exchange::ParadoxWriter w(QDir(folder).filePath(paradoxFileName(t.name, nameCase)),
                                  exchange::paradoxFieldsFor(t), codePage);
        QSqlQuery q = db.exec(selectAll(t));
        while (q.next()) {
            QVariantList row;
            for (int i = 0; i < t.fields.size(); ++i)
                row << db.dialect().fromEngine(q.value(i), t.fields[i].type);
            w.append(row);
        }
        w.finish();
    }
}

// Every row of every delivered table, each row as one text, in a stable
// order: two databases with the same rows give equal maps. An empty text
// and an empty field read alike.
inline QMap<QString, QStringList> allRows(db::Database& db) {
    QMap<QString, QStringList> out;
    for (const db::TableDef& t : db::deliveredTables()) {
        QStringList& rows = out[t.name];
        QSqlQuery q = db.exec(selectAll(t));
        while (q.next()) {
            QStringList cells;
            for (int i = 0; i < t.fields.size(); ++i) {
                const QVariant v = db.dialect().fromEngine(q.value(i), t.fields[i].type);
                // A Paradox field cannot tell an empty text from an empty field.
                const bool empty =
                    v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
                cells << (empty ? QStringLiteral("<vazio>") : v.toString());
            }
            rows << cells.join(QLatin1Char('|'));
        }
        rows.sort();
    }
    return out;
}

// Empties every delivered table, as a database made by a first start and
// then cleared of its start-up rows.
inline void emptyTables(db::Database& db) {
    for (const db::TableDef& t : db::deliveredTables())
        db.exec(QStringLiteral("DELETE FROM %1").arg(t.name));
}

} // namespace keldo::testing
