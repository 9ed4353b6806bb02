// The AFD reader and import: both layouts, both CRC variants, the REP-P
// hash chain, rejected lines, the trailer check, the ledger that makes a
// re-import or an overlapping export add nothing, punches the collector
// stored already, and keldoctl afd-import's exit statuses.
#include "../cli/run_keldoctl.h"
#include "../db/test_support.h"
#include "afd_fixture.h"
#include "db/database.h"
#include "db/schema.h"
#include "exchange/afd_import.h"
#include "punches/closed_periods.h"
#include "punches/punch_maintenance.h"
#include "registry/legal_data.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::exchange;
using keldo::testing::AfdFixture;

namespace {

// Appends the two check digits from registry::cpfCheckDigits to the nine given digits, padded to
// two places with a leading zero, so the result always has eleven digits.
QString cpf(const char* nine) {
    return QString::fromLatin1(nine) +
           QStringLiteral("%1").arg(registry::cpfCheckDigits(QString::fromLatin1(nine)), 2, 10,
                                    QLatin1Char('0'));
}
// Appends the single PIS check digit to the ten given digits, giving the eleven-digit PIS the
// registry accepts.
QString pis(const char* ten) {
    return QString::fromLatin1(ten) +
           QString::number(registry::pisCheckDigit(QString::fromLatin1(ten)));
}

// Ana and Bia get valid CPFs and PIS numbers; the fixture saves them as legal data, and the third
// employee gets none.
const QString kCpfAna = cpf("529982247");
const QString kCpfBia = cpf("111444777");
const QString kPisAna = pis("1200000001");
const QString kPisBia = pis("1200000002");
const QDate kDay(2024, 3, 4);
// Seconds are left at zero because AFD records carry the minute only.
QDateTime at(int h, int m, QDate d = kDay) {
    return QDateTime(d, QTime(h, m));
}

// Both CRCs are checked against the catalogue check values for the nine ASCII digits. The REP kind
// is read from the file name's suffix, even in lower case after a directory path, and a name with
// no suffix gives Unknown.
TEST(AfdCrc, CatalogueCheckValues) {
    EXPECT_EQ(crc16Modbus("123456789", 9), 0x4B37);
    EXPECT_EQ(crc16Kermit("123456789", 9), 0x2189);
    EXPECT_EQ(repKindOfFileName("/x/AFD0000400027000001212345678000195rep_p.txt"), RepKind::RepP);
    EXPECT_EQ(repKindOfFileName("AFD.txt"), RepKind::Unknown);
}

// Only Ana's CPF, the first ten digits of that CPF, and Bia's PIS are known, so each row of the
// table shows which prefix and alignment each layout accepts for the twelve-character person
// field.
TEST(AfdPerson, MatchingRulesOfEachLayout) {
    registry::LegalIdentities ids;
    ids.byCpf.insert(kCpfAna, "1001");
    ids.byCpfHead.insert(kCpfAna.left(10), "1001");
    ids.byPis.insert(kPisBia, "1002");
    const QString head = kCpfAna.left(10);
    // An "8", then the first ten CPF digits, then a PIS check digit computed over those ten
    // digits; it names Ana through byCpfHead.
    const QByteArray eightForm =
        ("8" + head + QString::number(registry::pisCheckDigit(head))).toLatin1();
    const struct {
        QByteArray field;
        AfdLayout layout;
        const char* matricula; // nullptr: nobody
    } cases[] = {
        {kCpfAna.toLatin1() + " ", AfdLayout::Portaria671, "1001"},   // left-aligned
        {" " + kCpfAna.toLatin1(), AfdLayout::Portaria671, "1001"},   // right-aligned
        {"0" + kCpfAna.toLatin1(), AfdLayout::Portaria671, "1001"},   // 0 + CPF
        {"0" + kPisBia.toLatin1(), AfdLayout::Portaria671, "1002"},   // 0 + PIS
        {"9" + kCpfAna.toLatin1(), AfdLayout::Portaria671, "1001"},   // 9 + CPF
        {"9" + kPisBia.toLatin1(), AfdLayout::Portaria671, nullptr},  // 9 is CPF only
        {eightForm, AfdLayout::Portaria671, "1001"},                  // upgraded clock
        {eightForm.left(11) + "X", AfdLayout::Portaria671, nullptr},  // not digits
        {"1" + kCpfAna.toLatin1(), AfdLayout::Portaria671, nullptr},  // unknown prefix
        {"0" + kPisBia.toLatin1(), AfdLayout::Portaria1510, "1002"},  // 1510: PIS
        {"0" + kCpfAna.toLatin1(), AfdLayout::Portaria1510, nullptr}, // 1510: no CPF
    };
    for (const auto& c : cases) {
        const auto m = matchAfdPerson(c.field, c.layout, ids);
        if (c.matricula)
            EXPECT_EQ(m.value_or("<none>"), c.matricula) << c.field.constData();
        else
            EXPECT_FALSE(m) << c.field.constData();
    }
    // The 8 form with a wrong check digit names nobody.
    QByteArray wrong = eightForm;
    // Swaps the twelfth character, the check digit, for another digit, so the head of the CPF
    // still matches but the check fails.
    wrong[11] = wrong[11] == '0' ? '1' : '0';
    EXPECT_FALSE(matchAfdPerson(wrong, AfdLayout::Portaria671, ids));
}

// An empty file, a CSV, and a line that starts like a header but is then filled with 'x': the
// reader's constructor throws on each one before any record is read.
TEST(AfdReader, NoAfdIsRefusedAtTheHeader) {
    for (const QByteArray& bytes :
         {QByteArray(), QByteArray("matricula;data\r\n1;2\r\n"),
          QByteArray("000000000") + "1" + QByteArray(300, 'x') + "\r\n"}) {
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        EXPECT_THROW(AfdReader(b, "x.txt"), AfdFormatError);
    }
}

// Each test gets a fresh database with three employees of company 1; Caio has no CPF or PIS, so no
// AFD field can name him.
class AfdImport : public ::testing::Test {
protected:
    AfdImport() {
        tdb->exec("insert into funciona (matricula, nome, codigo, empresa) values "
                  "('1001', 'Ana', '1', 1), ('1002', 'Bia', '2', 1), ('1003', 'Caio', '3', 1)");
        registry::saveEmployeeLegal(tdb.db(), {"1001", kCpfAna, kPisAna, {}, {}});
        registry::saveEmployeeLegal(tdb.db(), {"1002", kCpfBia, kPisBia, {}, {}});
    }
    // The file is written under the test database's root; QFile closes when it goes out of scope,
    // so the bytes are on disk before the import reads them.
    QString write(const QString& name, const QByteArray& bytes) {
        const QString path = QDir(tdb.root()).filePath(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        return path;
    }
    // The import time is fixed, so its results do not depend on the machine's clock.
    AfdImportResult run(const QString& file, bool dryRun = false) {
        AfdImportJob job;
        job.fileName = file;
        job.dryRun = dryRun;
        job.at = QDateTime(QDate(2024, 4, 2), QTime(9, 0));
        return importAfd(tdb.db(), job);
    }
    // The employee's punches of a day as punch maintenance shows them.
    QStringList shown(const QString& matricula, QDate d = kDay) {
        return punches::readPunchPeriod(tdb.db(), matricula, d, d).days.value(0).shown;
    }
    qint64 rows(const char* table) {
        return tdb->scalar(QString("select count(*) from %1").arg(table)).toLongLong();
    }
    // Uses the same text as the import report, so the expected strings below check the wording as
    // well as the reason.
    QStringList reasons(const AfdImportResult& r) {
        QStringList out;
        for (const AfdRejectedLine& l : r.rejectedLines)
            out << rejectedLineText(l);
        return out;
    }

    keldo::testing::TestDatabase tdb;
};

TEST_F(AfdImport, Layout671WithItsRejectionsAndTrailerCheck) {
    AfdFixture f(AfdLayout::Portaria671, CrcVariant::Modbus);
    f.employee('I', "0" + kCpfAna.toLatin1(), QString::fromUtf8("JOÃO DA CONCEIÇÃO"));
    f.punch(at(8, 0), kCpfAna.toLatin1());
    f.punch(at(12, 1), "0" + kCpfBia.toLatin1());
    f.punch(at(12, 2), "012345678909"); // nobody's CPF
    f.punch(at(13, 0), kCpfAna.toLatin1());
    f.spoilLastCrc();
    f.punch(at(9, 0, QDate(1999, 12, 31)), kCpfAna.toLatin1());
    f.raw("garbage line", 0);
    f.overstate(3, 1);
    const QString file = write("AFD0000400027000001212345678000195REP_C.txt", f.bytes());

    const AfdImportResult r = run(file);
    EXPECT_EQ(r.header.layout, AfdLayout::Portaria671);
    EXPECT_EQ(r.rep, RepKind::RepC);
    EXPECT_TRUE(r.repFromName);
    EXPECT_EQ(r.crc, CrcVariant::Modbus);
    EXPECT_EQ(r.records[3], 5);
    EXPECT_EQ(r.records[5], 1); // the Ç of the name kept the record's CRC right
    EXPECT_EQ(r.punches, 5);
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.rejected, 4);
    EXPECT_EQ(r.exitStatus(), 3);
    EXPECT_EQ(reasons(r),
              QStringList({"linha 5, NSR 000000004, tipo 3: CPF/PIS não cadastrado "
                           "(\"012345678909\")",
                           "linha 6, NSR 000000005, tipo 3: CRC inválido (0000)",
                           "linha 7, NSR 000000006, tipo 3: data fora do intervalo aceito "
                           "(31/12/1999)",
                           "linha 8: linha ilegível (tipo de registro desconhecido)"}));
    EXPECT_FALSE(r.trailer.matches());
    EXPECT_EQ(r.trailer.declared[1], 6);
    EXPECT_EQ(r.trailer.read[1], 5);
    EXPECT_TRUE(afdReportLines(r).contains("Trailer: não confere (tipo 3: declarados 6, lidos 5)"));
    // Stored as punch maintenance stores and shows them.
    EXPECT_EQ(shown("1001"), QStringList({"08:00"}));
    EXPECT_EQ(shown("1002"), QStringList({"12:01"}));
    EXPECT_EQ(tdb->scalar("select count(*) from registro where data = ? and hora = ?",
                          {kDay, QTime(12, 1)})
                  .toInt(),
              1);
}

// With no suffix in the name, the CRC variant comes from the records themselves, and LF line ends
// are accepted.
TEST_F(AfdImport, KermitDetectedWithoutSuffixAndLfLineEnds) {
    AfdFixture f(AfdLayout::Portaria671, CrcVariant::Kermit);
    f.punch(at(8, 0), kCpfAna.toLatin1());
    f.punch(at(17, 0), kCpfAna.toLatin1());
    const AfdImportResult r = run(write("afd.txt", f.bytes("\n")));
    EXPECT_EQ(r.crc, CrcVariant::Kermit);
    EXPECT_FALSE(r.crcFromName);
    EXPECT_EQ(r.rep, RepKind::RepA);
    EXPECT_EQ(r.imported, 2);
    EXPECT_TRUE(r.trailer.matches());
    EXPECT_EQ(r.exitStatus(), 0);

    // A name that says REP-C takes only MODBUS: the header is refused.
    EXPECT_THROW(run(write("x_REP_C.txt", f.bytes())), AfdFormatError);
}

// Type-7 records carry a chained hash and no CRC, so editing one keeps each line readable; only
// the chain check fails.
TEST_F(AfdImport, RepPChainVerifiedOrNotVerifiableStillImported) {
    AfdFixture f(AfdLayout::Portaria671, CrcVariant::Kermit);
    f.repPPunch(at(8, 0), kCpfAna.toLatin1());
    f.repPPunch(at(12, 0), kCpfAna.toLatin1());
    f.repPPunch(at(13, 0), kCpfBia.toLatin1());
    const QByteArray good = f.bytes();
    AfdImportResult r = run(write("good_REP_P.txt", good), true);
    EXPECT_EQ(r.chain, HashChain::Verified);
    EXPECT_EQ(r.rep, RepKind::RepP);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(rows("registro"), 0); // a dry run writes nothing

    // replace changes every "T12:00:00". This rewrites both timestamps of the second record, and
    // that record is still imported, at 12:05.
    QByteArray tampered = good;
    tampered.replace("T12:00:00", "T12:05:00"); // the second record no longer hashes right
    r = run(write("bad.txt", tampered));
    EXPECT_EQ(r.chain, HashChain::NotVerifiable);
    EXPECT_EQ(r.rep, RepKind::RepP);
    EXPECT_EQ(r.imported, 3);
    EXPECT_TRUE(afdReportLines(r).contains("Cadeia de hash: cadeia de hash não verificável"));
    EXPECT_EQ(shown("1001"), QStringList({"08:00", "12:05"}));
}

// In the 1510 layout the header and the employee record carry no CRC. A punch may carry a CRC or
// not, and both kinds are accepted, but a CRC that is present must be right. The CPF is rejected
// because this layout matches by PIS only.
TEST_F(AfdImport, Layout1510ByPisWithAndWithoutCrc) {
    AfdFixture f(AfdLayout::Portaria1510, CrcVariant::Modbus);
    f.employee('I', kPisAna.toLatin1(), QString::fromUtf8("ANA CONCEIÇÃO"));
    f.punch(at(7, 58), kPisAna.toLatin1());
    f.punch(at(8, 3), kPisBia.toLatin1(), true);
    f.punch(at(8, 4), kPisBia.toLatin1(), true);
    f.spoilLastCrc();
    f.punch(at(8, 5), kCpfAna.toLatin1()); // a CPF is no PIS
    const AfdImportResult r = run(write("AFD1510.txt", f.bytes()));
    EXPECT_EQ(r.header.layout, AfdLayout::Portaria1510);
    EXPECT_EQ(r.rep, RepKind::RepC);
    EXPECT_EQ(r.records[5], 1);
    EXPECT_EQ(r.imported, 2);
    EXPECT_EQ(r.rejected, 2);
    EXPECT_TRUE(r.trailer.matches());
    EXPECT_EQ(shown("1001"), QStringList({"07:58"}));
    EXPECT_EQ(shown("1002"), QStringList({"08:03"}));
}

// Collector row at 08:00:37 and file punch at 08:00 share the minute, so it counts as already
// stored yet still enters the ledger: 2 ledger rows after the first run.
TEST_F(AfdImport, LedgerAndRegistroKeepEveryPunchOnce) {
    // The collector stored one of the clock's punches already, with seconds.
    tdb->exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
              {"1001", kDay, QTime(8, 0, 37)});
    AfdFixture f(AfdLayout::Portaria671, CrcVariant::Modbus);
    f.punch(at(8, 0), kCpfAna.toLatin1());
    f.punch(at(12, 0), kCpfAna.toLatin1());
    const QString first = write("first_REP_C.txt", f.bytes());
    AfdImportResult r = run(first);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.alreadyStored, 1);
    EXPECT_EQ(r.exitStatus(), 0);
    EXPECT_EQ(rows("registro"), 2);
    EXPECT_EQ(rows(db::kAfdLedgerTable), 2);

    // The same file again adds nothing, even after the operator removed a punch.
    tdb->exec("delete from registro where hora = ?", {QTime(12, 0)});
    // The ledger, not registro, decides: both NSRs count as already imported, so the deleted 12:00
    // punch is not brought back.
    r = run(first);
    EXPECT_EQ(r.imported, 0);
    EXPECT_EQ(r.alreadyImported, 2);
    EXPECT_EQ(r.exitStatus(), 0);
    EXPECT_EQ(rows("registro"), 1);

    // A later export of the same clock repeats records 1-2 and adds 3-4.
    f.punch(at(13, 0), kCpfAna.toLatin1());
    // NSRs 1 and 2 are found in the ledger. NSR 3 is imported, and NSR 4 matches the minute NSR 3
    // just stored, so it counts as already stored.
    f.punch(at(13, 0), kCpfAna.toLatin1()); // the same minute twice in the file
    r = run(write("later_REP_C.txt", f.bytes()));
    EXPECT_EQ(r.alreadyImported, 2);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.alreadyStored, 1);
    EXPECT_EQ(shown("1001"), QStringList({"08:00", "13:00"}));

    // Another clock with the same NSRs is another clock.
    AfdFixture other(AfdLayout::Portaria671, CrcVariant::Modbus, "00004000270000099");
    other.punch(at(18, 0), kCpfAna.toLatin1());
    r = run(write("other_REP_C.txt", other.bytes()));
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(rows(db::kAfdLedgerTable), 5);
}

// The minute is the whole minute: seconds the collector stored, the last
// minute of the day and the minutes beside a stored one.
TEST_F(AfdImport, AlreadyStoredMatchesTheMinuteOnly) {
    // Only 23:59 matches a stored minute. 11:59 and 12:01 sit beside 12:00 but not on it, and the
    // 12:00 punch falls on the next day. So 3 are imported, and the day shows the two stored rows
    // by their minutes next to the new ones.
    tdb->exec("insert into registro (matricula, data, hora) values (?, ?, ?), (?, ?, ?)",
              {"1001", kDay, QTime(23, 59, 59), "1001", kDay, QTime(12, 0, 0)});
    AfdFixture f(AfdLayout::Portaria671, CrcVariant::Modbus);
    f.punch(at(23, 59), kCpfAna.toLatin1());
    f.punch(at(11, 59), kCpfAna.toLatin1());
    f.punch(at(12, 1), kCpfAna.toLatin1());
    f.punch(at(12, 0, kDay.addDays(1)), kCpfAna.toLatin1());
    const AfdImportResult r = run(write("minutes_REP_C.txt", f.bytes()));
    EXPECT_EQ(r.alreadyStored, 1);
    EXPECT_EQ(r.imported, 3);
    EXPECT_EQ(shown("1001"), QStringList({"11:59", "12:00", "12:01", "23:59"}));
}

// A punch of a closed day is rejected and listed; the same file imports it
// once the period is reopened.
TEST_F(AfdImport, ClosedDaysRejectedUntilReopened) {
    // An empresa row for company 1 is inserted before its period is closed through kDay.
    tdb->exec("insert into empresa (codigo, nome) values (1, 'Empresa')");
    punches::closePeriod(tdb.db(), {kDay, 1, "ana", {}});
    AfdFixture f(AfdLayout::Portaria671, CrcVariant::Modbus);
    f.punch(at(8, 0), kCpfAna.toLatin1());
    f.punch(at(8, 0, kDay.addDays(1)), kCpfAna.toLatin1());
    const QString file = write("closed_REP_C.txt", f.bytes());
    AfdImportResult r = run(file);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.rejected, 1);
    EXPECT_EQ(r.exitStatus(), 3);
    ASSERT_EQ(r.rejectedLines.size(), 1);
    EXPECT_EQ(r.rejectedLines[0].reason, AfdRejection::ClosedPeriod);
    EXPECT_TRUE(r.rejectedLines[0].detail.contains(QString::fromUtf8("Período fechado até ") +
                                                   kDay.toString("dd/MM/yyyy")));
    EXPECT_TRUE(shown("1001").isEmpty());

    // A rejected punch was never entered in the ledger, so after the reopen the same file imports
    // it. The next-day punch is already in the ledger.
    punches::reopenPeriod(tdb.db(), {kDay, 1, "ana", "AFD do relógio chegou atrasado"});
    r = run(file);
    EXPECT_EQ(r.imported, 1);
    EXPECT_EQ(r.alreadyImported, 1);
    EXPECT_EQ(shown("1001"), QStringList({"08:00"}));
}

TEST_F(AfdImport, KeldoctlExitStatuses) {
    tdb.writeAlias();
    AfdFixture f(AfdLayout::Portaria671, CrcVariant::Modbus);
    f.punch(at(8, 0), kCpfAna.toLatin1());
    const QString clean = write("clean_REP_C.txt", f.bytes());
    // The fixture keeps its records, so this file holds Ana's 08:00 punch and then the unknown
    // CPF.
    f.punch(at(9, 0), "012345678909");
    const QString withUnknown = write("unknown_REP_C.txt", f.bytes());
    const QString notAfd = write("planilha.csv", "matricula;data;hora\r\n");

    auto r = keldo::testing::keldoctl({"afd-import", clean, "--dry-run"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("simulação: nada foi gravado"));
    EXPECT_EQ(rows("registro"), 0);
    // Exit status 3 means some records were rejected; the known punch is still imported.
    r = keldo::testing::keldoctl({"afd-import", withUnknown});
    EXPECT_EQ(r.status, 3) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("importadas: 1; já importadas: 0; já gravadas: 0; rejeitadas: 1"))
        << r.out.toStdString();
    // Another file holding the same clock's NSR 1 adds nothing: the ledger already has that record
    // from the previous run.
    r = keldo::testing::keldoctl({"afd-import", clean});
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(r.out.contains("importadas: 0; já importadas: 1")) << r.out.toStdString();
    r = keldo::testing::keldoctl({"afd-import", notAfd});
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("não é um AFD")) << r.err.toStdString();
    // Status 2 is a usage error: a missing file argument, or an option afd-import does not take.
    EXPECT_EQ(keldo::testing::keldoctl({"afd-import"}).status, 2);
    EXPECT_EQ(keldo::testing::keldoctl({"afd-import", clean, "--force"}).status, 2);
    EXPECT_EQ(rows("registro"), 1);
}

} // namespace
