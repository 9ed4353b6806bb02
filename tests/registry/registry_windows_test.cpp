// The company and employee windows and the employee search, driven as the
// operator drives them, on the data module's shared tables.
#include "../app/gui_driver.h"
#include "db/data_module.h"
#include "db/location.h"
#include "registry/TfmEmpresa.h"
#include "registry/TfmFuncs.h"
#include "registry/TfmListaUser.h"
#include "registry/registry_windows.h"
#include "test_support.h"
#include "ui/data_controls.h"
#include "ui/data_grid.h"
#include "ui/navigator.h"
#include "ui/prompter.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTextEdit>
#include <gtest/gtest.h>

using namespace keldo;
using namespace keldo::registry;
using Kind = ui::ScriptedPrompter::Kind;
using ui::NavButton;

namespace {

template <typename T> T* child(QWidget& w, const char* name) {
    T* c = w.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}

// Shown and active, so the focus moves as it does on a desktop. Made active
// directly: these tests' application may not get the window system's events.
bool activate(QWidget& w) {
    w.show();
    QApplication::setActiveWindow(&w);
    return QApplication::activeWindow() == &w;
}

void type(QWidget& w, const char* name, const QString& text) {
    auto* e = child<QLineEdit>(w, name);
    e->setFocus();
    e->selectAll();
    QTest::keyClicks(e, text);
}

class RegistryWindows : public ::testing::Test {
protected:
    RegistryWindows() {
        dm.tellOperator = [this](const QString& text) { prompter.information(nullptr, text); };
        dm.session().photoFolder = path("fotos") + "/";
        dm.session().fingerprintFolder = path("digitais");
        QDir().mkpath(path("fotos"));
        QDir().mkpath(path("digitais"));
        QDir().mkpath(path("outros"));
    }
    ~RegistryWindows() override {
        EXPECT_TRUE(prompter.failures.empty());
        EXPECT_TRUE(prompter.answers.empty() && prompter.paths.empty());
    }
    QString path(const QString& name) const { return QDir(tdb.root()).filePath(name); }
    void employees(const QString& values) {
        tdb->exec("insert into funciona (matricula, nome, codigo, imagem) values " + values);
    }
    int count(const char* table) {
        return tdb->scalar(QString("select count(*) from %1").arg(table)).toInt();
    }
    QString stored(const QString& matricula, const char* field) {
        return tdb
            ->scalar(QString("select %1 from funciona where matricula = ?").arg(field), {matricula})
            .toString();
    }
    QString current(const char* field) { return dm.tbFuncs->fieldByName(field).asString(); }
    void photo(const QString& file, QSize size) {
        QImage img(size, QImage::Format_RGB32);
        img.fill(Qt::darkGreen);
        ASSERT_TRUE(img.save(file, "JPG"));
    }

    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
    ui::ScriptedPrompter prompter;
};

// A new company takes the first free code, shown in the read-only "Código";
// the row is stored by the navigator or by "&Retorna" answering Yes.
TEST_F(RegistryWindows, NewCompanyTakesTheFirstFreeCode) {
    const struct {
        const char* existing;
        int code;
        bool byRetorna;
    } cases[] = {{"", 1, false}, {"(1, 'A'), (2, 'B'), (4, 'D')", 3, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.existing);
        tdb->exec("delete from empresa");
        if (*c.existing)
            tdb->exec(QString("insert into empresa (codigo, nome) values %1").arg(c.existing));
        dm.tbEmpresas->close();
        dm.tbEmpresas->open();
        TfmEmpresa w(dm);
        EXPECT_EQ(w.windowTitle(), "Empresas");
        auto* codigo = child<QLineEdit>(w, "edCodigo");
        EXPECT_TRUE(codigo->isReadOnly());
        EXPECT_EQ(codigo->toolTip(), QString::fromUtf8("Código da empresa "));
        EXPECT_EQ(child<QLineEdit>(w, "edNome")->toolTip(), "Nome da Empresa");
        EXPECT_EQ(w.focusWidget(), child<QLineEdit>(w, "edNome"));
        w.navigator()->click(NavButton::Insert);
        EXPECT_EQ(codigo->text(), QString::number(c.code));
        type(w, "edNome", "Nova");
        type(w, "edCgc", "12.345.678/0001-90");
        if (c.byRetorna) {
            prompter.answers.push_back(ui::Answer::Yes);
            child<QPushButton>(w, "btRetorna")->click();
            EXPECT_EQ(prompter.calls.back().text,
                      QString::fromUtf8("O registro atual não foi salvo. Salvar?"));
            EXPECT_EQ(w.result(), QDialog::Accepted);
        } else {
            w.navigator()->click(NavButton::Post);
        }
        EXPECT_EQ(tdb->scalar("select nome from empresa where codigo = ?", {c.code}).toString(),
                  "Nova");
    }
}

// Inserting shows access granted and puts the cursor in "Matrícula"; a row
// without matricula, or with one already used, is refused and stays open.
TEST_F(RegistryWindows, NewEmployeeIsCheckedBeforeItIsStored) {
    employees("('10', 'Ana', '100', '')");
    dm.openSessionTables();
    TfmFuncs w(dm);
    ASSERT_TRUE(activate(w));
    EXPECT_EQ(w.windowTitle(), "Colaboradores");
    auto* acesso = child<QCheckBox>(w, "cbAcesso");
    EXPECT_EQ(acesso->text(), "Acesso liberado");
    w.navigator()->click(NavButton::Insert);
    EXPECT_TRUE(acesso->isChecked());
    EXPECT_FALSE(child<QCheckBox>(w, "cbUsadigital")->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), child<QLineEdit>(w, "edMatricula"));

    type(w, "edNome", "Zeca");
    type(w, "edCodigo", "900");
    type(w, "edUf", "rs");
    EXPECT_EQ(child<QLineEdit>(w, "edUf")->text(), "RS");
    w.navigator()->click(NavButton::Post);
    EXPECT_EQ(prompter.texts(Kind::Information),
              QStringList{QString::fromUtf8("Digite uma matrícula para esse colaborador!")});
    EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Insert);
    EXPECT_EQ(count("funciona"), 1);

    type(w, "edMatricula", "10");
    w.navigator()->click(NavButton::Post);
    ASSERT_EQ(prompter.texts(Kind::Error).size(), 1);
    EXPECT_TRUE(prompter.texts(Kind::Error)[0].contains(QString::fromUtf8(db::kKeyViolationText)));
    EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Insert);
    EXPECT_EQ(stored("10", "nome"), "Ana");

    type(w, "edMatricula", "11");
    w.navigator()->click(NavButton::Post);
    EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Browse);
    EXPECT_EQ(stored("11", "nome"), "Zeca");
    EXPECT_EQ(stored("11", "acesso"), "0");
    EXPECT_EQ(stored("11", "uf"), "RS");
}

// The photo of the row is shown at the box's size, decoded once however
// often the row changes; one that cannot be loaded hides the box silently.
// "&Escolher" stores the name of the chosen file (shown only when it lies in
// the photo folder) but leaves a row being inserted to the operator;
// "&Limpar" takes the photo away.
TEST_F(RegistryWindows, PhotoFollowsTheRowAndIsChosenOrCleared) {
    photo(path("fotos/ana.jpg"), {400, 300});
    photo(path("outros/bia.jpg"), {400, 300});
    QFile broken(path("fotos/quebrada.jpg"));
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("not a picture");
    broken.close();
    employees("('10', 'Ana', '100', 'ana.jpg'), ('20', 'Bruno', '200', ''), "
              "('30', 'Caio', '300', 'quebrada.jpg')");
    dm.openSessionTables();
    TfmFuncs w(dm);
    auto* image = child<QLabel>(w, "Image1");
    EXPECT_EQ(image->toolTip(), QString::fromUtf8("Foto do funcionário"));
    EXPECT_FALSE(image->isHidden());
    EXPECT_EQ(image->pixmap().size(), QSize(120, 90));
    type(w, "edNome", "Ana Maria");
    EXPECT_EQ(w.photos().decodes(), 1);
    w.navigator()->click(NavButton::Cancel);
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "30"));
    EXPECT_TRUE(image->isHidden());
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "10"));
    EXPECT_FALSE(image->isHidden());
    EXPECT_EQ(w.photos().decodes(), 2);

    auto* escolher = child<QPushButton>(w, "btEscolher");
    auto* limpar = child<QPushButton>(w, "btLimpar");
    EXPECT_EQ(escolher->text(), "&Escolher");
    EXPECT_EQ(limpar->toolTip(), QString::fromUtf8("Limpra a foto do funcionário"));
    ASSERT_TRUE(dm.tbFuncs->locate("matricula", "20"));
    EXPECT_TRUE(image->isHidden());
    const struct {
        QString chosen;
        QString imagem;
        bool shown;
    } choices[] = {
        {path("outros/bia.jpg"), "bia.jpg", false},
        {path("fotos/ana.jpg"), "ana.jpg", true},
        {QString(), "ana.jpg", true}, // cancelled
    };
    for (const auto& c : choices) {
        SCOPED_TRACE(c.chosen.toStdString());
        prompter.paths.push_back(c.chosen);
        escolher->click();
        EXPECT_EQ(prompter.calls.back().kind, Kind::OpenFile);
        EXPECT_EQ(prompter.calls.back().dir, db::nativePath(dm.session().photoFolder));
        EXPECT_EQ(prompter.calls.back().text, ui::dialogFilter(QString::fromUtf8(kPhotoFilter)));
        EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Browse);
        EXPECT_EQ(stored("20", "imagem"), c.imagem);
        EXPECT_EQ(!image->isHidden(), c.shown);
    }
    limpar->click();
    EXPECT_EQ(stored("20", "imagem"), "");
    EXPECT_TRUE(image->isHidden());

    w.navigator()->click(NavButton::Insert);
    prompter.paths.push_back(path("fotos/ana.jpg"));
    escolher->click();
    EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Insert);
    EXPECT_EQ(current("imagem"), "ana.jpg");
    EXPECT_FALSE(image->isHidden());
    EXPECT_EQ(count("funciona"), 3);
    EXPECT_EQ(w.photos().decodes(), 2);
    w.navigator()->click(NavButton::Cancel);
    EXPECT_TRUE(prompter.texts(Kind::Information).isEmpty());
    EXPECT_TRUE(prompter.texts(Kind::Error).isEmpty());
}

// The employee's fingerprint file goes with him only while fingerprints are
// in use.
TEST_F(RegistryWindows, DeletingAnEmployeeTakesHisFingerprintOnlyWhenInUse) {
    employees("('10', 'Ana', '100', ''), ('20', 'Bruno', '200', '')");
    dm.openSessionTables();
    const struct {
        const char* matricula;
        bool inUse;
        bool fileStays;
    } cases[] = {{"10", false, true}, {"20", true, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.matricula);
        const QString dig = path(QString("digitais/%1.dig").arg(c.matricula));
        QFile f(dig);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.close();
        dm.session().fingerprintsInUse = c.inUse;
        TfmFuncs w(dm);
        ASSERT_TRUE(dm.tbFuncs->locate("matricula", c.matricula));
        prompter.answers.push_back(ui::Answer::Ok);
        w.navigator()->click(NavButton::Delete);
        EXPECT_EQ(prompter.calls.back().text,
                  QString::fromUtf8("Tem certeza que deseja apagar registro atual?"));
        EXPECT_EQ(stored(c.matricula, "nome"), "");
        EXPECT_EQ(QFile::exists(dig), c.fileStays);
    }
}

// "&Retorna" with a row left open says so in the help panel and asks; No
// drops the change, Yes stores it, and a row that cannot be stored keeps the
// window open.
TEST_F(RegistryWindows, RetornaAsksAboutTheOpenRow) {
    employees("('10', 'Ana', '100', '')");
    dm.openSessionTables();
    {
        TfmFuncs w(dm);
        auto* help = child<QTextEdit>(w, "Memo1");
        EXPECT_EQ(help->toPlainText().split('\n'), employeeHelpLines());
        EXPECT_TRUE(help->isReadOnly());
        type(w, "edNome", "Outra");
        prompter.answers.push_back(ui::Answer::No);
        child<QPushButton>(w, "btRetorna")->click();
        QStringList expected(8, QString());
        expected << QString::fromUtf8("Você esqueceu de salvar.");
        EXPECT_EQ(help->toPlainText().split('\n'), expected);
        EXPECT_EQ(prompter.calls.back().kind, Kind::Confirm);
        EXPECT_EQ(w.result(), QDialog::Accepted);
        EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Browse);
        EXPECT_EQ(stored("10", "nome"), "Ana");
    }
    TfmFuncs w(dm);
    w.show();
    w.navigator()->click(NavButton::Insert);
    type(w, "edNome", "Sem matricula");
    prompter.answers.push_back(ui::Answer::Yes);
    child<QPushButton>(w, "btRetorna")->click();
    EXPECT_EQ(prompter.texts(Kind::Information),
              QStringList{QString::fromUtf8("Digite uma matrícula para esse colaborador!")});
    EXPECT_TRUE(w.isVisible());
    EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Insert);
    w.navigator()->click(NavButton::Cancel);
}

// Escape asks about a row left open as "&Retorna" does, in both registries:
// Yes stores it, and a row that cannot be stored keeps the window open.
TEST_F(RegistryWindows, EscapeAsksAboutTheOpenRow) {
    employees("('10', 'Ana', '100', '')");
    dm.openSessionTables();
    {
        TfmEmpresa w(dm);
        w.show();
        w.navigator()->click(NavButton::Insert);
        type(w, "edNome", "Pela tecla");
        prompter.answers.push_back(ui::Answer::Yes);
        QTest::keyClick(&w, Qt::Key_Escape);
        EXPECT_EQ(prompter.calls.back().text,
                  QString::fromUtf8("O registro atual não foi salvo. Salvar?"));
        EXPECT_FALSE(w.isVisible());
        EXPECT_EQ(tdb->scalar("select count(*) from empresa where nome = 'Pela tecla'").toInt(), 1);
    }
    TfmFuncs w(dm);
    w.show();
    type(w, "edNome", "Outra");
    prompter.answers.push_back(ui::Answer::Yes);
    QTest::keyClick(&w, Qt::Key_Escape);
    EXPECT_EQ(stored("10", "nome"), "Outra");
    EXPECT_FALSE(w.isVisible());

    TfmFuncs again(dm);
    again.show();
    again.navigator()->click(NavButton::Insert);
    type(again, "edNome", "Sem matricula");
    prompter.answers.push_back(ui::Answer::Yes);
    again.close();
    EXPECT_TRUE(again.isVisible());
    EXPECT_EQ(dm.tbFuncs->state(), db::DataSetState::Insert);
    again.navigator()->click(NavButton::Cancel);
}

// "&Coletar Digital": enabled with the fingerprints-in-use flag; nothing to
// enroll on an empty table; an open row is stored first, or the enrollment
// does not start; the fingerprint window is reached by its name.
TEST_F(RegistryWindows, ColetarDigitalNeedsTheFlagAnEmployeeAndAStoredRow) {
    int opened = 0;
    QString openedOn;
    ui::registerWindow(QString::fromLatin1(ui::kTfmDigital), [&](QWidget*, db::TDDados& d) {
        ++opened;
        openedOn = d.tbFuncs->fieldByName("matricula").asString();
    });
    dm.openSessionTables();
    for (const bool inUse : {false, true}) {
        dm.session().fingerprintsInUse = inUse;
        TfmFuncs w(dm);
        EXPECT_EQ(child<QPushButton>(w, "btColetar")->isEnabled(), inUse);
    }
    {
        TfmFuncs w(dm);
        child<QPushButton>(w, "btColetar")->click();
        EXPECT_EQ(prompter.texts(Kind::Information),
                  QStringList{QString::fromUtf8(
                      "Cadastre pelo menos um colaborador para realizar essa opção!")});
        EXPECT_EQ(opened, 0);
    }
    employees("('10', 'Ana', '100', '')");
    dm.tbFuncs->refresh();
    TfmFuncs w(dm);
    w.show();
    struct {
        ui::Answer answer;
        int opened;
        const char* nome;
    } cases[] = {{ui::Answer::No, 0, "Ana"}, {ui::Answer::Yes, 1, "Ana Maria"}};
    for (const auto& c : cases) {
        type(w, "edNome", "Ana Maria");
        prompter.calls.clear();
        prompter.answers.push_back(c.answer);
        child<QPushButton>(w, "btColetar")->click();
        ASSERT_FALSE(prompter.calls.empty());
        EXPECT_EQ(prompter.calls.back().kind, Kind::Confirm);
        EXPECT_EQ(prompter.calls.back().text, QString::fromUtf8("Deseja salvar as alterações?"));
        EXPECT_EQ(opened, c.opened);
        EXPECT_EQ(stored("10", "nome"), c.nome);
        if (dm.tbFuncs->isEditing())
            dm.tbFuncs->cancel();
    }
    EXPECT_EQ(openedOn, "10");
    // A stored row goes straight to the enrollment.
    prompter.calls.clear();
    child<QPushButton>(w, "btColetar")->click();
    EXPECT_TRUE(prompter.calls.empty());
    EXPECT_EQ(opened, 2);
    // The opener above holds this test's locals.
    ui::registerWindow(QString::fromLatin1(ui::kTfmDigital), [](QWidget*, db::TDDados&) {});
}

class EmployeeSearch : public RegistryWindows {
protected:
    EmployeeSearch() {
        employees(QString::fromUtf8("('10', 'Ana', '1', ''), ('20', 'Álvaro', '2', ''), "
                                    "('30', 'Bruno', '3', ''), ('40', 'joão', '4', ''), "
                                    "('50', 'José', '5', ''), ('60', 'Zé', '6', '')"));
        dm.openSessionTables();
        dm.tbFuncs->setIndexFieldNames("matricula");
    }
};

// Each keystroke moves tbFuncs to the nearest name, without regard to case
// or accents; Enter ends with OK and leaves tbFuncs where it got to.
TEST_F(EmployeeSearch, TypingMovesToTheNearestName) {
    TfmListaUser s(dm);
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "nome");
    auto* edit = child<QLineEdit>(s, "Edit1");
    EXPECT_EQ(edit->maxLength(), 20);
    EXPECT_EQ(edit->toolTip(), QString::fromUtf8("Informe nome do colaborador ou sua matrícula"));
    EXPECT_EQ(child<QWidget>(s, "DBGrid1")->toolTip(), "Duplo click para selecionar");
    const struct {
        const char* typed;
        const char* name;
    } cases[] = {{"a", "Álvaro"}, {"an", "Ana"},   {"JO", "joão"},
                 {"joa", "joão"}, {"jos", "José"}, {"ZZ", "Zé"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        edit->clear();
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(current("nome"), QString::fromUtf8(c.name));
    }
    edit->clear();
    QTest::keyClicks(edit, "br");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(s.result(), QDialog::Accepted);
    EXPECT_EQ(current("nome"), "Bruno");
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "nome");
}

// The grid: Enter and a double click pick the row, other typing goes back to
// "Pesquisa"; the "Ordem" group sets its order from the first row; the close
// box is Cancel.
TEST_F(EmployeeSearch, GridAndOrderGroupHandTheFocusBack) {
    TfmListaUser s(dm);
    ASSERT_TRUE(activate(s));
    auto* edit = child<QLineEdit>(s, "Edit1");
    auto* grid = child<ui::DBGrid>(s, "DBGrid1");
    QTest::keyClicks(edit, "jos");
    grid->setFocus();
    QTest::keyClick(grid, Qt::Key_B);
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(current("nome"), QString::fromUtf8("José"));

    auto* matricula = child<QRadioButton>(s, "RadioGroup1_1");
    EXPECT_TRUE(child<QRadioButton>(s, "RadioGroup1_0")->isChecked());
    QTest::mouseClick(matricula, Qt::LeftButton);
    EXPECT_TRUE(matricula->isChecked());
    EXPECT_EQ(QApplication::focusWidget(), edit);
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "matricula");
    EXPECT_EQ(current("matricula"), "10");
    EXPECT_EQ(edit->text(), "");
    QTest::keyClicks(edit, "3");
    EXPECT_EQ(current("nome"), "Bruno");

    s.close();
    EXPECT_EQ(s.result(), QDialog::Rejected);
    EXPECT_EQ(current("nome"), "Bruno");

    for (bool doubleClick : {false, true}) {
        TfmListaUser again(dm);
        ASSERT_TRUE(activate(again));
        QTest::keyClicks(child<QLineEdit>(again, "Edit1"), "jo");
        auto* g = child<ui::DBGrid>(again, "DBGrid1");
        g->setFocus();
        if (doubleClick) {
            const QRect cell = g->visualRect(g->currentIndex());
            QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
            QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        } else {
            QTest::keyClick(g, Qt::Key_Return);
        }
        EXPECT_EQ(again.result(), QDialog::Accepted) << doubleClick;
        EXPECT_EQ(current("nome"), QString::fromUtf8("joão"));
    }
}

// "Pesquisa" in the employee window: the row reached stays current and the
// "Matrícula" button is selected, which orders by matricula only when it was
// not selected already. Only the photo of the row reached is decoded, not
// those of the rows the typing passed.
TEST_F(EmployeeSearch, PesquisaEndsOnTheRowReachedInMatriculaOrder) {
    for (const char* m : {"10", "20", "30", "40", "50", "60"})
        photo(path(QString("fotos/%1.jpg").arg(m)), {40, 50});
    tdb->exec("update funciona set imagem = matricula || '.jpg'");
    dm.tbFuncs->refresh();
    TfmFuncs w(dm);
    EXPECT_EQ(w.photos().decodes(), 1);
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "nome");
    auto* rbMatricula = child<QRadioButton>(w, "rbMatricula");
    EXPECT_TRUE(child<QRadioButton>(w, "rbNome")->isChecked());
    keldo::testing::ModalDriver driver;
    const auto search = [&](const char* typed) {
        driver.then([typed](QWidget* modal) {
            auto* s = qobject_cast<TfmListaUser*>(modal);
            if (!s)
                return false;
            auto* edit = s->findChild<QLineEdit*>("Edit1");
            QTest::keyClicks(edit, typed);
            QTest::keyClick(edit, Qt::Key_Return);
            return true;
        });
        child<QPushButton>(w, "btPesquisa")->click();
        EXPECT_TRUE(driver.done());
    };
    search("jos"); // passes "joão" on its way
    EXPECT_EQ(w.photos().decodes(), 2);
    EXPECT_FALSE(child<QLabel>(w, "Image1")->isHidden());
    EXPECT_TRUE(rbMatricula->isChecked());
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "matricula");
    EXPECT_EQ(current("nome"), QString::fromUtf8("José"));
    dm.tbFuncs->next();
    EXPECT_EQ(current("matricula"), "60");

    search("ana");
    EXPECT_TRUE(rbMatricula->isChecked());
    EXPECT_EQ(dm.tbFuncs->indexFieldNames(), "nome"); // as the search left it
    EXPECT_EQ(current("nome"), "Ana");
}

// The registry opens both windows; the employee list is a report, registered
// with the other reports (punches/report_windows.h).
TEST(RegistryMenu, RegistersItsWindowsAndLeavesTheListToTheReports) {
    registerRegistryWindows();
    for (const char* name : {ui::kTfmEmpresa, ui::kTfmFuncs, ui::kTfmListaUser, ui::kTfmFeriados,
                             ui::kTfmFaixaH, ui::kTfmGrupof, ui::kTfmMens, ui::kTfmSirene})
        EXPECT_TRUE(ui::hasWindow(name)) << name;
    EXPECT_FALSE(ui::hasWindow(ui::kRelFuncionarios));
}

} // namespace
