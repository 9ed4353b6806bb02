/*
 * Runs fingerprint enrollment behind a dialog that is built but never shown. The constructor lays
 * out the folder and code fields, a memo and a status label. It then creates a
 * FingerprintEnrollment whose callbacks ask and report through Prompter and write into the memo
 * and the label. enroll copies the two fields into the enrollment object and runs it. When the
 * enrollment asks for its SDK library to be registered, regsvr32 is started detached and the
 * dialog waits a fixed time. enrollCurrentEmployee drives all of this from the session and the
 * current employee row.
 */
#include "TfmDigital.h"

#include "db/data_module.h"
#include "db/dataset.h"
#include "platform/automation.h"
#include "ui/prompter.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

namespace keldo::devices {

namespace {

// regsvr32 beside the program, in the build tree's SDK folder, or on the path.
QString registrationTool() {
    // Candidates are tried in order: next to the executable, then ../sdk relative to it. The first
    // executable one wins; otherwise the search path is used, which gives an empty string when
    // nothing is found.
    const QString here = QCoreApplication::applicationDirPath();
    for (const QString& candidate :
         {here + QStringLiteral("/regsvr32"), here + QStringLiteral("/../sdk/regsvr32")})
        if (QFileInfo(candidate).isExecutable())
            return candidate;
    return QStandardPaths::findExecutable(QStringLiteral("regsvr32"));
}

void startRegistration(const QString& commandLine, int waitMs) {
    // "regsvr32 "<path>"": the tool, then the quoted library path.
    QString path = commandLine.mid(commandLine.indexOf(QLatin1Char('"')) + 1);
    path.chop(path.endsWith(QLatin1Char('"')) ? 1 : 0);
    const QString tool = registrationTool();
    // With no tool found nothing is started, but the wait below still runs.
    if (!tool.isEmpty())
        QProcess::startDetached(tool, {path});
    // A fixed wait, the outcome unchecked; the window keeps painting meanwhile.
    QEventLoop wait;
    QTimer::singleShot(waitMs, &wait, &QEventLoop::quit);
    wait.exec();
}

} // namespace

TfmDigital::TfmDigital(QWidget* parent, QString programDirectory, int registrationWaitMs)
    : ui::FixedDialog(parent), registrationWaitMs_(registrationWaitMs) {
    setObjectName(QStringLiteral("fmDigital"));
    setWindowTitle(QStringLiteral("Digitais"));
    edPasta_ = new QLineEdit(QStringLiteral("c:\\"), this);
    edPasta_->setObjectName(QStringLiteral("edPasta"));
    edCodigo_ = new QLineEdit(this);
    edCodigo_->setObjectName(QStringLiteral("edCodigo"));
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    StatusBar1 = new QLabel(this);
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Pasta das digitais:"), edPasta_);
    form->addRow(QString::fromUtf8("Código"), edCodigo_);
    auto* all = new QVBoxLayout(this);
    all->addLayout(form);
    all->addWidget(Memo1);
    all->addWidget(StatusBar1);
    finishLayout(ui::Placement::ScreenCentre, 420, 260);

    // The enrollment talks back only through these callbacks. The widgets they touch already
    // exist, since the enrollment object is built right after.
    FingerprintUi fui;
    fui.confirm = [this](const QString& q) {
        return ui::Prompter::current().confirm(this, q, ui::Buttons::YesNo) == ui::Answer::Yes;
    };
    fui.error = [this](const QString& t) { ui::Prompter::current().error(this, t); };
    fui.information = [this](const QString& t) { ui::Prompter::current().information(this, t); };
    fui.statusChanged = [this](const QString& t) { StatusBar1->setText(t); };
    fui.memoChanged = [this](const QString& t) { Memo1->setPlainText(t); };
    fui.registerSdk = [this](const QString& c) { startRegistration(c, registrationWaitMs_); };
    enrollment_ =
        std::make_unique<FingerprintEnrollment>(std::move(fui), std::move(programDirectory));
    edPasta_->setText(enrollment_->folder);
}

TfmDigital::~TfmDigital() = default;

void TfmDigital::closeEvent(QCloseEvent* e) {
    // The SDK objects are released before the dialog's own close handling.
    releaseSdkObjects();
    ui::FixedDialog::closeEvent(e);
}

QString TfmDigital::statusText() const {
    return StatusBar1->text();
}

QString TfmDigital::memoText() const {
    return Memo1->toPlainText();
}

void TfmDigital::enroll() {
    // The fields are copied in first, so text a caller set through edPasta or edCodigo is what
    // enroll uses.
    enrollment_->folder = edPasta_->text();
    enrollment_->code = edCodigo_->text();
    try {
        enrollment_->enroll();
    } catch (const std::exception& e) {
        ui::Prompter::current().error(this, QString::fromLocal8Bit(e.what()));
    }
}

void enrollCurrentEmployee(QWidget* parent, db::TDDados& dm) {
    // The window is owned by this stack frame and never shown; it is destroyed when this function
    // returns.
    TfmDigital window(parent);
    // The session's folder gets a trailing backslash before it fills the field.
    window.edPasta()->setText(dm.session().fingerprintFolder + QLatin1Char('\\'));
    window.edCodigo()->setText(dm.tbFuncs->fieldByName(QStringLiteral("matricula")).asString());
    window.enroll();
}

} // namespace keldo::devices
