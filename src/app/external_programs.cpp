/*
 * Finds and starts the "Utilitários" programs by their Windows names. A name configured in
 * platform.cfg is used on its own. Otherwise the name as written, its lower-case form and the
 * known desktop programs are tried on the search path in that order. For "notepad" xdg-open is the
 * last try, with a new empty text file. startExternalProgram() turns each failure into a
 * Portuguese message.
 */
#include "external_programs.h"

#include "platform/ini_file.h"
#include "platform/paths.h"

#include <QDateTime>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QStandardPaths>

namespace keldo::app {
namespace {

// Desktop programs that stand in for the Windows ones when platform.cfg
// names none.
QStringList desktopCandidates(const QString& name) {
    // The key is in lower case, so "CALC" and "calc" find the same list; unknown names give an
    // empty list.
    static const QHash<QString, QStringList> known = {
        {QStringLiteral("calc"),
         {QStringLiteral("gnome-calculator"), QStringLiteral("kcalc"), QStringLiteral("galculator"),
          QStringLiteral("qalculate-gtk"), QStringLiteral("mate-calc"), QStringLiteral("xcalc")}},
        {QStringLiteral("notepad"),
         {QStringLiteral("gnome-text-editor"), QStringLiteral("gedit"), QStringLiteral("kate"),
          QStringLiteral("mousepad"), QStringLiteral("kwrite"), QStringLiteral("pluma"),
          QStringLiteral("xed"), QStringLiteral("leafpad")}},
    };
    return known.value(name.toLower());
}

std::string configured(const QString& name) {
    // platform.cfg is read again on every call; a missing key gives an empty string.
    const platform::IniFile cfg((platform::keldoRoot() / "platform.cfg").string());
    return cfg.readString("programs", name.toStdString(), "");
}

ProgramCommand resolve(const QString& command) {
    // Only the first word is looked up on the search path, and the remaining words become
    // arguments. An empty command or an executable that cannot be found gives an empty
    // ProgramCommand.
    QStringList parts = QProcess::splitCommand(command);
    if (parts.isEmpty())
        return {};
    const QString exe = QStandardPaths::findExecutable(parts.takeFirst());
    if (exe.isEmpty())
        return {};
    return {exe, parts};
}

} // namespace

ProgramCommand findExternalProgram(const QString& name) {
    const std::string mapped = configured(name);
    if (!mapped.empty())
        return resolve(QString::fromStdString(mapped)); // configured: nothing else is tried
    // For "CALC" this tries "CALC", then "calc", then the calculator list; the first executable
    // found is taken, with no arguments.
    QStringList tries{name, name.toLower()};
    tries += desktopCandidates(name);
    for (const QString& t : tries) {
        const QString exe = QStandardPaths::findExecutable(t);
        if (!exe.isEmpty())
            return {exe, {}};
    }
    if (name.compare(QLatin1String("notepad"), Qt::CaseInsensitive) == 0) {
        const QString open = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
        if (!open.isEmpty())
            return {open, {}, true};
    }
    return {};
}

bool isProgramConfigured(const QString& name) {
    return !configured(name).empty();
}

bool startExternalProgram(const QString& name, QString* error) {
    const ProgramCommand cmd = findExternalProgram(name);
    if (cmd.program.isEmpty()) {
        if (error)
            *error =
                QStringLiteral("O programa \"%1\" não foi encontrado neste computador.\n"
                               "Indique-o na seção [programs] de %2.")
                    .arg(name,
                         QString::fromStdString((platform::keldoRoot() / "platform.cfg").string()));
        return false;
    }
    QStringList arguments = cmd.arguments;
    if (cmd.opensNewTextFile) {
        // The desktop's editor opens a file, not an empty page: it gets a
        // new one that the operator saves where he likes.
        std::filesystem::path folder;
        try {
            folder = platform::ensureDirectory(platform::temporaryDirectory());
        } catch (const std::filesystem::filesystem_error& e) {
            if (error)
                *error = QStringLiteral("Não foi possível criar a pasta temporária (%1).")
                             .arg(QString::fromLocal8Bit(e.what()));
            return false;
        }
        // The name carries the current time to the second, so a second start in the same second
        // gives the same name.
        QFile file(QString::fromStdString(
            (folder / QDateTime::currentDateTime()
                          .toString(QStringLiteral("'notas-'yyyyMMdd-HHmmss'.txt'"))
                          .toStdString())
                .string()));
        // NewOnly fails when the file already exists. In that case the existing file is opened as
        // it is rather than treated as an error.
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly) && !file.exists()) {
            if (error)
                *error = QStringLiteral("Não foi possível criar o arquivo de texto %1 (%2).")
                             .arg(file.fileName(), file.errorString());
            return false;
        }
        file.close();
        arguments << file.fileName();
    }
    // The program keeps running after keldo ends.
    if (!QProcess::startDetached(cmd.program, arguments)) {
        if (error)
            *error = QStringLiteral("Não foi possível iniciar o programa \"%1\" (%2).")
                         .arg(name, cmd.program);
        return false;
    }
    return true;
}

} // namespace keldo::app
