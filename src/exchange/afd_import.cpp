/*
 * Reads an AFD file record by record through AfdReader, stores each acceptable punch through an
 * ImportedPunchWriter, and gathers counts and rejected lines into an AfdImportResult; the
 * remaining functions turn that result into report text. importAfd loads the legal identities and
 * closed periods once, then for each record counts it, rejects unreadable or bad-CRC lines,
 * matches the person and checks the day. The writer is created only at the first accepted punch,
 * so the REP kind can be inferred from that punch's type. The reader's totals (CRC variant,
 * per-type counts, trailer, hash chain) are copied into the result last, because they are known
 * only after the whole file is read.
 */
#include "afd_import.h"

#include "exchange_common.h"
#include "punches/closed_periods.h"
#include "punches/imported_punches.h"
#include "registry/legal_data.h"

#include <QFile>
#include <QFileInfo>
#include <memory>

namespace keldo::exchange {
namespace {

// The earliest day a punch may carry: certified clocks came long after it.
const QDate kEarliestDay(2000, 1, 1);
// Progress is reported at the 4096th, 8192nd... record and once more after the loop, so short
// files get only the final call.
constexpr int kProgressEvery = 4096; // records between progress calls

// Maps each RepKind to the RepType of the same name; Unknown, like any value outside the switch,
// gives RepType::Unknown.
punches::RepType repType(RepKind k) {
    switch (k) {
    case RepKind::RepC:
        return punches::RepType::RepC;
    case RepKind::RepA:
        return punches::RepType::RepA;
    case RepKind::RepP:
        return punches::RepType::RepP;
    case RepKind::Unknown:
        break;
    }
    return punches::RepType::Unknown;
}

// The kind of clock a file comes from when its name does not say: REP-P
// punches are type 7, the 1510 layout was written by clocks only, and each
// CRC variant belongs to its kind.
RepKind inferredRepKind(const AfdReader& r, int firstPunchType) {
    // The order decides ties: a type-7 punch means REP-P even under the 1510 layout, and the 1510
    // layout means REP-C whatever CRC was found. Called with 0 when no punch was stored, only the
    // layout and the CRC decide.
    if (firstPunchType == 7)
        return RepKind::RepP;
    if (r.header().layout == AfdLayout::Portaria1510)
        return RepKind::RepC;
    switch (r.crcVariant()) {
    case CrcVariant::Modbus:
        return RepKind::RepC;
    case CrcVariant::Kermit:
        return RepKind::RepA;
    case CrcVariant::Unknown:
        break;
    }
    return RepKind::Unknown;
}

// Why a readable punch cannot be stored, if it cannot. A new reason about
// the person or the day is one more check here.
std::optional<AfdRejection> punchRejection(db::Database& db, const AfdRecord& rec,
                                           const std::optional<QString>& matricula,
                                           const QDate& latest, punches::ClosedPeriods& closed) {
    // The checks run in this order, so a day out of range is reported even for an unknown person.
    // The closed period is looked up only once a matricula was found.
    if (rec.day < kEarliestDay || rec.day > latest)
        return AfdRejection::DateOutOfRange;
    if (!matricula)
        return AfdRejection::UnknownPerson;
    // An invalid date means the person has no closed period; a punch on the closing day itself is
    // refused.
    if (const QDate until = closed.closedUntilFor(db, *matricula);
        until.isValid() && rec.day <= until)
        return AfdRejection::ClosedPeriod;
    return std::nullopt;
}

// Quotes the field as read, without trimming, so padding spaces show in the report; Latin-1 maps
// each byte to one character.
QString personText(const QByteArray& field) {
    return QLatin1Char('"') + QString::fromLatin1(field) + QLatin1Char('"');
}

} // namespace

// Any value outside the switch gives an empty text.
QString rejectionText(AfdRejection reason) {
    switch (reason) {
    case AfdRejection::BadCrc:
        return QStringLiteral("CRC inválido");
    case AfdRejection::Malformed:
        return QStringLiteral("linha ilegível");
    case AfdRejection::UnknownPerson:
        return QStringLiteral("CPF/PIS não cadastrado");
    case AfdRejection::DateOutOfRange:
        return QStringLiteral("data fora do intervalo aceito");
    case AfdRejection::ClosedPeriod:
        return QStringLiteral("dia de período fechado");
    }
    return {};
}

// Every layout other than Portaria671 is named Portaria 1510.
QString layoutText(AfdLayout layout) {
    return layout == AfdLayout::Portaria671 ? QStringLiteral("Portaria 671 (leiaute 003)")
                                            : QStringLiteral("Portaria 1510");
}

QString repKindText(RepKind kind) {
    switch (kind) {
    case RepKind::RepC:
        return QStringLiteral("REP-C");
    case RepKind::RepA:
        return QStringLiteral("REP-A");
    case RepKind::RepP:
        return QStringLiteral("REP-P");
    case RepKind::Unknown:
        break;
    }
    return QStringLiteral("não identificado");
}

QString crcVariantText(CrcVariant v) {
    switch (v) {
    case CrcVariant::Modbus:
        return QStringLiteral("CRC-16/MODBUS");
    case CrcVariant::Kermit:
        return QStringLiteral("CRC-16/KERMIT");
    case CrcVariant::Unknown:
        break;
    }
    return QStringLiteral("não determinado");
}

std::optional<QString> matchAfdPerson(const QByteArray& field, AfdLayout layout,
                                      const registry::LegalIdentities& ids) {
    // Trimmed first, so padding spaces around the digits are accepted; any other non-digit
    // character matches nobody.
    const QString t = QString::fromLatin1(field).trimmed();
    for (QChar c : t)
        if (!c.isDigit())
            return std::nullopt;
    // Gives the matricula the hash maps the key to, or nullopt when the key is absent.
    auto find = [](const QHash<QString, QString>& h, const QString& k) -> std::optional<QString> {
        const auto it = h.constFind(k);
        if (it == h.constEnd())
            return std::nullopt;
        return *it;
    };
    if (layout == AfdLayout::Portaria1510) {
        if (t.size() < registry::kPisDigits)
            return std::nullopt;
        // Longer fields keep only their rightmost PIS digits; whatever stands before them is
        // ignored.
        return find(ids.byPis, t.right(registry::kPisDigits));
    }
    if (t.size() == registry::kCpfDigits)
        return find(ids.byCpf, t);
    if (t.size() != afd::kPersonSize)
        return std::nullopt;
    const QString last = t.right(registry::kCpfDigits);
    switch (t[0].unicode()) {
    // The CPF is tried first, so digits that are one employee's CPF and another's PIS go to the
    // CPF holder.
    case u'0':
        if (auto m = find(ids.byCpf, last))
            return m;
        return find(ids.byPis, last);
    case u'9':
        return find(ids.byCpf, last);
    case u'8': {
        // head is the ten digits after the leading 8, and t[11] is the last digit, compared by
        // value with the PIS check digit of head; for "8" followed by ten digits and d, d must
        // equal pisCheckDigit of those ten, or nobody matches.
        const QString head = t.mid(1, 10);
        if (registry::pisCheckDigit(head) != t[11].unicode() - u'0')
            return std::nullopt;
        return find(ids.byCpfHead, head);
    }
    default:
        return std::nullopt;
    }
}

AfdImportResult importAfd(db::Database& db, const AfdImportJob& job) {
    QFile file(job.fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw ExchangeError(ExchangeError::Kind::File,
                            QStringLiteral("Não foi possível abrir o arquivo %1: %2")
                                .arg(job.fileName, file.errorString()));
    // Read before any record, as the total passed to every progress call.
    const qint64 size = file.size();
    const QDateTime at = job.at.isValid() ? job.at : QDateTime::currentDateTime();
    // Punches dated after the day following the import moment are DateOutOfRange.
    const QDate latest = at.date().addDays(1);

    AfdReader reader(file, job.fileName);
    AfdImportResult r;
    r.fileName = job.fileName;
    r.dryRun = job.dryRun;
    r.header = reader.header();
    r.rep = reader.repKindFromName();
    // When the name gave the kind, inference after the loop never replaces it.
    r.repFromName = r.rep != RepKind::Unknown;

    const registry::LegalIdentities ids = registry::readLegalIdentities(db);
    punches::ClosedPeriods closed(db);
    std::unique_ptr<punches::ImportedPunchWriter> writer;
    const QString ledgerName = QFileInfo(job.fileName).fileName();

    // Punch records and unreadable lines (type 0) count in rejected, which sets exitStatus; other
    // records count in rejectedOther. Beyond kMostListed listed lines, only unlisted grows.
    auto reject = [&](const AfdRecord& rec, AfdRejection why, const QString& detail) {
        if (rec.isPunch() || rec.type == 0)
            ++r.rejected;
        else
            ++r.rejectedOther;
        if (r.rejectedLines.size() >= AfdImportResult::kMostListed) {
            ++r.unlisted;
            return;
        }
        r.rejectedLines << AfdRejectedLine{rec.line, rec.nsr, rec.type, why, detail};
    };

    AfdRecord rec;
    qint64 seen = 0;
    while (reader.next(rec)) {
        // seen grows only when a progress callback is set, since the test short-circuits.
        if (job.progress && ++seen % kProgressEvery == 0)
            job.progress(reader.bytesRead(), size);
        // Counted before the status checks, so punches includes the rejected ones.
        if (rec.isPunch())
            ++r.punches;
        if (rec.status == AfdRecord::Status::Malformed) {
            reject(rec, AfdRejection::Malformed, rec.problem);
            continue;
        }
        if (rec.status == AfdRecord::Status::BadCrc) {
            // The detail is the CRC as written: the last kCrcSize characters of the line.
            reject(rec, AfdRejection::BadCrc, QString::fromLatin1(rec.text.right(afd::kCrcSize)));
            continue;
        }
        // A well-read non-punch record needs nothing more; the reader keeps its count.
        if (!rec.isPunch())
            continue;
        const std::optional<QString> matricula = matchAfdPerson(rec.person, r.header.layout, ids);
        if (const auto why = punchRejection(db, rec, matricula, latest, closed)) {
            // The detail is the day, replaced by the quoted field for an unknown person, or
            // extended with the closing text for a closed period; ClosedPeriod is only returned
            // once a matricula was found, so *matricula holds a value there.
            QString detail = rec.day.toString(QStringLiteral("dd/MM/yyyy"));
            if (*why == AfdRejection::UnknownPerson)
                detail = personText(rec.person);
            else if (*why == AfdRejection::ClosedPeriod)
                detail += QLatin1Char(' ') +
                          punches::closedPeriodText(closed.closedUntilFor(db, *matricula));
            reject(rec, *why, detail);
            continue;
        }
        // The first accepted punch fixes the REP identity for the whole file, and its type feeds
        // the inference.
        if (!writer) {
            if (!r.repFromName)
                r.rep = inferredRepKind(reader, rec.type);
            writer = std::make_unique<punches::ImportedPunchWriter>(
                db, punches::RepIdentity{r.header.repNumber, r.header.employer, repType(r.rep)},
                ledgerName, at);
        }
        writer->add({rec.nsr, *matricula, rec.day, rec.time});
    }
    if (writer) {
        // A dry run does all the writing and then rolls it back, so the counts read next are those
        // of a real run.
        if (job.dryRun)
            writer->rollback();
        else
            writer->commit();
        r.imported = writer->stored();
        r.alreadyImported = writer->alreadyImported();
        r.alreadyStored = writer->alreadyStored();
    } else if (!r.repFromName) {
        // With no punch stored, 0 is passed so the type-7 rule cannot apply.
        r.rep = inferredRepKind(reader, 0);
    }
    if (job.progress)
        job.progress(reader.bytesRead(), size);
    r.crc = reader.crcVariant();
    r.crcFromName = reader.crcVariantFromName();
    // Index 0 of records stays zero; types run from 1 to 9.
    for (int t = 1; t <= 9; ++t)
        r.records[t] = reader.recordsOfType(t);
    r.trailer = reader.trailer();
    r.chain = reader.chain();
    return r;
}

QString rejectedLineText(const AfdRejectedLine& l) {
    QString where = QStringLiteral("linha %1").arg(l.line);
    if (l.nsr >= 0)
        where += QStringLiteral(", NSR %1").arg(l.nsr, 9, 10, QLatin1Char('0'));
    if (l.type > 0)
        where += QStringLiteral(", tipo %1").arg(l.type);
    QString text = where + QStringLiteral(": ") + rejectionText(l.reason);
    if (!l.detail.isEmpty())
        text += QStringLiteral(" (%1)").arg(l.detail);
    return text;
}

QStringList afdReportLines(const AfdImportResult& r) {
    QStringList out;
    out << QStringLiteral("Arquivo: %1%2")
               .arg(r.fileName, r.dryRun ? QStringLiteral(" (simulação: nada "
                                                          "foi gravado)")
                                         : QString());
    out << QStringLiteral("Leiaute: %1; REP: %2%3, número %4; empregador %5")
               .arg(layoutText(r.header.layout), repKindText(r.rep),
                    r.repFromName ? QStringLiteral(" (pelo nome do arquivo)") : QString(),
                    r.header.repNumber, r.header.employer);
    // The CRC line appears for the 671 layout, or under 1510 when the file holds type-3 records.
    if (r.header.layout == AfdLayout::Portaria671 || r.records[3] > 0)
        out << QStringLiteral("CRC: %1%2")
                   .arg(crcVariantText(r.crc),
                        r.crcFromName ? QStringLiteral(" (pelo nome do arquivo)") : QString());
    QStringList perType;
    // Only types 1 to 7 are listed, and types with no record are left out.
    for (int t = 1; t <= 7; ++t)
        if (r.records[t] > 0)
            perType << QStringLiteral("tipo %1: %2").arg(t).arg(r.records[t]);
    out << QStringLiteral("Registros: %1").arg(perType.join(QStringLiteral(", ")));
    out << QStringLiteral("Marcações: %1; importadas: %2; já importadas: %3; já gravadas: %4; "
                          "rejeitadas: %5")
               .arg(r.punches)
               .arg(r.imported)
               .arg(r.alreadyImported)
               .arg(r.alreadyStored)
               .arg(r.rejected);
    if (!r.trailer.present) {
        out << QStringLiteral("Trailer: ausente");
    } else if (r.trailer.matches()) {
        out << QStringLiteral("Trailer: confere");
    } else {
        QStringList diffs;
        // Trailer entry i stands for record type i + 2, so i = 1 is reported as "tipo 3".
        for (int i = 0; i < r.trailer.types; ++i)
            if (r.trailer.declared[i] != r.trailer.read[i])
                diffs << QStringLiteral("tipo %1: declarados %2, lidos %3")
                             .arg(i + 2)
                             .arg(r.trailer.declared[i])
                             .arg(r.trailer.read[i]);
        out << QStringLiteral("Trailer: não confere (%1)").arg(diffs.join(QStringLiteral("; ")));
    }
    // An absent chain adds no line.
    if (r.chain == HashChain::Verified)
        out << QStringLiteral("Cadeia de hash: verificada");
    else if (r.chain == HashChain::NotVerifiable)
        out << QStringLiteral("Cadeia de hash: cadeia de hash não verificável");
    for (const AfdRejectedLine& l : r.rejectedLines)
        out << QStringLiteral("Rejeitada: ") + rejectedLineText(l);
    if (r.unlisted > 0)
        out << QStringLiteral("... e mais %1 linhas rejeitadas").arg(r.unlisted);
    return out;
}

} // namespace keldo::exchange
