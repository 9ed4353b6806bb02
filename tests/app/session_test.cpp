// The session start-up and the login rules, on the logic alone: a recording
// host stands for the splash, the main window and the login dialog.
#include "../db/test_support.h"
#include "app/permissions.h"
#include "app/session_startup.h"
#include "db/data_module.h"
#include "db/location.h"
#include "qt_print.h"

#include <QDir>
#include <deque>
#include <gtest/gtest.h>

using namespace keldo;
using keldo::testing::TestDatabase;

namespace {

// Implements both host interfaces by appending a short string to log for each call, so a test can
// compare the exact sequence. askCredentials serves the queued answers in order, and once the
// queue is empty it returns nullopt, which the login treats as a cancel.
class RecordingHost : public app::StartupHost, public app::LoginHost {
public:
    explicit RecordingHost(db::TDDados& dm) : dm_(dm) {}
    QStringList log;
    std::deque<std::optional<app::Credentials>> typed; // empty: cancel
    QHash<QString, bool> permitted;
    // Runs on each wait, so a test can inspect the data module at a chosen point of the start-up.
    std::function<void()> onWait;

    void showBackupEntry() override { log << "backup"; }
    void setStatus(const QString& t) override { log << "status " + t; }
    void processEvents() override { log << "events"; }
    void startupWait() override {
        log << "wait";
        if (onWait)
            onWait();
    }
    void showError(const QString& t) override { log << "error " + t; }
    void runSupportConsole() override { log << "console"; }
    std::optional<app::Credentials> askCredentials() override {
        log << "login";
        if (typed.empty())
            return std::nullopt;
        auto c = typed.front();
        typed.pop_front();
        return c;
    }
    void operatorNotFound() override { log << "not found"; }
    void showOperator(const QString& l) override { log << "operator " + l; }
    void setEntryPermitted(const QString& e, bool on) override { permitted.insert(e, on); }

private:
    db::TDDados& dm_;
};

class SessionTest : public ::testing::Test {
protected:
    TestDatabase tdb;
    platform::EngineConfig engine;
    std::unique_ptr<db::TDDados> dm;
    std::unique_ptr<RecordingHost> host;

    // Each test gets a fresh database and alias, with a data module and a recording host built on
    // them.
    void SetUp() override {
        tdb.writeAlias();
        db::ensureRunAlias(engine);
        dm = std::make_unique<db::TDDados>(engine);
        host = std::make_unique<RecordingHost>(*dm);
    }
    // The same host serves as both the start-up host and the login host.
    app::StartupOutcome start(const QStringList& args = {}) {
        return app::runSessionStartup(*dm, *host, *host, args);
    }
    // Operators straight into permisso, as the editor would store them.
    void addOperator(const QString& login, const QString& password, const QVariantMap& flags = {}) {
        // Each flag in the map becomes one more column and one more positional placeholder. Flag
        // names go into the SQL text exactly as given.
        QString cols = "Login, Senha", vals = "?, ?";
        QVariantList params{login, password};
        for (auto it = flags.begin(); it != flags.end(); ++it) {
            cols += ", " + it.key();
            vals += ", ?";
            params << it.value();
        }
        tdb->exec("INSERT INTO permisso (" + cols + ") VALUES (" + vals + ")", params);
    }
};

// With permisso empty, a blank login and password are accepted. Afterwards permisso holds one row
// and every rule is granted.
TEST_F(SessionTest, StepsRunInOrderAndAnEmptyPermissoAdmitsTheEmptyOperator) {
    host->typed.push_back(app::Credentials{"", ""});
    bool boundAtFirstWait = true;
    // Reads the binding only on the first wait. The order check below expects it to be false
    // there.
    host->onWait = [&] {
        if (host->log.count("wait") == 1)
            boundAtFirstWait = dm->session().boundToAlias;
    };
    ASSERT_EQ(start(), app::StartupOutcome::Ready);
    EXPECT_FALSE(boundAtFirstWait); // the components are bound after the first wait
    // Each table opening is a status followed by an events call. The login falls between the first
    // wait and the first table, and a second wait closes the sequence.
    const QStringList expected = {
        "backup",    "status Conectando ao servidor...",
        "wait",      "login",
        "operator ", "status Abrindo tabela de colaboradores",
        "events",    "status Abrindo tabela de registros",
        "events",    "status Abrindo tabela de layout",
        "events",    "status Abrindo tabela de feriados",
        "events",    "status Abrindo tabela de empresas",
        "events",    "status Abrindo tabela de acionamento de sirene",
        "events",    "status Concluído",
        "wait",
    };
    EXPECT_EQ(host->log, expected);
    EXPECT_EQ(dm->tbPermisso->recordCount(), 1);
    // One call per permission rule, and with no flags stored every call grants.
    ASSERT_EQ(host->permitted.size(), app::permissionRules().size());
    for (auto it = host->permitted.begin(); it != host->permitted.end(); ++it)
        EXPECT_TRUE(it.value()) << it.key().toStdString();
    EXPECT_TRUE(dm->tbFuncs->isActive());
    EXPECT_TRUE(dm->tbSirene->isActive());
}

// The switch counts only as the first argument, in any letter case, and only as the whole word.
TEST_F(SessionTest, SupportSwitchShowsTheConsoleInsteadOfTheLogin) {
    const struct {
        QStringList args;
        bool console;
    } cases[] = {
        {{"suporte"}, true},       {{"SUPORTE"}, true},   {{"Suporte", "x"}, true},
        {{"x", "suporte"}, false}, {{"suporte2"}, false}, {{}, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(app::isSupportMode(c.args), c.console) << c.args.join(' ').toStdString();
    }
    // In support mode the components are bound but permisso is never opened. The console replaces
    // the login.
    EXPECT_EQ(start({"SuPoRtE"}), app::StartupOutcome::EndProgram);
    EXPECT_EQ(host->log.last(), "console");
    EXPECT_FALSE(host->log.contains("login"));
    EXPECT_TRUE(dm->session().boundToAlias);
    EXPECT_FALSE(dm->tbPermisso->isActive());
}

// Dropping feriados makes that step fail. The error is the last log entry, the later tables are
// never opened, and the login made before the failure stays in the session.
TEST_F(SessionTest, AnErrorIsShownAndTheRemainingStepsAreSkipped) {
    addOperator("ana", "1");
    tdb->exec("DROP TABLE feriados");
    host->typed.push_back(app::Credentials{"ana", "1"});
    EXPECT_EQ(start(), app::StartupOutcome::Failed);
    ASSERT_TRUE(host->log.contains("status Abrindo tabela de feriados"));
    const QString last = host->log.last();
    EXPECT_TRUE(last.startsWith("error ")) << last.toStdString();
    EXPECT_GT(last.size(), 6); // the engine's text
    EXPECT_FALSE(host->log.contains("status Abrindo tabela de empresas"));
    EXPECT_FALSE(host->log.contains("status Concluído"));
    EXPECT_FALSE(dm->tbEmpresas->isActive());
    EXPECT_EQ(dm->session().login, "ana");
}

// Two rows share the login Ana, and each password matches its own row. Comparison is exact, so
// letter case and surrounding blanks count. Each miss logs "not found". Three misses or a cancel
// end the attempt, and permissions are applied only on success.
TEST_F(SessionTest, LoginAttempts) {
    addOperator("Ana", "s1");
    addOperator("Ana", "s2"); // same login, another operator
    using C = app::Credentials;
    const struct {
        const char* what;
        std::vector<std::optional<C>> typed;
        bool ok;
        int notFound;
    } cases[] = {
        {"third attempt", {C{"x", "y"}, C{"ana", "s1"}, C{"Ana", "s1"}}, true, 2},
        {"second password", {C{"Ana", "s2"}}, true, 0},
        {"three failures", {C{"x", ""}, C{"y", ""}, C{"z", ""}, C{"Ana", "s1"}}, false, 3},
        {"case differs", {C{"ANA", "s1"}, C{"Ana", "S1"}, C{"ana", "s1"}}, false, 3},
        {"blanks kept", {C{"Ana ", "s1"}, C{" Ana", "s1"}, C{"Ana", "s1 "}}, false, 3},
        {"cancelled", {C{"x", "y"}, std::nullopt, C{"Ana", "s1"}}, false, 1},
        {"empty pair absent", {C{"", ""}, C{"", ""}, C{"", ""}}, false, 3},
    };
    // Prepares the data module so loginAtStartup can read permisso without running the whole
    // start-up.
    dm->resolveDatabaseDirectory();
    dm->bindComponents();
    dm->openPermisso();
    for (const auto& c : cases) {
        // A fresh host for each case keeps logs and permissions from carrying over. The module and
        // its open permisso are shared.
        RecordingHost h(*dm);
        h.typed.assign(c.typed.begin(), c.typed.end());
        EXPECT_EQ(app::loginAtStartup(*dm, h), c.ok) << c.what;
        EXPECT_EQ(h.log.count("not found"), c.notFound) << c.what;
        // Never more than three dialogs, and none after the third failure.
        EXPECT_LE(h.log.count("login"), 3) << c.what;
        if (c.notFound == 3) {
            EXPECT_EQ(h.log.last(), "not found") << c.what; // nothing after the third
        }
        EXPECT_EQ(h.permitted.size(), c.ok ? app::permissionRules().size() : 0) << c.what;
    }
}

// Flag value 0 grants, and any other value (−1 or 5 here) denies the entries that flag governs.
TEST_F(SessionTest, FlagsGovernTheirEntries) {
    addOperator("op", "",
                {{"Cadastro", -1},
                 {"Empresa", 0},
                 {"RelBatidas", -1},
                 {"sirene", -1},
                 {"ModuloColeta", -1},
                 {"Exportarpontos", 5}});
    addOperator("vazio", "");
    dm->resolveDatabaseDirectory();
    dm->bindComponents();
    dm->openPermisso();
    host->typed.push_back(app::Credentials{"op", ""});
    ASSERT_TRUE(app::loginAtStartup(*dm, *host));
    QStringList denied;
    for (auto it = host->permitted.begin(); it != host->permitted.end(); ++it)
        if (!it.value())
            denied << it.key();
    denied.sort();
    // Any value but 0 denies; sirene and ModuloColeta govern nothing here.
    // The payroll file goes with the punch export's flag.
    EXPECT_EQ(denied, QStringList({"Batidas1", "Cadastro1", "ExportarAEJ1", "Exportarparaafolha1",
                                   "Exportarpontos1"}));
    EXPECT_TRUE(host->permitted.value("Empresas1"));

    // Applied in the order of the table.
    QStringList order;
    // Records only the entry names, in the order applyPermissions sets them.
    struct OrderHost : RecordingHost {
        using RecordingHost::RecordingHost;
        QStringList* order;
        void setEntryPermitted(const QString& e, bool) override { *order << e; }
    } h(*dm);
    h.order = &order;
    ASSERT_TRUE(app::applyPermissions(*dm, h));
    // "Justificativas" goes with the flag of the time bands, after the schedules.
    ASSERT_EQ(order.size(), 26);
    EXPECT_EQ(order[12], "Justificativas1");
    EXPECT_EQ(order.first(), "Sistema1");
    EXPECT_EQ(order[3], "ExportarAEJ1");
    EXPECT_EQ(order[6], "Cadastro1");
    // The punch-maintenance flag governs the AFD import too.
    EXPECT_EQ(order[24], "N3");
    EXPECT_EQ(order.last(), "ImportarAFD1");
}

// When the operator's own row has a pending change, applyPermissions asks for a new login and
// keeps asking past three misses. The old password no longer matches. The pending one does, and it
// becomes the session's password.
TEST_F(SessionTest, ChangedOwnRowAsksForAnotherLoginWithoutLimit) {
    addOperator("ana", "velha");
    addOperator("bia", "b");
    dm->resolveDatabaseDirectory();
    dm->bindComponents();
    dm->openPermisso();
    host->typed.push_back(app::Credentials{"ana", "velha"});
    ASSERT_TRUE(app::loginAtStartup(*dm, *host));
    // The editor changes the current row (the operator's own) and leaves it pending.
    dm->tbPermisso->edit();
    dm->tbPermisso->fieldByName("Senha").setValue("nova");

    RecordingHost again(*dm);
    using C = app::Credentials;
    again.typed = {C{"ana", "velha"}, C{"x", ""}, C{"ana", "x"}, C{"y", ""}, C{"ana", "nova"}};
    ASSERT_TRUE(app::applyPermissions(*dm, again));
    EXPECT_EQ(again.log.count("not found"), 4);
    EXPECT_EQ(again.log.last(), "operator ana");
    EXPECT_EQ(dm->session().password, "nova");
    EXPECT_EQ(again.permitted.size(), 26);

    // A row that is still there needs no login.
    RecordingHost same(*dm);
    ASSERT_TRUE(app::applyPermissions(*dm, same));
    EXPECT_TRUE(same.log.isEmpty());

    // Gone, and the dialog cancelled: the program ends.
    tdb->exec("DELETE FROM permisso WHERE Login = 'ana'");
    dm->tbPermisso->refresh();
    RecordingHost cancel(*dm);
    cancel.typed = {C{"ana", "nova"}};
    EXPECT_FALSE(app::applyPermissions(*dm, cancel));
    EXPECT_EQ(cancel.log, QStringList({"login", "not found", "login"}));
    EXPECT_EQ(dm->session().login, "ana"); // unchanged by the failed attempts
}

} // namespace
