/*
 * Tests the punch reports (time card, punch list, anomaly list, employee list) by rendering each
 * one to a PDF in a temporary directory and reading the text back with pdftotext. The ReportsTest
 * fixture seeds a fresh database with three employees, one holiday and punches on and around a
 * three-day period. The tests check that data through several routes: the report classes directly,
 * the keldoctl command line, and the report windows driven by their buttons. Windows and menu
 * entries report through a ScriptedPrompter, which collects error texts, and a PdfPreviewer, which
 * writes to a named file and counts previews and pages.
 */
#include "../cli/run_keldoctl.h"
#include "db/data_module.h"
#include "punches/TfmPontos.h"
#include "punches/TfmRelAnor.h"
#include "punches/TfmRelBatid.h"
#include "punches/report_windows.h"
#include "punches/reports.h"
#include "punches/time_card.h"
#include "registry/employee_list.h"
#include "test_support.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

#include <QDateEdit>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::punches;

namespace {

// The text of a PDF as a reader finds it, pages split at form feeds.
QStringList pdfPages(const QString& file) {
    // Runs pdftotext with -layout so that each report row stays on one text line, and sends the
    // output to standard output ("-"). On a timeout of 30 s or a nonzero exit it returns an empty
    // list, so page-count assertions fail and value(0) yields an empty string.
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // The text after the last form feed is blank, so it is dropped to make the list size equal the
    // page count.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Returns the first line whose trimmed text starts with the prefix, with runs of spaces collapsed
// so that layout column gaps don't matter. It returns an empty string when no line matches, which
// tests use to assert that a line is absent.
QString lineWith(const QString& page, const QString& start) {
    for (const QString& l : page.split(QLatin1Char('\n')))
        if (l.trimmed().startsWith(start))
            return l.simplified();
    return {};
}

// Three employees: Ana of company 1, Bruno of a company code that names no
// company, Carla without punches. 02/03/2026 (a Monday) is a holiday; on
// 03/03 Ana punches seven times, once twice in the same minute and once
// with seconds; each has punches on the day before the period and on its
// first and last days.
class ReportsTest : public ::testing::Test {
protected:
    // Each test gets its own database, data module and output directory, so rows inserted by one
    // test never reach another.
    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule dm{tdb};
    QTemporaryDir out;
    // A three-day period, Monday 02/03 to Wednesday 04/03/2026, both ends inclusive in every
    // report.
    const QDate kFrom{2026, 3, 2}, kTo{2026, 3, 4};

    void SetUp() override {
        tdb->exec("INSERT INTO empresa (codigo, nome, Cgc, Endereco, Cidade) VALUES "
                  "(1, 'Alfa Ltda', '11.222.333/0001-44', 'Rua A, 1', 'Recife')");
        tdb->exec("INSERT INTO funciona (matricula, nome, empresa, codigo, cidade, uf) VALUES "
                  "('101', 'Ana', 1, 'C1', 'Recife', 'PE'), ('102', 'Bruno', 9, 'C2', "
                  "'Natal', 'RN'), ('103', 'Carla', 1, 'C3', 'Olinda', 'PE')");
        // The holiday falls on the first day of the period, so that day's time-card line shows
        // "Feriado" in place of the weekday.
        tdb->exec("INSERT INTO feriados (dia, descricao) VALUES (?, 'Carnaval')", {kFrom});
        const auto punch = [&](const char* m, QDate d, QTime t) {
            tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES (?, ?, ?)",
                      {QString::fromLatin1(m), d, t});
        };
        // The 06:01 punch on the day before the period must never appear; the punches on kFrom and
        // kTo show that both ends are included.
        for (const char* m : {"101", "102"}) {
            punch(m, kFrom.addDays(-1), QTime(6, 1));
            punch(m, kFrom, QTime(8, 0));
            punch(m, kTo, QTime(17, 0));
        }
        const QDate busy = kFrom.addDays(1);
        // The times are inserted out of order, so the reports must sort them. The 20:00 punch is
        // the seventh distinct minute and falls outside the six time-card columns.
        for (QTime t : {QTime(13, 0), QTime(7, 0, 45), QTime(7, 0), QTime(12, 0), QTime(14, 0),
                        QTime(18, 0), QTime(19, 0), QTime(20, 0)})
            punch("101", busy, t);
    }

    QString pdf(const char* name) const { return out.filePath(QString::fromLatin1(name)); }

    // Passes the dates as raw text, the way a mask edit holds them, and an empty matricula selects
    // every employee. Every call overwrites the same cartao.pdf.
    QStringList timeCard(const QString& matricula, const QString& from, const QString& to) {
        TimeCardJob job{matricula, from, to, {}};
        ui::writeReportPdf(TimeCardReport(*dm, job), pdf("cartao.pdf"));
        return pdfPages(pdf("cartao.pdf"));
    }
};

TEST_F(ReportsTest, TimeCardLaysEachDayOut) {
    // The leading blank in " 2/03/2026" is how a mask edit shows an unfilled digit, and it still
    // parses.
    const QStringList pages = timeCard({}, " 2/03/2026", "04/03/2026");
    // Every employee on a page of their own, with or without punches.
    ASSERT_EQ(pages.size(), 3);
    const QString ana = pages[0];
    // The period as typed, blank included.
    EXPECT_TRUE(ana.contains(QStringLiteral("Período: 2/03/2026 à 04/03/2026")))
        << ana.toStdString();
    EXPECT_TRUE(ana.contains(QStringLiteral("JORNADA DIÁRIA DE TRABALHO")));
    EXPECT_EQ(lineWith(ana, "Nome:"), "Nome: Ana Empresa: Alfa Ltda");
    // The holiday replaces the weekday name, and the 08:00 punch still fills the first column.
    EXPECT_EQ(lineWith(ana, "02/03/2026"), "02/03/2026 Feriado 08:00");
    // Seven distinct minutes (07:00:45 is the minute of 07:00): the six
    // earliest, to the minute.
    EXPECT_EQ(lineWith(ana, "03/03/2026"), "03/03/2026 Terça 07:00 12:00 13:00 14:00 18:00 19:00");
    EXPECT_EQ(lineWith(ana, "04/03/2026"), "04/03/2026 Quarta 17:00");
    // The 01/03 punch is outside the period.
    EXPECT_FALSE(ana.contains(QStringLiteral("01/03/2026")));
    EXPECT_TRUE(ana.contains(QStringLiteral("Assinatura")));
    // A company code that names no company: the label, nothing after it.
    EXPECT_EQ(lineWith(pages[1], "Nome:"), "Nome: Bruno Empresa:");
    // An employee without punches still gets one line per day, with the date and weekday but no
    // times.
    EXPECT_EQ(lineWith(pages[2], "04/03/2026"), "04/03/2026 Quarta");
}

TEST_F(ReportsTest, TimeCardPeriodsAndErrors) {
    // One day, one employee: one line.
    QStringList pages = timeCard(QStringLiteral("101"), "04/03/2026", "04/03/2026");
    ASSERT_EQ(pages.size(), 1);
    EXPECT_EQ(pages[0].count(QStringLiteral("/03/2026 ")), 2); // the heading's period and the day
    // End before start: the employee's page without day lines.
    pages = timeCard(QStringLiteral("101"), "04/03/2026", "02/03/2026");
    ASSERT_EQ(pages.size(), 1);
    EXPECT_TRUE(lineWith(pages[0], "02/03/2026").isEmpty());
    // The rejected forms are a blank mask, a date that doesn't exist (31 February) and ISO order
    // instead of dd/MM/yyyy. The constructor must throw, so reaching ADD_FAILURE means it accepted
    // the text.
    for (const char* bad : {"  /  /    ", "31/02/2026", "2026-03-01"}) {
        try {
            TimeCardReport r(*dm, TimeCardJob{{}, QString::fromLatin1(bad), "04/03/2026", {}});
            ADD_FAILURE() << bad;
        } catch (const ui::ReportError& e) {
            EXPECT_EQ(e.text(), QStringLiteral("'%1' is not a valid date").arg(bad));
        }
    }
}

TEST(TimeCardColumns, PassesOverEmptyAndRepeatedMinutes) {
    // The null variant is skipped, 07:00:59 falls in the same minute as 07:00 and is skipped, the
    // string "12:00:00" is read as a time, and the result is padded with empty strings to six
    // columns.
    const auto cols = punchColumns({QVariant(QTime(7, 0)), QVariant(), QVariant(QTime(7, 0, 59)),
                                    QVariant(QStringLiteral("12:00:00")), QVariant(QTime(13, 1))});
    EXPECT_EQ(QStringList(cols.begin(), cols.end()),
              QStringList({"07:00", "12:00", "13:01", "", "", ""}));
}

TEST_F(ReportsTest, PunchReportKeepsBothEndsOfThePeriod) {
    // PunchReport walks tbFuncs in its current order, so the table must be open (name order here).
    dm->tbFuncs->open();
    ui::writeReportPdf(PunchReport(*dm, kFrom, kTo), pdf("batidas.pdf"));
    const QStringList pages = pdfPages(pdf("batidas.pdf"));
    ASSERT_EQ(pages.size(), 1);
    const QString text = pages[0].simplified();
    EXPECT_TRUE(text.contains(QStringLiteral("Batidas")));
    // Unlike the time card, this report keeps seconds, as 07:00:45 shows.
    EXPECT_TRUE(text.contains(QStringLiteral("02/03/2026 08:00:00")));
    EXPECT_TRUE(text.contains(QStringLiteral("04/03/2026 17:00:00")));
    EXPECT_TRUE(text.contains(QStringLiteral("03/03/2026 07:00:45")));
    EXPECT_FALSE(text.contains(QStringLiteral("01/03/2026")));
    // In the order of tbFuncs (name), Carla too without punches.
    EXPECT_LT(text.indexOf(QStringLiteral("Ana")), text.indexOf(QStringLiteral("Bruno")));
    EXPECT_LT(text.indexOf(QStringLiteral("Bruno")), text.indexOf(QStringLiteral("Carla")));
}

TEST_F(ReportsTest, AnomalyReportPeriodAndCode) {
    // The default period is today 00:00 to 23:59. Row 1 (23:59 yesterday) and row 5 (next
    // midnight) fall outside it, row 2 at exactly midnight is kept, and row 4 at 23:59:30 shows
    // that the end covers the whole last minute.
    const QDate today = QDate::currentDate();
    const QDateTime midnight(today, QTime(0, 0));
    const struct {
        int contador;
        QDateTime when;
        const char* code;
        const char* text;
    } rows[] = {{1, midnight.addSecs(-60), "03", "ontem"},
                {2, midnight, "01", "iniciado"},
                {3, midnight.addSecs(3600), "03", "hora alterada"},
                {4, QDateTime(today, QTime(23, 59, 30)), "02", "finalizado"},
                {5, midnight.addDays(1), "03", "amanha"}};
    for (const auto& r : rows)
        tdb->exec("INSERT INTO anormal (contador, datahora, CODOCORRENCIA, Descricao) VALUES "
                  "(?, ?, ?, ?)",
                  {r.contador, r.when, QString::fromLatin1(r.code), QString::fromLatin1(r.text)});
    // Returns the row texts found on the first page, in the order of rows rather than the report's
    // order.
    const auto listed = [&](const QString& choice) {
        const AnomalyJob job =
            anomalyJob(anomalyDefaultFrom(today), anomalyDefaultTo(today), choice);
        ui::writeReportPdf(AnomalyReport(*dm, job), pdf("anormal.pdf"));
        QStringList found;
        const QStringList pages = pdfPages(pdf("anormal.pdf"));
        for (const auto& r : rows)
            if (!pages.isEmpty() && pages[0].contains(QString::fromLatin1(r.text)))
                found << QString::fromLatin1(r.text);
        return found;
    };
    EXPECT_EQ(listed("Todos"), QStringList({"iniciado", "hora alterada", "finalizado"}));
    EXPECT_EQ(listed(QStringLiteral("Alterações de horas")), QStringList({"hora alterada"}));
    EXPECT_EQ(listed("03"), QStringList({"hora alterada"}));
    // Text that is neither a known description nor a code filters nothing, so all three rows in
    // the period are listed.
    EXPECT_EQ(listed("texto qualquer").size(), 3);
    // A blank date mask is refused by anomalyJob itself, before any report is built.
    EXPECT_THROW(anomalyJob("  /  /       :  ", anomalyDefaultTo(today), {}), ui::ReportError);
}

TEST_F(ReportsTest, EmployeeListShowsTheStateBesideTheCity) {
    int pages = 0;
    dm->tbFuncs->open();
    // printEmployeeList hands its working table to the callback, and the report reads from that
    // table. writeReportPdf returns the page count.
    registry::printEmployeeList(*dm, [&](db::Table& tmp) {
        pages = ui::writeReportPdf(EmployeeListReport(tmp), pdf("colab.pdf"));
    });
    EXPECT_EQ(pages, 1);
    const QString text = pdfPages(pdf("colab.pdf")).value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Colaboradores")));
    QStringList cities;
    // Each employee has a "Cidade … UF …" line, in tbFuncs name order: Ana, Bruno, Carla.
    for (const QString& l : text.split('\n'))
        if (l.trimmed().startsWith("Cidade"))
            cities << l.simplified();
    EXPECT_EQ(cities,
              QStringList({"Cidade Recife UF PE", "Cidade Natal UF RN", "Cidade Olinda UF PE"}));
    // Bruno's company code 9 names no company, so only the label is printed.
    EXPECT_EQ(lineWith(text, "102"), "102 Bruno Empresa:");
    EXPECT_EQ(lineWith(text, "101"), "101 Ana Empresa: Alfa Ltda");
}

TEST_F(ReportsTest, KeldoctlPrintsTheSamePages) {
    // keldoctl runs the command-line tool and gives back its exit status, standard output and
    // standard error.
    auto r = keldo::testing::keldoctl({"report", "timecard", "--from", "02/03/2026", "--to",
                                       "04/03/2026", "--employee", "102", "--pdf", pdf("k.pdf")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // One employee selected gives one page, and the tool reports that count on standard output.
    EXPECT_TRUE(r.out.contains(QStringLiteral("(1 página)")));
    EXPECT_EQ(lineWith(pdfPages(pdf("k.pdf")).value(0), "Nome:"), "Nome: Bruno Empresa:");
    for (const char* kind : {"employees", "punches", "anomalies"}) {
        QStringList args{"report", kind, "--pdf", pdf("k2.pdf")};
        // The employee list takes no period, and anomalies take a date and a time.
        if (QByteArray(kind) != "employees")
            args << "--from"
                 << "01/03/2026 00:00"
                 << "--to"
                 << "05/03/2026 00:00";
        // The punch report takes plain dates, so its argument list is replaced rather than
        // extended.
        if (QByteArray(kind) == "punches")
            args = QStringList{"report", kind,         "--pdf", pdf("k2.pdf"),
                               "--from", "01/03/2026", "--to",  "05/03/2026"};
        r = keldo::testing::keldoctl(args);
        EXPECT_EQ(r.status, 0) << kind << r.err.toStdString();
    }
    // Refused before anything is written.
    const struct {
        QStringList args;
        int status;
    } bad[] = {{{"report", "anomalies", "--from", "01/03/2026 00:00", "--to", "01/03/2026 23:59",
                 "--code", "09", "--pdf", pdf("bad.pdf")},
                2},
               {{"report", "timecard", "--from", "31/02/2026", "--to", "01/03/2026", "--pdf",
                 pdf("bad.pdf")},
                1},
               {{"report", "punches", "--employee", "101", "--from", "01/03/2026", "--to",
                 "01/03/2026", "--pdf", pdf("bad.pdf")},
                2},
               {{"report", "timecard", "--from", "01/03/2026", "--to", "01/03/2026", "--pdf",
                 out.filePath("nenhuma/pasta/x.pdf")},
                1}};
    for (const auto& b : bad) {
        r = keldo::testing::keldoctl(b.args);
        EXPECT_EQ(r.status, b.status) << b.args.join(' ').toStdString();
        EXPECT_FALSE(r.err.isEmpty());
    }
    // None of the refused runs may leave a partial file behind.
    EXPECT_FALSE(QFile::exists(pdf("bad.pdf")));
}

TEST_F(ReportsTest, TimeCardWindowPreviewsOrTellsTheBadDate) {
    ui::ScriptedPrompter prompter;
    // The previewer writes each preview to this file and counts previews and pages, so the test
    // can read back what the window produced.
    ui::PdfPreviewer previewer(pdf("janela.pdf"));
    punches::TfmPontos w(*dm);
    auto* ini = w.findChild<ui::MaskEdit*>("edInicio");
    auto* fim = w.findChild<ui::MaskEdit*>("edFim");
    ASSERT_TRUE(ini && fim);
    // The window opens on the last 30 days up to today.
    EXPECT_EQ(fim->text(), QDate::currentDate().toString("dd/MM/yyyy"));
    EXPECT_EQ(ini->text(), QDate::currentDate().addDays(-30).toString("dd/MM/yyyy"));
    ini->setText("02/03/2026");
    fim->setText("04/03/2026");
    // One page per employee for the whole table: Ana, Bruno and Carla.
    w.findChild<QPushButton*>("SpeedButton1")->click();
    EXPECT_EQ(previewer.previews, 1);
    EXPECT_EQ(previewer.pages, 3);
    ini->setText("  /  /    ");
    // A blank start date yields no second preview. The error goes to the prompter with the same
    // text that ReportError carries.
    w.findChild<QPushButton*>("SpeedButton1")->click();
    EXPECT_EQ(previewer.previews, 1);
    EXPECT_EQ(prompter.texts(ui::ScriptedPrompter::Kind::Error),
              QStringList({"'  /  /    ' is not a valid date"}));
}

TEST_F(ReportsTest, AnomalyWindowDefaults) {
    punches::TfmRelAnor w(*dm);
    const QString today = QDate::currentDate().toString("dd/MM/yyyy");
    // These are the same defaults that anomalyDefaultFrom and anomalyDefaultTo give in the anomaly
    // test.
    EXPECT_EQ(w.findChild<ui::MaskEdit*>("edIni")->text(), today + " 00:00");
    EXPECT_EQ(w.findChild<ui::MaskEdit*>("edFim")->text(), today + " 23:59");
}

TEST_F(ReportsTest, PunchWindowPreviewsItsPeriodInTheSharedOrder) {
    // Zeca's matricula comes first and his name last: the two orders differ.
    tdb->exec("INSERT INTO funciona (matricula, nome, empresa, codigo) VALUES "
              "('100', 'Zeca', 1, 'C0')");
    // Zeca's only punch is on the last day of the period, so he appears in every case.
    tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES ('100', ?, ?)",
              {kTo, QTime(9, 30)});
    ui::ScriptedPrompter prompter;
    ui::PdfPreviewer previewer(pdf("batid.pdf"));
    dm->tbFuncs->open();
    punches::TfmRelBatid w(*dm);
    EXPECT_EQ(w.windowTitle(), "Relatório de batidas");
    auto* ini = w.findChild<QDateEdit*>("edIni");
    auto* fim = w.findChild<QDateEdit*>("edfim");
    auto* report = w.findChild<QPushButton*>("SpeedButton2");
    ASSERT_TRUE(ini && fim && report);
    EXPECT_EQ(fim->date(), QDate::currentDate());
    EXPECT_EQ(ini->date(), QDate::currentDate().addDays(-30));
    // The ampersand marks the keyboard mnemonic letter.
    EXPECT_EQ(report->text(), "R&elatório");
    EXPECT_EQ(w.findChild<QPushButton*>("SpeedButton1")->text(), "&Retorna");

    // The employees in whatever order tbFuncs has when the button is clicked.
    const auto employees = [](const QString& text) {
        QStringList found;
        for (const QString& l : text.split('\n'))
            for (const char* name : {"Ana", "Bruno", "Carla", "Zeca"})
                if (l.simplified().endsWith(QString::fromLatin1(name)))
                    found << QString::fromLatin1(name);
        return found;
    };
    const struct {
        const char* order;
        QDate from, to;
        QStringList employees;
        QStringList present, absent;
    } cases[] = {
        {"nome",
         kFrom,
         kTo,
         {"Ana", "Bruno", "Carla", "Zeca"},
         {"02/03/2026 08:00:00", "03/03/2026 07:00:45", "04/03/2026 17:00:00",
          "04/03/2026 09:30:00"},
         {"01/03/2026"}},
        {"matricula",
         kTo,
         kTo,
         {"Zeca", "Ana", "Bruno", "Carla"},
         {"04/03/2026 09:30:00", "04/03/2026 17:00:00"},
         {"02/03/2026", "03/03/2026"}},
        // Start after end: every employee's line, no punch.
        {"nome", kTo, kFrom, {"Ana", "Bruno", "Carla", "Zeca"}, {}, {"/03/2026 "}},
    };
    int previews = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        // The order is changed on tbFuncs just before the click, and the report must follow it: by
        // matricula, Zeca (100) comes first.
        dm->tbFuncs->setIndexFieldNames(QString::fromLatin1(c.order));
        ini->setDate(c.from);
        fim->setDate(c.to);
        report->click();
        ASSERT_EQ(previewer.previews, ++previews);
        // Four employees and a few punches fit on one page in every case.
        EXPECT_EQ(previewer.pages, 1);
        const QString text = pdfPages(pdf("batid.pdf")).value(0);
        EXPECT_TRUE(text.contains(QStringLiteral("Batidas")));
        EXPECT_EQ(employees(text), c.employees) << text.toStdString();
        for (const QString& p : c.present)
            EXPECT_TRUE(text.simplified().contains(p)) << p.toStdString();
        for (const QString& a : c.absent)
            EXPECT_FALSE(text.simplified().contains(a)) << a.toStdString();
    }
    EXPECT_TRUE(prompter.texts(ui::ScriptedPrompter::Kind::Error).isEmpty());
}

// The list keeps the order tbFuncs had when it was asked for; tbFuncs is
// left in name order.
TEST_F(ReportsTest, EmployeeListEntryPreviewsThroughTheRegistry) {
    tdb->exec("INSERT INTO funciona (matricula, nome, empresa, codigo, cidade, uf) VALUES "
              "('100', 'Zeca', 1, 'C0', 'Caruaru', 'PE')");
    ui::ScriptedPrompter prompter;
    ui::PdfPreviewer previewer(pdf("menu.pdf"));
    // The report windows must be registered before openWindow can find kRelFuncionarios by name.
    punches::registerReportWindows();
    dm->tbFuncs->open();
    // Matricula order is set so the list can show that it keeps the order of the moment;
    // afterwards tbFuncs must be back in name order.
    dm->tbFuncs->setIndexFieldNames(QStringLiteral("matricula"));
    ASSERT_TRUE(ui::openWindow(QString::fromLatin1(ui::kRelFuncionarios), nullptr, *dm));
    EXPECT_EQ(previewer.previews, 1);
    EXPECT_EQ(previewer.pages, 1);
    const QString text = pdfPages(pdf("menu.pdf")).value(0);
    EXPECT_TRUE(text.contains(QStringLiteral("Colaboradores")));
    QStringList names;
    for (const QString& l : text.split('\n'))
        if (l.contains(QStringLiteral("Empresa:")))
            names << l.simplified().section(' ', 1, 1);
    EXPECT_EQ(names, QStringList({"Zeca", "Ana", "Bruno", "Carla"})) << text.toStdString();
    EXPECT_EQ(lineWith(text, "100"), "100 Zeca Empresa: Alfa Ltda");
    EXPECT_EQ(dm->tbFuncs->indexFieldNames(), "nome");
    // The working table is closed once the preview is over.
    EXPECT_FALSE(dm->tbTemp->isActive());
    EXPECT_TRUE(prompter.texts(ui::ScriptedPrompter::Kind::Error).isEmpty());
}

} // namespace
