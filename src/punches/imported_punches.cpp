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

// The texts the engine stores ("YYYY-MM-DD", "HH:MM:00"), as the dialect
// would make them from QDate and QTime; written by hand because Qt's
// formatter costs more than the rest of a row's work.
void putDigits(QChar* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = QChar(u'0' + value % 10);
}
QString dayText(const QDate& d) {
    QString s(10, u'-');
    putDigits(s.data(), d.year(), 4);
    putDigits(s.data() + 5, d.month(), 2);
    putDigits(s.data() + 8, d.day(), 2);
    return s;
}
QString minuteText(const QTime& t) {
    QString s = QStringLiteral("00:00:00");
    putDigits(s.data(), t.hour(), 2);
    putDigits(s.data() + 3, t.minute(), 2);
    return s;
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
    QStringList days, minutes;
    days.reserve(n);
    minutes.reserve(n);
    const QVariant rep(rep_.number), employer(rep_.employer), type(int(rep_.type)), file(fileName_),
        at(at_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    for (const ImportedPunch& p : pending_) {
        days << dayText(p.day);
        minutes << minuteText(p.time);
        ledger << rep << employer << p.nsr << type << file << at << p.matricula << days.last()
               << minutes.last();
    }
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

    QList<int> candidates;
    QSet<QString> employees;
    QDate first, last;
    for (int i = 0; i < n; ++i) {
        const ImportedPunch& p = pending_[i];
        // A record repeated inside the batch is fresh only the first time.
        if (!fresh.remove(p.nsr)) {
            ++alreadyImported_;
            continue;
        }
        candidates << i;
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
        for (int i : candidates) {
            const ImportedPunch& p = pending_[i];
            const MinuteKey key{p.matricula, p.day.toJulianDay(), minuteOf(p.time)};
            if (taken.contains(key)) {
                ++alreadyStored_;
                continue;
            }
            taken.insert(key);
            rows << p.matricula << days[i] << minutes[i];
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
