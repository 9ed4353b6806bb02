/*
 * Works out where each punch came from, per employee. A minute the clock's AFD ledger holds is
 * original and keeps its rep identity. One an operator typed in punch maintenance is included with
 * its reason, and one an operator deleted is disregarded with its reason. read loads the ledger
 * rows, then replays the maintenance audit rows oldest first through addAudit, whose later rows
 * cancel earlier ones, so that order matters. of and disregarded answer from these maps, and a
 * minute with no ledger record falls back to the configured collector.
 */
#include "punch_origin.h"

#include "db/database.h"
#include "db/schema.h"

#include <QSqlQuery>
#include <QStringList>
#include <algorithm>

namespace keldo::punches {

namespace {

// keyOf packs a day and a minute as Julian day × 1440 + minute, so keys sort chronologically and
// disregarded can split them back with / and %.
constexpr int kDay = 24 * 60;

qint64 keyOf(const QDate& day, int minute) {
    return day.toJulianDay() * kDay + minute;
}

// The minutes of an audit row's times ("08:00 12:00:31"), each as often as
// it appears: the seconds a punch was stored with do not make it another.
QList<int> minutesOf(const QString& times) {
    QList<int> out;
    for (const QString& t : times.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // Only the first five characters are read, so 12:00:31 counts as 12:00 (720); the list is
        // sorted so that beyond can take multiset differences.
        const QTime time = QTime::fromString(t.left(5), QStringLiteral("HH:mm"));
        if (time.isValid())
            out << time.hour() * 60 + time.minute();
    }
    std::sort(out.begin(), out.end());
    return out;
}

// What `a` holds beyond `b`, both sorted, counting repeats.
QList<int> beyond(const QList<int>& a, const QList<int>& b) {
    QList<int> out;
    // set_difference keeps repeats: [480, 480, 720] beyond [480] gives [480, 720].
    std::set_difference(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(out));
    return out;
}

} // namespace

// The collector stands for any punch the ledger does not hold.
PunchOrigins::PunchOrigins(std::optional<RepIdentity> collector)
    : collector_(std::move(collector)) {}

PunchOrigins PunchOrigins::read(db::Database& db, const QDate& from, const QDate& to,
                                const std::optional<RepIdentity>& collector,
                                const QString& matricula) {
    PunchOrigins out(collector);
    const db::Dialect& d = db.dialect();
    // An empty matricula reads every employee; otherwise both queries get the extra condition and
    // parameter.
    const QString oneEmployee =
        matricula.isEmpty() ? QString() : QStringLiteral(" AND matricula = ?");
    QVariantList params{from, to};
    if (!matricula.isEmpty())
        params << matricula;

    QSqlQuery q = db.exec(QStringLiteral("SELECT matricula, data, hora, rep, empregador, tiporep "
                                         "FROM %1 WHERE data >= ? AND data <= ?%2")
                              .arg(QString::fromLatin1(db::kAfdLedgerTable), oneEmployee),
                          params);
    while (q.next()) {
        const QDate day = d.fromEngine(q.value(1), db::FieldType::Date).toDate();
        const QTime time = d.fromEngine(q.value(2), db::FieldType::Time).toTime();
        if (!day.isValid() || !time.isValid())
            continue;
        RepIdentity rep;
        rep.number = q.value(3).toString();
        rep.employer = q.value(4).toString();
        const int type = q.value(5).toInt();
        // Only ledger types 1 to 3 map to a RepType; any other value becomes Unknown.
        rep.type = type >= 1 && type <= 3 ? RepType(type) : RepType::Unknown;
        out.addImported(q.value(0).toString(), day, time.hour() * 60 + time.minute(), rep);
    }
    q.finish();

    // Oldest first; the engine's row order settles rows of the same moment.
    QVariantList auditParams{QString::fromUtf8(kAuditPunchMaintenance), from, to};
    if (!matricula.isEmpty())
        auditParams << matricula;
    // Rows are ordered by moment and then by row identity, so addAudit replays the corrections in
    // the order they were made.
    QSqlQuery a = db.exec(
        QStringLiteral("SELECT matricula, dia, antes, depois, motivo, operacao, operador, "
                       "momento FROM %1 "
                       "WHERE operacao = ? AND tabela = 'registro' AND dia >= ? AND dia <= ?%2 "
                       "ORDER BY momento, %3")
            .arg(QString::fromLatin1(db::kAuditTable), oneEmployee, d.rowIdColumn()),
        auditParams);
    while (a.next()) {
        AuditEntry e;
        e.matricula = a.value(0).toString();
        e.day = d.fromEngine(a.value(1), db::FieldType::Date).toDate();
        e.before = a.value(2).toString();
        e.after = a.value(3).toString();
        e.reason = a.value(4).toString();
        e.operation = a.value(5).toString();
        e.login = a.value(6).toString();
        e.at = d.fromEngine(a.value(7), db::FieldType::DateTime).toDateTime();
        e.table = QStringLiteral("registro");
        out.addAudit(e);
    }
    a.finish();
    return out;
}

void PunchOrigins::addImported(const QString& matricula, const QDate& day, int minute,
                               const RepIdentity& rep) {
    traces_[matricula].imported.insert(keyOf(day, minute), rep);
}

void PunchOrigins::addAudit(const AuditEntry& row) {
    // Rows of another operation or table, or without a valid day, are ignored.
    if (row.operation != QString::fromUtf8(kAuditPunchMaintenance) ||
        row.table != QStringLiteral("registro") || !row.day.isValid())
        return;
    // The comparison works by minute, so a save that only rewrote 12:00:31 as 12:00 changes
    // nothing. Before "08:00 12:00:31" and after "08:00 12:00 18:00" yield only 18:00 included.
    const QList<int> before = minutesOf(row.before);
    const QList<int> after = minutesOf(row.after);
    // Rows written before corrections asked for a reason still say who and when.
    const QString reason =
        !row.reason.trimmed().isEmpty()
            ? row.reason.trimmed()
            : QString::fromUtf8("Alteração feita por %1 em %2, sem motivo registrado")
                  .arg(row.login.isEmpty() ? QStringLiteral("(sem login)") : row.login,
                       row.at.date().toString(QStringLiteral("dd/MM/yyyy")));
    Trace& t = traces_[row.matricula];
    // Keys count nothing: two rows of one minute removed leave one key, and a later row's reason
    // overwrites an earlier one.
    for (int m : beyond(before, after)) {
        const qint64 k = keyOf(row.day, m);
        if (!t.included.remove(k)) // a typed punch taken back leaves no trace
            t.removed.insert(k, reason);
    }
    for (int m : beyond(after, before)) {
        const qint64 k = keyOf(row.day, m);
        if (!t.removed.remove(k)) // a removed punch put back is what it was
            t.included.insert(k, reason);
    }
}

// A ledger record of the key gives its own rep, and otherwise the configured collector is used;
// with neither, the MarkOrigin stays default-constructed.
MarkOrigin PunchOrigins::recorded(const Trace* trace, qint64 key) const {
    MarkOrigin o;
    if (trace) {
        auto it = trace->imported.constFind(key);
        if (it != trace->imported.constEnd()) {
            o.source = MarkSource::Original;
            o.rep = *it;
            return o;
        }
    }
    if (collector_) {
        o.source = MarkSource::Original;
        o.rep = collector_;
    }
    return o;
}

MarkOrigin PunchOrigins::of(const QString& matricula, const QDate& day, int minute) const {
    const qint64 key = keyOf(day, minute); // past 1439: the next date's minute
    auto found = traces_.constFind(matricula);
    const Trace* trace = found == traces_.constEnd() ? nullptr : &*found;
    // The clock's own record outweighs an operator's typing of the same minute.
    if (trace && !trace->imported.contains(key)) {
        auto inc = trace->included.constFind(key);
        if (inc != trace->included.constEnd()) {
            MarkOrigin o;
            o.source = MarkSource::Included;
            o.reason = *inc;
            return o;
        }
    }
    return recorded(trace, key);
}

QList<DisregardedPunch> PunchOrigins::disregarded(const QString& matricula) const {
    QList<DisregardedPunch> out;
    auto found = traces_.constFind(matricula);
    if (found == traces_.constEnd())
        return out;
    // Sorted keys put the list in day order and then minute order; each key is split back into its
    // Julian day and its minute of the day.
    QList<qint64> keys = found->removed.keys();
    std::sort(keys.begin(), keys.end());
    for (qint64 k : keys) {
        DisregardedPunch p;
        p.day = QDate::fromJulianDay(k / kDay);
        p.minute = int(k % kDay);
        // The origin is what recorded the punch before its deletion: the ledger's rep or the
        // collector.
        p.origin = recorded(&*found, k);
        p.reason = found->removed.value(k);
        out << p;
    }
    return out;
}

} // namespace keldo::punches
