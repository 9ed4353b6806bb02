// The fingerprint window as the employee window's "&Coletar Digital" opens it
// by name: the current employee's matricula, the session's fingerprint
// folder, the outcome in the program's message boxes.
#include "../db/test_support.h"
#include "dactyra.h"
#include "db/data_module.h"
#include "devices/TfmDigital.h"
#include "devices/fingerprint_enrollment.h"
#include "platform/automation.h"
#include "ui/prompter.h"
#include "zrt05_machine.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

using namespace keldo;
using Kind = ui::ScriptedPrompter::Kind;

namespace {

class FingerprintWindow : public ::testing::Test {
protected:
    FingerprintWindow() {
        // The session folder is set below as C:\KELDORAN32\DIGITAIS, and dig() reads the enrolled
        // file back under tdb.root() + "/c/KELDORAN32/DIGITAIS", so that drive path lands in this
        // tree. The folder must exist before enrolment writes into it.
        const QString program = tdb.root() + "/c/KELDORAN32/";
        QDir().mkpath(program + "DIGITAIS");
        // A placeholder file sits where the library is registered by path below. Its only content
        // is the word "server".
        QFile dll(program + "DactyraCOM.dll");
        dll.open(QIODevice::WriteOnly);
        dll.write("server");
        dll.close();
        sdk::registerDactyraServer();
        sdk::setEnrollPresenter(std::make_shared<sdk::HeadlessEnrollPresenter>());
        // Drops any SDK objects left by an earlier test, so enrolment starts from the server and
        // presenter just set.
        devices::releaseSdkObjects();
        // Registration reports failure as a message and success as an empty string.
        EXPECT_EQ(platform::automation::registerServerLibrary("C:\\KELDORAN32\\DactyraCOM.dll"),
                  "");
        dm.session().fingerprintFolder = "C:\\KELDORAN32\\DIGITAIS";
        // Employee '0012' is inserted before openSessionTables, so it is the current employee when
        // a test enrolls, and its matricula names the file 0012.dig.
        tdb->exec("insert into funciona (matricula, nome, codigo) values ('0012', 'Ana', '12')");
        dm.openSessionTables();
    }
    // Releases the SDK objects before clearing the presenter, then requires that the scripted
    // prompter recorded no failures.
    ~FingerprintWindow() override {
        devices::releaseSdkObjects();
        sdk::setEnrollPresenter(nullptr);
        EXPECT_TRUE(prompter.failures.empty());
    }
    QByteArray dig() {
        QFile f(tdb.root() + "/c/KELDORAN32/DIGITAIS/0012.dig");
        // An absent file reads as an empty array, which the no-scanner test relies on.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    keldo::testing::TestDatabase tdb;
    keldo::testing::BoundDataModule bound{tdb};
    db::TDDados& dm = *bound;
    ui::ScriptedPrompter prompter;
};

TEST_F(FingerprintWindow, EnrollsTheCurrentEmployeeIntoTheSessionsFolder) {
    sim::Zrt05Machine machine;
    auto scanner = std::make_shared<sim::SimulatedZrt05>();
    machine.plug(scanner);
    scanner->placeFinger(3);
    devices::enrollCurrentEmployee(nullptr, dm);
    EXPECT_EQ(prompter.texts(Kind::Information), QStringList{"Digital cadastrada!"});
    EXPECT_TRUE(prompter.texts(Kind::Error).isEmpty());
    // On failure the first 16 bytes of whatever was written are printed.
    EXPECT_TRUE(dig().startsWith("DFIR1")) << dig().left(16).toStdString();
}

TEST_F(FingerprintWindow, WithoutAScannerNothingIsWrittenAndTheFailureIsTold) {
    sim::Zrt05Machine machine; // the driver runs, no scanner is plugged
    devices::enrollCurrentEmployee(nullptr, dm);
    EXPECT_TRUE(prompter.texts(Kind::Information).isEmpty());
    EXPECT_TRUE(prompter.texts(Kind::Error).contains("Falha no cadastro da digital!"))
        << prompter.texts(Kind::Error).join(" | ").toStdString();
    // dig() stays empty because no 0012.dig file was created.
    EXPECT_TRUE(dig().isEmpty());
}

} // namespace
