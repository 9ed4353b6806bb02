// Verbs of the devices: the fingerprint enrollment, headless.
#include "devices/fingerprint_enrollment.h"
#include "devices/fingerprint_host.h"
#include "keldoctl.h"
#include "platform/automation.h"

#include <QProcess>

namespace keldo::cli {

// --matricula must be followed by a value, and --register makes every confirmation answer yes. An
// unknown option, or a missing matricula, returns 2 before any session opens.
int enrollVerb(const QStringList& args, QTextStream& out, QTextStream& err) {
    QString matricula;
    bool registerWhenMissing = false;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--matricula") && i + 1 < args.size())
            matricula = args[++i];
        else if (args[i] == QLatin1String("--register"))
            registerWhenMissing = true;
        else {
            err << "enroll: opção desconhecida: " << args[i] << "\n";
            return 2;
        }
    }
    if (matricula.isEmpty()) {
        err << "enroll: informe --matricula M\n";
        return 2;
    }
    try {
        VerbSession session;
        session.dm.readSessionFolders();
        devices::setUpFingerprintSdk(false);
        bool failed = false;
        devices::FingerprintUi ui;
        // Confirmation prompts are answered without a person: the question and the chosen answer,
        // "Sim" or "Não", are echoed to err.
        ui.confirm = [&](const QString& q) {
            err << q << "\n" << (registerWhenMissing ? "Sim" : QString::fromUtf8("Não")) << "\n";
            return registerWhenMissing;
        };
        // Any error the enrollment reports through the UI sets failed, so an enroll() that returns
        // true still ends with status 1.
        ui.error = [&](const QString& t) {
            failed = true;
            err << t << "\n";
        };
        ui.information = [&](const QString& t) { out << t << "\n"; };
        ui.statusChanged = [&](const QString& t) { out << t << "\n"; };
        // Takes the text after the first double quote and drops one trailing quote. For example,
        // `x "C:\sdk\a.dll"` gives `C:\sdk\a.dll`. With no quote at all, indexOf returns -1 and
        // the whole command is used. The path is then registered silently with regsvr32.
        ui.registerSdk = [&](const QString& command) {
            QString path = command.mid(command.indexOf(QLatin1Char('"')) + 1);
            path.chop(path.endsWith(QLatin1Char('"')) ? 1 : 0);
            QProcess::execute(QStringLiteral("regsvr32"), {QStringLiteral("/s"), path});
        };
        devices::FingerprintEnrollment enrollment(ui);
        // The folder from the session gets a trailing backslash, so it is used as a directory
        // prefix.
        enrollment.folder = session.dm.session().fingerprintFolder + QLatin1Char('\\');
        enrollment.code = matricula;
        try {
            // A false result or a std::exception from enroll() ends the verb with 1 right away,
            // skipping the target-file line.
            if (!enrollment.enroll())
                return 1;
        } catch (const std::exception& e) {
            err << QString::fromLocal8Bit(e.what()) << "\n";
            return 1;
        }
        // On success, the target file's name goes to out before the SDK is shut down.
        out << enrollment.targetFile() << "\n";
        devices::shutDownFingerprintSdk();
        return failed ? 1 : 0;
    } catch (const db::DbError& e) {
        err << e.text() << "\n";
        return 1;
    }
}

} // namespace keldo::cli
