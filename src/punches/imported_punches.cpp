#include "imported_punches.h"

#include "db/database.h"
#include "db/schema.h"

#include <QHash>
#include <QSqlQuery>

namespace keldo::punches {
namespace {

constexpr int kLedgerColumns = 9;
constexpr int kRegistroColumns = 3;

// "(?, ?, ?), (?, ?, ?)..." for `rows` rows of `columns` values.
QString valueRows(int rows, int columns) {
    const QString one =
        QLatin1Char('(') + QStringLiteral("?, ").repeated(columns - 1) + QStringLiteral("?)");
    QStringList all;
    all.reserve(rows);
    for (int i = 0; i < rows; ++i)
        all << one;
    return all.join(QStringLiteral(", "));
}

// One stored minute of one employee.
struct MinuteKey {
    QString matricula;
    qint64 day;
    int minute;
    bool operator==(const MinuteKey&) const = default;
};
size_t qHash(const MinuteKey& k, size_t seed = 0) {
    return qHashMulti(seed, k.matricula, k.day, k.minute);
}

int minuteOf(const QTime& t) {
    return t.hour() * 60 + t.minute();
}

} // namespace

ImportedPunchWriter::ImportedPunchWriter(db::Database& db, const RepIdentity& rep,
                                         const QString& fileName, const QDateTime& at)
    : db_(db), rep_(rep), fileName_(fileName), at_(at) {
    pending_.reserve(kBatchRows);
    db_.begin();
    open_ = true;
}

ImportedPunchWriter::~ImportedPunchWriter() {
    if (open_) {
        try {
            db_.rollback();
        } catch (...) {
            // The connection drops an unfinished transaction anyway; the
            // error that brought us here matters more.
        }
    }
}

void ImportedPunchWriter::add(const ImportedPunch& punch) {
    pending_ << punch;
    if (pending_.size() >= kBatchRows)
        flush();
}

void ImportedPunchWriter::commit() {
    end(true);
}

void ImportedPunchWriter::rollback() {
    end(false);
}

void ImportedPunchWriter::end(bool commit) {
    if (!open_)
        return;
    flush();
    open_ = false;
    if (commit)
        db_.commit();
    else
        db_.rollback();
}

void ImportedPunchWriter::flush() {
    if (pending_.isEmpty())
        return;
    const int n = int(pending_.size());

    // The ledger first: only records it did not know go on to registro.
    QVariantList ledger;
    ledger.reserve(n * kLedgerColumns);
    for (const ImportedPunch& p : pending_)
        ledger << rep_.number << rep_.employer << p.nsr << int(rep_.type) << fileName_ << at_
               << p.matricula << p.day << QTime(p.time.hour(), p.time.minute());
    QSet<qint64> fresh;
    {
        QSqlQuery& q = db_.execPrepared(
            QStringLiteral("INSERT INTO %1 (rep, empregador, nsr, tiporep, arquivo, importado, "
                           "matricula, data, hora) VALUES %2 ON CONFLICT DO NOTHING RETURNING nsr")
                .arg(QString::fromLatin1(db::kAfdLedgerTable), valueRows(n, kLedgerColumns)),
            ledger);
        while (q.next())
            fresh.insert(q.value(0).toLongLong());
        q.finish();
    }

    QList<const ImportedPunch*> candidates;
    QSet<QString> employees;
    QDate first, last;
    for (const ImportedPunch& p : pending_) {
        // A record repeated inside the batch is fresh only the first time.
        if (!fresh.remove(p.nsr)) {
            ++alreadyImported_;
            continue;
        }
        candidates << &p;
        employees.insert(p.matricula);
        if (!first.isValid() || p.day < first)
            first = p.day;
        if (!last.isValid() || p.day > last)
            last = p.day;
    }

    if (!candidates.isEmpty()) {
        QSet<MinuteKey> taken;
        {
            const QStringList names(employees.begin(), employees.end());
            QVariantList params{first, last};
            for (const QString& m : names)
                params << m;
            QSqlQuery q = db_.exec(
                QStringLiteral("SELECT matricula, data, hora FROM registro WHERE data BETWEEN ? "
                               "AND ? AND matricula IN (%1)")
                    .arg(QStringLiteral("?, ").repeated(names.size() - 1) + QLatin1Char('?')),
                params);
            const db::Dialect& d = db_.dialect();
            while (q.next()) {
                const QDate day = d.fromEngine(q.value(1), db::FieldType::Date).toDate();
                const QTime t = d.fromEngine(q.value(2), db::FieldType::Time).toTime();
                if (day.isValid() && t.isValid())
                    taken.insert({q.value(0).toString(), day.toJulianDay(), minuteOf(t)});
            }
        }
        QVariantList rows;
        rows.reserve(candidates.size() * kRegistroColumns);
        for (const ImportedPunch* p : candidates) {
            const MinuteKey key{p->matricula, p->day.toJulianDay(), minuteOf(p->time)};
            if (taken.contains(key)) {
                ++alreadyStored_;
                continue;
            }
            taken.insert(key);
            rows << p->matricula << p->day << QTime(p->time.hour(), p->time.minute());
        }
        const int inserts = int(rows.size() / kRegistroColumns);
        if (inserts > 0) {
            QSqlQuery& q = db_.execPrepared(
                QStringLiteral("INSERT INTO registro (matricula, data, hora) VALUES %1")
                    .arg(valueRows(inserts, kRegistroColumns)),
                rows);
            q.finish();
            stored_ += inserts;
        }
    }
    pending_.clear();
}

} // namespace keldo::punches
