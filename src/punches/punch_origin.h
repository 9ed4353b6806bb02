// Where each punch of an employee's day came from, answered from what is
// stored (registro itself carries nothing of it): a punch whose record is in
// the ledger of AFD imports was recorded by that clock; one that a punch
// maintenance audit row shows an operator adding is included, with that
// row's reason; one an audit row shows an operator removing is disregarded,
// with that reason, though it is no longer in registro; every other punch is
// original, recorded by the collector's clock when that is configured.
//
//   PunchOrigins o = PunchOrigins::read(db, from, to, collectorRep);
//   MarkOrigin m = o.of("1001", day, 8 * 60);          // a stored punch
//   for (const DisregardedPunch& d : o.disregarded("1001")) ...
//
// The working-day file and the time statement read origins here; a mark a
// schedule pre-assigns is the caller's (MarkSource::Preassigned). Plain Qt
// Core.
#pragma once

#include "audit_trail.h"
#include "imported_punches.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace keldo::db {
class Database;
}

namespace keldo::punches {

// The source of a mark, with the letters the working-day file gives them.
enum class MarkSource : char {
    Original = 'O',    // recorded by a certified clock
    Included = 'I',    // typed by an operator
    Preassigned = 'P', // a break the schedule pre-assigns
    Other = 'T',       // recorded by a clock not identified (collector without REP)
};

struct MarkOrigin {
    MarkSource source = MarkSource::Other;
    // The clock that recorded the punch: the AFD's, or the collector's when
    // configured; none for included and pre-assigned marks.
    std::optional<RepIdentity> rep;
    QString reason; // why it was included
};

// A punch an operator removed: recorded once, no longer in registro.
struct DisregardedPunch {
    QDate day;
    int minute = 0;    // of the day
    MarkOrigin origin; // as it was before the removal
    QString reason;    // why it was removed
};

class PunchOrigins {
public:
    // `collector`: the clock behind the collector's punches, nullopt when it
    // is not configured (they are then MarkSource::Other).
    explicit PunchOrigins(std::optional<RepIdentity> collector = std::nullopt);

    // The ledger and the punch maintenance audit rows of days from..to, of
    // one employee or (empty matricula) of all. Throws db::DbError.
    static PunchOrigins read(db::Database& db, const QDate& from, const QDate& to,
                             const std::optional<RepIdentity>& collector,
                             const QString& matricula = {});

    // A punch the AFD import stored (or found stored) under that clock.
    void addImported(const QString& matricula, const QDate& day, int minute,
                     const RepIdentity& rep);
    // A punch maintenance audit row; rows of one day must come oldest first.
    // Other operations are ignored. A row without a reason (written before
    // corrections asked for one) gives "Alteração feita por LOGIN em
    // DD/MM/AAAA, sem motivo registrado". A minute the row adds that an earlier
    // row removed is no longer disregarded; a minute it removes that an
    // earlier row added is simply gone.
    void addAudit(const AuditEntry& row);

    // The origin of a stored punch of that minute; `minute` may pass 1439
    // (a mark on the next date, as the day calculation gives them).
    MarkOrigin of(const QString& matricula, const QDate& day, int minute) const;
    // The employee's disregarded punches, in date and minute order.
    QList<DisregardedPunch> disregarded(const QString& matricula) const;

    const std::optional<RepIdentity>& collector() const { return collector_; }

private:
    struct Trace {
        QHash<qint64, RepIdentity> imported; // by julian day * 1440 + minute
        QHash<qint64, QString> included;     // reason
        QHash<qint64, QString> removed;      // reason
    };
    MarkOrigin recorded(const Trace* trace, qint64 key) const;

    std::optional<RepIdentity> collector_;
    QHash<QString, Trace> traces_;
};

} // namespace keldo::punches
