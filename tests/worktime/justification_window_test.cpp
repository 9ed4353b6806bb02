// The window "Justificativas": a code saved, a justification recorded for an
// employee picked through the search dialog, refused on a closed day, and
// removed with its reason.
#include "../app/gui_driver.h"
#include "db/data_module.h"
#include "db/database.h"
#include "punches/closed_periods.h"
#include "registry/TfmListaUser.h"
#include "test_support.h"
#include "ui/prompter.h"
#include "worktime/TfmJustificativas.h"
#include "worktime/justification.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimeEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace keldo;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

// Looks a widget up by object name among all descendants of w. A miss is recorded as a non-fatal
// failure naming the widget, and null is still returned, so the caller's next dereference ends the
// test. The name goes through fromLatin1, so names must be plain ASCII.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Members are built in declaration order: the test database first, then the data module bound to
// it, then the reference into that module. The constructor body runs after all of them, so it can
// already use both the database and the module.
class JustificationWindow : public ::testing::Test {
protected:
    JustificationWindow() {
        // Two employees give the search dialog something to filter: "Bru" in choose matches only
        // Bruno, matricula '2'. The login set here is what the stored justification later carries
        // as operador.
        tdb->exec("insert into funciona (matricula, nome) values ('1', 'Ana'), ('2', 'Bruno')");
        dm.session().login = "ana";
        // The employee table is opened only after the inserts, so it holds both rows.
        dm.tbFuncs->open();
    }
    ~JustificationWindow() override {
        // Every queued answer must have been consumed by the time the test ends. An answer the
        // window never asked for fails the test here, as does any prompt the scripted prompter
        // could not serve.
        EXPECT_TRUE(prompter.failures.empty());
        EXPECT_TRUE(prompter.answers.empty());
    }
    // The handler is queued before the click that opens the search dialog. It returns false for
    // any modal that is not the employee list, so such modals are left alone. For the list, it
    // types the name into Edit1 and confirms with Return. driver.done() checks that the handler
    // actually ran.
    void choose(worktime::TfmJustificativas& w, const QString& name) {
        keldo::testing::ModalDriver driver;
        driver.then([&](QWidget* modal) {
            if (!qobject_cast<registry::TfmListaUser*>(modal))
                return false;
            auto* edit = modal->findChild<QLineEdit*>("Edit1");
            QTest::keyClicks(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        });
        child<QPushButton>(w, "SpeedButton1")->click();
        EXPECT_TRUE(driver.done());
    }
    int rows(const char* table) {
        // The table name is pasted into the SQL text, so it is only ever called with fixed literal
        // names.
        return tdb->scalar(QString("select count(*) from %1").arg(table)).toInt();
    }

    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
    ui::ScriptedPrompter prompter;
};

TEST_F(JustificationWindow, SavesACodeAndRecordsItForAnEmployee) {
    worktime::TfmJustificativas w(dm);
    EXPECT_EQ(w.windowTitle(), "Justificativas");

    // A code: "falta" checks "Perde o DSR da semana" as its default.
    child<QLineEdit>(w, "edCodigo")->setText("FNJ");
    child<QLineEdit>(w, "edDescricao")->setText("Falta não justificada");
    auto* effect = child<QComboBox>(w, "cbEfeito");
    // setCurrentIndex does not emit activated, so the signal is emitted by hand. This runs the
    // window's handler as if a user had picked the entry. Index 1 is the Falta effect, as the
    // loaded code confirms below.
    effect->setCurrentIndex(1);
    emit effect->activated(1);
    EXPECT_TRUE(child<QCheckBox>(w, "ckPerdeDsr")->isChecked());
    child<QLineEdit>(w, "edEvento")->setText("050");
    child<QPushButton>(w, "btGravaCodigo")->click();
    // The code field takes 7 characters at most.
    child<QLineEdit>(w, "edCodigo")->setText("ATESTADO");
    // QLineEdit's maximum length also truncates programmatic setText. The eight letters of
    // "ATESTADO" come back as the seven of "ATESTAD".
    EXPECT_EQ(child<QLineEdit>(w, "edCodigo")->text(), "ATESTAD");
    child<QLineEdit>(w, "edCodigo")->setText("ATEST");
    child<QLineEdit>(w, "edDescricao")->setText("Atestado médico");
    effect->setCurrentIndex(0);
    emit effect->activated(0);
    EXPECT_FALSE(child<QCheckBox>(w, "ckPerdeDsr")->isChecked());
    child<QPushButton>(w, "btGravaCodigo")->click();
    // One information message per successful save, in order.
    EXPECT_EQ(prompter.texts(Kind::Information),
              QStringList({"Processo concluído!", "Processo concluído!"}));
    const std::optional<worktime::JustificationCode> fnj =
        worktime::loadJustificationCode(tdb.db(), "FNJ");
    ASSERT_TRUE(fnj);
    EXPECT_EQ(fnj->efeito, worktime::JustificationEffect::Falta);
    EXPECT_TRUE(fnj->perdeDsr);
    EXPECT_EQ(fnj->evento, "050");
    // The list view and the combo box both reflect the two saved codes.
    EXPECT_EQ(child<QTreeWidget>(w, "lvCodigos")->topLevelItemCount(), 2);
    auto* code = child<QComboBox>(w, "cbCodigo");
    ASSERT_EQ(code->count(), 2);

    // Without an employee nothing is recorded.
    child<QPushButton>(w, "btLanca")->click();
    // calls.back() is the most recent prompt the window raised.
    EXPECT_EQ(prompter.calls.back().text, "Selecione um colaborador!");

    choose(w, "Bru");
    EXPECT_EQ(w.chosen(), "2");
    // The combo's item data holds the code string, so findData selects "ATEST" whatever its
    // position.
    code->setCurrentIndex(code->findData("ATEST"));
    child<QDateEdit>(w, "dtInicio")->setDate(QDate(2026, 3, 3));
    child<QCheckBox>(w, "ckHorario")->setChecked(true);
    child<QTimeEdit>(w, "hrInicio")->setTime(QTime(8, 0));
    child<QTimeEdit>(w, "hrFim")->setTime(QTime(10, 30));
    child<QLineEdit>(w, "edMotivo")->setText("Consulta");
    child<QPushButton>(w, "btLanca")->click();
    EXPECT_EQ(prompter.calls.back().text, "Processo concluído!");
    const QList<worktime::Justification> stored =
        worktime::loadJustifications(tdb.db(), "2", QDate(2026, 3, 1), QDate(2026, 3, 31));
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].codigo, "ATEST");
    // The span is stored as minutes since midnight: 8×60 = 480 and 10×60+30 = 630.
    EXPECT_EQ(stored[0].spanFrom, 480);
    EXPECT_EQ(stored[0].spanTo, 630);
    EXPECT_EQ(stored[0].operador, "ana");
    auto* list = child<QTreeWidget>(w, "lvLancamentos");
    ASSERT_EQ(list->topLevelItemCount(), 1);
    // Column 1 renders the stored minutes back as dd/MM/yyyy HH:mm-HH:mm.
    EXPECT_EQ(list->topLevelItem(0)->text(1), "03/03/2026 08:00-10:30");

    // A closed day is refused with the closing's message; nothing stored.
    punches::closePeriod(tdb.db(), {QDate(2026, 3, 31), std::nullopt, "ana", {}});
    child<QCheckBox>(w, "ckHorario")->setChecked(false);
    child<QDateEdit>(w, "dtInicio")->setDate(QDate(2026, 3, 9));
    child<QDateEdit>(w, "dtFim")->setDate(QDate(2026, 3, 13));
    child<QLineEdit>(w, "edMotivo")->setText("Férias");
    child<QPushButton>(w, "btLanca")->click();
    EXPECT_EQ(prompter.calls.back().kind, Kind::Error);
    EXPECT_EQ(prompter.calls.back().text, "Período fechado até 31/03/2026.");
    EXPECT_EQ(rows("keldo_justif_func"), 1);

    // Removal asks, then takes a reason (refused while closed, done once open).
    punches::reopenPeriod(tdb.db(), {QDate(2026, 3, 1), std::nullopt, "ana", "Atestado"});
    list->setCurrentItem(list->topLevelItem(0));
    // One Yes for the confirmation and one typed reason. The fixture's destructor fails the test
    // if either is left unused.
    prompter.answers.push_back(ui::Answer::Yes);
    prompter.typed.push_back(QString("Lançado no colaborador errado"));
    child<QPushButton>(w, "btExcluiLancamento")->click();
    EXPECT_EQ(list->topLevelItemCount(), 0);
    EXPECT_EQ(rows("keldo_justif_func"), 0);
    // The audit row with a non-empty "antes" is the one written by the removal. Its motivo is the
    // typed reason.
    EXPECT_EQ(tdb->scalar("select motivo from keldo_auditoria where operacao = 'Justificativa' "
                          "and antes <> ''")
                  .toString(),
              "Lançado no colaborador errado");

    // An unused code is removed after the question.
    child<QLineEdit>(w, "edCodigo")->setText("FNJ");
    // The code in edCodigo selects what btExcluiCodigo removes. FNJ was never used in a
    // justification, so it can be removed.
    prompter.answers.push_back(ui::Answer::Yes);
    child<QPushButton>(w, "btExcluiCodigo")->click();
    EXPECT_FALSE(worktime::loadJustificationCode(tdb.db(), "FNJ"));
}

} // namespace
