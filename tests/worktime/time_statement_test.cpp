// The time statement as keldoctl report espelho writes it, read back with
// pdftotext: the employee's legal data, the origin of each mark with the
// reasons of the corrections, the day lengths (a night one reduced), and the
// refusals that leave no file.
#include "../cli/run_keldoctl.h"
#include "punches/punch_maintenance.h"
#include "registry/legal_data.h"
#include "test_support.h"
#include "worktime/schedule.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::keldoctl;

namespace {

// The text of a PDF as a reader finds it, one entry per page.
QStringList pdfPages(const QString& file) {
    // Runs pdftotext with -layout, writing to standard output ("-"). Timeouts and failures return
    // an empty list, so a missing tool shows up as a wrong page count.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    // pdftotext ends each page with a form feed. Splitting leaves an empty piece after the last
    // page, which the next step drops.
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// The first line that starts with `start`, blanks squeezed.
QString lineWith(const QString& page, const QString& start) {
    // simplified() trims the line and collapses each run of blanks to one space, so the layout's
    // column gaps vanish. Side-by-side columns then read as one line, as in "Empregador: …
    // Colaborador: …". An empty string means no line matched.
    for (const QString& l : page.split(QLatin1Char('\n')))
        if (l.simplified().startsWith(start))
            return l.simplified();
    return {};
}

class TimeStatementTest : public ::testing::Test {
protected:
    void SetUp() override {
        tdb.writeAlias();
        // Company 1 has a CNPJ the report accepts. Company 2's CNPJ is refused, which the refusal
        // test relies on for both company 2 and its employee Davi.
        tdb->exec("insert into empresa (codigo, nome, Cgc, Endereco, Cidade) values "
                  "(1, 'Alfa Ltda', '12.345.678/0001-95', 'Rua A, 1', 'Recife'), "
                  "(2, 'Beta ME', '11.111.111/1111-11', '', '')");
        tdb->exec("insert into funciona (matricula, nome, empresa) values "
                  "('0042', 'Ana Souza', 1), ('0060', 'Carla Dias', 1), ('0070', 'Davi Reis', 2)");
        // Only Ana gets legal data. Carla's page therefore shows "CPF: não informado".
        registry::EmployeeLegal ana;
        ana.matricula = "0042";
        ana.cpf = "52998224725";
        ana.admissao = QDate(2020, 2, 3);
        ana.cargo = "Operadora de caixa";
        registry::saveEmployeeLegal(tdb.db(), ana);

        worktime::Schedule adm;
        adm.codigo = "ADM";
        adm.descricao = QString::fromUtf8("Escritório");
        // Entries 0 to 4 of week get the office pairs. The report renders this as seg-sex, with
        // sáb-dom as folga.
        for (size_t i = 0; i < 5; ++i)
            adm.week[i] = worktime::parsePairs("08:00-12:00 13:00-17:00");
        // The pre-assigned break is what lets Thursday's two punches show 12:00(P) 13:00(P).
        adm.preassignedBreak = true;
        worktime::saveSchedule(tdb.db(), adm);
        worktime::Schedule night;
        night.codigo = "NOITE";
        night.descricao = "Noturno";
        for (size_t i = 0; i < 5; ++i)
            night.week[i] = worktime::parsePairs("22:00-05:00");
        worktime::saveSchedule(tdb.db(), night);
        // The position is left out of these assignments, as both schedules are weekly.
        worktime::assignSchedule(tdb.db(), {"0042", "ADM", QDate(2026, 3, 1)});
        worktime::assignSchedule(tdb.db(), {"0060", "NOITE", QDate(2026, 3, 1)});
    }
    // Inserts raw punch rows, one per time, as recorded marks with no correction reason.
    void punch(const char* m, const QDate& d, const QStringList& times) {
        for (const QString& t : times)
            tdb->exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
                      {QString::fromLatin1(m), d, QTime::fromString(t, "HH:mm")});
    }
    // An operator's correction of one day, as punch maintenance saves it.
    void correct(const QDate& d, const QStringList& cells, const char* reason,
                 const char* matricula = "0042") {
        // The preview is read from the database first, so the save compares the edited cells
        // against the current marks. The ASSERT returns from this helper only, not from the
        // calling test.
        punches::PunchSaveJob job;
        job.previewed = punches::readPunchPeriod(tdb.db(), matricula, d, d);
        job.operatorLogin = "ana";
        job.reason = QString::fromUtf8(reason);
        job.edited = {{d, cells}};
        ASSERT_EQ(punches::savePunches(tdb.db(), job).changedDays, 1);
    }
    keldo::testing::TestDatabase tdb;
    QTemporaryDir out;
};

TEST_F(TimeStatementTest, MarksCarryTheirOriginAndTheDaysTheirLength) {
    const QDate mon(2026, 3, 2), tue(2026, 3, 3), wed(2026, 3, 4), thu(2026, 3, 5), fri(2026, 3, 6);
    punch("0042", mon, {"08:00", "12:00", "13:00", "17:00"});
    // Tuesday has three marks. The correction adds 17:00, which the report shows as 17:00(I1),
    // with note 1 as its reason.
    punch("0042", tue, {"08:00", "12:00", "13:00"});
    // Wednesday's 12:05 is dropped by the correction. It stays in the report as 12:05(D2),
    // explained by the legend "(D) desconsiderada".
    punch("0042", wed, {"08:00", "12:00", "12:05", "13:00", "17:00"});
    punch("0042", thu, {"08:00", "17:00"}); // the break pre-assigned
    punch("0042", fri, {"08:00", "12:00", "13:00"});
    correct(tue, {"08:00", "12:00", "13:00", "17:00"}, "Esqueceu de marcar a saída");
    correct(wed, {"08:00", "12:00", "13:00", "17:00"}, "Batida em duplicidade");
    // Friday's reason is the same text as Tuesday's, so it reuses note 1 rather than taking note
    // 3.
    correct(fri, {"08:00", "12:00", "13:00", "17:00"}, "Esqueceu de marcar a saída");
    punch("0060", mon, {"22:00"});
    // Carla's 05:00 and 05:07 are stored on Tuesday. The correction keeps only 05:00, yet both
    // appear on Monday's line marked (+1), since they close Monday's night shift.
    punch("0060", tue, {"05:00", "05:07"});
    correct(tue, {"05:00"}, "Batida repetida", "0060");

    // The second week has no punches: its Sunday's rest is lost.
    const QString file = out.filePath("espelho.pdf");
    // Company 1 covers Ana and Carla, one page each. Davi belongs to company 2 and must not
    // appear.
    const auto r = keldoctl({"report", "espelho", "--company", "1", "--from", "02/03/2026", "--to",
                             "15/03/2026", "--pdf", file});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    const QStringList pages = pdfPages(file);
    ASSERT_EQ(pages.size(), 2) << pages.join("\f").toStdString();
    const QString ana = pages[0];
    EXPECT_TRUE(ana.contains("ESPELHO DE PONTO")) << ana.toStdString();
    EXPECT_EQ(lineWith(ana, "Empregador:"), "Empregador: Alfa Ltda Colaborador: Ana Souza");
    EXPECT_EQ(lineWith(ana, "CNPJ:"),
              QString::fromUtf8("CNPJ: 12.345.678/0001-95 Matrícula: 0042"));
    // The eleven stored CPF digits are printed grouped with dots and a dash.
    EXPECT_TRUE(lineWith(ana, "Endereço:").endsWith("CPF: 529.982.247-25")) << ana.toStdString();
    EXPECT_TRUE(lineWith(ana, "Cidade:").endsWith(QString::fromUtf8("Admissão: 03/02/2020")));
    EXPECT_EQ(lineWith(ana, "Cargo:"), "Cargo: Operadora de caixa");
    EXPECT_EQ(lineWith(ana, QString::fromUtf8("Horário:")),
              QString::fromUtf8("Horário: ADM - Escritório (desde 01/03/2026): seg-sex "
                                "08:00-12:00 13:00-17:00 | sáb-dom folga; intervalo "
                                "pré-assinalado"));
    // Date, day, marks, then Previsto and Trabalhado: the same reason is one note.
    const struct {
        const char* day;
        const char* line;
    } days[] = {
        {"02/03/2026", "02/03/2026 Segunda 08:00 12:00 13:00 17:00 08:00 08:00"},
        {"03/03/2026", "03/03/2026 Terça 08:00 12:00 13:00 17:00(I1) 08:00 08:00"},
        {"04/03/2026", "04/03/2026 Quarta 08:00 12:00 12:05(D2) 13:00 17:00 08:00 08:00"},
        {"05/03/2026", "05/03/2026 Quinta 08:00 12:00(P) 13:00(P) 17:00 08:00 08:00"},
        {"06/03/2026", "06/03/2026 Sexta 08:00 12:00 13:00 17:00(I1) 08:00 08:00"},
    };
    for (const auto& d : days)
        EXPECT_EQ(lineWith(ana, d.day), QString::fromUtf8(d.line));
    EXPECT_TRUE(lineWith(ana, "09/03/2026").endsWith("08:00 08:00")) << ana.toStdString();
    // Notes are numbered by distinct reason. Two reasons across three corrections give (1) and (2)
    // and no (3).
    EXPECT_EQ(lineWith(ana, "(1)"), QString::fromUtf8("(1) Esqueceu de marcar a saída"));
    EXPECT_EQ(lineWith(ana, "(2)"), "(2) Batida em duplicidade");
    EXPECT_FALSE(ana.contains("(3)"));
    EXPECT_EQ(lineWith(ana, "DSR perdidos:"), "DSR perdidos: 1");
    EXPECT_TRUE(ana.contains("(D) desconsiderada pela empresa"));
    // The signature lines, each name over its role.
    EXPECT_EQ(lineWith(ana, "Alfa Ltda"), "Alfa Ltda Ana Souza");
    EXPECT_EQ(lineWith(ana, "Empregador Colaborador"), "Empregador Colaborador");

    // Seven clock hours between 22:00 and 05:00 are eight reduced ones, all
    // of them night time (and without a break); no letter on recorded
    // punches; the punch removed after midnight is the night's, not
    // Tuesday's.
    const QString carla = pages[1];
    // Carla's page starts with her name, and Davi, from the other company, is absent.
    EXPECT_TRUE(carla.contains("Carla Dias"));
    EXPECT_FALSE(carla.contains("Davi Reis"));
    EXPECT_TRUE(lineWith(carla, QString::fromUtf8("Endereço:"))
                    .endsWith(QString::fromUtf8("CPF: não informado")));
    // 22:00 to 05:00 is 420 clock minutes; counted at 52.5 minutes per reduced hour, that is 420 /
    // 52.5 = 8 hours.
    EXPECT_EQ(lineWith(carla, "02/03/2026"),
              "02/03/2026 Segunda 22:00 05:00(+1) 05:07(+1)(D1) 08:00 08:00 08:00 INTRAJORNADA");
    EXPECT_EQ(lineWith(carla, "(1)"), "(1) Batida repetida");
    EXPECT_FALSE(lineWith(carla, "03/03/2026").contains("05:07"));
}

// Every refusal exits with 2 before any page: no file, an existing one as
// it was.
TEST_F(TimeStatementTest, RefusalsWriteNoFile) {
    // Each case runs twice: once at a new path and once at an existing file. The new path must
    // never appear. At the end, the existing file still holds "anterior" and is the only file in
    // the directory.
    const QString file = out.filePath("espelho.pdf");
    const QString kept = out.filePath("anterior.pdf");
    {
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("anterior");
    }
    const QStringList period{"--from", "01/03/2026", "--to", "31/03/2026"};
    // Refused in turn: an unknown company, an inverted period, an impossible date, a company
    // without a valid CNPJ (directly, and through employee 0070), an unknown employee, an employee
    // outside the given company, a non-numeric company, and no selector at all.
    const QList<std::pair<QStringList, const char*>> cases{
        {QStringList{"--company", "9"} + period, "Empresa 9 não cadastrada."},
        {{"--employee", "0042", "--from", "31/03/2026", "--to", "01/03/2026"},
         "Período inválido: a data inicial é posterior à data final."},
        {{"--employee", "0042", "--from", "31/02/2026", "--to", "01/03/2026"},
         "'31/02/2026' não é uma data válida"},
        {QStringList{"--company", "2"} + period, "não tem um CNPJ válido"},
        {QStringList{"--employee", "0070"} + period, "não tem um CNPJ válido"},
        {QStringList{"--employee", "0099"} + period, "Colaborador \"0099\" não cadastrado."},
        {QStringList{"--employee", "0042", "--company", "2"} + period, "não é da empresa 2"},
        {QStringList{"--company", "um"} + period, "--company espera o código da empresa"},
        {period, "informe --employee"},
    };
    for (const auto& [args, message] : cases) {
        for (const QString& target : {file, kept}) {
            const auto r =
                keldoctl(QStringList{"report", "espelho"} + args + QStringList{"--pdf", target});
            EXPECT_EQ(r.status, 2) << args.join(' ').toStdString() << ": " << r.err.toStdString();
            EXPECT_TRUE(r.err.contains(QString::fromUtf8(message)))
                << args.join(' ').toStdString() << ": " << r.err.toStdString();
        }
        EXPECT_FALSE(QFile::exists(file)) << args.join(' ').toStdString();
    }
    QFile f(kept);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), "anterior");
    EXPECT_EQ(QDir(out.path()).entryList(QDir::Files), QStringList{"anterior.pdf"});
}

} // namespace
