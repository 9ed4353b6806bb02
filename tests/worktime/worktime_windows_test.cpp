// The working-time windows driven as the operator drives them, on a real
// database: "Horários de trabalho" keeps and assigns schedules, "Apuração de
// horas" shows calculateHours' figures and prints them, "Espelho de ponto"
// prints the signed statement.
#include "../app/gui_driver.h"
#include "../cli/run_keldoctl.h"
#include "db/data_module.h"
#include "db/database.h"
#include "registry/TfmListaUser.h"
#include "registry/registry_windows.h"
#include "test_support.h"
#include "ui/mask_edit.h"
#include "ui/navigator.h"
#include "ui/prompter.h"
#include "ui/report_preview.h"
#include "worktime/TfmApuracao.h"
#include "worktime/TfmEspelho.h"
#include "worktime/TfmHorarios.h"
#include "worktime/hours_report.h"
#include "worktime/period_closing.h"
#include "worktime/schedule_form.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSqlQuery>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::worktime;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

// Drives the working-time windows (TfmHorarios, TfmApuracao and TfmEspelho) over a fresh test
// database, with a ScriptedPrompter in place of every message box, question and text prompt. The
// fixtures build on each other: WorktimeWindows seeds one company and two employees, HoursWindow
// adds the ADM schedule, an assignment and a week of punches starting at kMonday, and
// ClosingWindow adds a lone Wednesday punch and the logged-in operator "bia". Most expected texts
// and figures are taken from the core calls (parsePairs, parseBands, removeSchedule,
// calculateHours) or from a keldoctl run, so the windows are checked to agree with them. PDFs are
// read back as text through pdftotext.
const QDate kMonday(2026, 3, 2);
// Two pairs of four hours each, so each weekday expects 08:00, and the five weekdays add up to the
// 40:00 expected in the totals.
const char* const kOffice = "08:00-12:00 13:00-17:00";

// A missing child is reported by its object name as a non-fatal failure, and the pointer is
// returned either way.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// The text a parser of the core refuses `text` with.
template <typename Parse> QString refusal(Parse&& parse) {
    // Only ScheduleError is caught, so any other exception ends the test. Accepted input gives
    // "(aceito)" rather than an empty string, so it can never match a window's error text by
    // accident.
    try {
        parse();
    } catch (const ScheduleError& e) {
        return e.text();
    }
    return QStringLiteral("(aceito)");
}

// The text of a PDF as a reader finds it, pages split at form feeds.
QStringList pdfPages(const QString& file) {
    QProcess p;
    // "-layout" keeps the columns of each printed line on one text line, and "-" sends the text to
    // standard output.
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), file, QStringLiteral("-")});
    // A timeout of 30 seconds, a non-zero exit or a missing pdftotext all give an empty list,
    // which the callers' size checks then report.
    if (!p.waitForFinished(30000) || p.exitCode() != 0)
        return {};
    QStringList pages = QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\f'));
    // pdftotext ends the last page with a form feed, so "p1\fp2\f" splits into "p1", "p2" and "";
    // the empty tail is dropped, leaving two pages.
    if (!pages.isEmpty() && pages.last().trimmed().isEmpty())
        pages.removeLast();
    return pages;
}

// Returns the first line whose trimmed text starts with `start`. simplified() collapses the layout
// padding to single spaces, so expected lines are written with one space between cells and no
// trace of empty cells. Returns an empty string when no line matches.
QString lineWith(const QString& page, const QString& start) {
    for (const QString& l : page.split(QLatin1Char('\n')))
        if (l.trimmed().startsWith(start))
            return l.simplified();
    return {};
}

// Builds the schedule from the core parsers rather than through the form, so comparing it with
// loadSchedule checks what the window stored. Week indices 0 to 4 get kOffice and the other days
// keep their defaults. The bands default to "*:50".
Schedule office(const char* code, const char* bands = "*:50") {
    Schedule s;
    s.codigo = QString::fromLatin1(code);
    s.descricao = QStringLiteral("Escritório");
    for (size_t i = 0; i < 5; ++i)
        s.week[i] = parsePairs(QString::fromLatin1(kOffice));
    s.workdayBands = parseBands(QString::fromLatin1(bands));
    return s;
}

// A two-day cycle, a 12-hour day followed by a rest day ("-"). Its two days are why the assignment
// test refuses any position outside 1 to 2.
Schedule scale12x36() {
    Schedule s;
    s.codigo = QStringLiteral("12X36");
    s.kind = ScheduleKind::Cycle;
    s.cycle = parseCycle(QStringLiteral("07:00-19:00|-"));
    return s;
}

class WorktimeWindows : public ::testing::Test {
protected:
    // The employees are inserted before tbFuncs is opened, so the search dialog's list includes
    // both Ana and Bruno.
    WorktimeWindows() {
        tdb->exec("INSERT INTO empresa (codigo, nome, Cgc, Endereco, Cidade) VALUES "
                  "(1, 'Alfa Ltda', '11.222.333/0001-44', 'Rua A, 1', 'Recife')");
        tdb->exec("insert into funciona (matricula, nome, codigo, empresa) values "
                  "('0042', 'Ana', '1', 1), ('0099', 'Bruno', '2', 1)");
        dm.tbFuncs->open();
    }
    // Each test must leave the prompter with no recorded failures and with every queued answer
    // used, so an answer queued for a question that never came fails the test.
    ~WorktimeWindows() override {
        EXPECT_TRUE(prompter.failures.empty());
        EXPECT_TRUE(prompter.answers.empty());
    }
    // The table name is pasted into the SQL; it only ever receives literal names from the tests.
    int stored(const char* table) {
        return tdb->scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table)))
            .toInt();
    }
    // Picks the employee in the search dialog the "..." button opens.
    void choose(QWidget& w, const char* name) {
        // The handler is registered before the click because the click opens the search dialog as
        // a modal. The handler returns false for any other modal. done() checks that it ran.
        keldo::testing::ModalDriver driver;
        driver.then([name](QWidget* modal) {
            auto* s = qobject_cast<registry::TfmListaUser*>(modal);
            if (!s)
                return false;
            auto* edit = s->findChild<QLineEdit*>("Edit1");
            // Typing the name and pressing Return picks the matching employee and closes the
            // dialog.
            QTest::keyClicks(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        });
        child<QPushButton>(w, "Button1")->click();
        EXPECT_TRUE(driver.done());
    }
    void type(QWidget& w, const char* name, const QString& text) {
        auto* e = child<QLineEdit>(w, name);
        // setText alone does not emit textEdited, since only user edits do; emitting it by hand
        // lets the window react as it would to typing, which the tests see through isModified().
        e->setText(text);
        emit e->textEdited(text);
    }
    void punch(const char* m, const QDate& d, const QStringList& times) {
        // One registro row per time, in the order given; the strings use the "HH:mm" format.
        for (const QString& t : times)
            tdb->exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
                      {QString::fromLatin1(m), d, QTime::fromString(t, "HH:mm")});
    }
    QStringList texts(Kind kind) const { return prompter.texts(kind); }

    // Members are initialised in declaration order: the bound data module needs tdb, and dm refers
    // into bound.
    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
    ui::ScriptedPrompter prompter;
};

// A schedule typed in the form is refused with the parser's own message and
// nothing is stored; a valid one is stored as keldoctl would store it; a new
// code never replaces another schedule.
TEST_F(WorktimeWindows, ScheduleFormRefusesWhatTheParsersRefuseAndStoresTheRest) {
    // With nothing stored, the window opens on a new schedule whose code can still be edited.
    TfmHorarios w(dm);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Horários de trabalho"));
    EXPECT_TRUE(w.currentCode().isEmpty()); // no schedule yet: a new one
    EXPECT_FALSE(child<QLineEdit>(w, "edCodigo")->isReadOnly());
    // Leaves the form valid. Each case below refills it and then spoils a single field, so exactly
    // one error is expected per click.
    const auto fill = [&] {
        type(w, "edCodigo", "ADM");
        type(w, "edDescricao", QString::fromUtf8("Escritório"));
        for (const char* day : {"edSegunda", "edTerca", "edQuarta", "edQuinta", "edSexta"})
            type(w, day, QString::fromLatin1(kOffice));
        for (const char* day : {"edSabado", "edDomingo"})
            type(w, day, QString());
        type(w, "edTolMarcacao", "5");
        type(w, "edTolDia", "10");
        type(w, "edFaixasUtil", "120:50,*:70");
        type(w, "edFaixasDescanso", "*:100");
        type(w, "edFaixasFeriado", "*:100");
        type(w, "edBancoMeses", "0");
    };
    // For the day and band fields the expected text is whatever the core parser throws, so the
    // form must pass the parser's message on unchanged. The other fields have the form's own range
    // and number checks.
    const struct {
        const char* field;
        const char* text;
        QString expected;
    } cases[] = {
        {"edTerca", "08:00-12", refusal([] { parsePairs("08:00-12"); })},
        {"edQuarta", "08:00-12:00 11:00-17:00",
         refusal([] { parsePairs("08:00-12:00 11:00-17:00"); })},
        {"edFaixasUtil", "120:40,*:50", refusal([] { parseBands("120:40,*:50"); })},
        {"edFaixasFeriado", "60:100", refusal([] { parseBands("60:100"); })},
        {"edTolMarcacao", "61",
         QString::fromUtf8("Tolerância por marcação fora de 0 a 60 minutos.")},
        {"edTolDia", "dez", QString::fromUtf8("Tolerância diária: informe um número inteiro.")},
        {"edBancoMeses", "13",
         QString::fromUtf8("Banco de horas: período de 1 a 12 meses (0 sem banco).")},
        {"edCodigo", "", QString::fromUtf8("Código do horário: de 1 a 30 caracteres.")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.field);
        fill();
        type(w, c.field, QString::fromUtf8(c.text));
        // Clearing the recorded calls makes texts() report only this click.
        prompter.calls.clear();
        child<QPushButton>(w, "btGrava")->click();
        // A refused store shows one error, writes no row, keeps the form marked as modified and
        // puts the focus on the offending field.
        EXPECT_EQ(texts(Kind::Error), QStringList{c.expected});
        EXPECT_EQ(stored("keldo_horario"), 0);
        EXPECT_TRUE(w.isModified());
        EXPECT_EQ(w.focusWidget(), child<QWidget>(w, c.field));
    }
    // A week without a working day.
    fill();
    // Every weekday set to "-" with the weekend already empty leaves a week with no working day at
    // all.
    for (const char* day : {"edSegunda", "edTerca", "edQuarta", "edQuinta", "edSexta"})
        type(w, day, "-");
    prompter.calls.clear();
    child<QPushButton>(w, "btGrava")->click();
    EXPECT_EQ(texts(Kind::Error),
              QStringList{QString::fromUtf8("O horário semanal não tem nenhum dia de trabalho.")});
    EXPECT_EQ(stored("keldo_horario"), 0);

    fill();
    prompter.calls.clear();
    child<QPushButton>(w, "btGrava")->click();
    // A valid store raises no prompt. The stored schedule must equal the core-built one, and
    // afterwards the code becomes read-only.
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_EQ(loadSchedule(tdb.db(), "ADM"), std::optional(office("ADM", "120:50,*:70")));
    EXPECT_EQ(w.currentCode(), "ADM");
    EXPECT_FALSE(w.isModified());
    EXPECT_TRUE(child<QLineEdit>(w, "edCodigo")->isReadOnly());

    // A new schedule under a code in use: refused, the stored one untouched.
    child<QPushButton>(w, "btInclui")->click();
    fill();
    type(w, "edSegunda", "09:00-18:00");
    child<QPushButton>(w, "btGrava")->click();
    EXPECT_EQ(texts(Kind::Error),
              QStringList{QString::fromUtf8("Já existe um horário com o código \"ADM\".")});
    EXPECT_EQ(loadSchedule(tdb.db(), "ADM"), std::optional(office("ADM", "120:50,*:70")));

    // A cycle: its days in the table, "-" a rest day.
    type(w, "edCodigo", "12X36");
    type(w, "edDescricao", "");
    child<QRadioButton>(w, "rbEscala")->setChecked(true);
    // Setting two days gives a two-row table. Only row 0 is typed; row 1 is expected to start as
    // "-", a rest day.
    child<QSpinBox>(w, "edDiasEscala")->setValue(2);
    auto* days = child<QTableWidget>(w, "grEscala");
    ASSERT_EQ(days->rowCount(), 2);
    days->item(0, 0)->setText("07:00-19:00");
    EXPECT_EQ(days->item(1, 0)->text(), "-");
    type(w, "edFaixasUtil", "*:50");
    prompter.calls.clear();
    child<QPushButton>(w, "btGrava")->click();
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_EQ(loadSchedule(tdb.db(), "12X36"), std::optional(scale12x36()));
    // The list now holds ADM and 12X36.
    EXPECT_EQ(child<QListWidget>(w, "lbHorarios")->count(), 2);
}

// Choosing another schedule, including one or closing with changes pending
// asks first; Yes stores them, No drops them, a refused store keeps the
// operator on the form.
TEST_F(WorktimeWindows, PendingChangesAreOfferedBeforeLeavingTheSchedule) {
    saveSchedule(tdb.db(), office("ADM"));
    saveSchedule(tdb.db(), scale12x36());
    TfmHorarios w(dm);
    auto* list = child<QListWidget>(w, "lbHorarios");
    ASSERT_EQ(list->count(), 2);
    // The list is in code order: "12X36" sorts before "ADM", so the window opens on row 0, 12X36.
    EXPECT_EQ(w.currentCode(), "12X36"); // code order
    type(w, "edDescricao", "Plantão");
    // The description is edited and Yes is queued, so moving to row 1 asks the not-saved question,
    // stores "Plantão" into 12X36 and then loads ADM.
    prompter.answers.push_back(ui::Answer::Yes);
    list->setCurrentRow(1);
    EXPECT_EQ(texts(Kind::Confirm), QStringList{QString::fromUtf8(registry::kNotSavedQuestion)});
    EXPECT_EQ(loadSchedule(tdb.db(), "12X36")->descricao, QString::fromUtf8("Plantão"));
    EXPECT_EQ(w.currentCode(), "ADM");
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), "ADM");
    EXPECT_EQ(child<QLineEdit>(w, "edSegunda")->text(), QString::fromLatin1(kOffice));

    // Yes, but the store is refused: the form stays on ADM with its text.
    type(w, "edSegunda", "8-12");
    prompter.calls.clear();
    prompter.answers.push_back(ui::Answer::Yes);
    list->setCurrentRow(0);
    EXPECT_EQ(texts(Kind::Error).size(), 1);
    EXPECT_EQ(w.currentCode(), "ADM");
    EXPECT_EQ(list->currentItem()->data(Qt::UserRole).toString(), "ADM");
    EXPECT_EQ(child<QLineEdit>(w, "edSegunda")->text(), "8-12");

    // No: dropped, and the window closes.
    prompter.answers.push_back(ui::Answer::No);
    child<QPushButton>(w, "btRetorna")->click();
    EXPECT_EQ(loadSchedule(tdb.db(), "ADM"), std::optional(office("ADM")));
    EXPECT_EQ(w.result(), QDialog::Rejected);
}

// "&Exclui" asks first, refuses a schedule an employee follows with the
// core's message, and removes one nobody follows.
TEST_F(WorktimeWindows, DeleteAsksAndRefusesAScheduleInUse) {
    saveSchedule(tdb.db(), office("ADM"));
    saveSchedule(tdb.db(), scale12x36());
    // An assignment holds the employee, the code, the start date and the position in the cycle;
    // here Ana follows ADM.
    assignSchedule(tdb.db(), {"0042", "ADM", kMonday, 1});
    TfmHorarios w(dm);
    auto* list = child<QListWidget>(w, "lbHorarios");
    // Row 1 is ADM because of code order.
    list->setCurrentRow(1); // ADM
    prompter.answers.push_back(ui::Answer::Ok);
    child<QPushButton>(w, "btExclui")->click();
    EXPECT_EQ(texts(Kind::Confirm), QStringList{ui::kDeleteQuestion});
    // The expected text comes from calling removeSchedule on the same schedule, which is in use.
    // It throws instead of deleting, which the unchanged count of 2 confirms.
    EXPECT_EQ(texts(Kind::Error), QStringList{refusal([&] { removeSchedule(tdb.db(), "ADM"); })});
    EXPECT_EQ(stored("keldo_horario"), 2);

    list->setCurrentRow(0); // 12X36
    // Cancel leaves the schedule in place. The following Ok removes 12X36, the list shrinks to one
    // entry and ADM becomes current.
    prompter.answers.push_back(ui::Answer::Cancel);
    child<QPushButton>(w, "btExclui")->click();
    EXPECT_EQ(stored("keldo_horario"), 2);
    prompter.answers.push_back(ui::Answer::Ok);
    child<QPushButton>(w, "btExclui")->click();
    EXPECT_FALSE(loadSchedule(tdb.db(), "12X36"));
    EXPECT_EQ(list->count(), 1);
    EXPECT_EQ(w.currentCode(), "ADM");
}

// The employee comes from the search dialog; his history is listed, a line
// is added with a date and a position, replaced only after a question, and
// removed.
TEST_F(WorktimeWindows, AssignThroughTheSearchDialog) {
    saveSchedule(tdb.db(), office("ADM"));
    saveSchedule(tdb.db(), scale12x36());
    TfmHorarios w(dm);
    auto* atribui = child<QPushButton>(w, "btAtribui");
    // Assigning before an employee is chosen only informs the operator.
    atribui->click();
    EXPECT_EQ(texts(Kind::Information), QStringList{"Selecione um colaborador!"});
    // Bruno has no assignments, so his history starts empty.
    choose(w, "Bruno");
    EXPECT_EQ(w.matricula(), "0099");
    EXPECT_EQ(child<QLineEdit>(w, "edFuncionario")->text(), "0099 - Bruno");
    auto* history = child<QTableWidget>(w, "grHistorico");
    EXPECT_EQ(history->rowCount(), 0);

    auto* schedule = child<QComboBox>(w, "cbHorario");
    auto* position = child<QLineEdit>(w, "edPosicao");
    auto* from = child<ui::MaskEdit>(w, "edVigencia");
    schedule->setCurrentIndex(schedule->findData("ADM"));
    // The position field is enabled only while a cycle schedule is selected.
    EXPECT_FALSE(position->isEnabled()); // a weekly schedule has none
    schedule->setCurrentIndex(schedule->findData("12X36"));
    EXPECT_TRUE(position->isEnabled());
    const struct {
        const char* from;
        const char* position;
        QString error;
    } refused[] = {
        {"31/02/2026", "1", QString::fromUtf8("'31/02/2026' não é uma data válida.")},
        {"01/03/2026", "3", QString::fromUtf8("Posição na escala fora de 1 a 2.")},
        {"01/03/2026", "x", QString::fromUtf8("Posição na escala: informe um número inteiro.")},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.position);
        from->setText(c.from);
        position->setText(c.position);
        prompter.calls.clear();
        atribui->click();
        EXPECT_EQ(texts(Kind::Error), QStringList{c.error});
        EXPECT_EQ(stored("keldo_horario_funcionario"), 0);
    }
    // 12X36 is assigned at position 2 from the first date. ADM follows from the later date with
    // the position field disabled, and the expected list shows it stored with position 1.
    from->setText("01/03/2026");
    position->setText("2");
    prompter.calls.clear();
    atribui->click();
    EXPECT_TRUE(prompter.calls.empty());
    schedule->setCurrentIndex(schedule->findData("ADM"));
    from->setText("01/04/2026");
    atribui->click();
    EXPECT_EQ(loadAssignments(tdb.db(), "0099"),
              QList<Assignment>({{"0099", "12X36", QDate(2026, 3, 1), 2},
                                 {"0099", "ADM", QDate(2026, 4, 1), 1}}));
    // The history is in date order, with the date, code and position in columns 0 to 2.
    ASSERT_EQ(history->rowCount(), 2);
    EXPECT_EQ(history->item(0, 0)->text(), "01/03/2026");
    EXPECT_EQ(history->item(0, 1)->text(), "12X36");
    EXPECT_EQ(history->item(0, 2)->text(), "2");

    // The same date again: only after Yes.
    schedule->setCurrentIndex(schedule->findData("12X36"));
    position->setText("1");
    prompter.answers.push_back(ui::Answer::No);
    atribui->click();
    EXPECT_EQ(texts(Kind::Confirm).size(), 1);
    EXPECT_EQ(loadAssignments(tdb.db(), "0099").last().codigo, "ADM");

    // Removing the selected 12X36 line leaves only ADM, and Ana's history stays empty.
    history->setCurrentCell(0, 0);
    prompter.answers.push_back(ui::Answer::Ok);
    child<QPushButton>(w, "btRemove")->click();
    EXPECT_EQ(loadAssignments(tdb.db(), "0099"),
              QList<Assignment>({{"0099", "ADM", QDate(2026, 4, 1), 1}}));
    EXPECT_EQ(history->rowCount(), 1);
    EXPECT_TRUE(loadAssignments(tdb.db(), "0042").isEmpty());
}

// Ana follows ADM (overtime 120:50,*:70) from the week's Sunday; Bruno has
// no schedule. Monday within tolerance, Tuesday 3:30 over, Wednesday
// absent, Thursday 20 minutes late, Friday an odd punch, Saturday worked.
class HoursWindow : public WorktimeWindows {
protected:
    // The assignment starts the day before kMonday, so the whole week is covered. Ana has no
    // punches on Wednesday (offset 2). Bruno works 09:00 to 18:00 on Monday without any schedule.
    HoursWindow() {
        saveSchedule(tdb.db(), office("ADM", "120:50,*:70"));
        assignSchedule(tdb.db(), {"0042", "ADM", kMonday.addDays(-1), 1});
        punch("0042", kMonday, {"07:58", "12:00", "13:00", "17:02"});
        punch("0042", kMonday.addDays(1), {"08:00", "12:00", "13:00", "20:30"});
        punch("0042", kMonday.addDays(3), {"08:20", "12:00", "13:00", "17:00"});
        punch("0042", kMonday.addDays(4), {"08:00", "12:00", "13:00"});
        punch("0042", kMonday.addDays(5), {"08:00", "12:00"});
        punch("0099", kMonday, {"09:00", "18:00"});
    }
    void period(QWidget& w, const char* from, const char* to) {
        // Both fields take "dd/MM/yyyy" text; an empty string leaves a field incomplete.
        child<ui::MaskEdit>(w, "edInicio")->setText(from);
        child<ui::MaskEdit>(w, "edFim")->setText(to);
    }
    // The grid's text of a row, cell by cell.
    QStringList row(TfmApuracao& w, int r) {
        const QAbstractItemModel* m = child<QTableView>(w, "grDias")->model();
        QStringList out;
        for (int c = 0; c < m->columnCount(); ++c)
            out << m->index(r, c).data().toString();
        return out;
    }
    QString totalLabel(TfmApuracao& w, const char* name) {
        auto* l = w.findChild<QLabel*>(QString::fromLatin1(name));
        // A missing label gives "(sem name)" rather than a null pointer, so it shows up as a
        // mismatch naming the label.
        return l ? l->text() : QStringLiteral("(sem %1)").arg(QLatin1String(name));
    }
};

TEST_F(HoursWindow, GridAndTotalsAreTheCalculation) {
    TfmApuracao w(dm);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Apuração de horas"));
    // The start field defaults to 30 days before today.
    EXPECT_EQ(child<ui::MaskEdit>(w, "edInicio")->text(),
              QDate::currentDate().addDays(-30).toString("dd/MM/yyyy"));
    choose(w, "Ana");
    EXPECT_EQ(w.matricula(), "0042");
    period(w, "02/03/2026", "07/03/2026");
    child<QPushButton>(w, "btApurar")->click();
    EXPECT_TRUE(prompter.calls.empty());

    QList<EmployeeHours> calculated;
    // calculateHours is run directly on the same employee and range; its callback receives one
    // EmployeeHours per employee. The window's grid must show, cell by cell, what
    // hoursColumns({50, 70, 100}) renders for these days.
    calculateHours(tdb.db(), {"0042", kMonday, kMonday.addDays(5), {}, {}},
                   [&](const EmployeeHours& e) { calculated << e; });
    ASSERT_EQ(calculated.size(), 1);
    const QList<HoursColumn> cols = hoursColumns({50, 70, 100});
    auto* grid = child<QTableView>(w, "grDias");
    ASSERT_EQ(grid->model()->rowCount(), 6);
    ASSERT_EQ(grid->model()->columnCount(), cols.size());
    for (int r = 0; r < 6; ++r) {
        QStringList expected;
        for (const HoursColumn& c : cols)
            expected << c.dayCell(calculated[0].days[r]);
        EXPECT_EQ(row(w, r), expected) << r;
    }
    // Data, Dia, Marcações, Previsto, Trabalhado, Noturno, 50 %, 70 %, 100 %,
    // Atraso, Falta, Abono, Banco, Saldo, Ocorrências: the figures by hand.
    EXPECT_EQ(row(w, 1), QStringList({"03/03/2026", "Terça", "08:00 12:00 13:00 20:30", "08:00",
                                      "11:30", "", "02:00", "01:30", "", "", "", "", "", "", ""}));
    // Wednesday has no punches, so the whole 08:00 is Falta.
    EXPECT_EQ(row(w, 2), QStringList({"04/03/2026", "Quarta", "", "08:00", "", "", "", "", "", "",
                                      "08:00", "", "", "", ""}));
    // Thursday: 08:20 to 12:00 is 3:40, plus 4:00 is 7:40, with 00:20 of Atraso.
    EXPECT_EQ(row(w, 3).mid(3),
              QStringList({"08:00", "07:40", "", "", "", "", "00:20", "", "", "", "", ""}));
    // Friday's three punches close only the morning pair: 4:00 is counted, the missing 04:00 goes
    // to Atraso, and the day is marked IMPAR.
    EXPECT_EQ(row(w, 4).mid(9), QStringList({"04:00", "", "", "", "", "IMPAR"}));
    // Saturday has no expected hours, so its 4:00 worked goes to the 100 % column.
    EXPECT_EQ(row(w, 5).mid(1, 8), QStringList({QString::fromUtf8("Sábado"), "08:00 12:00", "",
                                                "04:00", "", "", "", "04:00"}));

    EXPECT_EQ(child<QGroupBox>(w, "gbTotais")->title(), "Totais de 0042 - Ana");
    const struct {
        const char* label;
        const char* text;
    } totals[] = {{"lbDias", "6"},
                  {"lbTotPrevisto", "40:00"},
                  {"lbTotTrabalhado", "35:14"},
                  {"lbTotExtra50", "02:00"},
                  {"lbTotExtra70", "01:30"},
                  {"lbTotExtra100", "04:00"},
                  {"lbTotAtraso", "04:20"},
                  {"lbTotFalta", "08:00"},
                  {"lbTotSaldo", "00:00"},
                  {"lbTotOcorrencias", "IMPAR 1"}};
    for (const auto& t : totals)
        EXPECT_EQ(totalLabel(w, t.label), QString::fromLatin1(t.text)) << t.label;
    EXPECT_EQ(totalLabel(w, "lbTotTrabalhado"), formatMinutes(calculated[0].totals.trabalhado));
    // Selecting a day shows the schedule in force on that day.
    grid->selectRow(0);
    EXPECT_EQ(child<QLabel>(w, "lbHorarioDia")->text(),
              QString::fromUtf8("Horário ADM: 08:00 12:00 13:00 17:00"));

    // Without an employee (double click clears): each employee under his
    // name, his totals after his days, the totals below follow the row.
    QTest::mouseDClick(child<QLineEdit>(w, "edFuncionario"), Qt::LeftButton);
    EXPECT_TRUE(w.matricula().isEmpty());
    child<QPushButton>(w, "btApurar")->click();
    ASSERT_EQ(grid->model()->rowCount(), 16);
    EXPECT_EQ(row(w, 0).first(), "0042 - Ana");
    EXPECT_EQ(row(w, 7).mid(0, 5), QStringList({"Total", "6 dias", "", "40:00", "35:14"}));
    EXPECT_EQ(row(w, 8).first(), "0099 - Bruno");
    EXPECT_EQ(row(w, 9).mid(3, 3), QStringList({"", "09:00", ""}));
    EXPECT_EQ(row(w, 9).last(), "INTRAJORNADA,SEM_HORARIO"); // nine hours without a break
    // Selecting one of Bruno's rows switches the totals box and the day label to him.
    grid->selectRow(9);
    EXPECT_EQ(child<QGroupBox>(w, "gbTotais")->title(), "Totais de 0099 - Bruno");
    EXPECT_EQ(child<QLabel>(w, "lbHorarioDia")->text(),
              QString::fromUtf8("Sem horário em vigor neste dia."));
}

// Each check stops "&Apurar" and "&Relatório" with its message.
TEST_F(HoursWindow, PeriodIsCheckedFirst) {
    QTemporaryDir out;
    // The previewer writes to the given file and counts previews. Here that count must stay 0.
    ui::PdfPreviewer previewer(out.filePath("nunca.pdf"));
    TfmApuracao w(dm);
    const struct {
        const char* from;
        const char* to;
        const char* text;
    } cases[] = {
        {"", "07/03/2026", "Período inicial incompleto!"},
        {"02/03/2026", "", "Período final incompleto!"},
        {"31/02/2026", "07/03/2026", "'31/02/2026' não é uma data válida."},
        {"07/03/2026", "02/03/2026", "Período inicial superior ao final!"},
    };
    // Both buttons run the same checks in the same order: empty start, empty end, invalid date,
    // reversed period. Each stops with one error and leaves the grid empty.
    for (const char* button : {"btApurar", "SpeedButton1"})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.text);
            period(w, c.from, c.to);
            prompter.calls.clear();
            child<QPushButton>(w, button)->click();
            EXPECT_EQ(texts(Kind::Error), QStringList{QString::fromUtf8(c.text)});
            EXPECT_EQ(child<QTableView>(w, "grDias")->model()->rowCount(), 0);
        }
    EXPECT_EQ(previewer.previews, 0);
}

// "&Relatório" previews the statement; its PDF shows the figures of the
// grid, and keldoctl report hours writes the same lines.
TEST_F(HoursWindow, StatementShowsTheFigures) {
    QTemporaryDir out;
    ui::PdfPreviewer previewer(out.filePath("janela.pdf"));
    TfmApuracao w(dm);
    choose(w, "Ana");
    period(w, "02/03/2026", "07/03/2026");
    child<QPushButton>(w, "SpeedButton1")->click();
    EXPECT_TRUE(prompter.calls.empty());
    ASSERT_EQ(previewer.previews, 1);
    EXPECT_EQ(previewer.pages, 1);
    const QStringList pages = pdfPages(previewer.fileName);
    ASSERT_EQ(pages.size(), 1);
    const QString page = pages[0];
    // simplified() collapses the spaced letters of the title into single spaces.
    EXPECT_TRUE(page.simplified().contains(
        QString::fromUtf8("A P U R A Ç Ã O D E H O R A S - Período: 02/03/2026 à 07/03/2026")))
        << page.toStdString();
    EXPECT_EQ(lineWith(page, "Nome:"), "Nome: Ana Empresa: Alfa Ltda");
    EXPECT_EQ(lineWith(page, "Horário:"), QString::fromUtf8("Horário: ADM Endereço: Rua A, 1"));
    // Only filled cells survive simplified(): Monday's punches, 08:00 expected and 08:04 worked.
    // The four extra minutes give no overtime.
    EXPECT_EQ(lineWith(page, "02/03/2026"),
              QString::fromUtf8("02/03/2026 Segunda 07:58 12:00 13:00 17:02 08:00 08:04"));
    EXPECT_EQ(
        lineWith(page, "03/03/2026"),
        QString::fromUtf8("03/03/2026 Terça 08:00 12:00 13:00 20:30 08:00 11:30 02:00 01:30"));
    EXPECT_EQ(lineWith(page, "06/03/2026"),
              QString::fromUtf8("06/03/2026 Sexta 08:00 12:00 13:00 08:00 04:00 04:00 IMPAR"));
    // The Total line prints every total, zeros included, followed by the occurrence count.
    EXPECT_EQ(
        lineWith(page, "Total"),
        "Total 6 dias 40:00 35:14 00:00 02:00 01:30 04:00 04:20 08:00 00:00 00:00 00:00 IMPAR 1");
    EXPECT_TRUE(page.contains(QStringLiteral("Assinatura")));

    tdb.writeAlias();
    const QString file = out.filePath("keldoctl.pdf");
    // keldoctl runs as a separate process on the same database. Each day line and the Total line
    // of its PDF must match the window's.
    const auto r = keldo::testing::keldoctl({"report", "hours", "--employee", "0042", "--from",
                                             "02/03/2026", "--to", "07/03/2026", "--pdf", file});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    const QString cli = pdfPages(file).value(0);
    for (const char* start : {"02/03/2026", "03/03/2026", "04/03/2026", "05/03/2026", "06/03/2026",
                              "07/03/2026", "Total"})
        EXPECT_EQ(lineWith(cli, start), lineWith(page, start)) << start;
}

TEST_F(HoursWindow, KeldoctlRefusesBadInput) {
    tdb.writeAlias();
    QTemporaryDir out;
    const QString file = out.filePath("h.pdf");
    const struct {
        QStringList args;
        const char* error;
    } cases[] = {
        {{"--employee", "9999", "--from", "02/03/2026", "--to", "07/03/2026"},
         "Colaborador \"9999\" não cadastrado."},
        {{"--from", "07/03/2026", "--to", "02/03/2026"},
         "Período inválido: a data inicial é posterior à data final."},
        {{"--from", "31/02/2026", "--to", "07/03/2026"},
         "report: --from: '31/02/2026' não é uma data válida (DD/MM/AAAA)"},
        {{"--from", "02/03/2026", "--to", "07/03/2026", "--code", "01"},
         "report: --code não se aplica ao relatório hours"},
    };
    // Each bad input ends keldoctl with status 2, the message on standard error and no PDF
    // written.
    for (const auto& c : cases) {
        const auto r = keldo::testing::keldoctl(QStringList{"report", "hours"} + c.args +
                                                QStringList{"--pdf", file});
        EXPECT_EQ(r.status, 2) << c.error;
        EXPECT_EQ(r.err.trimmed(), QString::fromUtf8(c.error));
        EXPECT_FALSE(QFile::exists(file)) << c.error;
    }
}

// The closing of the month from the hours window, as operator "bia": the
// odd Friday can be completed with the scheduled exit; a lone punch on the
// absent Wednesday matches nothing and is only listed.
class ClosingWindow : public HoursWindow {
protected:
    ClosingWindow() {
        // The lone 10:00 punch makes Wednesday odd as well. The session login "bia" is the name
        // the audit rows are expected to carry.
        punch("0042", kMonday.addDays(2), {"10:00"});
        tdb->exec("insert into permisso (Login, Senha, Senhadeacesso) values ('bia', 'x', 1)");
        dm.session().login = "bia";
    }
    QStringList times(const QDate& day) {
        QStringList out;
        QSqlQuery q = tdb->exec(
            "select hora from registro where matricula = '0042' and data = ? order by hora", {day});
        while (q.next())
            out << tdb->dialect()
                       .fromEngine(q.value(0), db::FieldType::Time)
                       .toTime()
                       .toString("HH:mm");
        return out;
    }
    // operador, dia, antes, depois, motivo of each audit row of a table.
    QStringList audit(const char* table) {
        QStringList out;
        // Ordering by momento and then operacao gives a stable row order when several changes
        // share a moment.
        QSqlQuery q = tdb->exec("select operador, dia, antes, depois, motivo from keldo_auditoria "
                                "where tabela = ? order by momento, operacao",
                                {QString::fromLatin1(table)});
        while (q.next())
            out << QStringList{q.value(0).toString(),
                               tdb->dialect()
                                   .fromEngine(q.value(1), db::FieldType::Date)
                                   .toDate()
                                   .toString("dd/MM/yyyy"),
                               q.value(2).toString(), q.value(3).toString(), q.value(4).toString()}
                       .join('|');
        return out;
    }
    // Friday is completed with 17:00, the scheduled last exit. Wednesday's single punch matches
    // none of its four expected marks, so it is only listed.
    const QString fridayLine = "0042 06/03/2026 08:00 12:00 13:00 -> inclui 17:00";
    const QString wednesdayLine =
        QString::fromUtf8("0042 04/03/2026 10:00 (1 batidas para 4 marcações previstas)");
};

// With nobody chosen every employee's odd days are treated: what would be
// done is shown first, cancelling the reason writes nothing, and the
// completed day carries the reason in its audit row and leaves the grid.
TEST_F(ClosingWindow, OddDaysCompletedWithTheReasonAndTheOthersListed) {
    TfmApuracao w(dm);
    period(w, "02/03/2026", "07/03/2026");
    // Answers and typed texts are used up across the two clicks: the first click gets Yes and then
    // a cancelled reason (nullopt), which writes nothing; the second gets Yes and the reason.
    prompter.answers = {ui::Answer::Yes, ui::Answer::Yes};
    prompter.typed = {std::nullopt, QString::fromUtf8("Esqueceu de registrar a saída")};
    child<QPushButton>(w, "btImpares")->click();
    EXPECT_EQ(times(kMonday.addDays(4)), QStringList({"08:00", "12:00", "13:00"}));
    EXPECT_EQ(stored("keldo_auditoria"), 0);

    prompter.calls.clear();
    // The second click confirms both days, asks for the reason, and reports one punch added on one
    // day, followed by the listed Wednesday.
    child<QPushButton>(w, "btImpares")->click();
    const QString confirm = texts(Kind::Confirm).value(0);
    EXPECT_TRUE(confirm.contains(fridayLine + "\n")) << confirm.toStdString();
    EXPECT_TRUE(confirm.contains(wednesdayLine)) << confirm.toStdString();
    EXPECT_EQ(texts(Kind::AskText), QStringList{QString::fromUtf8("Motivo da alteração:")});
    const QString told = texts(Kind::Information).value(0);
    EXPECT_TRUE(
        told.startsWith(QString::fromUtf8("1 batida(s) incluída(s) em 1 dia(s):\n") + fridayLine))
        << told.toStdString();
    EXPECT_TRUE(told.contains(wednesdayLine)) << told.toStdString();
    EXPECT_EQ(times(kMonday.addDays(4)), QStringList({"08:00", "12:00", "13:00", "17:00"}));
    EXPECT_EQ(times(kMonday.addDays(2)), QStringList{"10:00"});
    // The audit row has an empty before value and 17:00 after, carrying the typed reason.
    EXPECT_EQ(audit("registro"), QStringList{QString::fromUtf8(
                                     "bia|06/03/2026||17:00|Esqueceu de registrar a saída")});
    // Recalculated: Friday is no longer odd, Wednesday still is.
    EXPECT_EQ(row(w, 5).first(), "06/03/2026");
    EXPECT_EQ(row(w, 5).last(), "");
    EXPECT_EQ(row(w, 3).last(), "IMPAR");
}

// Closing for the chosen employee's company is refused while odd days
// remain, and done when the operator forces it; a closed day then refuses
// the completion before anything is asked or written.
TEST_F(ClosingWindow, ClosingListsOddDaysThenForced_ClosedDayRefusesCompletion) {
    TfmApuracao w(dm);
    choose(w, "Ana");
    period(w, "02/03/2026", "07/03/2026");
    // The first question is the closing itself. The second lists the two odd days; answering No
    // leaves nothing closed.
    prompter.answers = {ui::Answer::Yes, ui::Answer::No};
    child<QPushButton>(w, "btFechar")->click();
    ASSERT_EQ(texts(Kind::Confirm).size(), 2);
    EXPECT_EQ(texts(Kind::Confirm)[0],
              QString::fromUtf8("Fechar o período até 07/03/2026 para empresa 1?"));
    EXPECT_TRUE(texts(Kind::Confirm)[1].startsWith(QString::fromUtf8(
        "Há 2 dia(s) com batidas ímpares no período a fechar:\n0042 04/03/2026 10:00")))
        << texts(Kind::Confirm)[1].toStdString();
    EXPECT_EQ(stored("keldo_fechamento"), 0);

    prompter.calls.clear();
    // Answering Yes to both forces the closing. Its audit row carries the closing date, "empresa
    // 1", "até 07/03/2026" and an empty reason.
    prompter.answers = {ui::Answer::Yes, ui::Answer::Yes};
    child<QPushButton>(w, "btFechar")->click();
    EXPECT_EQ(texts(Kind::Information),
              QStringList{QString::fromUtf8("Período fechado até 07/03/2026 para empresa 1.")});
    EXPECT_EQ(stored("keldo_fechamento"), 1);
    EXPECT_EQ(audit("keldo_fechamento"),
              QStringList{"bia|07/03/2026|empresa 1|" + QString::fromUtf8("até 07/03/2026|")});

    prompter.calls.clear();
    // On a closed day, completion stops with a single error before any question or write. The only
    // audit row is still the closing's.
    child<QPushButton>(w, "btImpares")->click();
    EXPECT_EQ(texts(Kind::Error),
              QStringList{QString::fromUtf8("Período fechado até 07/03/2026.")});
    EXPECT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(times(kMonday.addDays(4)), QStringList({"08:00", "12:00", "13:00"}));
    EXPECT_EQ(stored("keldo_auditoria"), 1);
}

// Reopening needs the "Senhas de acesso" right; with it the period opens
// from its start, the reason kept, and the odd day can be completed again.
TEST_F(ClosingWindow, ReopeningNeedsTheRight) {
    // The period is closed up to 31/03/2026 by another operator, with no company, which the
    // messages below render as "todas as empresas".
    closeWorkPeriod(tdb.db(), {QDate(2026, 3, 31), std::nullopt, "ana", true, {}});
    TfmApuracao w(dm);
    period(w, "02/03/2026", "07/03/2026");
    // The test expects a refusal while bia's Senhadeacesso is 1 and success once it is set to 0.
    child<QPushButton>(w, "btReabrir")->click();
    EXPECT_EQ(texts(Kind::Error),
              QStringList{QString::fromUtf8("Reabrir um período fechado é permitido somente a "
                                            "operadores com o direito \"Senhas de acesso\".")});
    EXPECT_EQ(prompter.calls.size(), 1u);

    tdb->exec("update permisso set Senhadeacesso = 0 where Login = 'bia'");
    prompter.calls.clear();
    // Reopening starts from the start of the chosen period. Row 1 of the audit follows row 0, the
    // closing.
    prompter.answers = {ui::Answer::Yes};
    prompter.typed = {QStringLiteral("Atestado entregue depois do fechamento")};
    child<QPushButton>(w, "btReabrir")->click();
    EXPECT_EQ(texts(Kind::Confirm),
              QStringList{QString::fromUtf8("Reabrir o período a partir de 02/03/2026 para todas "
                                            "as empresas?")});
    EXPECT_EQ(texts(Kind::Information),
              QStringList{QString::fromUtf8(
                  "Período reaberto a partir de 02/03/2026 para todas as empresas.")});
    EXPECT_EQ(audit("keldo_fechamento").value(1),
              QString::fromUtf8("bia|02/03/2026|todas as empresas|a partir de "
                                "02/03/2026|Atestado entregue depois do fechamento"));

    // With the period open again, one Yes and one reason complete Friday with 17:00 and raise no
    // error.
    prompter.calls.clear();
    prompter.answers = {ui::Answer::Yes};
    prompter.typed = {QStringLiteral("Esqueceu")};
    child<QPushButton>(w, "btImpares")->click();
    EXPECT_TRUE(texts(Kind::Error).isEmpty()) << texts(Kind::Error).join('\n').toStdString();
    EXPECT_EQ(times(kMonday.addDays(4)), QStringList({"08:00", "12:00", "13:00", "17:00"}));
}

} // namespace

// "Espelho de ponto": the employee's statement previewed and saved; a company
// whose C.G.C. is no CNPJ and a reversed period are told, with no page.
TEST_F(HoursWindow, EspelhoPreviewsAndSavesTheStatement) {
    QTemporaryDir out;
    ui::PdfPreviewer previewer(out.filePath("espelho.pdf"));
    TfmEspelho w(dm);
    auto* empresa = child<QComboBox>(w, "cbEmpresa");
    // The seeded C.G.C. fails the CNPJ check, so the first preview stops with an error and no
    // page.
    EXPECT_EQ(empresa->currentText(), "1 - Alfa Ltda");
    period(w, "02/03/2026", "07/03/2026");
    child<QPushButton>(w, "btVisualizar")->click();
    ASSERT_EQ(texts(Kind::Error).size(), 1);
    EXPECT_TRUE(texts(Kind::Error)[0].contains(QString::fromUtf8("não tem um CNPJ válido")))
        << texts(Kind::Error)[0].toStdString();
    EXPECT_EQ(previewer.previews, 0);

    // With a C.G.C. the window accepts, choosing Ana disables the company box, and a reversed
    // period is still refused.
    tdb->exec("update empresa set Cgc = '12.345.678/0001-95' where codigo = 1");
    choose(w, "Ana");
    EXPECT_EQ(w.matricula(), "0042");
    EXPECT_FALSE(empresa->isEnabled());
    period(w, "07/03/2026", "02/03/2026");
    prompter.calls.clear();
    child<QPushButton>(w, "btVisualizar")->click();
    EXPECT_EQ(texts(Kind::Error),
              QStringList{QString::fromUtf8("Período inicial superior ao final!")});

    period(w, "02/03/2026", "07/03/2026");
    prompter.calls.clear();
    // A valid preview raises no prompt and prints the same Monday figures as the hours statement.
    child<QPushButton>(w, "btVisualizar")->click();
    EXPECT_TRUE(prompter.calls.empty());
    ASSERT_EQ(previewer.previews, 1);
    const QString page = pdfPages(previewer.fileName).value(0);
    EXPECT_EQ(lineWith(page, "Empregador:"), "Empregador: Alfa Ltda Colaborador: Ana");
    EXPECT_EQ(lineWith(page, "02/03/2026"),
              QString::fromUtf8("02/03/2026 Segunda 07:58 12:00 13:00 17:02 08:00 08:04"));

    const QString saved = out.filePath("ana.pdf");
    // The save path comes from the queued path. The message shows it with native separators and
    // the page count, and the saved PDF has the same Monday line as the preview.
    prompter.paths.push_back(saved);
    child<QPushButton>(w, "btPdf")->click();
    EXPECT_EQ(texts(Kind::Information),
              QStringList{QString::fromUtf8("Espelho de ponto gravado em %1 (1 página).")
                              .arg(QDir::toNativeSeparators(saved))});
    EXPECT_EQ(lineWith(pdfPages(saved).value(0), "02/03/2026"), lineWith(page, "02/03/2026"));
}
