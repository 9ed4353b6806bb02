// The punch maintenance and movement deletion windows, driven as the
// operator drives them, on a real database.
#include "../app/gui_driver.h"
#include "db/data_module.h"
#include "db/database.h"
#include "db/schema.h"
#include "punches/TfmExclui.h"
#include "punches/TfmManipula.h"
#include "punches/punches_windows.h"
#include "registry/TfmListaUser.h"
#include "test_support.h"
#include "ui/data_grid.h"
#include "ui/mask_edit.h"
#include "ui/prompter.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::punches;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

// A Monday, so the grid's weekday column shows "Segunda" for it.
const QDate kMonday(2026, 3, 2);

// Looks up a named child widget, reports a test failure when it is missing, and returns the
// pointer as found.
template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Formats a date the way the mask edits and the messages write it, for example 02/03/2026.
QString dmy(const QDate& d) {
    return d.toString("dd/MM/yyyy");
}

// Members are built in declaration order: tdb first, then the data module bound to it, then dm
// taken from that binding, so moving these fields would break the chain.
class PunchWindows : public ::testing::Test {
protected:
    // The session login "ana" is what the audit rows record. tbFuncs is opened after the inserts
    // so the search dialog can list the three employees, one of them with a 17-character
    // matricula.
    PunchWindows() {
        dm.session().login = "ana";
        tdb->exec("insert into funciona (matricula, nome, codigo) values "
                  "('0042', 'Ana', '1'), ('0099', 'Bruno', '2'), "
                  "('12345678901234567', 'Carla', '3')");
        dm.tbFuncs->open();
    }
    // Every scripted answer must be used up and no prompt may go unanswered, so a test that sees
    // an unexpected question or skips an expected one fails here.
    ~PunchWindows() override {
        EXPECT_TRUE(prompter.failures.empty());
        EXPECT_TRUE(prompter.answers.empty());
    }
    // When a second connection is given the insert goes through it, standing for the collector
    // writing between preview and save; a five-character time is read as "HH:mm", anything longer
    // with seconds.
    void punch(const QString& m, const QDate& d, const QString& hora, db::Database* on = nullptr) {
        (on ? *on : tdb.db())
            .exec("insert into registro (matricula, data, hora) values (?, ?, ?)",
                  {m, d, QTime::fromString(hora, hora.size() == 5 ? "HH:mm" : "HH:mm:ss")});
    }
    // Reads back through the dialect so the engine's stored time compares as "HH:mm:ss" whatever
    // its native form.
    QStringList stored(const QString& m, const QDate& d) {
        QSqlQuery q = tdb->exec("select hora from registro where matricula = ? and data = ? "
                                "order by hora",
                                {m, d});
        QStringList out;
        while (q.next())
            out << tdb->dialect()
                       .fromEngine(q.value(0), db::FieldType::Time)
                       .toTime()
                       .toString("HH:mm:ss");
        return out;
    }
    // Only sets the texts; nothing is checked until the preview runs, either by Button2 or by
    // choosing an employee.
    void period(TfmManipula& w, const QDate& from, const QDate& to) {
        child<ui::MaskEdit>(w, "edInicio")->setText(dmy(from));
        child<ui::MaskEdit>(w, "edFim")->setText(dmy(to));
    }
    // Picks the employee in the search dialog the "..." button opens; the
    // preview follows.
    void choose(TfmManipula& w, const char* name) {
        // The callback handles only the search dialog: for any other modal it returns false. It
        // types the name into Edit1 and presses Return to pick the first match.
        keldo::testing::ModalDriver driver;
        driver.then([name](QWidget* modal) {
            auto* s = qobject_cast<registry::TfmListaUser*>(modal);
            if (!s)
                return false;
            auto* edit = s->findChild<QLineEdit*>("Edit1");
            QTest::keyClicks(edit, name);
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        });
        // Button1 opens the dialog; done() confirms the modal was actually handled.
        child<QPushButton>(w, "Button1")->click();
        EXPECT_TRUE(driver.done());
    }
    // The punch cells of a day's row.
    QStringList cells(TfmManipula& w, const QDate& d) {
        // Cells are read from the window's work table, not from registro, so they show unsaved
        // edits.
        db::Table& t = w.workTable();
        EXPECT_TRUE(t.locate("Data", d)) << dmy(d).toStdString();
        QStringList out;
        for (int i = 1; i <= kPunchCells; ++i)
            out << t.fieldByName(QString("Ponto%1").arg(i)).asString().trimmed();
        // Trailing empty cells are dropped, so a day with one punch compares equal to {"08:00"}.
        while (!out.isEmpty() && out.last().isEmpty())
            out.removeLast();
        return out;
    }
    // Fills every punch cell; texts.value(i) gives an empty string beyond the list, so a shorter
    // list clears the remaining cells and an empty list clears the day.
    void type(TfmManipula& w, const QDate& d, const QStringList& texts) {
        db::Table& t = w.workTable();
        ASSERT_TRUE(t.locate("Data", d));
        t.edit();
        for (int i = 0; i < kPunchCells; ++i)
            t.fieldByName(QString("Ponto%1").arg(i + 1)).setValue(texts.value(i));
        // Posting writes only to the work table; registro changes only when the save runs.
        t.post();
    }
    // "&Grava", confirmed, with the reason the save then asks for.
    void grava(TfmManipula& w) {
        // The confirmation is asked before the reason, so the Yes answer and the typed reason are
        // queued in that order.
        prompter.answers.push_back(ui::Answer::Yes);
        prompter.typed.push_back(QString::fromUtf8("correção"));
        child<QPushButton>(w, "BitBtn1")->click();
    }
    // Returns an empty string when nothing was prompted.
    QString lastText() const { return prompter.calls.empty() ? "" : prompter.calls.back().text; }

    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
    ui::ScriptedPrompter prompter;
};

// Each check stops the preview with its message and leaves "&Grava" off.
TEST_F(PunchWindows, PreviewChecksThePeriodAndTheEmployee) {
    const struct {
        const char* from;
        const char* to;
        Kind kind;
        const char* text;
    } cases[] = {
        {"", "05/03/2026", Kind::Error, "Período inicial incompleto!"},
        {"02/03/2026", "", Kind::Error, "Período final incompleto!"},
        {"05/03/2026", "02/03/2026", Kind::Error, "Período inicial superior ao final!"},
        {"31/02/2026", "05/03/2026", Kind::Error, "'31/02/2026' não é uma data válida."},
        {"02/03/2026", "02/03/2026", Kind::Information, "Selecione um colaborador!"},
    };
    TfmManipula w(dm);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Manutenção de pontos"));
    // The period starts 30 days before today by default.
    EXPECT_EQ(child<ui::MaskEdit>(w, "edInicio")->text(), dmy(QDate::currentDate().addDays(-30)));
    EXPECT_TRUE(child<QPushButton>(w, "BitBtn1")->isDefault());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        child<ui::MaskEdit>(w, "edInicio")->setText(c.from);
        child<ui::MaskEdit>(w, "edFim")->setText(c.to);
        // Cleared so each case is checked against exactly the one message it raises.
        prompter.calls.clear();
        child<QPushButton>(w, "Button2")->click();
        ASSERT_EQ(prompter.calls.size(), 1u);
        EXPECT_EQ(prompter.calls[0].kind, c.kind);
        EXPECT_EQ(prompter.calls[0].text, QString::fromUtf8(c.text));
        EXPECT_FALSE(child<QPushButton>(w, "BitBtn1")->isEnabled());
        // The work table is never opened by a refused preview.
        EXPECT_FALSE(w.workTable().isActive());
    }
}

// A one-day period is one row, with its weekday, for the whole matricula.
TEST_F(PunchWindows, OneDayPeriodIsOneRow) {
    // The full 17-character matricula must survive into the row.
    punch("12345678901234567", kMonday, "08:00");
    TfmManipula w(dm);
    period(w, kMonday, kMonday);
    choose(w, "Carla");
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_EQ(child<QLineEdit>(w, "edFuncionario")->text(), "Carla");
    EXPECT_EQ(w.chosenMatricula(), "12345678901234567");
    db::Table& t = w.workTable();
    EXPECT_EQ(t.recordCount(), 1);
    EXPECT_EQ(t.fieldByName("Matricula").asString(), "12345678901234567");
    EXPECT_EQ(t.fieldByName("Dia").asString(), "Segunda");
    EXPECT_EQ(cells(w, kMonday), QStringList({"08:00"}));
    EXPECT_TRUE(child<QPushButton>(w, "BitBtn1")->isEnabled());
}

// Times typed out of order are stored as typed and come back sorted; a time
// with seconds shows and is stored to the minute; hour 25 is dropped without
// a word; other days and other employees are not touched.
TEST_F(PunchWindows, SaveStoresWhatWasTypedAndTheNextPreviewSorts) {
    const QDate tue = kMonday.addDays(1);
    // Shown as 07:59 and rewritten as 07:59:00 once the day is saved.
    punch("0042", kMonday, "07:59:42");
    punch("0042", kMonday, "12:00");
    punch("0042", tue, "08:00");
    punch("0042", kMonday.addDays(-1), "08:00");
    punch("0042", tue.addDays(1), "08:00");
    punch("0099", kMonday, "09:00");
    TfmManipula w(dm);
    period(w, kMonday, tue);
    choose(w, "Ana");
    EXPECT_EQ(w.workTable().recordCount(), 2);
    EXPECT_EQ(cells(w, kMonday), QStringList({"07:59", "12:00"}));
    EXPECT_TRUE(w.isClean());
    // Monday gets 25:00, which is dropped, and 13:00 and 17:00, which are new; Tuesday's " 8:00"
    // equals the stored 08:00, so only Monday changes and only one audit row is written.
    type(w, kMonday, {"17:00", "12:00", "07:59", "25:00", "13:00"});
    EXPECT_FALSE(w.isClean());
    type(w, tue, {" 8:00"});
    // Cancelling the reason saves nothing and keeps what was typed.
    prompter.answers.push_back(ui::Answer::Yes);
    prompter.typed.push_back(std::nullopt);
    child<QPushButton>(w, "BitBtn1")->click();
    EXPECT_EQ(stored("0042", tue), QStringList({"08:00:00"}));
    EXPECT_FALSE(w.isClean());
    prompter.calls.clear();

    grava(w);
    // Confirmation, the reason question, then the closing message.
    ASSERT_EQ(prompter.calls.size(), 3u);
    EXPECT_EQ(prompter.calls[0].text, QString::fromUtf8("Confirma o lançamento?"));
    EXPECT_EQ(prompter.calls[1].kind, Kind::AskText);
    EXPECT_EQ(prompter.calls[1].text, QString::fromUtf8("Motivo da alteração:"));
    EXPECT_EQ(prompter.calls[2].kind, Kind::Information);
    EXPECT_EQ(lastText(), QString::fromUtf8("Processo concluído!"));
    EXPECT_TRUE(w.isClean());
    EXPECT_EQ(stored("0042", kMonday),
              QStringList({"07:59:00", "12:00:00", "13:00:00", "17:00:00"}));
    EXPECT_EQ(stored("0042", tue), QStringList({"08:00:00"}));
    EXPECT_EQ(stored("0042", kMonday.addDays(-1)), QStringList({"08:00:00"}));
    EXPECT_EQ(stored("0042", tue.addDays(1)), QStringList({"08:00:00"}));
    EXPECT_EQ(stored("0099", kMonday), QStringList({"09:00:00"}));

    // A fresh preview reads registro again and sorts the day, with no further prompt.
    child<QPushButton>(w, "Button2")->click();
    EXPECT_EQ(cells(w, kMonday), QStringList({"07:59", "12:00", "13:00", "17:00"}));
    EXPECT_EQ(prompter.calls.size(), 3u);
    EXPECT_EQ(tdb->scalar(QString("select count(*) from %1 where motivo = ?").arg(db::kAuditTable),
                          {QString::fromUtf8("correção")})
                  .toInt(),
              1); // Tuesday's " 8:00" was already stored
}

// The save writes the previewed employee's previewed period, whatever the
// fields show when it runs.
TEST_F(PunchWindows, SaveWritesThePreviewedEmployeeAndPeriod) {
    punch("0042", kMonday, "08:00");
    punch("0042", kMonday.addDays(5), "08:00");
    TfmManipula w(dm);
    period(w, kMonday, kMonday);
    choose(w, "Ana");
    type(w, kMonday, {"09:00"});
    period(w, kMonday.addDays(5), kMonday.addDays(6));
    // Double-clicking clears the employee field and the chosen matricula, yet Grava stays enabled
    // and the save below still writes Ana's Monday.
    QTest::mouseDClick(child<QLineEdit>(w, "edFuncionario"), Qt::LeftButton);
    EXPECT_EQ(child<QLineEdit>(w, "edFuncionario")->text(), "");
    EXPECT_EQ(w.chosenMatricula(), "");
    EXPECT_TRUE(child<QPushButton>(w, "BitBtn1")->isEnabled());
    grava(w);
    EXPECT_EQ(stored("0042", kMonday), QStringList({"09:00:00"}));
    EXPECT_EQ(stored("0042", kMonday.addDays(5)), QStringList({"08:00:00"}));
}

// A seventh punch of a day and a punch the collector stores between preview
// and save both survive the save; the status line tells of the crowded day.
TEST_F(PunchWindows, SeventhAndLaterCollectorPunchesSurvive) {
    for (const char* h : {"08:00", "09:00", "10:00", "11:00", "12:00", "13:00", "18:00"})
        punch("0042", kMonday, h);
    TfmManipula w(dm);
    period(w, kMonday, kMonday.addDays(1));
    choose(w, "Ana");
    EXPECT_EQ(child<QLabel>(w, "Panel1")->text(),
              QString::fromUtf8("Dia com mais de seis batidas: as excedentes são mantidas"));
    EXPECT_EQ(cells(w, kMonday),
              QStringList({"08:00", "09:00", "10:00", "11:00", "12:00", "13:00"}));
    // A second connection inserts 19:00 after the preview; it survives together with the seventh
    // punch, 18:00, which the grid never showed.
    std::unique_ptr<db::Database> collector = tdb.connectAgain();
    punch("0042", kMonday, "19:00", collector.get());
    type(w, kMonday, {"08:00", "09:00", "10:00", "11:00", "12:00", "13:30"});
    grava(w);
    EXPECT_EQ(stored("0042", kMonday),
              QStringList({"08:00:00", "09:00:00", "10:00:00", "11:00:00", "12:00:00", "13:30:00",
                           "18:00:00", "19:00:00"}));
}

// Choosing another employee with unsaved edits asks first; No drops the
// edits and shows the new employee. "&Retornar" asks too; Yes saves first.
TEST_F(PunchWindows, UnsavedEditsAreAskedAbout) {
    punch("0042", kMonday, "08:00");
    punch("0099", kMonday, "09:00");
    TfmManipula w(dm);
    period(w, kMonday, kMonday);
    choose(w, "Ana");
    type(w, kMonday, {"08:30"});
    // No to the save-now question drops Ana's edit: her stored 08:00 stays and the grid switches
    // to Bruno's 09:00.
    prompter.answers.push_back(ui::Answer::No);
    choose(w, "Bruno");
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].text,
              QString::fromUtf8("Esse processo eliminará as informações não salvas.\r\r"
                                "Deseja salvar agora?"));
    EXPECT_EQ(cells(w, kMonday), QStringList({"09:00"}));
    EXPECT_EQ(stored("0042", kMonday), QStringList({"08:00:00"}));

    type(w, kMonday, {"09:15"});
    prompter.answers.push_back(ui::Answer::Yes);
    prompter.typed.push_back(QString::fromUtf8("chegou às 9:15"));
    // BitBtn3 ("&Retornar") asks about the unsaved edit; Yes runs the full save with the typed
    // reason and then closes the window as accepted.
    child<QPushButton>(w, "BitBtn3")->click();
    EXPECT_EQ(lastText(), QString::fromUtf8("Processo concluído!"));
    EXPECT_EQ(w.result(), QDialog::Accepted);
    EXPECT_EQ(stored("0099", kMonday), QStringList({"09:15:00"}));
}

// A save that fails (here the audit row cannot be written) says why and
// leaves registro and the operator's edits as they were.
TEST_F(PunchWindows, FailedSaveLeavesRegistroAsBefore) {
    punch("0042", kMonday, "08:00");
    punch("0042", kMonday.addDays(1), "08:00");
    TfmManipula w(dm);
    period(w, kMonday, kMonday.addDays(1));
    choose(w, "Ana");
    type(w, kMonday, {"09:00"});
    // Clears Tuesday entirely, so both days have pending changes when the save fails.
    type(w, kMonday.addDays(1), {});
    // Without the audit table the audit write fails; the save must roll back both days and keep
    // the grid's edits.
    tdb->exec(QString("drop table %1").arg(db::kAuditTable));
    grava(w);
    EXPECT_EQ(prompter.calls.back().kind, Kind::Error);
    EXPECT_EQ(stored("0042", kMonday), QStringList({"08:00:00"}));
    EXPECT_EQ(stored("0042", kMonday.addDays(1)), QStringList({"08:00:00"}));
    EXPECT_FALSE(w.isClean());
    EXPECT_EQ(cells(w, kMonday), QStringList({"09:00"}));
}

// Typing in the grid: the punch cells take the time mask and Enter stores
// the row; Data and Dia cannot be changed.
TEST_F(PunchWindows, GridEditsThePunchCellsOnly) {
    TfmManipula w(dm);
    period(w, kMonday, kMonday);
    choose(w, "Ana");
    auto* grid = child<ui::DBGrid>(w, "DBGrid1");
    ui::DataSetModel* model = grid->dataModel();
    // Columns 0 and 1 (Data and Dia) are read-only; column 2 is the first punch cell.
    EXPECT_FALSE(model->flags(model->index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_FALSE(model->flags(model->index(0, 1)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model->flags(model->index(0, 2)) & Qt::ItemIsEditable);
    grid->setCurrentIndex(model->index(0, 2));
    // Panel1 shows a hint for the current column.
    EXPECT_EQ(child<QLabel>(w, "Panel1")->text(), "Batida do colaborador");
    grid->setCurrentIndex(model->index(0, 1));
    EXPECT_EQ(child<QLabel>(w, "Panel1")->text(), "Dia da semana");
    // The cell takes the masked text " 7:45", and Return posts the row so the table leaves edit
    // mode and the window reports unsaved changes.
    EXPECT_TRUE(model->setData(model->index(0, 2), " 7:45"));
    QTest::keyClick(grid, Qt::Key_Return);
    EXPECT_FALSE(w.workTable().isEditing());
    EXPECT_FALSE(w.isClean());
    EXPECT_EQ(cells(w, kMonday), QStringList({"07:45"}));
    grava(w);
    EXPECT_EQ(stored("0042", kMonday), QStringList({"07:45:00"}));
}

// The menu opens both windows by their names.
TEST_F(PunchWindows, WindowsAreRegistered) {
    // The menu finds windows only after they are registered under these names.
    registerPunchesWindows();
    EXPECT_TRUE(ui::hasWindow(ui::kTfmManipula));
    EXPECT_TRUE(ui::hasWindow(ui::kTfmExclui));
}

// Where the working table cannot live, the preview says so and the window
// stays usable.
TEST_F(PunchWindows, WorkTableFolderThatCannotBeMade) {
    // A plain file named keldoran32 inside c/ under the test root stops a folder of that name
    // being made, so the work table cannot be created and the preview ends in one error prompt.
    QDir().mkpath(QDir(tdb.root()).filePath("c"));
    QFile blocker(QDir(tdb.root()).filePath("c/keldoran32"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    TfmManipula w(dm);
    period(w, kMonday, kMonday);
    choose(w, "Ana");
    ASSERT_EQ(prompter.calls.size(), 1u);
    EXPECT_EQ(prompter.calls[0].kind, Kind::Error);
    EXPECT_TRUE(lastText().startsWith(QString::fromUtf8("Não foi possível criar a pasta")));
    EXPECT_FALSE(child<QPushButton>(w, "BitBtn1")->isEnabled());
}

// Movement deletion: No deletes nothing; Yes deletes up to the limit day,
// the limit day included, and says so.
TEST_F(PunchWindows, MovementDeletion) {
    // Two days in each of registro, mens and feriados give six rows; the single anormal row is not
    // counted and must survive.
    for (const QDate& d : {kMonday, kMonday.addDays(1)}) {
        punch("0042", d, "08:00");
        tdb->exec("insert into mens (data, matricula, Observacao) values (?, '0042', 'x')", {d});
        tdb->exec("insert into feriados (dia, descricao) values (?, 'f')", {d});
    }
    tdb->exec("insert into anormal (contador, datahora, CODOCORRENCIA) values (1, ?, '01')",
              {QDateTime(kMonday, QTime(8, 0))});
    TfmExclui w(dm);
    EXPECT_EQ(w.windowTitle(), QString::fromUtf8("Exclusão de movimentos"));
    auto* edData = child<QDateEdit>(w, "edData");
    EXPECT_EQ(edData->date(), QDate::currentDate().addDays(-30));
    edData->setDate(kMonday);
    const auto total = [&] {
        return tdb
            ->scalar("select (select count(*) from registro) + (select count(*) from mens)"
                     " + (select count(*) from feriados)")
            .toInt();
    };
    // No leaves all six rows.
    prompter.answers.push_back(ui::Answer::No);
    child<QPushButton>(w, "SpeedButton2")->click();
    EXPECT_EQ(lastText(),
              QString::fromUtf8("Essa operação irá apagar todos os dados até 02/03/2026.\r\r"
                                "Deseja continuar?"));
    EXPECT_EQ(total(), 6);
    // Yes runs the deletion and Ok answers its closing message; Monday, the limit day, goes from
    // all three tables while Tuesday's three rows stay.
    prompter.answers.push_back(ui::Answer::Yes);
    prompter.answers.push_back(ui::Answer::Ok);
    child<QPushButton>(w, "SpeedButton2")->click();
    EXPECT_EQ(lastText(), QString::fromUtf8("Processo de exclusão concluído!"));
    EXPECT_EQ(prompter.calls.back().buttons, ui::Buttons::Ok);
    EXPECT_EQ(total(), 3);
    EXPECT_EQ(tdb->scalar("select count(*) from registro where data = ?", {kMonday.addDays(1)}), 1);
    EXPECT_EQ(tdb->scalar("select count(*) from anormal").toInt(), 1);
}

} // namespace
