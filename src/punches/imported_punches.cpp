#include "imported_punches.h"

#include "db/database.h"
#include "db/native_statement.h"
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

// The same texts in bytes, for the engine's own statements.
void putDigits(char* at, int value, int width) {
    for (int i = width - 1; i >= 0; --i, value /= 10)
        at[i] = char('0' + value % 10);
}
struct PunchTexts {
    char day[10];   // YYYY-MM-DD
    char minute[8]; // HH:MM:00
    char next[5];   // HH:MM of the minute after; 24:00 after 23:59
};
PunchTexts punchTexts(const ImportedPunch& p) {
    PunchTexts t;
    putDigits(t.day, p.day.year(), 4);
    t.day[4] = t.day[7] = '-';
    putDigits(t.day + 5, p.day.month(), 2);
    putDigits(t.day + 8, p.day.day(), 2);
    const int m = minuteOf(p.time);
    putDigits(t.minute, m / 60, 2);
    t.minute[2] = t.minute[5] = ':';
    putDigits(t.minute + 3, m % 60, 2);
    t.minute[6] = t.minute[7] = '0';
    putDigits(t.next, (m + 1) / 60, 2);
    t.next[2] = ':';
    putDigits(t.next + 3, (m + 1) % 60, 2);
    return t;
}

} // namespace

ImportedPunchWriter::ImportedPunchWriter(db::Database& db, const RepIdentity& rep,
                                         const QString& fileName, const QDateTime& at)
    : db_(db), rep_(rep), fileName_(fileName), at_(at) {
    // Row by row through the engine's own statements where it has them:
    // binding through QtSql costs more per value than the engine spends on
    // the whole row, and a clock file holds up to millions of punches.
    ledgerInsert_ = db::NativeStatement::prepare(
        db_, QStringLiteral("INSERT INTO %1 (rep, empregador, nsr, tiporep, arquivo, importado, "
                            "matricula, data, hora) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?) "
                            "ON CONFLICT DO NOTHING")
                 .arg(QString::fromLatin1(db::kAfdLedgerTable)));
    if (ledgerInsert_) {
        // Stored times are text that sorts as it reads, so the minute's
        // punches, whatever their seconds, lie from "HH:MM" to the next
        // minute's; the index (matricula, data, hora) finds them.
        minuteTaken_ = db::NativeStatement::prepare(
            db_, QStringLiteral("SELECT 1 FROM registro WHERE matricula = ? AND data = ? AND "
                                "hora >= ? AND hora < ?"));
        registroInsert_ = db::NativeStatement::prepare(
            db_, QStringLiteral("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)"));
        ledgerInsert_->bind(1, rep_.number);
        ledgerInsert_->bind(2, rep_.employer);
        ledgerInsert_->bind(4, qint64(rep_.type));
        ledgerInsert_->bind(5, fileName_);
        ledgerInsert_->bind(6, at_.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    } else {
        pending_.reserve(kBatchRows);
    }
    db_.dialect().beginBulkWrite(db_);
    try {
        db_.begin();
    } catch (...) {
        db_.dialect().endBulkWrite(db_);
        throw;
    }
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
    try {
        db_.dialect().endBulkWrite(db_);
    } catch (...) {
        // Only memory lent to the engine stays lent until it is closed.
    }
}

void ImportedPunchWriter::add(const ImportedPunch& punch) {
    if (ledgerInsert_) {
        writeNative(punch);
        return;
    }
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

void ImportedPunchWriter::writeNative(const ImportedPunch& p) {
    const PunchTexts t = punchTexts(p);
    ledgerInsert_->bind(3, p.nsr);
    ledgerInsert_->bind(7, p.matricula);
    ledgerInsert_->bindAscii(8, QByteArrayView(t.day, sizeof t.day));
    ledgerInsert_->bindAscii(9, QByteArrayView(t.minute, sizeof t.minute));
    if (ledgerInsert_->run() == 0) {
        ++alreadyImported_;
        return;
    }
    minuteTaken_->bind(1, p.matricula);
    minuteTaken_->bindAscii(2, QByteArrayView(t.day, sizeof t.day));
    minuteTaken_->bindAscii(3, QByteArrayView(t.minute, 5));
    minuteTaken_->bindAscii(4, QByteArrayView(t.next, sizeof t.next));
    if (minuteTaken_->yieldsRow()) {
        ++alreadyStored_;
        return;
    }
    registroInsert_->bind(1, p.matricula);
    registroInsert_->bindAscii(2, QByteArrayView(t.day, sizeof t.day));
    registroInsert_->bindAscii(3, QByteArrayView(t.minute, sizeof t.minute));
    registroInsert_->run();
    ++stored_;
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
