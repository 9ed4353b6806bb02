// Fingerprint enrollment with the simulated scanner behind the
// real driver, the SDK stand-in reached through the automation layer.
#include "dactyra.h"
#include "devices/fingerprint_enrollment.h"
#include "platform/automation.h"
#include "zrt05_machine.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

using namespace keldo;
namespace aut = keldo::platform::automation;

namespace {

class EnrollmentTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(root_.isValid());
        ::setenv("KELDO_ROOT", root_.path().toLocal8Bit().constData(), 1);
        program_ = root_.path() + QStringLiteral("/c/KELDORAN32/");
        folder_ = program_ + QStringLiteral("DIGITAIS/");
        QDir().mkpath(folder_);
        std::ofstream(QFile::encodeName(program_ + QStringLiteral("DactyraCOM.dll")).constData())
            << "server";
        sdk::registerDactyraServer();
        sdk::setEnrollPresenter(std::make_shared<sdk::HeadlessEnrollPresenter>());
        devices::releaseSdkObjects();
    }
    void TearDown() override {
        devices::releaseSdkObjects();
        sdk::setEnrollPresenter(nullptr);
    }
    void registerSdk() {
        // registerServerLibrary returns an empty string on success.
        ASSERT_EQ(aut::registerServerLibrary("C:\\KELDORAN32\\DactyraCOM.dll"), "");
    }
    // Each callback records what it was given. confirm answers with answerYes, and the registerSdk
    // callback records the command line and then really registers the server.
    devices::FingerprintUi recordingUi() {
        devices::FingerprintUi ui;
        ui.confirm = [this](const QString& q) {
            questions.push_back(q);
            return answerYes;
        };
        ui.error = [this](const QString& t) { errors.push_back(t); };
        ui.information = [this](const QString& t) { informations.push_back(t); };
        ui.registerSdk = [this](const QString& c) {
            commands.push_back(c);
            registerSdk();
        };
        return ui;
    }
    // A machine with a scanner and a finger on it.
    std::shared_ptr<sim::SimulatedZrt05> plugScanner(sim::Zrt05Machine& m, std::uint32_t finger) {
        auto scanner = std::make_shared<sim::SimulatedZrt05>();
        m.plug(scanner);
        scanner->placeFinger(finger);
        return scanner;
    }
    QByteArray file(const QString& code) {
        QFile f(folder_ + code + QStringLiteral(".dig"));
        // A file that cannot be opened yields an empty array, so a missing file and an empty file
        // look the same here.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QTemporaryDir root_;
    QString program_, folder_;
    QStringList questions, errors, informations, commands;
    bool answerYes = false;
};

TEST_F(EnrollmentTest, EnrollWritesTheTemplateAndReplacesIt) {
    registerSdk();
    sim::Zrt05Machine machine;
    auto scanner = plugScanner(machine, 7);
    devices::FingerprintEnrollment e(recordingUi(), program_);
    // No skin file exists in the program folder, but the scanner opens.
    EXPECT_EQ(e.status(),
              QString::fromUtf8("skincorv.dll não foi encontrado    -     Device aberto!"));
    e.folder = folder_;
    e.code = QStringLiteral("0012");
    ASSERT_TRUE(e.enroll());
    const QByteArray first = file(QStringLiteral("0012"));
    EXPECT_EQ(first.size(), e.lastTemplate().size());
    EXPECT_EQ(QString::fromLatin1(first), e.lastTemplate());
    // The file holds exactly the template text, with no line ending of either kind.
    EXPECT_FALSE(first.contains('\n'));
    EXPECT_FALSE(first.contains('\r'));
    EXPECT_EQ(e.status(), QStringLiteral("Cadastro efetuado!"));
    EXPECT_EQ(informations, QStringList{QStringLiteral("Digital cadastrada!")});

    // Again, over a longer file of another case: replaced whole, same name.
    QFile::remove(folder_ + QStringLiteral("0012.dig"));
    {
        QFile big(folder_ + QStringLiteral("0012.DIG"));
        ASSERT_TRUE(big.open(QIODevice::WriteOnly));
        big.write(QByteArray(5000, 'x'));
    }
    ASSERT_TRUE(e.enroll());
    QFile again(folder_ + QStringLiteral("0012.DIG"));
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    const QByteArray second = again.readAll();
    EXPECT_EQ(second.size(), e.lastTemplate().size());
    EXPECT_FALSE(QFileInfo::exists(folder_ + QStringLiteral("0012.dig")));
    // The same finger twice: the SDK's matching recognises it.
    EXPECT_TRUE(sdk::sameFinger(first.toStdString(), second.toStdString()));
}

TEST_F(EnrollmentTest, DifferentFingersDoNotMatch) {
    registerSdk();
    QByteArray fir[2];
    for (int i = 0; i < 2; ++i) {
        sim::Zrt05Machine machine;
        auto scanner = plugScanner(machine, 100 + std::uint32_t(i));
        devices::FingerprintEnrollment e(recordingUi(), program_);
        e.folder = folder_;
        e.code = QStringLiteral("X%1").arg(i);
        ASSERT_TRUE(e.enroll());
        fir[i] = e.lastTemplate().toLatin1();
        // Releasing the objects forces the next pass to open its new machine and scanner.
        devices::releaseSdkObjects();
    }
    EXPECT_FALSE(sdk::sameFinger(fir[0].toStdString(), fir[1].toStdString()));
    aut::Variant matching = aut::createOleObject(sdk::kProgId).get("matching");
    // VerifyMatch, reached through the automation layer, returns 1 for the same template and 0 for
    // templates from two different fingers.
    EXPECT_EQ(matching.call("VerifyMatch", {fir[0].toStdString(), fir[0].toStdString()}).toInt(),
              1);
    EXPECT_EQ(matching.call("VerifyMatch", {fir[0].toStdString(), fir[1].toStdString()}).toInt(),
              0);
}

TEST_F(EnrollmentTest, CancelledEnrollmentTouchesNoFile) {
    registerSdk();
    sim::Zrt05Machine machine;
    auto scanner = plugScanner(machine, 3);
    // A presenter built with the argument 1 makes enrollment fail; this test checks that no .dig
    // file is written and only the failure error is shown.
    sdk::setEnrollPresenter(std::make_shared<sdk::HeadlessEnrollPresenter>(1));
    devices::FingerprintEnrollment e(recordingUi(), program_);
    e.folder = folder_;
    e.code = QStringLiteral("55");
    EXPECT_FALSE(e.enroll());
    EXPECT_FALSE(QFileInfo::exists(folder_ + QStringLiteral("55.dig")));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Falha no cadastro da digital!")});
    EXPECT_TRUE(informations.isEmpty());
}

TEST_F(EnrollmentTest, NoScannerGivesTheSdkCodeAndThenTheFailure) {
    registerSdk();
    sim::Zrt05Machine machine; // a driver, no scanner
    devices::FingerprintEnrollment e(recordingUi(), program_);
    // Without a scanner, the status ends with the SDK's device-not-found code, and the memo
    // carries the reader message.
    EXPECT_EQ(e.status(), QString::fromUtf8(
                              "skincorv.dll não foi encontrado    -     Não foi possível abrir! ") +
                              QString::number(sdk::kErrDeviceNotFound));
    EXPECT_EQ(e.memo(), QString::fromUtf8("Leitor de digitais não encontrado"));
    e.folder = folder_;
    e.code = QStringLiteral("1");
    EXPECT_FALSE(e.enroll());
    EXPECT_EQ(e.status(), QStringLiteral("Falha no cadastro da digital!"));
    EXPECT_EQ(errors, QStringList{QStringLiteral("Falha no cadastro da digital!")});
    // The failed enrollment leaves the folder with no file.
    EXPECT_TRUE(QDir(folder_).isEmpty());
}

TEST_F(EnrollmentTest, UnregisteredSdkAsksAndAfterNoShowsTheRetrysError) {
    // The server is never registered here, so creating the SDK object fails. Answering no runs no
    // command and shows the automation error text.
    answerYes = false;
    devices::FingerprintEnrollment e(recordingUi(), program_);
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(
        questions[0],
        QString::fromUtf8("Não foi possível iniciar o reconhecimento de digitais. \nMensagem: "
                          "Invalid class string\nDeseja tentar registar os arquivos necessários?"));
    EXPECT_TRUE(commands.isEmpty());
    EXPECT_EQ(errors, QStringList{QStringLiteral("Invalid class string")});
    EXPECT_FALSE(e.sdkStarted());
    // No SDK objects: the enrollment that follows gets the automation error.
    try {
        e.enroll();
        FAIL() << "no error";
    } catch (const aut::OleError& err) {
        EXPECT_STREQ(err.what(), aut::kNoAutomationObject);
    }
}

TEST_F(EnrollmentTest, UnregisteredSdkRegisteredOnYes) {
    answerYes = true;
    sim::Zrt05Machine machine;
    auto scanner = plugScanner(machine, 9);
    devices::FingerprintEnrollment e(recordingUi(), program_);
    ASSERT_EQ(commands.size(), 1);
    // Answering yes passes the registration command, with the DLL path in quotes, to the
    // registerSdk callback, after which the SDK starts.
    EXPECT_TRUE(commands[0].startsWith(QStringLiteral("regsvr32 \"")));
    EXPECT_TRUE(commands[0].endsWith(QStringLiteral("DactyraCOM.dll\"")));
    EXPECT_TRUE(errors.isEmpty());
    EXPECT_TRUE(e.sdkStarted());
}

TEST_F(EnrollmentTest, SkinFoundIsLoaded) {
    registerSdk();
    sim::Zrt05Machine machine;
    auto scanner = plugScanner(machine, 9);
    // The mere presence of skincorv.dll in the program folder changes the first half of the
    // status.
    std::ofstream(QFile::encodeName(program_ + QStringLiteral("skincorv.dll")).constData())
        << "skin";
    devices::FingerprintEnrollment e(recordingUi(), program_);
    EXPECT_EQ(e.status(), QStringLiteral("Skin carregado com sucesso!    -     Device aberto!"));
}

TEST_F(EnrollmentTest, MissingFolderGivesTheIoError) {
    registerSdk();
    sim::Zrt05Machine machine;
    auto scanner = plugScanner(machine, 4);
    devices::FingerprintEnrollment e(recordingUi(), program_);
    // A folder that does not exist makes enroll throw FingerprintIoError with code 3, and no
    // information message is shown.
    e.folder = program_ + QStringLiteral("NAOEXISTE/");
    e.code = QStringLiteral("77");
    try {
        e.enroll();
        FAIL() << "no error";
    } catch (const devices::FingerprintIoError& err) {
        EXPECT_STREQ(err.what(), "I/O error 3");
    }
    EXPECT_TRUE(informations.isEmpty());
}

TEST(AutomationTest, MembersWithoutCaseAndTheStandardErrors) {
    QTemporaryDir root;
    ::setenv("KELDO_ROOT", root.path().toLocal8Bit().constData(), 1);
    try {
        // An unknown ProgID throws with the standard class-string message.
        aut::createOleObject("Nada.Nada");
        FAIL();
    } catch (const aut::OleError& e) {
        EXPECT_STREQ(e.what(), "Invalid class string");
    }
    aut::Variant empty;
    EXPECT_THROW(empty.get("Device"), aut::OleError);
    QDir().mkpath(root.path() + QStringLiteral("/c/KELDORAN32"));
    std::ofstream((root.path() + QStringLiteral("/c/KELDORAN32/DactyraCOM.dll")).toStdString())
        << "x";
    sdk::registerDactyraServer();
    // The library path and the ProgID are matched without regard to case, and member names are
    // too, as "DEVICE" shows.
    ASSERT_EQ(aut::registerServerLibrary("C:\\KELDORAN32\\dactyracom.DLL"), "");
    aut::Variant obj = aut::createOleObject("dactyracom.dactyra");
    EXPECT_TRUE(obj.get("DEVICE").isObject());
    try {
        obj.call("Voar");
        FAIL();
    } catch (const aut::OleError& e) {
        EXPECT_STREQ(e.what(), "Method 'Voar' not supported by automation object");
    }
}

} // namespace
