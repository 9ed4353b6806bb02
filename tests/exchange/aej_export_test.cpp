// The working-day file read back by a parser of its own: the records and
// their fields, the order and the trailer, CR LF and ISO 8859-1; the marks
// of two corrections with their reasons, the clock of an imported AFD, the
// schedule of a night worker; the refusals; and the detached signature.
#include "../cli/run_keldoctl.h"
#include "db/data_module.h"
#include "exchange/aej_export.h"
#include "punches/imported_punches.h"
#include "punches/punch_maintenance.h"
#include "registry/legal_data.h"
#include "test_support.h"
#include "worktime/schedule.h"

#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::exchange;
using keldo::testing::keldoctl;

namespace {

// Monday 9 to Sunday 15 March 2026.
const QDate kMonday(2026, 3, 9), kSunday(2026, 3, 15);
// Seventeen-digit clock numbers: kClock for the imported AFD's clock, kCollector for the
// collector's clock that the first test configures. The aej-config refusal below asks for exactly
// 17 digits.
const char* kClock = "00004000040000404";
const char* kCollector = "00001000010000101";

struct Aej {
    QList<QStringList> records; // fields of each line, the signature line last
    QString problem;            // what breaks the format; empty when nothing
    // Returns the records whose first field is the given type, in file order.
    QList<QStringList> ofType(const QString& type) const {
        QList<QStringList> out;
        for (const QStringList& r : records)
            if (r[0] == type)
                out << r;
        return out;
    }
};

// The format as an inspector's reader takes it.
Aej parseAej(const QByteArray& bytes) {
    Aej a;
    // The comma operator sets the problem and then returns a, so every early return keeps the
    // records read up to that point.
    if (!bytes.endsWith("\r\n"))
        return a.problem = "no CR LF at the end", a;
    // Dropping the final CR LF before splitting on LF leaves every line but the last ending in CR,
    // and the last with none.
    const QList<QByteArray> lines = bytes.chopped(2).split('\n');
    // Field counts per type, the type included. "99" has 9: the type plus one count for each of
    // eight types. "04" is absent because its length varies, and any unlisted type gets -1 and
    // fails.
    const QMap<QString, int> fields{{"01", 10}, {"02", 4}, {"03", 4}, {"05", 9},
                                    {"06", 3},  {"07", 6}, {"08", 7}, {"99", 9}};
    // "00" sorts below every real type, so the first record always passes the order check.
    QString last = "00";
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines[i];
        // Only the last line may lack its CR, because the final CR LF was removed above.
        if (i + 1 < lines.size() && !line.endsWith('\r'))
            return a.problem = QString("line %1 without CR").arg(i + 1), a;
        if (line.endsWith('\r'))
            line.chop(1);
        // An empty line, or one still holding a CR after one was chopped, is a problem.
        if (line.isEmpty() || line.contains('\r'))
            return a.problem = QString("line %1 blank or with a stray CR").arg(i + 1), a;
        // Latin-1 decoding matches the ISO 8859-1 the file is written in. Fields split at '|'.
        const QStringList f = QString::fromLatin1(line).split('|');
        // The last line must equal kAejSignatureLine as a whole; it is kept as a record even when
        // it differs.
        if (i + 1 == lines.size()) {
            if (line != kAejSignatureLine)
                a.problem = "no signature line at the end";
            a.records << f;
            return a;
        }
        const QString type = f[0];
        // Types are two-digit strings, so string order is numeric order. A type may repeat, but a
        // lower type after a higher one fails.
        if (type < last)
            return a.problem = QString("record %1 after %2").arg(type, last), a;
        last = type;
        // "04" holds the type, code and minutes, then pairs of times: at least 5 fields and an odd
        // count. "04|NOITE|480|2200|0500" has 5, the office schedule 7.
        const bool sizeOk =
            type == "04" ? f.size() >= 5 && f.size() % 2 == 1 : fields.value(type, -1) == f.size();
        if (!sizeOk)
            return a.problem = QString("record %1 with %2 fields").arg(type).arg(f.size()), a;
        a.records << f;
    }
    return a;
}

class AejExportTest : public ::testing::Test {
protected:
    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule dm{tdb};
    QTemporaryDir out;

    void SetUp() override {
        // The "01" header shows company 1's CNPJ without punctuation. Company 2 is the one
        // RefusalsWriteNothing expects to be refused for its CNPJ.
        tdb->exec("INSERT INTO empresa (codigo, nome, Cgc) VALUES (1, 'Indústria Ômega', "
                  "'12.345.678/0001-95'), (2, 'Sem CNPJ', '11.111.111/1111-11')");
        worktime::Schedule office;
        office.codigo = "ADM";
        office.descricao = "Administrativo";
        worktime::Schedule night;
        night.codigo = "NOITE";
        night.descricao = "Noturno";
        for (int i = 0; i < 5; ++i) {
            // Only indices 0 to 4 get hours. 22:00-05:00 crosses midnight, and 08:00-12:00 plus
            // 13:00-17:00 makes 240 + 240 = 480 minutes.
            office.week[size_t(i)] = worktime::parsePairs("08:00-12:00 13:00-17:00");
            night.week[size_t(i)] = worktime::parsePairs("22:00-05:00");
        }
        worktime::saveSchedule(tdb.db(), office);
        worktime::saveSchedule(tdb.db(), night);
        // Three employees of company 1 and one of company 2. 1002's name holds the field
        // separator, and 1003 and 2001 have no CPF.
        employee("1001", "Joana Conceição", 1, "ADM", "52998224725");
        employee("1002", "Noé | Vigia", 1, "NOITE", "11144477735");
        employee("1003", "Sem Documento", 1, "ADM", "");
        employee("2001", "Outra Empresa", 2, "ADM", "");

        // 1001: the office week, absent on Wednesday, without the exit of
        // Thursday; 1003 punches too.
        for (QDate d = kMonday; d.dayOfWeek() <= 5; d = d.addDays(1)) {
            // Wednesday is skipped for both 1001 and 1003. Thursday's 17:00 is left out only for
            // 1001.
            if (d.dayOfWeek() == 3)
                continue;
            QStringList times{"08:00", "12:00", "13:00"};
            if (d.dayOfWeek() != 4)
                times << "17:00";
            punch("1001", d, times);
            punch("1003", d, {"08:00", "12:00", "13:00", "17:00"});
        }
        // Tuesday's lunch stored late, Thursday's exit forgotten.
        correct(kMonday.addDays(1), {"08:00", "12:30", "13:00", "17:00"}, "Relógio adiantado");
        correct(kMonday.addDays(3), {"08:00", "12:00", "13:00", "17:00"},
                "Esqueceu de marcar a saída");
        // 1002: Monday night's shift from the AFD of a certified clock.
        punches::ImportedPunchWriter w(tdb.db(), {kClock, "12345678000195", punches::RepType::RepP},
                                       "AFD.txt", QDateTime::currentDateTime());
        // The two marks carry sequence numbers 1 and 2. The exit falls at 05:00 on Tuesday, after
        // midnight.
        w.add({1, "1002", kMonday, QTime(22, 0)});
        w.add({2, "1002", kMonday.addDays(1), QTime(5, 0)});
        w.commit();
    }

    void employee(const QString& m, const QString& nome, int empresa, const QString& horario,
                  const QString& cpf) {
        tdb->exec("INSERT INTO funciona (matricula, nome, empresa) VALUES (?, ?, ?)",
                  {m, nome, empresa});
        // Each employee holds its schedule from 1 January 2026 on, before the exported week.
        worktime::assignSchedule(tdb.db(), {m, horario, QDate(2026, 1, 1), 1});
        // Legal data, with the CPF, is saved only when one is given. Only those employees become
        // "03" records.
        if (!cpf.isEmpty())
            registry::saveEmployeeLegal(tdb.db(), {m, cpf, {}, QDate(2025, 2, 3), "Operadora"});
    }
    void punch(const QString& m, const QDate& d, const QStringList& times) {
        for (const QString& t : times)
            tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)",
                      {m, d, QTime::fromString(t, "HH:mm")});
    }
    void correct(const QDate& d, const QStringList& cells, const QString& reason) {
        punches::PunchSaveJob job;
        // correct() always edits employee 1001, one day at a time, with that day's stored punches
        // as the preview and the full list of cells as the edit.
        job.previewed = punches::readPunchPeriod(tdb.db(), "1001", d, d);
        job.operatorLogin = "ana";
        job.reason = reason;
        job.edited = {{d, cells}};
        punches::savePunches(tdb.db(), job);
    }
    QByteArray read(const QString& name) {
        QFile f(name);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    keldo::testing::KeldoctlResult run(const QString& name, int company = 1,
                                       const char* from = "09/03/2026",
                                       const char* to = "15/03/2026") {
        // By default it exports the week 9 to 15 March for company 1 into the temporary directory.
        return keldoctl({"aej", "--from", from, "--to", to, "--company", QString::number(company),
                         "--out", out.filePath(name)});
    }
};

TEST_F(AejExportTest, RecordsMarksAndOrigins) {
    tdb.writeAlias();
    auto r = run("aej.txt");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // The report names employees left out for lack of a CPF, such as 1003, and warns that the
    // collector's REP is not configured.
    EXPECT_TRUE(r.out.contains("1003 Sem Documento")) << r.out.toStdString();
    EXPECT_TRUE(r.out.contains("REP do coletor não configurado")) << r.out.toStdString();

    const QByteArray bytes = read(out.filePath("aej.txt"));
    // ú and Ô are single bytes 0xFA and 0xD4, as ISO 8859-1 writes them, not two-byte UTF-8
    // sequences.
    EXPECT_TRUE(bytes.contains("Ind\xFAstria \xD4mega")) << "ISO 8859-1";
    EXPECT_TRUE(bytes.contains("Jo\x61na Concei\xE7\xE3o"));
    const Aej a = parseAej(bytes);
    ASSERT_TRUE(a.problem.isEmpty()) << a.problem.toStdString();

    const QStringList head = a.records[0];
    // The CNPJ appears as digits only, and fields 6 and 7 are the period as ISO dates.
    EXPECT_EQ(head.mid(0, 8), (QStringList{"01", "1", "12345678000195", "", "", "Indústria Ômega",
                                           "2026-03-09", "2026-03-15"}));
    // Field 8 depends on when the export ran, so only its shape is checked: whole minutes and a
    // numeric offset.
    EXPECT_TRUE(QRegularExpression("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:00[-+]\\d{4}$")
                    .match(head[8])
                    .hasMatch())
        << head[8].toStdString();
    EXPECT_EQ(head[9], "001");

    // Without the collector's clock only the AFD's is named.
    ASSERT_EQ(a.ofType("02").size(), 1);
    // The single "02" record is the AFD's clock, numbered 1, with the kClock digits.
    EXPECT_EQ(a.ofType("02")[0], (QStringList{"02", "1", "3", kClock}));
    // The employees with a CPF; the separator of a name does not split it.
    EXPECT_EQ(a.ofType("03"), (QList<QStringList>{{"03", "1", "52998224725", "Joana Conceição"},
                                                  {"03", "2", "11144477735", "Noé / Vigia"}}));
    // 22:00-05:00 is 7 clock hours, 8 at the reduced night hour.
    EXPECT_EQ(a.ofType("04"),
              (QList<QStringList>{{"04", "ADM", "480", "0800", "1200", "1300", "1700"},
                                  {"04", "NOITE", "480", "2200", "0500"}}));

    // Finds the first "05" record whose time field starts with the prefix and returns its fields
    // after the type. A missing mark gives a one-element list, which check reports as a mismatch.
    auto markOf = [&](const QString& at) {
        for (const QStringList& m : a.ofType("05"))
            if (m[2].startsWith(at))
                return m.mid(1, 2) + m.mid(3);
        return QStringList{"missing " + at};
    };
    // Lists the expected fields in the order markOf returns them.
    auto mark = [](const char* vinculo, const char* at, const char* rep, const char* type,
                   const char* seq, const char* source, const char* code, const char* reason) {
        return QStringList{vinculo, QString(at), rep, type, seq, source, code, reason};
    };
    const auto check = [&](const QStringList& expected) {
        QStringList got = markOf(expected[1]);
        // Only the first 16 characters of the time are compared, up to the minutes, so seconds and
        // offset are ignored.
        if (got.size() > 1)
            got[1] = got[1].left(16);
        EXPECT_EQ(got, expected);
    };
    check(mark("1", "2026-03-09T08:00", "", "E", "1", "T", "ADM", ""));
    check(mark("1", "2026-03-09T17:00", "", "S", "2", "T", "", ""));
    check(mark("1", "2026-03-10T12:00", "", "D", "", "T", "", "Relógio adiantado"));
    check(mark("1", "2026-03-10T12:30", "", "S", "1", "I", "", "Relógio adiantado"));
    check(mark("1", "2026-03-12T17:00", "", "S", "2", "I", "", "Esqueceu de marcar a saída"));
    // Vinculo 2 is 1002 from the "03" records, and its AFD marks name REP 1, the AFD's clock.
    check(mark("2", "2026-03-09T22:00", "1", "E", "1", "O", "NOITE", ""));
    check(mark("2", "2026-03-10T05:00", "1", "S", "1", "O", "", ""));
    // 1001's week: 4 + 4 + 1 disregarded + 4 + 4 marks, in time order.
    QStringList times;
    for (const QStringList& m : a.ofType("05"))
        if (m[1] == "1")
            times << m[2].mid(8, 8);
    EXPECT_EQ(times.size(), 17);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end()));

    // Wednesday's absence, the week's paid rest lost, and 1002's nights
    // away from Tuesday on.
    const QList<QStringList> absences = a.ofType("07");
    // "07" records carry vinculo, a code, the date and minutes. The lost rest on Sunday 15 March
    // has no minutes; 1002's Friday 13 March has 480.
    EXPECT_TRUE(absences.contains(QStringList{"07", "1", "2", "2026-03-11", "480", ""}));
    EXPECT_TRUE(absences.contains(QStringList{"07", "1", "1", "2026-03-15", "", ""}));
    EXPECT_TRUE(absences.contains(QStringList{"07", "2", "2", "2026-03-13", "480", ""}));

    // The "08" record names "Cronalto" right after the type.
    EXPECT_EQ(a.ofType("08")[0].mid(0, 2), (QStringList{"08", "Cronalto"}));
    QStringList counts{"99"};
    for (const char* t : {"01", "02", "03", "04", "05", "06", "07", "08"})
        counts << QString::number(a.ofType(t).size());
    // The trailer must hold the record count of each of the eight types, in type order.
    EXPECT_EQ(a.ofType("99")[0], counts);

    // With the collector's clock configured its punches are original and
    // name it; what an operator typed names none.
    r = keldoctl({"aej-config", "--tiporep", "1", "--numerorep", kCollector, "--tipodesenv", "1",
                  "--iddesenv", "11222333000181"});
    // aej-config stores the given values, and later exports use them.
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = run("configurado.txt");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_FALSE(r.out.contains("REP do coletor")) << r.out.toStdString();
    const Aej c = parseAej(read(out.filePath("configurado.txt")));
    ASSERT_TRUE(c.problem.isEmpty()) << c.problem.toStdString();
    // With the collector configured it becomes REP 1 and the AFD's clock moves to 2.
    EXPECT_EQ(c.ofType("02"),
              (QList<QStringList>{{"02", "1", "1", kCollector}, {"02", "2", "3", kClock}}));
    for (const QStringList& m : c.ofType("05")) {
        // In every mark the REP field is empty exactly when the source is I, and no mark keeps
        // source T.
        EXPECT_EQ(m[4] == "", m[7] == "I") << m.join('|').toStdString();
        EXPECT_NE(m[7], "T");
    }
    // Fields 3 and 4 of "08" now carry the --tipodesenv and --iddesenv values.
    EXPECT_EQ(c.ofType("08")[0].mid(3, 2), (QStringList{"1", "11222333000181"}));
}

TEST_F(AejExportTest, RefusalsWriteNothing) {
    tdb.writeAlias();
    const struct {
        int company;
        const char *from, *to, *says;
    } cases[] = {
        {9, "09/03/2026", "15/03/2026", "Empresa 9 não cadastrada"},
        {1, "15/03/2026", "09/03/2026", "Período inválido"},
        {2, "09/03/2026", "15/03/2026", "não tem um CNPJ válido"},
    };
    // Each refusal exits with 2, names its reason on err and leaves no output file.
    for (const auto& c : cases) {
        const auto r = run("recusado.txt", c.company, c.from, c.to);
        EXPECT_EQ(r.status, 2) << c.says;
        EXPECT_TRUE(r.err.contains(QString::fromUtf8(c.says))) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(out.filePath("recusado.txt"))) << c.says;
    }
    // A three-digit REP number is refused because it lacks 17 digits.
    auto r = keldoctl({"aej-config", "--numerorep", "123"});
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(r.err.contains("17 dígitos")) << r.err.toStdString();
    // Without --company, aej refuses with 2.
    r = keldoctl({"aej", "--from", "09/03/2026", "--to", "15/03/2026", "--out", "x"});
    EXPECT_EQ(r.status, 2);
}

// Signed apart with the configured certificate, and verified by openssl; a
// key that is not the certificate's writes neither file.
TEST_F(AejExportTest, DetachedSignature) {
    // Without openssl the test is skipped rather than failed.
    if (QStandardPaths::findExecutable("openssl").isEmpty())
        GTEST_SKIP() << "openssl is not installed";
    auto openssl = [&](const QStringList& args) {
        QProcess p;
        p.start("openssl", args);
        // Waits up to 60 seconds; only the exit code is checked.
        p.waitForFinished(60000);
        return p.exitCode();
    };
    const QString key = out.filePath("chave.pem"), cert = out.filePath("cert.pem");
    // A self-signed certificate and an unencrypted key, valid for one day.
    ASSERT_EQ(openssl({"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out",
                       cert, "-days", "1", "-subj", "/CN=Industria Omega"}),
              0);
    tdb.writeAlias();
    auto r = keldoctl({"aej-config", "--certificado", cert, "--chave", key});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = run("assinado.txt");
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QString file = out.filePath("assinado.txt");
    // The signature sits beside the file with ".p7s" appended, as DER CMS over the raw bytes.
    // -noverify skips checking the self-signed certificate, so only the signature against the
    // content is tested.
    EXPECT_EQ(openssl({"cms", "-verify", "-binary", "-inform", "DER", "-in", file + ".p7s",
                       "-content", file, "-noverify", "-out", "/dev/null"}),
              0);

    const QString other = out.filePath("outra.pem");
    // A fresh RSA key unrelated to the certificate. The next aej-config changes only the key.
    ASSERT_EQ(openssl({"genpkey", "-algorithm", "RSA", "-out", other}), 0);
    r = keldoctl({"aej-config", "--chave", other});
    ASSERT_EQ(r.status, 0);
    r = run("falhou.txt");
    // Signing fails with status 1, and neither the export nor its signature is written.
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(r.err.contains("Não foi possível assinar")) << r.err.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath("falhou.txt")));
    EXPECT_FALSE(QFile::exists(out.filePath("falhou.txt.p7s")));
}

} // namespace
