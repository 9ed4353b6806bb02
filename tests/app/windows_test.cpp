// The shell's windows, driven as the operator drives them: the program start
// with the real login dialog, the main menu and its permissions, the exit
// question, the support console and the About window.
#include "../db/test_support.h"
#include "app/TfmCalcHoras.h"
#include "app/TfmExecSQL.h"
#include "app/TfmLogin.h"
#include "app/TfmMain.h"
#include "app/TfmPermisso.h"
#include "app/TfmSobre.h"
#include "app/program.h"
#include "db/data_module.h"
#include "db/location.h"
#include "db/support_console.h"
#include "gui_driver.h"
#include "ui/navigator.h"
#include "ui/portuguese_qt.h"
#include "ui/prompter.h"
#include "ui/window_names.h"
#include "ui/window_registry.h"
#include "worktime/TfmEspelho.h"
#include "worktime/worktime_windows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTableView>
#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::ModalDriver;
using keldo::testing::TestDatabase;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

// Every window the menu names, as later subsystems will register them; each
// counts its openings.
QHash<QString, int>& openings() {
    // A function-local static, so the counts live for the whole test process and are created on
    // first use.
    static QHash<QString, int> n;
    return n;
}
// Registers a counting factory for every menu entry that opens a window by name. Entries that
// start an external program are skipped. Registering a name again replaces its factory, which
// later tests rely on.
void registerAllWindows() {
    for (const app::MenuDef& m : app::mainMenu())
        for (const app::MenuEntry& e : m.entries)
            if (e.caption && e.target && e.action != app::EntryAction::Program) {
                const QString name = QString::fromLatin1(e.target);
                // name is captured by value because the factory outlives the loop.
                ui::registerWindow(name, [name](QWidget*, db::TDDados&) { ++openings()[name]; });
            }
}

class WindowsTest : public ::testing::Test {
protected:
    TestDatabase tdb;
    ui::ScriptedPrompter prompter;
    ModalDriver driver;

    // Each test starts with a fresh alias and every menu window registered as a counter, replacing
    // any factory an earlier test left.
    void SetUp() override {
        tdb.writeAlias();
        registerAllWindows();
    }
    // Fails the test if the modal driver or the scripted prompter recorded any mismatch.
    void TearDown() override {
        EXPECT_TRUE(driver.failures.isEmpty()) << driver.failures.join("; ").toStdString();
        EXPECT_TRUE(prompter.failures.empty());
    }
    // Each flag becomes an extra column with a positional placeholder. Flag names go into the SQL
    // text as given.
    void addOperator(const QString& login, const QString& password, const QVariantMap& flags = {}) {
        QString cols = "Login, Senha", vals = "?, ?";
        QVariantList params{login, password};
        for (auto it = flags.begin(); it != flags.end(); ++it) {
            cols += ", " + it.key();
            vals += ", ?";
            params << it.value();
        }
        tdb->exec("INSERT INTO permisso (" + cols + ") VALUES (" + vals + ")", params);
    }
    // startupWait becomes a no-op so the start does not pause. start(nullptr) must succeed before
    // startSession can be called.
    std::unique_ptr<app::Program> program(const QStringList& args = {}) {
        auto p = std::make_unique<app::Program>(args);
        p->startupWait = [] {};
        EXPECT_TRUE(p->start(nullptr));
        return p;
    }
    QStringList errors() const { return prompter.texts(Kind::Error); }
};

// Registering an empty factory marks a window as not yet available. Its entry is then disabled and
// carries a hint, while entries with real factories stay enabled.
TEST_F(WindowsTest, MainWindowCarriesTheWholeMenuInOrder) {
    ui::registerWindow("TfmEmpresa", {}); // one window that does not exist yet
    platform::EngineConfig engine;
    app::TfmMain main(engine);
    EXPECT_EQ(main.windowTitle(), "Cronalto");
    // The main window has a fixed size and no maximise button, and its status bar must fit
    // entirely inside it once shown.
    EXPECT_EQ(main.pos(), QPoint(-2, -2));
    EXPECT_EQ(main.minimumSize(), main.maximumSize());
    EXPECT_FALSE(main.windowFlags() & Qt::WindowMaximizeButtonHint);
    EXPECT_TRUE(main.windowFlags() & Qt::WindowMinimizeButtonHint);
    main.show();
    const QRect status = main.statusBar()->geometry();
    EXPECT_TRUE(main.rect().contains(status)) << status.y() << "+" << status.height();
    EXPECT_GE(status.height(), main.statusBar()->sizeHint().height());
    main.hide();

    // Compares each top-level action's object name and caption, keeping the odd object names as
    // they stand.
    QStringList bar;
    for (QAction* a : main.menuBar()->actions())
        bar << a->objectName() + "=" + a->text();
    EXPECT_EQ(bar, QStringList({"Cadastro1=&Cadastro", "Sistema1=&Sistema",
                                "Configuraes1=C&onfigurações", "Relatrios1=&Relatórios",
                                "Utilitrios1=Utilitários", "Ajuda1=&Ajuda", "Sair1=Sair"}));
    // Lists a submenu as name=caption, with "-" for a separator, so both order and grouping are
    // checked.
    const auto entries = [&](const char* menu) {
        QStringList names;
        for (QAction* a : main.menu(menu)->actions())
            names << (a->isSeparator() ? QString("-") : a->objectName() + "=" + a->text());
        return names;
    };
    EXPECT_EQ(
        entries("Cadastro1"),
        QStringList({"Empresas1=Empresas", "Funcionrios1=Colaboradores", "Feriados1=Feriados", "-",
                     "Faixasdehorrios1=Faixas de horários",
                     "Associaodefaixasdehorriosparacontroledeacesso1=Associação de faixas "
                     "de horários para controle de acesso",
                     "Mensagens1=Mensagens", "Sirene1=Sirene",
                     "Horriosdetrabalho1=Horários de trabalho", "Justificativas1=Justificativas"}));
    EXPECT_EQ(
        entries("Sistema1"),
        QStringList({"Exportarpontos1=Exportar pontos", "Exportarparaafolha1=Exportar para a folha",
                     "ExportarAEJ1=Exportar AEJ",
                     "Exportarcadastrodefuncionrios1=Exportar cadastro de colaboradores",
                     "Importarcadastrodefuncionrios1=Importar cadastro de colaboradores",
                     "ImportarAFD1=Importar AFD", "Exclusodemovimentos1=Exclusão de movimentos",
                     "Senhasdeacesso1=Senhas de acesso", "N3=Manutenção de Pontos"}));
    EXPECT_EQ(
        entries("Configuraes1"),
        QStringList({"Formatodoarquivodesada1=Formato de exportação do arquivo de saída",
                     "Eventosdafolha1=Eventos da folha", "Coletadedados1=Configurações gerais",
                     "Relgiodetemporeal1=Relógio de tempo real", "Tavrun1=Tavrun"}));
    EXPECT_EQ(
        entries("Relatrios1"),
        QStringList({"Funcionrios2=Colaboradores", "Batidas1=Batidas",
                     "Anormalidades1=Anormalidades", "CartodePonto1=Cartão de Ponto",
                     "Apuraodehoras1=Apuração de horas", "Espelhodeponto1=Espelho de ponto"}));
    EXPECT_EQ(entries("Utilitrios1"),
              QStringList({"Calculadora1=Calculadora", "Calculadoradehoras1=Calculadora de horas",
                           "Blocodenotas1=Bloco de notas", "Backupdosistema1=Backup do sistema"}));
    EXPECT_EQ(entries("Ajuda1"), QStringList({"Sobre1=Sobre", "SuporteOnline1=Suporte Online",
                                              "Acionarsuporte1=Acionar suporte"}));

    // The backup entry stays hidden until showBackupEntry is called.
    EXPECT_FALSE(main.entry("Backupdosistema1")->isVisible());
    main.showBackupEntry();
    EXPECT_TRUE(main.entry("Backupdosistema1")->isVisible());
    // A window that is not part of the program yet is offered disabled, with a hint.
    EXPECT_FALSE(main.entry("Empresas1")->isEnabled());
    EXPECT_EQ(main.entry("Empresas1")->toolTip(), "Disponível em breve");
    EXPECT_TRUE(main.entry("Feriados1")->isEnabled());
    EXPECT_TRUE(main.entry("Sobre1")->isEnabled());
}

// The first two logins fail and each shows one error. The third opens the session and puts the
// login in the status bar. The splash is released once the main window is shown.
TEST_F(WindowsTest, LoginAtTheThirdAttemptOpensTheSession) {
    addOperator("ana", "123");
    auto p = program();
    driver.typeLogin<app::TfmLogin>("ana", "12");
    driver.typeLogin<app::TfmLogin>("Ana", "123"); // the case counts
    driver.typeLogin<app::TfmLogin>("ana", "123");
    EXPECT_EQ(p->startSession(), app::StartupOutcome::Ready);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(errors(), QStringList({"Operador não cadastrado!", "Operador não cadastrado!"}));
    EXPECT_EQ(p->mainWindow().statusText(), "ana");
    EXPECT_EQ(p->splash()->status(), "Concluído");
    p->showMainWindow();
    EXPECT_EQ(p->splash(), nullptr);
    EXPECT_TRUE(p->mainWindow().isVisible());
    // Once the session is open, the employee table is indexed by matricula.
    EXPECT_EQ(p->dataModule().tbFuncs->indexFieldNames(), "matricula");
}

// The fourth scripted login is never used. After three misses no dialog opens, the program ends,
// and the main window is never shown.
TEST_F(WindowsTest, ThreeFailuresEndTheProgram) {
    addOperator("ana", "123");
    auto p = program();
    for (const char* pw : {"1", "2", "3"})
        driver.typeLogin<app::TfmLogin>("ana", pw);
    driver.typeLogin<app::TfmLogin>("ana", "123"); // never asked
    QSignalSpy ended(&p->mainWindow(), &app::TfmMain::programEnded);
    EXPECT_EQ(p->startSession(), app::StartupOutcome::EndProgram);
    EXPECT_EQ(driver.shown, 3);
    EXPECT_EQ(errors(), QStringList(3, "Operador não cadastrado!"));
    EXPECT_EQ(prompter.calls.size(), 3u); // nothing after the third
    EXPECT_FALSE(p->mainWindow().isVisible());
}

// The first case drops sirene, and the login succeeds before the failure. The second case also
// drops permisso, since the first drop persists in the shared database, so no login is scripted.
// In both cases the last error names the missing table, the splash never reaches Concluído, and
// the main window still opens.
TEST_F(WindowsTest, AFailedStartStillOpensTheMainWindow) {
    const struct {
        const char* table;
        bool loggedIn;
    } cases[] = {{"sirene", true}, {"permisso", false}}; // the second start lacks both
    for (const auto& c : cases) {
        tdb->exec(QString("DROP TABLE %1").arg(c.table));
        auto p = program();
        if (c.loggedIn)
            driver.typeLogin<app::TfmLogin>("", "");
        EXPECT_EQ(p->startSession(), app::StartupOutcome::Failed) << c.table;
        // permisso is also maintained first: that error is shown and the start goes on.
        ASSERT_FALSE(errors().isEmpty()) << c.table;
        EXPECT_TRUE(errors().last().contains(c.table, Qt::CaseInsensitive))
            << errors().last().toStdString();
        EXPECT_NE(p->splash()->status(), "Concluído");
        p->showMainWindow();
        app::TfmMain& main = p->mainWindow();
        EXPECT_TRUE(main.isVisible());
        // Without a login, nothing the rights govern is open.
        EXPECT_EQ(main.menu("Cadastro1")->menuAction()->isEnabled(), c.loggedIn) << c.table;
        EXPECT_TRUE(main.entry("Calculadora1")->isEnabled());
        EXPECT_TRUE(main.entry("Sair1")->isEnabled());
        // Clears the prompter so the next case sees only its own errors.
        prompter.calls.clear();
    }
}

// Runs only on SQLite, where a damaged file gives a Portuguese message that names the file and
// ends with the engine's own text in parentheses.
TEST_F(WindowsTest, ADamagedDatabaseIsToldInPortugueseNamingTheFile) {
    if (keldo::testing::onPostgres())
        GTEST_SKIP() << "the damaged file is SQLite's";
    const QString file = tdb.sqliteFile();
    tdb.damage();
    auto p = program();
    EXPECT_EQ(p->startSession(), app::StartupOutcome::Failed);
    ASSERT_FALSE(errors().isEmpty());
    EXPECT_EQ(errors().last(),
              QString::fromUtf8("O banco de dados está danificado: %1. Restaure um backup. "
                                "(file is not a database)")
                  .arg(file));
}

// Operator cad has Cadastro at −1 and Empresa at 0, and livre has no flags. With Cadastro denied,
// the whole submenu and each entry in it are disabled, while every other menu stays enabled for
// both operators.
TEST_F(WindowsTest, PermissionsEnableTheMenu) {
    addOperator("cad", "", {{"Cadastro", -1}, {"Empresa", 0}, {"sirene", -1}});
    addOperator("livre", "");
    const struct {
        const char* login;
        bool cadastro;
    } cases[] = {{"cad", false}, {"livre", true}};
    for (const auto& c : cases) {
        auto p = program();
        driver.typeLogin<app::TfmLogin>(c.login, "");
        ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready) << c.login;
        app::TfmMain& main = p->mainWindow();
        EXPECT_EQ(main.menu("Cadastro1")->menuAction()->isEnabled(), c.cadastro) << c.login;
        for (QAction* a : main.menu("Cadastro1")->actions()) {
            if (!a->isSeparator()) {
                EXPECT_EQ(a->isEnabled(), c.cadastro) << a->objectName().toStdString();
            }
        }
        // Every other entry is enabled: governed ones by their empty flags,
        // the others always.
        for (const char* m : {"Sistema1", "Configuraes1", "Relatrios1", "Utilitrios1", "Ajuda1"}) {
            EXPECT_TRUE(main.menu(m)->menuAction()->isEnabled()) << m;
            for (QAction* a : main.menu(m)->actions()) {
                if (!a->isSeparator()) {
                    EXPECT_TRUE(a->isEnabled()) << a->objectName().toStdString();
                }
            }
        }
        EXPECT_TRUE(main.entry("Sair1")->isEnabled());
    }
}

// The working-time entries: the schedules follow the time bands' flag, the
// statement its menu.
TEST_F(WindowsTest, WorkingTimeEntriesFollowTheirFlags) {
    // Denying FAIXASDEHORARIOS disables the time bands and the work schedules together. Denying
    // RELATORIOS disables the hours report and the statement but leaves the time-band entries on.
    addOperator("faixas", "", {{"FAIXASDEHORARIOS", -1}});
    addOperator("semrel", "", {{"RELATORIOS", -1}});
    const struct {
        const char* login;
        bool faixas, horarios, apuracao;
    } cases[] = {{"faixas", false, false, true}, {"semrel", true, true, false}};
    for (const auto& c : cases) {
        auto p = program();
        driver.typeLogin<app::TfmLogin>(c.login, "");
        ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready) << c.login;
        app::TfmMain& main = p->mainWindow();
        EXPECT_EQ(main.entry("Faixasdehorrios1")->isEnabled(), c.faixas) << c.login;
        EXPECT_EQ(main.entry("Horriosdetrabalho1")->isEnabled(), c.horarios) << c.login;
        EXPECT_EQ(main.entry("Apuraodehoras1")->isEnabled(), c.apuracao) << c.login;
        // The time statement is the same report's signed form, under the same right.
        EXPECT_EQ(main.entry("Espelhodeponto1")->isEnabled(), c.apuracao) << c.login;
        // Neither flag governs Sirene1, so it stays enabled in both cases.
        EXPECT_TRUE(main.entry("Sirene1")->isEnabled()) << c.login;
    }
}

// "Espelho de ponto" opens the real statement window, on the previous month
// and the companies of the registry.
TEST_F(WindowsTest, EspelhoDePontoOpensItsWindow) {
    // One company with a formatted CNPJ gives the statement window's company list an entry to
    // show.
    tdb->exec(
        "INSERT INTO empresa (codigo, nome, Cgc) VALUES (1, 'Alfa Ltda', '12.345.678/0001-95')");
    // Replaces the counting factories with the real working-time windows.
    worktime::registerWorktimeWindows();
    auto p = program();
    driver.typeLogin<app::TfmLogin>("", "");
    ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready);
    QStringList seen;
    // The step acts only on the statement window. It records the title, both period fields and the
    // chosen company, then rejects the window so trigger returns.
    driver.then([&](QWidget* w) {
        auto* espelho = qobject_cast<worktime::TfmEspelho*>(w);
        if (!espelho)
            return false;
        seen << w->windowTitle() << w->findChild<QLineEdit*>("edInicio")->text()
             << w->findChild<QLineEdit*>("edFim")->text()
             << w->findChild<QComboBox*>("cbEmpresa")->currentText();
        espelho->reject();
        return true;
    });
    p->mainWindow().entry("Espelhodeponto1")->trigger();
    EXPECT_TRUE(driver.done());
    // The expected period is the whole previous month, from day 1 to its last day, in dd/MM/yyyy.
    // The company shows as "code - name".
    const QDate month = QDate::currentDate().addMonths(-1);
    EXPECT_EQ(seen,
              QStringList(
                  {"Espelho de ponto", QDate(month.year(), month.month(), 1).toString("dd/MM/yyyy"),
                   QDate(month.year(), month.month(), month.daysInMonth()).toString("dd/MM/yyyy"),
                   "1 - Alfa Ltda"}));
}

// Each factory records the data module's state while its window is open. The photo switch is on
// only during the employee window, and the time-band tables are open only during theirs. The
// backup window runs with the employee table closed, which is reopened afterwards together with
// sirene and permisso.
TEST_F(WindowsTest, EntriesOpenTheirWindowsWithTheirTables) {
    auto p = program();
    driver.typeLogin<app::TfmLogin>("", "");
    ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready);
    db::TDDados& dm = p->dataModule();
    bool photo = false, faixaOpen = false, grupoOpen = false, funcsOpen = true;
    // These registrations replace the counters from SetUp. They capture locals by reference and
    // are triggered only within this test.
    ui::registerWindow("TfmFuncs",
                       [&](QWidget*, db::TDDados& d) { photo = d.session().photoDisplay; });
    ui::registerWindow("TfmGrupof", [&](QWidget*, db::TDDados& d) {
        faixaOpen = d.tbFaixaH->isActive();
        grupoOpen = d.tbGrupof->isActive() && d.qyGrupof->isActive();
    });
    ui::registerWindow("TfmBackRest",
                       [&](QWidget*, db::TDDados& d) { funcsOpen = d.tbFuncs->isActive(); });
    app::TfmMain& main = p->mainWindow();
    main.entry("Funcionrios1")->trigger();
    EXPECT_TRUE(photo);
    EXPECT_FALSE(dm.session().photoDisplay);
    main.entry("Associaodefaixasdehorriosparacontroledeacesso1")->trigger();
    EXPECT_TRUE(faixaOpen && grupoOpen);
    EXPECT_FALSE(dm.tbFaixaH->isActive() || dm.tbGrupof->isActive() || dm.qyGrupof->isActive());
    main.entry("Backupdosistema1")->trigger();
    EXPECT_FALSE(funcsOpen);
    EXPECT_TRUE(dm.tbFuncs->isActive() && dm.tbSirene->isActive() && dm.tbPermisso->isActive());
    EXPECT_FALSE(dm.tbMens->isActive()); // closed before, closed after
    main.entry("Feriados1")->trigger();
    // An entry that still has SetUp's counter is opened exactly once.
    EXPECT_EQ(openings().value("TfmFeriados"), 1);
}

// ana edits her own row and leaves a new password pending. The re-login then refuses her old
// password and accepts bia, whose denied Cadastro now governs the menu. A cancelled re-login ends
// the program without the exit question.
TEST_F(WindowsTest, ChangingOnesOwnPasswordAsksForAnotherLogin) {
    addOperator("ana", "velha");
    addOperator("bia", "b", {{"Cadastro", -1}});
    auto p = program();
    driver.typeLogin<app::TfmLogin>("ana", "velha");
    ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready);
    p->showMainWindow();
    app::TfmMain& main = p->mainWindow();
    QSignalSpy ended(&main, &app::TfmMain::programEnded);
    // The editor works on the operator's own row and is closed by its close
    // box with the change still pending.
    const auto editor = [](const char* password) {
        return [password](QWidget*, db::TDDados& dm) {
            dm.tbPermisso->edit();
            dm.tbPermisso->fieldByName("Senha").setValue(password);
        };
    };
    ui::registerWindow("TfmPermisso", editor("nova"));
    // Logins scripted for the re-login that follows the editor: the old password misses, and bia
    // is accepted.
    driver.typeLogin<app::TfmLogin>("ana", "velha");
    driver.typeLogin<app::TfmLogin>("bia", "b");
    main.entry("Senhasdeacesso1")->trigger();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(errors(), QStringList({"Operador não cadastrado!"}));
    EXPECT_EQ(main.statusText(), "bia");
    EXPECT_FALSE(main.menu("Cadastro1")->menuAction()->isEnabled()); // bia's rights now
    EXPECT_EQ(ended.count(), 0);

    // Again, and the login is cancelled: the program ends without a question.
    ui::registerWindow("TfmPermisso", editor("outra"));
    driver.cancelLogin<app::TfmLogin>();
    main.entry("Senhasdeacesso1")->trigger();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(main.isVisible());
    EXPECT_TRUE(prompter.texts(Kind::Confirm).isEmpty());
}

// Drives the real permission editor three times. First it stores rights through the navigator.
// Then it drops a change with Retorna. Finally it leaves a changed password pending, which is
// stored on close and forces a new login.
TEST_F(WindowsTest, PermissionEditorEditsTheOperatorsOwnRow) {
    addOperator("ana", "velha");
    auto p = program();
    driver.typeLogin<app::TfmLogin>("ana", "velha");
    ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready);
    p->showMainWindow();
    app::TfmMain& main = p->mainWindow();
    // Replaces the empty TfmPermisso factory with the real editor.
    app::registerPermissionEditor();
    // Queues a driver step that acts only on the permission editor window and passes over any
    // other.
    const auto inEditor = [&](std::function<void(QWidget*)> act) {
        driver.then([act](QWidget* w) {
            if (!qobject_cast<app::TfmPermisso*>(w))
                return false;
            act(w);
            return true;
        });
    };
    const auto box = [](QWidget* w, const char* field) {
        return w->findChild<QCheckBox*>(QString("cb") + field);
    };

    // Rights: Cadastro and Sirene unchecked, stored with the navigator.
    inEditor([&](QWidget* w) {
        EXPECT_EQ(w->windowTitle(), "Permissões de acesso");
        EXPECT_EQ(w->findChild<QLineEdit*>("edLogin")->text(), "ana"); // the operator's row
        EXPECT_FALSE(box(w, "Cadastro")->isChecked()); // empty flag: unchecked, yet granted
        EXPECT_EQ(box(w, "Cadastro")->toolTip(), "Menu Cadastro");
        EXPECT_EQ(box(w, "ModuloColeta")->toolTip(), "Permite acesso ao Módulo Coleta de dados");
        // After two clicks each box is unchecked again, but it now stores −1 and denies. An empty
        // flag, by contrast, also shows unchecked but grants.
        for (const char* f : {"Cadastro", "sirene"}) {
            box(w, f)->click(); // checked: 0
            box(w, f)->click(); // unchecked: -1
        }
        auto* nav = w->findChild<ui::DBNavigator*>("DBNavigator1");
        EXPECT_EQ(nav->button(ui::NavButton::Post)->toolTip(), "Confirma");
        nav->click(ui::NavButton::Post);
        w->close();
    });
    main.entry("Senhasdeacesso1")->trigger();
    EXPECT_TRUE(driver.done());
    // After the post, the Cadastro menu is disabled and so is Sirene1, while an entry in another
    // menu keeps its right. The stored sirene flag is −1.
    EXPECT_FALSE(main.menu("Cadastro1")->menuAction()->isEnabled());
    EXPECT_FALSE(main.entry("Sirene1")->isEnabled()); // with its menu only
    EXPECT_TRUE(main.entry("Exportarpontos1")->isEnabled());
    EXPECT_EQ(p->dataModule().tbPermisso->fieldByName("sirene").asInteger(), -1);

    // "&Retorna" drops a changed password: no new login.
    inEditor([&](QWidget* w) {
        QTest::keyClicks(w->findChild<QLineEdit*>("edSenha"), "x");
        QTest::mouseClick(w->findChild<QPushButton*>("btRetorna"), Qt::LeftButton);
    });
    main.entry("Senhasdeacesso1")->trigger();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(p->dataModule().session().password, "velha");

    // A changed password left pending by the close box is stored; the
    // operator logs in again with it.
    inEditor([&](QWidget* w) {
        auto* senha = w->findChild<QLineEdit*>("edSenha");
        // The password field shows a mask, not the stored text.
        EXPECT_EQ(senha->displayText(), "*****");
        senha->selectAll();
        QTest::keyClicks(senha, "nova");
        w->close();
    });
    // The operator's own row changed, so a login with the new password is scripted.
    driver.typeLogin<app::TfmLogin>("ana", "nova");
    main.entry("Senhasdeacesso1")->trigger();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(p->dataModule().session().password, "nova");
    EXPECT_EQ(main.statusText(), "ana");
    EXPECT_TRUE(errors().isEmpty());
}

// The configuration names missing programs for CALC and HORIX and an existing command for notepad.
// Each entry either starts without a message or shows exactly one error naming the program in
// quotes.
TEST_F(WindowsTest, UtilitiesStartProgramsByName) {
    {
        QFile cfg(tdb.root() + "/platform.cfg");
        ASSERT_TRUE(cfg.open(QIODevice::WriteOnly));
        cfg.write("[programs]\r\nCALC=programa-que-nao-existe\r\nnotepad=true --ignorado\r\n"
                  "HORIX=horix-que-nao-existe\r\n");
    }
    platform::EngineConfig engine;
    app::TfmMain main(engine);
    const struct {
        const char* entry;
        const char* program;
        bool started;
    } cases[] = {
        {"Calculadora1", "CALC", false},         // configured, but not installed
        {"Blocodenotas1", "notepad", true},      // configured, with arguments
        {"Calculadoradehoras1", "HORIX", false}, // configured, but not installed
    };
    for (const auto& c : cases) {
        prompter.calls.clear();
        main.entry(c.entry)->trigger();
        if (c.started) {
            EXPECT_TRUE(errors().isEmpty()) << c.entry;
        } else {
            ASSERT_EQ(errors().size(), 1) << c.entry;
            EXPECT_TRUE(errors()[0].contains(QString("\"%1\"").arg(c.program)))
                << errors()[0].toStdString();
            EXPECT_TRUE(errors()[0].contains("não foi encontrado")) << errors()[0].toStdString();
        }
    }
}

// PATH is narrowed to a directory without programs and restored right after the trigger, so
// neither the configuration nor the search finds the calculator. The error then gives the
// configuration file's full path.
TEST_F(WindowsTest, AUtilityNeitherConfiguredNorFoundSaysWhereToConfigureIt) {
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", tdb.root().toLocal8Bit()); // no calculator there
    platform::EngineConfig engine;
    app::TfmMain main(engine);
    main.entry("Calculadora1")->trigger();
    qputenv("PATH", path);
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains("\"CALC\" não foi encontrado")) << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains("[programs]")) << errors()[0].toStdString();
    EXPECT_TRUE(errors()[0].contains(tdb.root() + "/platform.cfg")) << errors()[0].toStdString();
}

// The key that ends an entry sets its sign: Return and + add, and − subtracts. The tape holds
// +08:00, +04:30 and −00:45, which is 705 min, shown as 11:45 and 11,75 h. 9:99 is refused with
// one error. Typing −02:00 then Return brings the total to 705 − 120 = 585.
TEST_F(WindowsTest, HourCalculatorStandsInForHorixAtTheKeyboard) {
    platform::EngineConfig engine;
    app::TfmMain main(engine);
    QString total, decimal;
    QStringList tape;
    driver.then([&](QWidget* w) {
        auto* calc = qobject_cast<app::TfmCalcHoras*>(w);
        if (!calc)
            return false;
        auto* ed = w->findChild<QLineEdit*>("edHora");
        const auto typeTime = [&](const char* text, Qt::Key key) {
            QTest::keyClicks(ed, text);
            QTest::keyClick(ed, key);
        };
        typeTime("08:00", Qt::Key_Return);
        typeTime("0430", Qt::Key_Plus);
        typeTime("00:45", Qt::Key_Minus);
        typeTime("9:99", Qt::Key_Return); // refused, stays off the tape
        ed->clear();
        total = w->findChild<QLabel*>("lbTotal")->text();
        decimal = w->findChild<QLabel*>("lbDecimal")->text();
        auto* fita = w->findChild<QListWidget*>("lbFita");
        for (int i = 0; i < fita->count(); ++i)
            tape << fita->item(i)->text().simplified();
        // A minus on an empty field starts a negative time.
        QTest::keyClicks(ed, "-02:00");
        QTest::keyClick(ed, Qt::Key_Return);
        EXPECT_EQ(calc->tape().total(), 11 * 60 + 45 - 120);
        QTest::keyClick(ed, Qt::Key_Escape); // clears, does not close
        EXPECT_TRUE(w->isVisible());
        EXPECT_EQ(calc->tape().lines().size(), 0);
        EXPECT_EQ(w->findChild<QLabel*>("lbTotal")->text(), "00:00");
        // The conversion fields answer as they are filled in, using a decimal comma: 45 min is
        // 0,75 h, and 7,3 h is 438 min, or 07:18.
        w->findChild<QLineEdit*>("edMinutos")->setText("45");
        EXPECT_EQ(w->findChild<QLabel*>("lbMinutosDecimal")->text(), "= 0,75 h (00:45)");
        w->findChild<QLineEdit*>("edDecimal")->setText("7,3");
        EXPECT_EQ(w->findChild<QLabel*>("lbDecimalMinutos")->text(), "= 438 min (07:18)");
        QTest::mouseClick(w->findChild<QPushButton*>("btFechar"), Qt::LeftButton);
        return true;
    });
    main.entry("Calculadoradehoras1")->trigger();
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(total, "11:45");
    EXPECT_EQ(decimal, "11,75 h");
    EXPECT_EQ(tape, QStringList({"+ 08:00", "+ 04:30", "- 00:45"}));
    ASSERT_EQ(errors().size(), 1);
    EXPECT_TRUE(errors()[0].contains("\"9:99\" não é uma hora válida"))
        << errors()[0].toStdString();
}

// The application icon is set and renders at 48 pixels. The main window, About and the hour
// calculator each carry a non-null icon.
TEST_F(WindowsTest, EveryWindowCarriesTheProgramIcon) {
    auto p = program();
    driver.typeLogin<app::TfmLogin>("", "");
    ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready);
    p->showMainWindow();
    EXPECT_FALSE(QApplication::windowIcon().isNull());
    EXPECT_FALSE(QApplication::windowIcon().pixmap(48).isNull());
    EXPECT_FALSE(p->mainWindow().windowIcon().isNull());
    app::TfmSobre about(p->dataModule(), &p->mainWindow());
    EXPECT_FALSE(about.windowIcon().isNull());
    app::TfmCalcHoras calc;
    EXPECT_FALSE(calc.windowIcon().isNull());
}

// Two No answers cover Sair and the close box, and each is asked as "Deseja sair?" with Yes/No
// buttons. Nothing changes, not even the employee table's current row. A later Yes ends the
// program and hides the window.
TEST_F(WindowsTest, SairAnsweredNoLeavesEverythingAsItWas) {
    auto p = program();
    driver.typeLogin<app::TfmLogin>("", "");
    ASSERT_EQ(p->startSession(), app::StartupOutcome::Ready);
    p->showMainWindow();
    app::TfmMain& main = p->mainWindow();
    db::TDDados& dm = p->dataModule();
    QSignalSpy ended(&main, &app::TfmMain::programEnded);
    // The first row's bookmark is compared after the refusals, to show the table was neither
    // closed nor moved.
    dm.tbFuncs->first();
    const QVariant row = dm.tbFuncs->bookmark();

    prompter.answers = {ui::Answer::No, ui::Answer::No};
    main.entry("Sair1")->trigger();
    main.close(); // the close box asks the same
    EXPECT_TRUE(main.isVisible());
    EXPECT_EQ(ended.count(), 0);
    EXPECT_TRUE(dm.tbFuncs->isActive());
    EXPECT_EQ(dm.tbFuncs->bookmark(), row);
    EXPECT_EQ(main.statusText(), "");
    ASSERT_EQ(prompter.calls.size(), 2u);
    for (const auto& c : prompter.calls) {
        EXPECT_EQ(c.text, "Deseja sair?");
        EXPECT_EQ(c.buttons, ui::Buttons::YesNo);
    }

    prompter.answers = {ui::Answer::Yes};
    main.entry("Sair1")->trigger();
    EXPECT_EQ(ended.count(), 1);
    EXPECT_FALSE(main.isVisible());
}

// Started with SUPORTE, the console runs before any login. The two-line delete empties mens and
// reports Pronto!. The empty text and the unknown table each give one error. Closing the console
// ends the program without opening permisso.
TEST_F(WindowsTest, SupportConsoleRunsStatementsBeforeAnyLogin) {
    tdb->exec("INSERT INTO mens (data, matricula, Observacao) VALUES (?, '1', 'Oi')",
              {QDate(2006, 3, 5)});
    auto p = program({"SUPORTE"});
    const auto run = [&](const QString& text) {
        driver.then([=](QWidget* w) {
            if (!qobject_cast<app::TfmExecSQL*>(w))
                return false;
            w->findChild<QPlainTextEdit*>("Memo1")->setPlainText(text);
            QTest::mouseClick(w->findChild<QPushButton*>("Button1"), Qt::LeftButton);
            return true;
        });
    };
    run("delete from\nmens");
    run("");
    run("delete from tabela_que_nao_existe");
    // The last step closes whichever visible window comes next, which is the console itself.
    driver.then([](QWidget* w) {
        if (!w->isVisible())
            return false;
        w->close(); // the close box
        return true;
    });
    EXPECT_EQ(p->startSession(), app::StartupOutcome::EndProgram);
    EXPECT_TRUE(driver.done());
    EXPECT_EQ(prompter.texts(Kind::Information), QStringList({"Pronto!"}));
    ASSERT_EQ(errors().size(), 2);
    EXPECT_FALSE(errors()[0].isEmpty());
    EXPECT_TRUE(errors()[1].contains("tabela_que_nao_existe", Qt::CaseInsensitive))
        << errors()[1].toStdString();
    // Shows that the delete actually reached the database.
    QSqlQuery left = tdb->exec("SELECT count(*) FROM mens");
    ASSERT_TRUE(left.next());
    EXPECT_EQ(left.value(0).toInt(), 0);
    EXPECT_FALSE(p->dataModule().tbPermisso->isActive()); // no login was prepared
}

// A statement that returns rows shows them in the grid and puts the row count in the message. One
// that returns none hides the grid. A select with an empty result still shows the grid and reports
// 0 lines.
TEST_F(WindowsTest, SupportConsoleShowsTheRowsOfAStatementThatReturnsRows) {
    for (int i = 1; i <= 3; ++i)
        tdb->exec("INSERT INTO mens (data, matricula, Observacao) VALUES (?, ?, 'Oi')",
                  {QDate(2006, 3, i), QString::number(i)});
    keldo::testing::BoundDataModule dm(tdb);
    app::TfmExecSQL console(*dm);
    auto* memo = console.findChild<QPlainTextEdit*>("Memo1");
    auto* grid = console.findChild<QTableView*>("DBGrid1");
    ASSERT_TRUE(grid);
    const auto run = [&](const QString& text) {
        memo->setPlainText(text);
        QTest::mouseClick(console.findChild<QPushButton*>("Button1"), Qt::LeftButton);
    };
    run("select matricula, Observacao from mens\nwhere matricula <> '2' order by matricula");
    EXPECT_FALSE(grid->isHidden());
    const QAbstractItemModel* m = grid->model();
    ASSERT_EQ(m->rowCount(), 2);
    ASSERT_EQ(m->columnCount(), 2);
    EXPECT_EQ(m->headerData(0, Qt::Horizontal).toString().toLower(), "matricula");
    EXPECT_EQ(m->data(m->index(1, 0)).toString(), "3");
    EXPECT_EQ(m->data(m->index(1, 1)).toString(), "Oi");

    run("delete from mens where matricula = '1'");
    EXPECT_TRUE(grid->isHidden());
    EXPECT_EQ(m->rowCount(), 0);
    run("select * from mens where matricula = 'ninguém'");
    EXPECT_FALSE(grid->isHidden());
    EXPECT_EQ(m->rowCount(), 0);
    EXPECT_EQ(prompter.texts(Kind::Information),
              QStringList({"Pronto! 2 linhas.", "Pronto!", "Pronto! 0 linhas."}));
    EXPECT_EQ(tdb->scalar("SELECT count(*) FROM mens").toInt(), 2);

    // The first rows only, and the console says so.
    db::SupportResult few = db::runSupportConsole(*dm->qySQL, "select * from mens", 1);
    EXPECT_TRUE(few.returnsRows);
    EXPECT_EQ(few.rows.size(), 1);
    EXPECT_TRUE(few.truncated);
}

// Before the components are bound, databaseKind gives a fixed name. After binding it names the
// engine in use.
TEST_F(WindowsTest, AboutNamesTheEngineAndHidesTheGame) {
    platform::EngineConfig engine;
    db::ensureRunAlias(engine);
    db::TDDados dm(engine);
    EXPECT_EQ(app::databaseKind(dm), "MySQL");
    dm.resolveDatabaseDirectory();
    dm.bindComponents();
    EXPECT_EQ(app::databaseKind(dm), keldo::testing::onPostgres() ? "PostgreSQL" : "SQLite");

    int games = 0;
    app::TfmSobre about(dm);
    EXPECT_EQ(about.windowTitle(), "Sobre");
    EXPECT_EQ(about.findChild<QLabel*>("lbVersao")->text(), "Versão 2.6.2");
    EXPECT_EQ(about.findChild<QLabel*>("lbBanco")->text(), app::databaseKind(dm));
    QTest::keyClick(&about, Qt::Key_F2, Qt::ControlModifier | Qt::ShiftModifier); // absent: nothing
    ui::registerWindow(ui::kTfmFolks, [&](QWidget*, db::TDDados&) { ++games; });
    // The hidden window opens only on Ctrl+Shift+F2 exactly. Any other set of modifiers opens
    // nothing.
    const struct {
        Qt::KeyboardModifiers mods;
        int games;
    } keys[] = {
        {Qt::ControlModifier | Qt::ShiftModifier, 1},
        {Qt::ControlModifier, 0},
        {Qt::ShiftModifier, 0},
        {Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier, 0},
    };
    for (const auto& k : keys) {
        games = 0;
        QTest::keyClick(&about, Qt::Key_F2, k.mods);
        EXPECT_EQ(games, k.games) << int(k.mods);
    }
    // Resets the factory to empty, so the lambda that refers to the local games cannot be called
    // after this test ends.
    ui::registerWindow(ui::kTfmFolks, {});
}

} // namespace

// The QApplication must exist before any widget is built. The Portuguese Qt translations make Qt's
// own texts match the expected strings.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    ui::installPortugueseQt(app);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
