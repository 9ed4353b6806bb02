// The AFD import: the punches of an AFD file into `registro`, each person
// found by the CPF or PIS of the employees' legal data, through the
// imported-punch ledger of punches/imported_punches.h, the whole file in one
// transaction.
//
//   AfdImportJob job{fileName};
//   job.dryRun = true;                         // counts everything, writes nothing
//   AfdImportResult r = importAfd(db, job);    // throws AfdFormatError, ExchangeError, DbError
//   for (const QString& line : afdReportLines(r)) print(line);
//   exit(r.exitStatus());                       // 0 or 3
//
// The window "Importar AFD", `keldoctl afd-import` and the benchmark call
// importAfd. Plain Qt Core.
#pragma once

#include "afd_reader.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>

namespace keldo::db {
class Database;
}
namespace keldo::registry {
struct LegalIdentities;
}

namespace keldo::exchange {

// Why a line of an AFD did not give a punch. Each reason is decided in one
// place, punchRejection() for those about the punch's person and day.
enum class AfdRejection {
    BadCrc,         // the record's CRC matches no variant in use
    Malformed,      // the line is no record of the layout
    UnknownPerson,  // no employee has the CPF or PIS the record names
    DateOutOfRange, // a day no clock should have written
    ClosedPeriod,   // a day of a closed period (punches/closed_periods.h)
};
// The reason as the report names it.
QString rejectionText(AfdRejection reason);

struct AfdRejectedLine {
    qint64 line = 0;
    qint64 nsr = -1; // -1: unreadable
    int type = 0;    // 0: unreadable
    AfdRejection reason = AfdRejection::Malformed;
    QString detail; // the number as written, the problem found
};

// The employee an AFD person field names, by the rules of each layout:
// 1510 takes the last 11 digits as a PIS. 671 takes the digits however they
// are aligned: 11 are a CPF; 12 starting with 0 are the last 11 as a CPF or
// else a PIS; starting with 9, the last 11 as a CPF; starting with 8, the
// first ten digits of a CPF followed by a check digit computed as for a PIS
// (clocks upgraded from the 1510 layout).
std::optional<QString> matchAfdPerson(const QByteArray& field, AfdLayout layout,
                                      const registry::LegalIdentities& ids);

struct AfdImportJob {
    QString fileName;
    bool dryRun = false;
    // When the import runs (the ledger's date, the latest sensible day is
    // the day after); invalid: now.
    QDateTime at;
    // Called now and then with the bytes read and the file's size.
    std::function<void(qint64 done, qint64 total)> progress;
};

struct AfdImportResult {
    QString fileName;
    bool dryRun = false;
    AfdHeader header;
    RepKind rep = RepKind::Unknown;
    bool repFromName = false;
    CrcVariant crc = CrcVariant::Unknown;
    bool crcFromName = false;
    std::array<qint64, 10> records{};     // per type 1..9
    qint64 punches = 0;                   // punch records (types 3 and 7)
    qint64 imported = 0;                  // new rows of registro
    qint64 alreadyImported = 0;           // records the ledger knew
    qint64 alreadyStored = 0;             // minutes registro already held
    qint64 rejected = 0;                  // punch records and unreadable lines refused
    qint64 rejectedOther = 0;             // other records refused (bad CRC)
    QList<AfdRejectedLine> rejectedLines; // the first kMostListed of them
    qint64 unlisted = 0;                  // those beyond
    AfdTrailer trailer;
    HashChain chain = HashChain::Absent;

    static constexpr int kMostListed = 1000;
    // 0 when every punch record was imported or already there, 3 otherwise.
    int exitStatus() const { return rejected > 0 ? 3 : 0; }
};

// Reads the whole file and stores its punches in one transaction (rolled
// back on a dry run, after the same work, so the counts are the ones a real
// run would give). Throws AfdFormatError (through ExchangeError's text in
// callers) when the file is no AFD, with nothing written; ExchangeError when
// the file cannot be opened; db::DbError from the engine, everything rolled
// back.
AfdImportResult importAfd(db::Database& db, const AfdImportJob& job);

// The report of one file, a line each: layout and REP kind, CRC variant,
// records per type, punches imported / already there / rejected, the
// trailer check, the hash chain; then each rejected line.
QStringList afdReportLines(const AfdImportResult& r);
// The line of one rejected line: "linha 12, NSR 000000034: CPF/PIS não
// cadastrado (012345678901)".
QString rejectedLineText(const AfdRejectedLine& l);
// "Portaria 671 (leiaute 003)", "REP-C", "CRC-16/MODBUS"...
QString layoutText(AfdLayout layout);
QString repKindText(RepKind kind);
QString crcVariantText(CrcVariant v);

} // namespace keldo::exchange
