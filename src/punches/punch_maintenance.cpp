/*
 * Builds one employee's punch preview from registro and writes the operator's corrections back.
 * readPunchPeriod groups the stored rows per day into distinct minutes and remembers the row
 * identities behind them. fillWorkTable and readWorkTable carry the preview through the tempman
 * table that the grid edits. savePunches then compares each edited day with that preview, inside
 * one write transaction. It deletes only rows the preview read, inserts the new minutes and audits
 * each changed day. Its nowShown result takes the place of the preview for a further save.
 */
#include "punch_maintenance.h"

#include "audit_trail.h"
#include "closed_periods.h"
#include "db/database.h"
#include "db/dataset.h"
#include "db/write_transaction.h"
#include "platform/paths.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <stdexcept>

namespace keldo::punches {
namespace {

// Rows per page for readWorkTable's side cursor; a page shorter than this is the last one.
constexpr int kReadPage = 400;

// Drops seconds and milliseconds, so a stored 12:00:31 compares as 12:00 against cells and shown
// minutes.
QTime toMinute(const QTime& t) {
    return QTime(t.hour(), t.minute());
}

QString minuteText(const QTime& t) {
    return t.toString(QStringLiteral("HH:mm"));
}

// A stored punch: its time and the engine's identity of its row.
struct StoredPunch {
    QTime time;
    QVariant rowId;
};

// The stored punches of an employee over some days, per day, in time order
// (duplicates and seconds as stored).
QHash<QDate, QList<StoredPunch>> storedPunches(db::Database& db, const QString& matricula,
                                               const QDate& from, const QDate& to) {
    QHash<QDate, QList<StoredPunch>> out;
    const db::Dialect& d = db.dialect();
    // Ordered by day and time, so the rows of one minute arrive next to each other with the
    // earliest minutes first; the identity column comes from the dialect.
    QSqlQuery q = db.exec(QStringLiteral("SELECT data, hora, %1 FROM registro WHERE matricula = ? "
                                         "AND data BETWEEN ? AND ? ORDER BY data, hora")
                              .arg(d.rowIdColumn()),
                          {matricula, from, to});
    while (q.next()) {
        const QDate day = d.fromEngine(q.value(0), db::FieldType::Date).toDate();
        const QTime t = d.fromEngine(q.value(1), db::FieldType::Time).toTime();
        // Rows without a valid date or time (the bulk loader may store them empty) are left out,
        // so they are never shown and a save never deletes them.
        if (day.isValid() && t.isValid())
            out[day] << StoredPunch{t, q.value(2)};
    }
    q.finish();
    return out;
}

} // namespace

int PunchPeriod::crowdedDays() const {
    return int(
        std::count_if(days.begin(), days.end(), [](const PunchDay& d) { return d.crowded; }));
}

const PunchDay* PunchPeriod::find(const QDate& day) const {
    // An invalid day or one outside from..to finds nothing; savePunches relies on this to refuse
    // such days.
    if (!day.isValid() || day < from || day > to)
        return nullptr;
    // readPunchPeriod stores one entry per day starting at `from`, so the offset is the index:
    // from 01/03, day 05/03 gives days[4]. The scan below covers days laid out any other way.
    const qint64 i = from.daysTo(day);
    if (i < days.size() && days[i].day == day)
        return &days[i];
    for (const PunchDay& d : days)
        if (d.day == day)
            return &d;
    return nullptr;
}

PunchPeriod readPunchPeriod(db::Database& db, const QString& matricula, const QDate& from,
                            const QDate& to) {
    PunchPeriod p;
    p.matricula = matricula;
    p.from = from;
    p.to = to;
    // An invalid or reversed period keeps its employee and dates but gets no days, so find then
    // returns nullptr for every day.
    if (!from.isValid() || !to.isValid() || to < from)
        return p;
    const QHash<QDate, QList<StoredPunch>> stored = storedPunches(db, matricula, from, to);
    p.days.reserve(from.daysTo(to) + 1);
    for (QDate d = from; d <= to; d = d.addDays(1)) {
        PunchDay day;
        day.day = d;
        // Two punches in one minute are one cell, so the save writes each
        // minute once.
        for (const StoredPunch& sp : stored.value(d)) {
            const QString m = minuteText(sp.time);
            // Rows come in time order, so a repeated minute is always the last one shown; its row
            // joins rowIds so the save replaces it too. 07:00, 07:00:30 and 12:00 give shown
            // 07:00, 12:00 and three row ids.
            if (!day.shown.isEmpty() && day.shown.last() == m) {
                day.rowIds << sp.rowId;
                continue;
            }
            // A seventh distinct minute marks the day crowded and stops the loop, so it and later
            // minutes get no row id and the save keeps those rows. Repeats of the sixth minute
            // come before it and are still taken.
            if (day.shown.size() == kPunchCells) {
                day.crowded = true;
                break;
            }
            day.shown << m;
            day.rowIds << sp.rowId;
        }
        p.days << day;
    }
    return p;
}

std::optional<QTime> cellTime(const QString& cell) {
    // An untouched cell reads "  :  ", so two blank leading characters mean no hour was typed.
    if (cell.left(2).trimmed().isEmpty())
        return std::nullopt;
    const QString text = cell.trimmed();
    const qsizetype colon = text.indexOf(QLatin1Char(':'));
    // The colon must follow one or two hour characters and precede exactly two minute characters:
    // " 9:05" trims to "9:05", the colon is at 1, and the result is 09:05.
    if (colon < 1 || colon > 2 || text.size() - colon - 1 != 2)
        return std::nullopt;
    bool okH = false, okM = false;
    const QString hours = text.left(colon).trimmed();
    const QString minutes = text.mid(colon + 1);
    const int h = hours.toInt(&okH);
    const int m = minutes.toInt(&okM);
    // toInt would also accept a sign, so the leading characters must be digits; QTime then rejects
    // hour 25 or minute 70.
    if (!okH || !okM || !minutes[0].isDigit() || !minutes[1].isDigit() || !hours[0].isDigit())
        return std::nullopt;
    const QTime t(h, m);
    if (!t.isValid())
        return std::nullopt;
    return t;
}

QString timesText(const QList<QTime>& times) {
    QStringList parts;
    for (const QTime& t : times)
        parts << (t.second() != 0 || t.msec() != 0 ? t.toString(QStringLiteral("HH:mm:ss"))
                                                   : minuteText(t));
    return parts.join(QLatin1Char(' '));
}

namespace {

// The distinct minutes of a day's cells, "HH:MM", earliest first: what the
// grid shows for the day once saved.
QStringList cellMinutes(const QStringList& cells) {
    QStringList minutes;
    for (const QString& cell : cells)
        if (const std::optional<QTime> t = cellTime(cell); t && !minutes.contains(minuteText(*t)))
            minutes << minuteText(*t);
    // A plain string sort gives time order because every minute is a zero-padded HH:MM.
    minutes.sort();
    return minutes;
}

} // namespace

bool editsChangeDays(const PunchSaveJob& job) {
    for (const DayCells& e : job.edited)
        if (const PunchDay* previewed = job.previewed.find(e.day);
            previewed && cellMinutes(e.cells) != previewed->shown)
            return true;
    return false;
}

PunchSaveResult savePunches(db::Database& db, const PunchSaveJob& job) {
    const PunchPeriod& p = job.previewed;
    // Every argument check runs before the transaction opens, so a refused job writes nothing.
    if (p.matricula.isEmpty())
        throw std::invalid_argument("savePunches: no previewed employee");
    // first and last bound the span that storedPunches reads, which is only the edited days' span.
    QDate first, last;
    for (const DayCells& e : job.edited) {
        if (!p.find(e.day))
            throw std::invalid_argument("savePunches: a day outside the previewed period");
        if (!first.isValid() || e.day < first)
            first = e.day;
        if (!last.isValid() || e.day > last)
            last = e.day;
    }
    PunchSaveResult result;
    result.nowShown = p;
    // With no edits the preview comes back unchanged and no transaction is opened.
    if (job.edited.isEmpty())
        return result;

    // The commit comes only at the end, so an exception from any day leaves the transaction
    // uncommitted. That covers the closed-period check, a missing reason and the progress
    // callback.
    db::WriteTransaction tx(db);
    ClosedPeriods closed(db);
    // Only the rows read here are ever deleted, by their identity: a punch
    // the collector stores meanwhile (on PostgreSQL it need not wait for
    // this transaction) is never among them.
    const QHash<QDate, QList<StoredPunch>> stored = storedPunches(db, p.matricula, first, last);
    const QDateTime now = QDateTime::currentDateTime();
    int done = 0;
    for (const DayCells& e : job.edited) {
        const PunchDay& previewed = *p.find(e.day);
        QSet<QTime> shown;
        for (const QString& m : previewed.shown)
            shown.insert(QTime::fromString(m, QStringLiteral("HH:mm")));
        QSet<QString> previewedRows;
        for (const QVariant& id : previewed.rowIds)
            previewedRows.insert(id.toString());

        QList<QTime> replaced; // stored punches the grid stands for
        QList<QVariant> replacedIds;
        QSet<QTime> keptMinutes;
        // A stored row is replaced only when its minute was shown and the preview read its
        // identity. Any other row is kept and its minute is recorded, such as one stored since the
        // preview or one past the sixth minute.
        for (const StoredPunch& sp : stored.value(e.day)) {
            if (shown.contains(toMinute(sp.time)) && previewedRows.contains(sp.rowId.toString())) {
                replaced << sp.time;
                replacedIds << sp.rowId;
            } else {
                keptMinutes.insert(toMinute(sp.time));
            }
        }
        QList<QTime> writes; // grid order, each minute once
        for (const QString& cell : e.cells) {
            const std::optional<QTime> t = cellTime(cell);
            // Each minute is written once, in grid order, and never when a kept row already holds
            // it: for 13:00 stored since the preview and typed in a cell, nothing is inserted.
            if (t && !writes.contains(*t) && !keptMinutes.contains(*t))
                writes << *t;
        }
        // nowShown is a copy of the preview, so the index taken by pointer difference names the
        // same day there.
        result.nowShown.days[&previewed - p.days.data()].shown = cellMinutes(e.cells);
        QList<QTime> sortedWrites = writes;
        std::sort(sortedWrites.begin(), sortedWrites.end());
        // Equal lists mean the day already holds what it would write. A duplicate row or stored
        // seconds make them differ: 08:00 stored twice against a cell 08:00 gives [08:00, 08:00]
        // against [08:00], which is a change.
        if (sortedWrites != replaced) { // `replaced` came in time order
            // Both checks run before this day's first write.
            closed.check(db, p.matricula, e.day);
            if (job.reason.trimmed().isEmpty())
                throw MissingReason();
            // A minute already stored once, to the second zero, and still in
            // the grid stays as it is; every other shown minute goes, and
            // what the grid holds beyond those is written.
            QHash<QTime, int> rowsOfMinute;
            // A minute counts 1 only for a single row stored at second zero. Replaced 08:00,
            // 12:00:31, 17:00, 17:00 against writes 08:00, 12:00, 18:00 leaves only 08:00
            // untouched: three rows go, and 12:00 and 18:00 are inserted.
            for (const QTime& t : replaced) {
                rowsOfMinute[toMinute(t)] += 1;
                if (t != toMinute(t))
                    rowsOfMinute[toMinute(t)] += 1; // seconds: rewrite it
            }
            QSet<QTime> untouched;
            for (auto it = rowsOfMinute.cbegin(); it != rowsOfMinute.cend(); ++it)
                if (it.value() == 1 && writes.contains(it.key()))
                    untouched.insert(it.key());
            // Employee and day checked too: an identity that table
            // maintenance gave to another row since must not take it away.
            const QString deleteRow =
                QStringLiteral("DELETE FROM registro WHERE %1 = ? AND matricula = ? AND data = ?")
                    .arg(db.dialect().rowIdColumn());
            for (int i = 0; i < replaced.size(); ++i) {
                if (untouched.contains(replaced[i]))
                    continue;
                QSqlQuery& q = db.execPrepared(deleteRow, {replacedIds[i], p.matricula, e.day});
                // numRowsAffected can be -1 when the driver cannot tell; such a delete then adds
                // nothing.
                result.removed += std::max(0, q.numRowsAffected());
                q.finish();
            }
            for (const QTime& t : writes) {
                if (untouched.contains(t))
                    continue;
                QSqlQuery& q = db.execPrepared(
                    QStringLiteral("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)"),
                    {p.matricula, e.day, t});
                q.finish();
                ++result.inserted;
            }
            // The audit lists all replaced and written times, untouched minutes included, and
            // every changed day of one save carries the same moment.
            AuditEntry a;
            a.at = now;
            a.login = job.operatorLogin;
            a.operation = QString::fromUtf8(kAuditPunchMaintenance);
            a.table = QStringLiteral("registro");
            a.matricula = p.matricula;
            a.day = e.day;
            a.before = timesText(replaced);
            a.after = timesText(writes);
            a.rows = replaced.size();
            a.reason = job.reason.trimmed();
            writeAudit(db, a);
            ++result.changedDays;
        }
        // Progress counts every edited day, whether it changed or not.
        ++done;
        if (job.progress)
            job.progress(done, int(job.edited.size()));
    }
    // The rows the grid stands for now, for a second save from the same grid.
    const QHash<QDate, QList<StoredPunch>> after = storedPunches(db, p.matricula, first, last);
    for (const DayCells& e : job.edited) {
        PunchDay& now = result.nowShown.days[p.find(e.day) - p.days.data()];
        now.rowIds.clear();
        for (const StoredPunch& sp : after.value(e.day))
            if (now.shown.contains(minuteText(sp.time)))
                now.rowIds << sp.rowId;
    }
    tx.commit();
    return result;
}

QList<QString> workTableFieldNames() {
    QList<QString> names{QStringLiteral("Matricula"), QStringLiteral("Data"),
                         QStringLiteral("Dia")};
    for (int i = 1; i <= kPunchCells; ++i)
        names << QStringLiteral("Ponto%1").arg(i);
    return names;
}

std::unique_ptr<db::Database> openWorkTableDatabase() {
    const auto folder = platform::ensureDirectory(kWorkTableFolder);
    return db::Database::openDirectory(QString::fromStdString(folder.string()));
}

void fillWorkTable(db::Table& table, const PunchPeriod& period) {
    table.close();
    QList<db::FieldDef> defs;
    // The whole matricula: the employee field holds 20 characters.
    defs << db::FieldDef{QStringLiteral("Matricula"), db::FieldType::String, 20, false};
    defs << db::FieldDef{QStringLiteral("Data"), db::FieldType::Date, 0, false};
    // Dia holds weekdayLabel's text, and each Ponto holds one five-character HH:MM.
    defs << db::FieldDef{QStringLiteral("Dia"), db::FieldType::String, 7, false};
    for (int i = 1; i <= kPunchCells; ++i)
        defs << db::FieldDef{QStringLiteral("Ponto%1").arg(i), db::FieldType::String, 5, false};
    table.setTableName(QString::fromLatin1(kWorkTableName));
    table.setIndexFieldNames(QString());
    table.createTable(defs);
    // Straight into the table, one prepared insert a day in one transaction:
    // a dataset append would read its page again after every row.
    db::Database* wdb = table.database();
    QStringList columns = workTableFieldNames();
    // There is one placeholder per column: the first written out, then ", ?" for each of the
    // others, nine in all.
    const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (?%3)")
                               .arg(QString::fromLatin1(kWorkTableName), columns.join(", "),
                                    QStringLiteral(", ?").repeated(columns.size() - 1));
    try {
        db::WriteTransaction tx(*wdb);
        for (const PunchDay& d : period.days) {
            // The values follow workTableFieldNames' order, and cells past the day's shown minutes
            // stay null.
            QVariantList values{period.matricula, d.day, weekdayLabel(d.day)};
            for (int i = 0; i < kPunchCells; ++i)
                values << (i < d.shown.size() ? QVariant(d.shown[i]) : QVariant());
            wdb->execPrepared(insert, values).finish();
        }
        tx.commit();
        table.open();
        table.first();
    } catch (...) {
        // A failed fill leaves the table closed rather than open on partial rows.
        table.close();
        throw;
    }
}

QList<DayCells> readWorkTable(db::Table& table) {
    QList<DayCells> out;
    const int data = table.fieldIndex(QStringLiteral("Data"));
    const int ponto1 = table.fieldIndex(QStringLiteral("Ponto1"));
    // Without Data or Ponto1 the table does not have tempman's layout, so nothing is read.
    if (data < 0 || ponto1 < 0)
        return out;
    db::SideCursor side(table);
    QList<db::Row> page = side.first(kReadPage);
    while (!page.isEmpty()) {
        for (const db::Row& r : page) {
            DayCells c;
            c.day = r.values.value(data).toDate();
            // The six cells are read from the fields that follow Ponto1, the order in which
            // fillWorkTable created them.
            for (int i = 0; i < kPunchCells; ++i)
                c.cells << r.values.value(ponto1 + i).toString();
            out << c;
        }
        // A short page is the last one; otherwise reading resumes after the page's last row.
        if (page.size() < kReadPage)
            break;
        page = side.after(page.last(), kReadPage);
    }
    // The sort is stable, so rows of the same day keep the order they were read in.
    std::stable_sort(out.begin(), out.end(),
                     [](const DayCells& a, const DayCells& b) { return a.day < b.day; });
    return out;
}

} // namespace keldo::punches
