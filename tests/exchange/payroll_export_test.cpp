/*
 * Checks the payroll export from a week of punches to the written file. The fixture gives a test
 * database two companies, a weekday schedule, two employees' punches and a mapping from figures to
 * payroll events. Each test builds a PayrollJob, runs exportPayroll through the bound data module
 * and reads the file back as lines. The tests cover both presets, unmapped and skipped figures,
 * justification codes with their own event, refusals and failures that leave an earlier file as it
 * was, the line builders alone, and keldoctl writing the same bytes.
 */
#include "../cli/run_keldoctl.h"
#include "db/data_module.h"
#include "exchange/payroll_export.h"
#include "test_support.h"
#include "worktime/justification.h"
#include "worktime/payroll_events.h"
#include "worktime/schedule.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::exchange;

namespace {

// One week of March 2031, Monday 3 to Sunday 9: the competência is 203103.
const QDate kMonday(2031, 3, 3), kSunday(2031, 3, 9);

// A file that cannot be opened reads as an empty array, so a missing file compares as empty
// instead of stopping the test.
QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Two employees on an 08:00-12:00 13:00-17:00 Monday-to-Friday schedule
// (480 minutes a day, overtime all at 50 %), worked out by hand:
// - 1001 (company 1) stays until 19:03 on Monday, 123 minutes over, and
//   punches the schedule exactly the other days: trabalhado 2523 (42:03),
//   extra50 123 (2:03);
// - 1002 (company 2) misses Monday (falta 480, so the week loses its paid
//   rest: dsr_perdidos 1) and comes in at 08:30 on Tuesday (atraso 30):
//   trabalhado 450 + 3 x 480 = 1890 (31:30).
class PayrollExportTest : public ::testing::Test {
protected:
    // Must stay declared before dm: members are built in declaration order and dm is made from
    // tdb.
    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule dm{tdb};
    QTemporaryDir out;

    void SetUp() override {
        tdb->exec("INSERT INTO empresa (codigo, nome) VALUES (1, 'Alfa'), (2, 'Beta')");
        worktime::Schedule office;
        office.codigo = "ADM";
        office.descricao = "Administrativo";
        for (int i = 0; i < 5; ++i)
            office.week[size_t(i)] = worktime::parsePairs("08:00-12:00 13:00-17:00");
        worktime::saveSchedule(tdb.db(), office);
        addEmployee("1001", 1);
        addEmployee("1002", 2);
        // Runs Monday to Friday; the Saturday after has dayOfWeek 6 and ends the loop. 1002 gets
        // no punches on Monday, which gives its falta and its lost rest.
        for (QDate d = kMonday; d.dayOfWeek() <= 5; d = d.addDays(1)) {
            punch("1001", d, {"08:00", "12:00", "13:00", d == kMonday ? "19:03" : "17:00"});
            if (d != kMonday)
                punch("1002", d,
                      {d == kMonday.addDays(1) ? "08:30" : "08:00", "12:00", "13:00", "17:00"});
        }
        // Noturno and abono stay unmapped; tests that need a figure mapped, unmapped or skipped
        // change this mapping after SetUp.
        for (const auto& [figure, event] : {std::pair{"trabalhado", 100},
                                            {"extra50", 150},
                                            {"atraso", 170},
                                            {"falta", 180},
                                            {"dsr_perdidos", 200}})
            worktime::setPayrollEvent(tdb.db(), figure, event);
    }

    void addEmployee(const QString& matricula, int empresa) {
        tdb->exec("INSERT INTO funciona (matricula, nome, empresa) VALUES (?, ?, ?)",
                  {matricula, "Colaborador " + matricula, empresa});
        worktime::assignSchedule(tdb.db(), {matricula, "ADM", QDate(2031, 1, 1), 1});
    }

    void punch(const QString& matricula, const QDate& day, const QStringList& times) {
        for (const QString& t : times)
            tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)",
                      {matricula, day, QTime::fromString(t, "HH:mm")});
    }

    // The period is always the fixture's week. The tests show the exporter adding .txt or .csv to
    // a name given without one.
    PayrollJob job(PayrollPreset preset, const QString& name) {
        PayrollJob j;
        j.from = kMonday;
        j.to = kSunday;
        j.preset = preset;
        j.fileName = out.filePath(name);
        return j;
    }

    // The file's lines without their CR LF; empty when there is no file.
    QStringList lines(const QString& name) {
        // A missing file gives no bytes, splitting that gives one empty string, and takeLast
        // removes it: the check passes and the list is empty.
        const QByteArray bytes = readAll(out.filePath(name));
        QStringList l = QString::fromLatin1(bytes).split("\r\n");
        EXPECT_EQ(l.takeLast(), "") << "every line ends with CR LF";
        return l;
    }

    // Expects a refusal, not a file error. When the export succeeds it records a failure and
    // returns an empty text, so the caller's contains check fails too.
    QString refusal(const PayrollJob& j) {
        try {
            exportPayroll(*dm, j);
        } catch (const ExchangeError& e) {
            EXPECT_NE(e.kind(), ExchangeError::Kind::File);
            return e.text();
        }
        ADD_FAILURE() << "exported";
        return {};
    }
};

TEST_F(PayrollExportTest, BothPresetsWriteEveryMappedFigureThatIsNotZero) {
    const PayrollResult fixed = exportPayroll(*dm, job(PayrollPreset::Fixed, "folha"));
    EXPECT_EQ(fixed.fileName, out.filePath("folha.txt"));
    // Six lines: trabalhado and extra50 for 1001, then trabalhado, atraso, falta and dsr_perdidos
    // for 1002. "0100120310310004203" reads as matricula 01001, competência 203103, event 100 and
    // 42:03 written 04203.
    EXPECT_EQ(fixed.lines, 6);
    EXPECT_EQ(fixed.employees, 2);
    // Noturno and abono are zero for everybody: unmapped, they refuse nothing.
    EXPECT_EQ(lines("folha.txt"),
              QStringList({"0100120310310004203", "0100120310315000203", "0100220310310003130",
                           "0100220310317000030", "0100220310318000800", "0100220310320000100"}));

    // The same name "folha" gives folha.csv under this preset. Hours are HH:MM, while dsr_perdidos
    // counts days and reads 1.
    exportPayroll(*dm, job(PayrollPreset::Csv, "folha"));
    EXPECT_EQ(lines("folha.csv"),
              QStringList({"matricula;competencia;evento;horas", "1001;203103;100;42:03",
                           "1001;203103;150;02:03", "1002;203103;100;31:30",
                           "1002;203103;170;00:30", "1002;203103;180;08:00", "1002;203103;200;1"}));

    // One company's employees only.
    PayrollJob beta = job(PayrollPreset::Csv, "beta.csv");
    // Company 2 holds 1002 alone: its four lines plus the header.
    beta.company = 2;
    EXPECT_EQ(exportPayroll(*dm, beta).employees, 1);
    EXPECT_EQ(lines("beta.csv").size(), 1 + 4);
}

TEST_F(PayrollExportTest, UnmappedFiguresRefuseAndSkippedOnesAreLeftOut) {
    // Removing the mapping leaves falta unmapped, which refuses the whole export; setting it to
    // std::nullopt below instead marks it as not exported.
    worktime::removePayrollEvent(tdb.db(), "falta");
    const QString text = refusal(job(PayrollPreset::Fixed, "folha.txt"));
    EXPECT_TRUE(text.contains("Figuras sem evento da folha: falta (1 colaborador)"))
        << text.toStdString();
    EXPECT_FALSE(QFile::exists(out.filePath("folha.txt")));
    EXPECT_TRUE(QDir(out.path()).isEmpty()) << "no temporary file left behind";

    worktime::setPayrollEvent(tdb.db(), "falta", std::nullopt); // "não exportar"
    worktime::setPayrollEvent(tdb.db(), "trabalhado", std::nullopt);
    exportPayroll(*dm, job(PayrollPreset::Fixed, "folha.txt"));
    // With falta and trabalhado skipped, only extra50 for 1001 and atraso and dsr_perdidos for
    // 1002 remain.
    EXPECT_EQ(lines("folha.txt"),
              QStringList({"0100120310315000203", "0100220310317000030", "0100220310320000100"}));
}

// A certificate over 1002's Monday turns the absence into abono and gives
// the week its rest back. Its minutes go under the code's own event when it
// has one, and then no longer under abono: never paid twice.
TEST_F(PayrollExportTest, JustificationCodesWithAnEventTakeTheirMinutesOutOfAbono) {
    worktime::saveJustificationCode(
        tdb.db(), worktime::JustificationCode::withDefaults("ATEST", "Atestado médico",
                                                            worktime::JustificationEffect::Abono));
    worktime::Justification j;
    j.matricula = "1002";
    j.codigo = "ATEST";
    j.from = j.to = kMonday;
    j.motivo = "CID J11";
    j.operador = "ana";
    worktime::recordJustification(tdb.db(), j);
    worktime::setPayrollEvent(tdb.db(), "trabalhado", std::nullopt);

    // Without an event of its own, the certificate is abono, which has none.
    EXPECT_TRUE(refusal(job(PayrollPreset::Csv, "folha.csv"))
                    .contains("Figuras sem evento da folha: abono (1 colaborador)"));

    // With abono mapped, 1002's Monday is 480 minutes under 190, and there is no falta or
    // dsr_perdidos line: the certificate removed both.
    worktime::setPayrollEvent(tdb.db(), "abono", 190);
    exportPayroll(*dm, job(PayrollPreset::Csv, "folha.csv"));
    EXPECT_EQ(lines("folha.csv"),
              QStringList({"matricula;competencia;evento;horas", "1001;203103;150;02:03",
                           "1002;203103;170;00:30", "1002;203103;190;08:00"}));

    // A justification code's name takes a payroll event like a figure; it is kept on the code's
    // record as text.
    worktime::setPayrollEvent(tdb.db(), "ATEST", 210); // the code's own event
    EXPECT_EQ(worktime::loadJustificationCode(tdb.db(), "ATEST")->evento, "210");
    exportPayroll(*dm, job(PayrollPreset::Fixed, "folha.txt"));
    // The 480 minutes now appear under 210 as 00800, and the abono line under 190 is gone.
    EXPECT_EQ(lines("folha.txt"),
              QStringList({"0100120310315000203", "0100220310317000030", "0100220310321000800"}));
}

TEST_F(PayrollExportTest, RefusalsNameEveryCaseAndWriteNothing) {
    // An earlier file at the target name: every refusal must leave its content and stay the only
    // file in the folder.
    QFile old(out.filePath("folha.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();
    // Both employees of the fixed preset that cannot be told apart there.
    addEmployee("A-7", 1);
    // A-7 has letters and 123456 six digits, so neither fits five digits; 01001 in company 2 gives
    // number 1001, the same as the fixture's 1001 of company 1.
    addEmployee("123456", 1);
    addEmployee("01001", 2);
    for (const char* m : {"A-7", "123456", "01001"})
        punch(m, kMonday, {"08:00", "12:00", "13:00", "17:00"});

    // The letters case names company 1 so only A-7 and 123456 are in it; the same-number case
    // takes every company so 01001 and 1001 meet.
    const struct {
        const char* what;
        QDate from, to;
        std::optional<int> company;
        PayrollPreset preset;
        const char* says;
    } cases[] = {
        {"reversed period", kSunday, kMonday, {}, PayrollPreset::Fixed, "Período inválido"},
        {"unknown company", kMonday, kSunday, 9, PayrollPreset::Fixed, "Empresa 9 não cadastrada"},
        {"letters", kMonday, kSunday, 1, PayrollPreset::Fixed,
         "Matrículas que não cabem em 5 dígitos: 123456, A-7."},
        {"same number",
         kMonday,
         kSunday,
         {},
         PayrollPreset::Fixed,
         "Matrículas que dão o mesmo número de 5 dígitos: \"01001\" e \"1001\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PayrollJob j = job(c.preset, "folha.txt");
        j.from = c.from;
        j.to = c.to;
        j.company = c.company;
        const QString text = refusal(j);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.says))) << text.toStdString();
        EXPECT_EQ(readAll(out.filePath("folha.txt")), "anterior");
        EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"folha.txt"});
    }
    // The CSV holds any matricula as it is.
    PayrollJob csv = job(PayrollPreset::Csv, "todos.csv");
    EXPECT_EQ(exportPayroll(*dm, csv).employees, 5);
}

TEST_F(PayrollExportTest, AFailureMidWriteLeavesTheFileItWouldHaveReplaced) {
    QFile old(out.filePath("folha.txt"));
    ASSERT_TRUE(old.open(QIODevice::WriteOnly));
    old.write("anterior");
    old.close();
    PayrollJob j = job(PayrollPreset::Fixed, "folha.txt");
    // Throws at the progress call whose first argument is 1, while the export is under way.
    j.progress = [](int done, int) {
        if (done == 1)
            throw db::DbError("conexão perdida");
    };
    EXPECT_THROW(exportPayroll(*dm, j), db::DbError);
    EXPECT_EQ(readAll(out.filePath("folha.txt")), "anterior");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"folha.txt"});

    // A folder that does not exist is named, with nothing created.
    try {
        // Here "falta" is a folder that does not exist; the error is of kind File and names the
        // full path.
        exportPayroll(*dm, job(PayrollPreset::Csv, "falta/folha.csv"));
        ADD_FAILURE() << "wrote into a missing folder";
    } catch (const ExchangeError& e) {
        EXPECT_EQ(e.kind(), ExchangeError::Kind::File);
        EXPECT_TRUE(e.text().contains(out.filePath("falta/folha.csv")));
    }
}

TEST(PayrollLines, FixedPositionsAndMatriculas) {
    using worktime::PayrollUnit;
    const QDate march(2031, 3, 1);
    const struct {
        int matricula, event;
        PayrollUnit unit;
        int amount;
        const char* line;
    } lines[] = {
        {1001, 150, PayrollUnit::Minutes, 123, "0100120310315000203"},
        {99999, 1, PayrollUnit::Minutes, payroll_fixed::kMaxMinutes, "9999920310300199959"},
        {7, 200, PayrollUnit::Days, 2, "0000720310320000200"},
    };
    // Minutes are written as hours and minutes (123 as 00203), 2 days as 00200, and kMaxMinutes as
    // 99959; matricula and event are zero-padded to 5 and 3 digits.
    for (const auto& l : lines)
        EXPECT_EQ(fixedPayrollLine(l.matricula, march, l.event, l.unit, l.amount), l.line);

    const struct {
        const char* matricula;
        std::optional<int> number;
    } matriculas[] = {{"1001", 1001}, {"00099999", 99999}, {"100000", {}}, {"0", {}},
                      {"", {}},       {"12a", {}},         {" 12", {}}};
    // Only all-digit text from 1 to 99999 gives a number, leading zeros allowed; 0, six digits,
    // empty text, letters and a leading space give none.
    for (const auto& m : matriculas)
        EXPECT_EQ(fixedPayrollMatricula(m.matricula), m.number) << m.matricula;

    // A field holding ; or " is quoted with inner quotes doubled; 6000 minutes becomes 100:00,
    // with hours not held to two digits.
    EXPECT_EQ(csvPayrollLine("a;\"b\"", march, 5, PayrollUnit::Minutes, 6000),
              "\"a;\"\"b\"\"\";203103;5;100:00");
}

TEST_F(PayrollExportTest, KeldoctlMapsFiguresAndWritesTheSameFile) {
    using keldo::testing::keldoctl;
    // Written before any keldoctl call; the byte comparison below depends on keldoctl reading this
    // fixture's rows.
    tdb.writeAlias();
    // Noturno is zero for both employees, so mapping it adds no line and keldoctl still reports 6.
    auto r = keldoctl({"payroll-event", "noturno", "160"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    r = keldoctl({"payroll-event", "--list"});
    EXPECT_TRUE(r.out.contains(QRegularExpression("noturno +160 +Horas noturnas")))
        << r.out.toStdString();
    EXPECT_TRUE(r.out.contains(QRegularExpression("abono +sem evento")));

    r = keldoctl({"payroll", "--from", "03/03/2031", "--to", "09/03/2031", "--out",
                  out.filePath("cli"), "--preset", "fixed"});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.contains("Lançamentos exportados: 6")) << r.out.toStdString();
    exportPayroll(*dm, job(PayrollPreset::Fixed, "direto"));
    EXPECT_EQ(readAll(out.filePath("cli.txt")), readAll(out.filePath("direto.txt")));

    const struct {
        QStringList args;
        int status;
        const char* says;
    } bad[] = {
        {{"payroll-event", "horas", "10"}, 2, "Figura desconhecida: \"horas\""},
        {{"payroll-event", "extra50", "1000"}, 2, "Código de evento inválido"},
        {{"payroll-event", "extra50", "--remove"}, 0, "sem evento"},
        {{"payroll-event", "extra50", "--remove"}, 2, "não tem evento"},
        {{"payroll", "--from", "09/03/2031", "--to", "03/03/2031", "--out", out.filePath("n"),
          "--preset", "csv"},
         2,
         "Período inválido"},
        {{"payroll", "--from", "03/03/2031", "--to", "09/03/2031", "--out", out.filePath("n"),
          "--preset", "csv", "--company", "9"},
         2,
         "Empresa 9 não cadastrada"},
        {{"payroll", "--from", "03/03/2031", "--to", "09/03/2031", "--out", out.filePath("n"),
          "--preset", "xml"},
         2,
         "--preset deve ser fixed ou csv"},
        {{"payroll", "--from", "03/03/2031", "--to", "09/03/2031", "--out", out.filePath("n"),
          "--preset", "csv"},
         2,
         "Figuras sem evento da folha: extra50 (1 colaborador)"},
    };
    // The cases share the database in order: the first --remove succeeds, the second finds extra50
    // already unmapped, and so the last payroll case refuses on 1001's 123 overtime minutes.
    // Refusals exit with status 2.
    for (const auto& c : bad) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        r = keldoctl(c.args);
        EXPECT_EQ(r.status, c.status) << r.err.toStdString();
        EXPECT_TRUE((r.err + r.out).contains(QString::fromUtf8(c.says))) << r.err.toStdString();
    }
    EXPECT_FALSE(QFile::exists(out.filePath("n.csv")));
}

} // namespace
