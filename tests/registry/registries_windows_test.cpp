// The holiday, time band, band association, message and siren windows,
// driven as the operator drives them, on the data module's shared tables.
#include "../app/gui_driver.h"
#include "db/data_module.h"
#include "db/database.h"
#include "registry/TfmFaixaH.h"
#include "registry/TfmFeriados.h"
#include "registry/TfmGrupof.h"
#include "registry/TfmListaUser.h"
#include "registry/TfmMens.h"
#include "registry/TfmSirene.h"
#include "registry/messages.h"
#include "test_support.h"
#include "ui/data_controls.h"
#include "ui/data_grid.h"
#include "ui/mask_edit.h"
#include "ui/navigator.h"
#include "ui/prompter.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::registry;
using Kind = ui::ScriptedPrompter::Kind;
using ui::NavButton;

namespace {

// Finds a child widget by its object name and records a failure naming it when it is missing.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Shared fixture: the data module's messages to the operator go to the scripted prompter as
// information, so tests can read them from prompter.calls.
class Registries : public ::testing::Test {
protected:
    Registries() {
        dm.tellOperator = [this](const QString& text) { prompter.information(nullptr, text); };
    }
    // Every queued answer must have been asked for and the prompter must have recorded no
    // failures, so a test whose window skips an expected question fails here.
    ~Registries() override {
        EXPECT_TRUE(prompter.failures.empty());
        EXPECT_TRUE(prompter.answers.empty());
    }
    // count and text read the first value of a query on the test database.
    int count(const QString& sql, const QVariantList& params = {}) {
        return tdb->scalar(sql, params).toInt();
    }
    QString text(const QString& sql, const QVariantList& params = {}) {
        return tdb->scalar(sql, params).toString();
    }
    // The values are appended to the insert as written, so callers pass complete SQL tuples.
    void employees(const QString& values) {
        tdb->exec("insert into funciona (matricula, nome, codigo) values " + values);
    }

    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
    ui::ScriptedPrompter prompter;
};

// ---------------------------------------------------------------- holidays

class Holidays : public Registries {
protected:
    // The holiday window works on tbFeriados, so it is opened before the window is built.
    Holidays() { dm.tbFeriados->open(); }
    // "&Processar" for the year, answering the question.
    void process(TfmFeriados& w, const QString& year, ui::Answer answer) {
        child<ui::MaskEdit>(w, "edAno")->setText(year);
        prompter.answers.push_back(answer);
        child<QPushButton>(w, "btProcessar")->click();
    }
    // Counts the holidays dated anywhere in the given year.
    int holidays(int year) {
        return count("select count(*) from feriados where dia between ? and ?",
                     {QDate(year, 1, 1), QDate(year, 12, 31)});
    }
};

// Eight rows the first time, none the second; a date the operator filled
// keeps his description; other years stay as they were; the question names
// the year between double quotation marks.
TEST_F(Holidays, ProcessarAddsTheFixedHolidaysOfTheYearOnce) {
    // A 2025 date with the operator's own description and a 2023 holiday: the first checks that a
    // filled date keeps its text, the second that other years are left alone.
    tdb->exec("insert into feriados (dia, descricao) values (?, ?), (?, ?)",
              {QDate(2025, 11, 2), QString::fromUtf8("Finados da empresa"), QDate(2023, 2, 20),
               QStringLiteral("Carnaval")});
    TfmFeriados w(dm);
    EXPECT_EQ(w.windowTitle(), "Feriados");
    // The year field starts at the current year.
    EXPECT_EQ(child<ui::MaskEdit>(w, "edAno")->text(),
              QString::number(QDate::currentDate().year()));
    EXPECT_EQ(child<QWidget>(w, "edDia")->toolTip(), "Dia do feriado");

    process(w, "2024", ui::Answer::Yes);
    EXPECT_EQ(prompter.calls.back().text,
              QString::fromUtf8("Deseja gerar os feriados do ano de \"2024\"?"));
    EXPECT_EQ(holidays(2024), 8);
    EXPECT_EQ(text("select descricao from feriados where dia = ?", {QDate(2024, 9, 7)}),
              QString::fromUtf8("Independência"));
    // A second run for the same year finds the dates already there and still leaves eight.
    process(w, "2024", ui::Answer::Yes);
    EXPECT_EQ(holidays(2024), 8);

    process(w, "2025", ui::Answer::Yes);
    EXPECT_EQ(prompter.calls.back().text,
              QString::fromUtf8("Deseja gerar os feriados do ano de \"2025\"?"));
    EXPECT_EQ(holidays(2025), 8);
    // 2025 still has eight rows, and the date the operator filled keeps his description.
    EXPECT_EQ(text("select descricao from feriados where dia = ?", {QDate(2025, 11, 2)}),
              QString::fromUtf8("Finados da empresa"));
    EXPECT_EQ(holidays(2023), 1);
    EXPECT_EQ(holidays(2024), 8);
    // Two digits read as the desktop's short date format reads them.
    const int now = QDate::currentDate().year();
    // A year ten ahead and one forty back, each typed as its last two digits, must end up in the
    // year the short date format gives them.
    for (int year : {now + 10, now - 40}) {
        process(w, QString::number(year % 100), ui::Answer::Yes);
        EXPECT_EQ(holidays(year), 8) << year;
    }
    EXPECT_EQ(prompter.texts(Kind::Error), QStringList());
}

// No writes nothing; a year that forms no date stops at the first holiday
// with the conversion error, before anything is written.
TEST_F(Holidays, NoOrAYearThatFormsNoDateWritesNothing) {
    TfmFeriados w(dm);
    process(w, "2030", ui::Answer::No);
    EXPECT_EQ(count("select count(*) from feriados"), 0);
    // An empty year builds a date text with blanks in place of the year; its conversion error is
    // shown and no row is written.
    process(w, "", ui::Answer::Yes);
    EXPECT_EQ(prompter.texts(Kind::Error), QStringList{"'01/01/    ' is not a valid date"});
    EXPECT_EQ(count("select count(*) from feriados"), 0);
}

// A holiday typed through the navigator and the fields; a second one on the
// same date is refused by the key and stays in edit.
TEST_F(Holidays, TypedHolidayIsStoredOncePerDate) {
    TfmFeriados w(dm);
    // The first round stores the holiday; the second types the same date with another description.
    for (int round = 0; round < 2; ++round) {
        w.navigator()->click(NavButton::Insert);
        // Typed as digits alone, it is stored as 20/11/2024.
        QTest::keyClicks(child<ui::DBEdit>(w, "edDia"), "20112024");
        auto* desc = child<ui::DBEdit>(w, "edDescricao");
        desc->setFocus();
        QTest::keyClicks(desc, round ? "Outro" : "Consciencia Negra");
        w.navigator()->click(NavButton::Post);
    }
    // Only the second post is refused, with one error.
    EXPECT_EQ(prompter.texts(Kind::Error).size(), 1);
    // The refused record stays in edit so the operator can correct it; it is cancelled here before
    // the stored row is read.
    EXPECT_TRUE(dm.tbFeriados->isEditing());
    dm.tbFeriados->cancel();
    EXPECT_EQ(text("select descricao from feriados where dia = ?", {QDate(2024, 11, 20)}),
              "Consciencia Negra");
}

// -------------------------------------------------------------- time bands

class TimeBands : public Registries {
protected:
    TimeBands() { dm.tbFaixaH->open(); }
    // Inserts each code with the description F plus the code, then reopens tbFaixaH so it sees the
    // new rows.
    void bands(const QStringList& codes) {
        for (const QString& c : codes)
            tdb->exec("insert into faixa (Cod_faixa, Descricao) values (?, ?)", {c, "F" + c});
        dm.tbFaixaH->close();
        dm.tbFaixaH->open();
    }
};

// A new band: first free three-digit code, all day, Monday to Friday.
TEST_F(TimeBands, NewBandTakesTheFirstFreeCodeAndItsDefaults) {
    // No band gives 001; a gap at 002 is filled before going past 003; 001 and 002 taken give 003.
    const struct {
        QStringList existing;
        const char* code;
    } cases[] = {{{}, "001"}, {{"001", "003"}, "002"}, {{"001", "002"}, "003"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        tdb->exec("delete from faixa");
        bands(c.existing);
        TfmFaixaH w(dm);
        w.navigator()->click(NavButton::Insert);
        EXPECT_EQ(child<QLineEdit>(w, "edCodigo")->text(), c.code);
        // The code is computed by the window and cannot be typed over.
        EXPECT_TRUE(child<QLineEdit>(w, "edCodigo")->isReadOnly());
        EXPECT_EQ(child<ui::MaskEdit>(w, "edHoraini")->text(), "00:00");
        EXPECT_EQ(child<ui::MaskEdit>(w, "edHorafim")->text(), "23:59");
        QString checked;
        for (const char* cb : {"cbDomingo", "cbSegunda", "cbTerca", "cbQuarta", "cbQuinta",
                               "cbSexta", "cbSabado", "cbFeriado"})
            checked += child<QCheckBox>(w, cb)->isChecked() ? 'x' : '.';
        // The boxes run from Sunday to the holiday box, so only Monday to Friday are checked.
        EXPECT_EQ(checked, ".xxxxx..");
        auto* desc = child<ui::DBEdit>(w, "edDescricao");
        desc->setFocus();
        QTest::keyClicks(desc, "manha");
        // Lowercase typing is shown in uppercase and stored that way.
        EXPECT_EQ(desc->text(), "MANHA");
        w.navigator()->click(NavButton::Post);
        EXPECT_EQ(text("select Descricao from faixa where Cod_faixa = ?", {c.code}), "MANHA");
        EXPECT_EQ(text("select Horafim from faixa where Cod_faixa = ?", {c.code}), "23:59");
        EXPECT_EQ(count("select Domingo + 10 * Segunda + 100 * Sabado + 1000 * Feriado "
                        "from faixa where Cod_faixa = ?",
                        {c.code}),
                  -1101);
    }
}

// When 001 to 999 are all taken, the insert is refused with a message and
// nothing is left half inserted.
TEST_F(TimeBands, NewBandIsRefusedWhenEveryCodeIsTaken) {
    // The 999 codes go in inside one transaction.
    tdb->begin();
    for (int n = 1; n <= 999; ++n)
        tdb->exec("insert into faixa (Cod_faixa) values (?)",
                  {QStringLiteral("%1").arg(n, 3, 10, QLatin1Char('0'))});
    tdb->commit();
    dm.tbFaixaH->close();
    dm.tbFaixaH->open();
    TfmFaixaH w(dm);
    // The navigator buttons carry Portuguese tooltips.
    EXPECT_EQ(w.navigator()->button(NavButton::First)->toolTip(), "Primeiro");
    EXPECT_EQ(w.navigator()->button(NavButton::Last)->toolTip(), QString::fromUtf8("Último"));
    w.navigator()->click(NavButton::Insert);
    // The insert does not start, one information message names the 999 limit, and no row is added.
    EXPECT_FALSE(dm.tbFaixaH->isEditing());
    ASSERT_EQ(prompter.texts(Kind::Information).size(), 1);
    EXPECT_TRUE(prompter.texts(Kind::Information)[0].contains("999"));
    EXPECT_EQ(count("select count(*) from faixa"), 999);
}

// "&Adiciona" twice leaves one pair; "&Remove" takes it off; a deleted band
// stays in grupof but is no longer listed.
TEST_F(TimeBands, AssociationAddsOncePerPairAndRemoves) {
    employees("('10', 'Ana', '1'), ('20', 'Bruno', '2')");
    bands({"001", "002"});
    dm.tbFuncs->open();
    dm.tbGrupof->open();
    dm.qyGrupof->open();
    TfmGrupof w(dm);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Grupos de horários"));
    // Adding and removing act on the current employee of tbFuncs and the current band of tbFaixaH.
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "20"));
    auto* bandsOfEmployee = child<ui::DBGrid>(w, "DBGrid2");
    auto* adiciona = child<QPushButton>(w, "btAdiciona");
    auto* remove = child<QPushButton>(w, "btRemove");
    // With no band listed for the employee the button does nothing and shows no error.
    remove->click(); // nothing listed: nothing to do
    // 001 is added twice; the second add leaves the single pair as it is.
    for (const char* code : {"001", "001", "002"}) {
        ASSERT_TRUE(dm.tbFaixaH->locate("Cod_faixa", code));
        adiciona->click();
    }
    EXPECT_EQ(count("select count(*) from grupof where matricula = '20'"), 2);
    // The lower grid lists the current employee's bands by description.
    EXPECT_EQ(bandsOfEmployee->dataModel()->rowCount(), 2);
    EXPECT_EQ(bandsOfEmployee->dataModel()->headerData(0, Qt::Horizontal).toString(),
              QString::fromUtf8("Descrição"));
    EXPECT_EQ(bandsOfEmployee->dataModel()->index(0, 0).data().toString(), "F001");

    // The grid follows tbFuncs: employee 10 has no bands.
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "10"));
    EXPECT_EQ(bandsOfEmployee->dataModel()->rowCount(), 0);
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "20"));
    // Remove takes off the pair at qyGrupof's current row.
    ASSERT_TRUE(dm.qyGrupof->locate("cod_faixa", "001"));
    remove->click();
    EXPECT_EQ(text("select faixa from grupof where matricula = '20'"), "002");

    // Deleting band 002 leaves its grupof row, which the reopened qyGrupof no longer lists; Remove
    // then has nothing to remove, so the row count stays at one.
    ASSERT_TRUE(dm.tbFaixaH->locate("Cod_faixa", "002"));
    dm.tbFaixaH->deleteRecord();
    dm.qyGrupof->close();
    dm.qyGrupof->open();
    EXPECT_TRUE(dm.qyGrupof->isEmpty());
    remove->click();
    EXPECT_EQ(count("select count(*) from grupof"), 1);
    EXPECT_EQ(prompter.texts(Kind::Error), QStringList());
}

// The search follows the order tbFuncs had until "Ordem" is left; leaving
// it sets that order from the first row and clears the search.
TEST_F(TimeBands, AssociationSearchKeepsTheOrderUntilOrdemIsLeft) {
    // Three employees whose matricula order differs from their name order.
    employees("('30', 'Ana', '1'), ('10', 'Carla', '2'), ('20', 'Bruno', '3')");
    dm.tbFuncs->setIndexFieldNames("matricula");
    dm.tbFuncs->open();
    dm.tbGrupof->open();
    dm.qyGrupof->open();
    TfmGrupof w(dm);
    // Shown and activated, so focus moves between widgets as they do on screen.
    w.show();
    QApplication::setActiveWindow(&w);
    ASSERT_EQ(QApplication::activeWindow(), &w);
    auto* edit = child<QLineEdit>(w, "Edit1");
    edit->setFocus();
    QTest::keyClicks(edit, "2");
    // In matricula order the typed 2 finds matricula 20, Bruno.
    EXPECT_EQ(dm.tbFuncs->fieldByName("nome").asString(), "Bruno");
    auto* nome = child<QRadioButton>(w, "RadioGroup1_0");
    EXPECT_TRUE(nome->isChecked());
    // Clicking the checked Nome option and landing back in the search field leaves the order
    // group, which sets name order, goes to its first row, Ana, and empties the search.
    QTest::mouseClick(nome, Qt::LeftButton);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "nome");
    EXPECT_EQ(dm.tbFuncs->fieldByName("nome").asString(), "Ana");
    EXPECT_EQ(edit->text(), "");
    // Now C is searched by name and finds Carla, matricula 10.
    QTest::keyClicks(edit, "C");
    EXPECT_EQ(dm.tbFuncs->fieldByName("matricula").asString(), "10");
}

// ---------------------------------------------------------------- messages

class Messages : public Registries {
protected:
    Messages() {
        // One matricula holds a double quotation mark.
        employees("('1', 'Ana', '1'), ('2\"b', 'Bruno', '2'), ('3', 'Carla', '3')");
        dm.tbFuncs->open();
    }
    // "..." with the search answering: Enter on the employee typed, or Escape.
    void choose(TfmMens& w, const QString& name) {
        keldo::testing::ModalDriver driver;
        driver.then([&](QWidget* modal) {
            if (!qobject_cast<TfmListaUser*>(modal))
                return false;
            auto* edit = modal->findChild<QLineEdit*>("Edit1");
            if (name.isEmpty()) {
                QTest::keyClick(modal, Qt::Key_Escape);
            } else {
                QTest::keyClicks(edit, name);
                QTest::keyClick(edit, Qt::Key_Return);
            }
            return true;
        });
        child<QPushButton>(w, "SpeedButton1")->click();
        // Fails if the search window never came up.
        EXPECT_TRUE(driver.done());
    }
    void confirm(TfmMens& w, QDate from, QDate to, const QString& message) {
        child<QDateEdit>(w, "dtInicio")->setDate(from);
        child<QDateEdit>(w, "dtFim")->setDate(to);
        child<QPlainTextEdit>(w, "Memo1")->setPlainText(message);
        child<QPushButton>(w, "btConfirma")->click();
    }
    // A null matricula counts every message row, any other counts that employee's.
    int messages(const QString& matricula = {}) {
        return matricula.isNull()
                   ? count("select count(*) from mens")
                   : count("select count(*) from mens where matricula = ?", {matricula});
    }
};

// One employee over 01/03–03/03: three rows, replaced by a second run; the
// matricula holding a double quotation mark is selected like any other.
TEST_F(Messages, OneEmployeeGetsARowPerDayReplacedByTheNextRun) {
    TfmMens w(dm);
    EXPECT_EQ(w.windowTitle(), "Mensagens para colaboradores");
    EXPECT_EQ(child<QDateEdit>(w, "dtInicio")->date(), QDate::currentDate());
    // Bru finds Bruno, and the window keeps his matricula with its quotation mark.
    choose(w, "Bru");
    EXPECT_EQ(w.chosen(), "2\"b");
    EXPECT_EQ(child<QLineEdit>(w, "edNome")->text(), "Bruno");
    // Two runs over the same three days: the second replaces the first, so there are three rows
    // holding the new text, and the two-line message is stored whole.
    for (const char* message : {"Bom dia\nlinha 2", "Boa tarde"}) {
        confirm(w, QDate(2024, 3, 1), QDate(2024, 3, 3), message);
        EXPECT_EQ(prompter.calls.back().text, QString::fromUtf8("Processo concluído!"));
        EXPECT_EQ(messages(), 3);
        EXPECT_EQ(count("select count(*) from mens where matricula = ? and Observacao = ?",
                        {"2\"b", message}),
                  3);
    }
    // With an employee chosen, the all-employees question is never asked.
    EXPECT_EQ(prompter.texts(Kind::Confirm), QStringList());
}

// Without an employee the question comes: No writes nothing, Yes writes
// every employee's days. A double click on the name or a cancelled search
// clears an earlier choice (the search also puts tbFuncs back); an
// end before the start writes nothing and still says it is done.
TEST_F(Messages, AllEmployeesOnlyAfterTheQuestion) {
    const QString question =
        QString::fromUtf8("Deseja realmente lançar para todos os colaboradores?");
    TfmMens w(dm);
    choose(w, "Ca");
    EXPECT_EQ(w.chosen(), "3");
    // After the search, tbFuncs stays in name order.
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "nome");
    // A double click on the name clears the choice.
    QTest::mouseDClick(child<QLineEdit>(w, "edNome"), Qt::LeftButton);
    EXPECT_EQ(w.chosen(), "");
    EXPECT_EQ(child<QLineEdit>(w, "edNome")->text(), "");
    choose(w, "Ca");
    // Another order and row are set before the cancelled search, to show that Escape puts back
    // both.
    dm.tbFuncs->setIndexFieldNames("matricula");
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "1"));
    choose(w, {});
    EXPECT_EQ(w.chosen(), "");
    EXPECT_EQ(child<QLineEdit>(w, "edNome")->text(), "");
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "matricula");
    EXPECT_EQ(dm.tbFuncs->fieldByName("matricula").asString(), "1");

    // No answer: the job stops before writing.
    prompter.answers.push_back(ui::Answer::No);
    confirm(w, QDate(2024, 3, 1), QDate(2024, 3, 2), "x");
    EXPECT_EQ(prompter.calls.back().text, question);
    EXPECT_EQ(messages(), 0);

    prompter.answers.push_back(ui::Answer::Yes);
    confirm(w, QDate(2024, 3, 1), QDate(2024, 3, 2), "x");
    // Three employees times two days gives six rows, two for each.
    EXPECT_EQ(messages(), 6);
    for (const char* m : {"1", "2\"b", "3"})
        EXPECT_EQ(messages(m), 2) << m;

    prompter.answers.push_back(ui::Answer::Yes);
    // An end before the start spans no day: nothing is added, yet the done message still comes.
    confirm(w, QDate(2024, 4, 2), QDate(2024, 4, 1), "y");
    EXPECT_EQ(prompter.calls.back().text, QString::fromUtf8("Processo concluído!"));
    EXPECT_EQ(messages(), 6);
}

// An engine error part-way: the batches committed before it stay, and the
// message says how many rows they hold.
TEST_F(Messages, FailurePartWayKeepsTheCommittedBatches) {
    // Four hundred more employees, 403 in all, so three days need 1209 rows, more than the trigger
    // below lets in.
    tdb->begin();
    for (int n = 4; n < 404; ++n)
        tdb->exec("insert into funciona (matricula, nome, codigo) values (?, ?, ?)",
                  {QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0')), "E", "9"});
    tdb->commit();
    // The 601st row is refused, whichever batch it falls in.
    if (tdb->engineName() == "SQLite") {
        tdb->exec("create trigger mens_refusa before insert on mens when (select count(*) from "
                  "mens) >= 600 begin select raise(abort, 'mens bloqueada'); end");
    } else {
        tdb->exec("create function mens_refusa() returns trigger language plpgsql as $$ begin "
                  "if (select count(*) from mens) >= 600 then raise exception 'mens bloqueada'; "
                  "end if; return new; end $$");
        tdb->exec("create trigger mens_refusa before insert on mens for each row execute "
                  "function mens_refusa()");
    }
    // A null matricula writes for every employee.
    MessageJob job{QString(), QDate(2024, 3, 1), QDate(2024, 3, 3), "z"};
    try {
        writeMessages(dm, job);
        FAIL() << "no error";
    } catch (const MessageWriteError& e) {
        EXPECT_TRUE(e.text().contains("mens bloqueada")) << e.text().toStdString();
        // The count in the message is the rows left in the table, at least one batch and no more
        // than the 600 let in, so only whole committed batches remain.
        EXPECT_TRUE(e.text().contains(QString::number(e.stored())));
        EXPECT_GT(e.stored(), 0);
        EXPECT_LE(e.stored(), 600);
        EXPECT_EQ(messages(), e.stored());
    }
    // No transaction is left open after the failure.
    EXPECT_FALSE(dm.database().inTransaction());
}

// ------------------------------------------------------------------- siren

// The description follows the checked days in the list's order and
// spelling; the same time twice is two rows; the lower button deletes the
// grid's row, and on an empty table shows the engine's refusal.
TEST_F(Registries, SirenActivationsAreAddedAsTypedAndDeleted) {
    dm.tbSirene->open();
    TfmSirene w(dm);
    EXPECT_EQ(w.windowTitle(), "Acionamentos de sirene");
    EXPECT_EQ(child<ui::MaskEdit>(w, "edHora")->text(), "00:00");
    EXPECT_EQ(child<QLineEdit>(w, "edDuracao")->text(), "5");
    EXPECT_TRUE(child<QToolButton>(w, "SpeedButton1")
                    ->toolTip()
                    .startsWith(QString::fromUtf8("Esta opção requer equipamento.")));
    // The boxes are in the same order as the day flags read below.
    const char* boxes[] = {"cbDomingo", "cbSegunda", "cbTerca",  "cbQuarta",
                           "cbQuinta",  "cbSexta",   "cbSabado", "cbFeriados"};
    // The third case checks nothing and types a time and duration that do not look valid, and they
    // are stored as typed; the fourth repeats that time, which makes a second row.
    const struct {
        const char* days; // one character per box, 'x' checked
        const char* hora;
        const char* duracao;
        const char* descricao;
        const char* flags; // dom..fer
    } cases[] = {{".xxxxx..", "08:00", "5", "Seg Ter Qua Qui Sex ", "NSSSSSNN"},
                 {".......x", "12:00", "10", "Fer", "NNNNNNNS"},
                 {"........", " 1:3 ", "abc", "", "NNNNNNNN"},
                 {"x.....x.", " 1:3 ", "abc", "Dom Sab ", "SNNNNNSN"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.descricao);
        for (int i = 0; i < 8; ++i)
            child<QCheckBox>(w, boxes[i])->setChecked(c.days[i] == 'x');
        child<ui::MaskEdit>(w, "edHora")->setText(c.hora);
        child<QLineEdit>(w, "edDuracao")->setText(c.duracao);
        // The upper button adds the row, and tbSirene is left on it for the checks below.
        child<QToolButton>(w, "SpeedButton1")->click();
        EXPECT_EQ(dm.tbSirene->fieldByName("descricao").asString(), c.descricao);
        QString flags;
        for (const char* f : {"dom", "seg", "ter", "qua", "qui", "sex", "sab", "fer"})
            flags += dm.tbSirene->fieldByName(f).asString();
        EXPECT_EQ(flags, c.flags);
        EXPECT_EQ(dm.tbSirene->fieldByName("hora").asString(), c.hora);
        EXPECT_EQ(dm.tbSirene->fieldByName("duracao").asString(), c.duracao);
    }
    EXPECT_EQ(count("select count(*) from sirene where hora = ' 1:3 '"), 2);
    EXPECT_EQ(count("select count(*) from sirene"), 4);

    // Each click deletes the grid's row, one at a time until the table is empty, without any
    // error.
    for (int left = 3; left >= 0; --left) {
        child<QToolButton>(w, "SpeedButton2")->click();
        EXPECT_EQ(count("select count(*) from sirene"), left);
    }
    EXPECT_EQ(prompter.texts(Kind::Error), QStringList());
    // One more click on the empty table shows one error from the engine.
    child<QToolButton>(w, "SpeedButton2")->click();
    EXPECT_EQ(prompter.texts(Kind::Error).size(), 1);
}

} // namespace
