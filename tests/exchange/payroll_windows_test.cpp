/*
 * Drives the payroll export, payroll events and AEJ export windows through their named child
 * widgets and compares the exporting ones with keldoctl runs. The fixture holds companies Alfa and
 * Beta and one employee, 1001 of Alfa, with a weekday schedule and a week of punches. The
 * ScriptedPrompter member answers the windows from its queued paths and answers and records each
 * message, so a test queues what a click will ask for before clicking and clears the calls before
 * a step whose messages it counts.
 */
#include "../cli/run_keldoctl.h"
#include "db/data_module.h"
#include "exchange/TfmEventosFolha.h"
#include "exchange/TfmExportaAEJ.h"
#include "exchange/TfmExportaFolha.h"
#include "registry/legal_data.h"
#include "test_support.h"
#include "ui/prompter.h"
#include "worktime/payroll_events.h"
#include "worktime/schedule.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::exchange;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

const QDate kMonday(2031, 3, 3), kFriday(2031, 3, 7);

QByteArray readAll(const QString& file) {
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Employee 1001 of company "Alfa" works 08:00-12:00 13:00-17:00 Monday to
// Friday and stays until 19:03 on Monday: 2:03 at 50 %.
class PayrollWindowsTest : public ::testing::Test {
protected:
    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule dm{tdb};
    QTemporaryDir out;
    ui::ScriptedPrompter prompter;

    void SetUp() override {
        tdb->exec("INSERT INTO empresa (codigo, nome) VALUES (1, 'Alfa'), (2, 'Beta')");
        tdb->exec("INSERT INTO funciona (matricula, nome, empresa) VALUES ('1001', 'Ana', 1)");
        worktime::Schedule office;
        office.codigo = "ADM";
        office.descricao = "Administrativo";
        for (int i = 0; i < 5; ++i)
            office.week[size_t(i)] = worktime::parsePairs("08:00-12:00 13:00-17:00");
        worktime::saveSchedule(tdb.db(), office);
        worktime::assignSchedule(tdb.db(), {"1001", "ADM", QDate(2031, 1, 1), 1});
        // Four punches on each of the five days, 20 in all; Monday's last is 19:03.
        for (QDate d = kMonday; d <= kFriday; d = d.addDays(1))
            for (const char* t : {"08:00", "12:00", "13:00", d == kMonday ? "19:03" : "17:00"})
                tdb->exec("INSERT INTO registro (matricula, data, hora) VALUES ('1001', ?, ?)",
                          {d, QTime::fromString(t, "HH:mm")});
    }

    // Looks the widget up by object name; a missing one records a failure naming it, and the null
    // pointer is returned as found.
    template <typename W> W* child(QWidget& w, const char* name) {
        W* c = w.findChild<W*>(QString::fromLatin1(name));
        EXPECT_NE(c, nullptr) << name;
        return c;
    }
};

TEST_F(PayrollWindowsTest, ExportWritesWhatKeldoctlWrites) {
    // Only these two figures are mapped, so each preset gives two lines for 1001.
    worktime::setPayrollEvent(tdb.db(), "extra50", 150);
    worktime::setPayrollEvent(tdb.db(), "trabalhado", 100);
    TfmExportaFolha w(*dm);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Exportação para a folha");
    child<QDateEdit>(w, "DateTimePicker1")->setDate(kMonday);
    child<QDateEdit>(w, "DateTimePicker2")->setDate(kFriday);
    QPushButton* exportar = child<QPushButton>(w, "SpeedButton1");

    for (const auto& [radio, preset, name] : {std::tuple{"RadioButton1", "fixed", "janela.txt"},
                                              std::tuple{"RadioButton2", "csv", "janela.csv"}}) {
        SCOPED_TRACE(preset);
        child<QRadioButton>(w, radio)->setChecked(true);
        // The path has no suffix; the window writes janela.txt or janela.csv by the chosen preset,
        // which the comparison with keldoctl's file relies on.
        prompter.paths.push_back(out.filePath("janela"));
        exportar->click();
        EXPECT_EQ(
            prompter.texts(Kind::Information).value(0),
            "Fim da exportação para a folha !\r\rLançamentos exportados: 2\rColaboradores: 1");
        // Cleared so the next pass's value(0) is that pass's own message.
        prompter.calls.clear();
        const auto r =
            keldo::testing::keldoctl({"payroll", "--from", "03/03/2031", "--to", "07/03/2031",
                                      "--out", out.filePath("cli"), "--preset", preset});
        ASSERT_EQ(r.status, 0) << r.err.toStdString();
        const QString cliName = QString("cli.") + QFileInfo(name).suffix();
        EXPECT_EQ(readAll(out.filePath(name)), readAll(out.filePath(cliName)));
        EXPECT_FALSE(readAll(out.filePath(name)).isEmpty());
    }

    // A company with nobody gives an empty file; a reversed period is told
    // before the file is asked for.
    child<QComboBox>(w, "ComboBox1")->setCurrentText("Beta");
    // RadioButton2 is still checked from the loop's last pass, so Beta, with nobody in it, gives
    // beta.csv holding the header alone.
    prompter.paths.push_back(out.filePath("beta"));
    exportar->click();
    EXPECT_EQ(readAll(out.filePath("beta.csv")), "matricula;competencia;evento;horas\r\n");
    prompter.calls.clear();
    // The Saturday after the end date puts From after To; the error is the only call, no path is
    // taken, and the button and cursor are left as before.
    child<QDateEdit>(w, "DateTimePicker1")->setDate(kFriday.addDays(1));
    exportar->click();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, Kind::Error);
    EXPECT_TRUE(prompter.calls[0].text.contains("Período inválido"));
    EXPECT_TRUE(exportar->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(prompter.failures.empty());
}

TEST_F(PayrollWindowsTest, EventsAreCheckedThenStoredTogether) {
    worktime::setPayrollEvent(tdb.db(), "extra50", 150);
    TfmEventosFolha w(*dm);
    EXPECT_EQ(w.windowTitle(), "Eventos da folha");
    QTableWidget* grade = child<QTableWidget>(w, "Grade");
    // Finds a figure's row by its kFigura text; a missing figure records a failure and falls back
    // to row 0.
    auto row = [&](const QString& figure) {
        for (int r = 0; r < grade->rowCount(); ++r)
            if (grade->item(r, TfmEventosFolha::kFigura)->text() == figure)
                return r;
        ADD_FAILURE() << figure.toStdString();
        return 0;
    };
    EXPECT_EQ(grade->item(row("extra50"), TfmEventosFolha::kEvento)->text(), "150");
    EXPECT_EQ(grade->item(row("dsr_perdidos"), TfmEventosFolha::kDescricao)->text(),
              "DSR perdidos (dias)");

    grade->item(row("falta"), TfmEventosFolha::kEvento)->setText("180");
    grade->item(row("trabalhado"), TfmEventosFolha::kNaoExportar)->setCheckState(Qt::Checked);
    // One bad code among three edits refuses the whole save, so only the extra50 mapping from
    // before stays stored.
    grade->item(row("atraso"), TfmEventosFolha::kEvento)->setText("17x");
    child<QPushButton>(w, "SpeedButton1")->click();
    ASSERT_EQ(prompter.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(prompter.texts(Kind::Error)[0].startsWith("atraso: Código de evento inválido"));
    EXPECT_EQ(worktime::loadPayrollEvents(tdb.db()).size(), 1) << "nothing stored";

    // An empty event text removes the mapping, as extra50's absence from the stored result shows.
    grade->item(row("atraso"), TfmEventosFolha::kEvento)->setText("");
    grade->item(row("extra50"), TfmEventosFolha::kEvento)->setText("");
    // Leaving with edits not stored asks; Yes stores them.
    prompter.answers.push_back(ui::Answer::Yes);
    child<QPushButton>(w, "SpeedButton5")->click();
    EXPECT_EQ(prompter.texts(Kind::Confirm),
              QStringList{"O registro atual não foi salvo. Salvar?"});
    const worktime::PayrollEvents stored = worktime::loadPayrollEvents(tdb.db());
    // Exactly two entries: falta at 180 and trabalhado marked not to be exported.
    EXPECT_EQ(stored, (worktime::PayrollEvents{{"falta", 180}, {"trabalhado", std::nullopt}}));
    EXPECT_TRUE(prompter.failures.empty());
}

// The working-day file from its window: the same bytes as keldoctl's (the
// moment of making aside), the summary, and the refusals told before a file
// is asked for.
TEST_F(PayrollWindowsTest, AejWindowWritesWhatKeldoctlWrites) {
    // Alfa gets a CNPJ and 1001 its legal data; Beta is left without a CNPJ for the refusal at the
    // end.
    tdb->exec("UPDATE empresa SET Cgc = '12.345.678/0001-95' WHERE codigo = 1");
    registry::saveEmployeeLegal(tdb.db(), {"1001", "52998224725", {}, QDate(2030, 1, 2), "Ana"});
    tdb.writeAlias();
    TfmExportaAEJ w(*dm);
    w.show();
    EXPECT_EQ(w.windowTitle(), "Exportar AEJ - Arquivo Eletrônico de Jornada");
    EXPECT_TRUE(child<QLabel>(w, "lbRep")->text().contains("REP do coletor não configurado"));
    child<QDateEdit>(w, "DateTimePicker1")->setDate(kMonday);
    child<QDateEdit>(w, "DateTimePicker2")->setDate(kFriday);
    child<QComboBox>(w, "ComboBox1")->setCurrentText("Alfa");
    prompter.paths.push_back(out.filePath("janela"));
    QPushButton* exportar = child<QPushButton>(w, "SpeedButton1");
    exportar->click();
    ASSERT_EQ(prompter.texts(Kind::Information).size(), 1)
        << prompter.texts(Kind::Error).value(0).toStdString();
    EXPECT_TRUE(prompter.texts(Kind::Information)[0].startsWith("AEJ gravado em "));
    const auto r = keldo::testing::keldoctl({"aej", "--from", "03/03/2031", "--to", "07/03/2031",
                                             "--company", "1", "--out", out.filePath("cli.txt")});
    ASSERT_EQ(r.status, 0) << r.err.toStdString();
    // Cuts the text between "|2031-03-07|", the period's end, and the next '|': the moment of
    // making, which differs between the two runs. 12 is that marker's length.
    auto withoutMoment = [](QByteArray bytes) {
        const qsizetype at = bytes.indexOf("|2031-03-07|") + 12;
        return bytes.remove(at, bytes.indexOf('|', at) - at);
    };
    const QByteArray written = readAll(out.filePath("janela.txt"));
    // 20, the number of punches SetUp inserted.
    EXPECT_EQ(written.count("\r\n05|1|"), 20);
    EXPECT_EQ(withoutMoment(written), withoutMoment(readAll(out.filePath("cli.txt"))));

    prompter.calls.clear();
    // Without a CNPJ the window refuses before asking for a path, so one error is the only call.
    child<QComboBox>(w, "ComboBox1")->setCurrentText("Beta"); // no CNPJ
    exportar->click();
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, Kind::Error);
    EXPECT_TRUE(prompter.calls[0].text.contains("não tem um CNPJ válido"));
    EXPECT_TRUE(exportar->isEnabled());
    EXPECT_TRUE(prompter.failures.empty());
}

} // namespace
